// Tests of TrueType fonts read from files, laid out and drawn in a real GL context and read back
// against FreeType's own bitmaps, and their glyph atlas; the face alone is tested without GL in
// truetype_face_test.cpp. Depends on the fonts, the renderer, the file system, FreeType, SDL 1.2 and
// GoogleTest.
#include <GL/gl.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "font/fontatlas.h"
#include "font/truetypeface.h"
#include "font/truetypefont.h"
#include "kestrelengine/archive.h"
#include "kestrelengine/console.h"
#include "kestrelengine/detail/partreader.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/font.h"
#include "kestrelengine/fontrenderer.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/image.h"
#include "test_support.h"
#include "truetype_page_reference.h"
#include "truetype_reference.h"

namespace {

using Norvo::Glyph;
using NorvoTest::FreeTypeReference;
using NorvoTest::kDejaVuSans;
using NorvoTest::kMicroHei;
using NorvoTest::readFile;
using NorvoTest::Reference;
using NorvoTest::testData;

// ---------------------------------------------------------------------------------------------------
// Fonts from files, in a real GL context

using Lines = std::vector<std::string>;

Lines takeLines() {
    Lines lines;
    Norvo::Console::takeCapturedLines(lines);
    return lines;
}

constexpr int kWindowWidth = 160;
constexpr int kWindowHeight = 48;

class TrueTypeFontGL : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NorvoTest::openGLWindow(kWindowWidth, kWindowHeight));
        ASSERT_TRUE(tempDir.create("norvo-truetype-"));
        ASSERT_TRUE(tempDir.enter());
        gl = new Norvo::GLContext();
        registry = new Norvo::FontRegistry(gl);
        Norvo::Console::setCapture("info", true);
        Norvo::Console::setCapture("error", true);
        takeLines();
    }
    void TearDown() override {
        Norvo::Console::setCapture("info", false);
        Norvo::Console::setCapture("error", false);
        Norvo::FileSystem::unmountAllArchives();
        delete registry;
        delete gl;
        tempDir.leave();
    }

    // Draws the outputs in white on black, each at its (left, top), and reads the window's red channel
    // back, rows top first.
    using Placed = std::pair<Norvo::StringActionOutput*, std::pair<int, int>>;
    std::vector<int> draw(const std::vector<Placed>& outputs) {
        const float white[4] = {1, 1, 1, 1};
        Norvo::Gfx::FontRendererBasic renderer(gl);
        glViewport(0, 0, kWindowWidth, kWindowHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (const Placed& placed : outputs)
            renderer.render(placed.first, float(placed.second.first), float(placed.second.second), white, 0,
                            0);
        std::vector<unsigned char> window(kWindowWidth * kWindowHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
        std::vector<int> red(kWindowWidth * kWindowHeight);
        for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x)
                red[y * kWindowWidth + x] = window[((kWindowHeight - 1 - y) * kWindowWidth + x) * 4];
        return red;
    }

    // Lays out the code points with the font, draws them at (left, top) and reads the window back.
    std::vector<int> drawText(Norvo::Font* font, const std::vector<int32_t>& text, int left, int top) {
        Norvo::StringActionOutput* output = font->doStringAction(text, Norvo::STRINGACTION_RENDER, nullptr);
        const std::vector<int> red = draw({{output, {left, top}}});
        output->releaseRenderInfo(gl);
        delete output;
        return red;
    }

    NorvoTest::TempDir tempDir;
    Norvo::GLContext* gl = nullptr;
    Norvo::FontRegistry* registry = nullptr;
};

// The window FreeType's bitmaps of the code points make, placed at their pens and bearings on the
// baseline of a line whose top is at (left, top), with the blending the renderer uses.
std::vector<int> freeTypeLine(const FreeTypeReference& freeType, const std::vector<int32_t>& text, int left,
                              int top) {
    std::vector<float> want(kWindowWidth * kWindowHeight, 0.0f);
    int pen = left;
    for (int32_t code : text) {
        const Reference g = freeType.glyph(uint32_t(code));
        EXPECT_TRUE(g.found) << code;
        const int baseline = top + 16 - freeType.descent;
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int wx = pen + g.left + x, wy = baseline - g.top + y;
                EXPECT_TRUE(wx >= 0 && wx < kWindowWidth && wy >= 0 && wy < kWindowHeight) << code;
                if (!(wx >= 0 && wx < kWindowWidth && wy >= 0 && wy < kWindowHeight)) continue;
                float& v = want[wy * kWindowWidth + wx];
                const float a = g.coverage[y * g.width + x] / 255.0f;
                v = a + v * (1 - a);
            }
        pen += g.advance;
    }
    std::vector<int> red(want.size());
    for (size_t i = 0; i < want.size(); ++i) red[i] = int(std::lround(want[i] * 255));
    return red;
}

// How many pixels differ by more than GL's rounding may explain; the first few are reported.
int mismatches(const std::vector<int>& got, const std::vector<int>& want) {
    int count = 0;
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x) {
            const int i = y * kWindowWidth + x;
            if (std::abs(got[i] - want[i]) > 2 && ++count <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got[i] << ", want " << want[i];
        }
    return count;
}

// A line of Latin, Greek and Cyrillic letters drawn in white on black is, pixel for pixel, FreeType's
// bitmaps placed at their pens and bearings on the line's baseline.
TEST_F(TrueTypeFontGL, DrawnLineIsFreeTypesBitmapsAtTheirPens) {
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(takeLines(), Lines{});
    EXPECT_EQ(font->source->kind, Norvo::FONTSOURCE_TRUETYPE);
    EXPECT_FLOAT_EQ(font->lineHeight, 16.0f);

    const std::vector<int32_t> text = {'A', 'g', 0x3A9, 0x3BB, 0x416, 0x44F, 0xE9, 'W'};
    const FreeTypeReference freeType(readFile(kDejaVuSans));
    EXPECT_EQ(mismatches(drawText(font, text, 7, 11), freeTypeLine(freeType, text, 7, 11)), 0);
    // Again from the pages built whole.
    for (uint32_t pageNumber : {0u, 3u, 4u}) font->getPage(pageNumber);
    EXPECT_EQ(mismatches(drawText(font, text, 7, 11), freeTypeLine(freeType, text, 7, 11)), 0);
}

// Glyphs drawn into a page's texture after others leave those as they were: geometry made before
// draws the same pixels, FreeType's.
TEST_F(TrueTypeFontGL, GlyphsDrawnLaterLeaveEarlierOnesAsTheyWere) {
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    Norvo::StringActionOutput* first = font->doStringAction({'A', 'g'}, Norvo::STRINGACTION_RENDER, nullptr);
    const std::vector<int> before = draw({{first, {7, 11}}});
    const FreeTypeReference freeType(readFile(kDejaVuSans));
    EXPECT_EQ(mismatches(before, freeTypeLine(freeType, {'A', 'g'}, 7, 11)), 0);

    // The rest of the page, one glyph at a time, the way text meets them.
    for (int32_t code = 0x21; code <= 0xFF; ++code) {
        if (code == 'A' || code == 'g') continue;
        drawText(font, {code}, 30, 20);
    }
    EXPECT_EQ(draw({{first, {7, 11}}}), before);
    EXPECT_EQ(drawText(font, {'A', 'g'}, 7, 11), before);
    first->releaseRenderInfo(gl);
    delete first;
}

// A page filled glyph by glyph, in any order, is the page built whole: the same metrics for every
// code point, and the same pixels drawn.
TEST_F(TrueTypeFontGL, PageFilledGlyphByGlyphEqualsThePageBuiltWhole) {
    std::ofstream("copy.ttf", std::ios::binary) << readFile(kDejaVuSans);
    Norvo::Font* whole = registry->getFont(kDejaVuSans);
    Norvo::Font* byGlyph = registry->getFont("copy.ttf");
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(byGlyph, nullptr);
    for (uint32_t pageNumber : {0x00u, 0x04u}) {
        SCOPED_TRACE(pageNumber);
        const Norvo::FontPage* a = whole->getPage(pageNumber);
        for (uint32_t k = 0; k < 256; ++k) {
            const int32_t code = int32_t(pageNumber * 256 + (k * 97 + 13) % 256);  // every one, out of order
            Norvo::StringActionOutput* output = byGlyph->doStringAction(
                {code}, Norvo::STRINGACTION_RENDER | Norvo::STRINGACTION_NOUPLOAD, nullptr);
            output->releaseRenderInfo(gl);
            delete output;
        }
        const Norvo::FontPage* b = byGlyph->getPage(pageNumber);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(a->glyphs[i].exists, b->glyphs[i].exists) << i;
            EXPECT_EQ(a->glyphs[i].advance, b->glyphs[i].advance) << i;
            EXPECT_EQ(a->glyphs[i].width, b->glyphs[i].width) << i;
            EXPECT_EQ(a->glyphs[i].height, b->glyphs[i].height) << i;
            EXPECT_EQ(a->glyphs[i].ascent, b->glyphs[i].ascent) << i;
        }
        for (int first = 0; first < 256; first += 8) {
            std::vector<int32_t> line;
            for (int i = first; i < first + 8; ++i) line.push_back(int32_t(pageNumber * 256 + i));
            ASSERT_EQ(drawText(byGlyph, line, 2, 20), drawText(whole, line, 2, 20))
                << "code points from " << first;
        }
    }
}

// Glyphs, all kept in use, that outgrow the atlas's texture go to a bigger one, and then to a texture
// beside it of the largest side; geometry made before draws on from the old textures, and every glyph
// stays FreeType's. Once the texts are released the atlas comes back to one texture.
TEST_F(TrueTypeFontGL, TextureThatFillsUpGrowsAndEarlierGeometryStillDraws) {
    const std::string bytes = readFile(testData("tall.ttf"));
    std::ofstream("tall.ttf", std::ios::binary) << bytes;
    registry->glyphAtlasSide = 128;  // 64 x 64 at first
    Norvo::Font* font = registry->getFont("tall.ttf");
    ASSERT_NE(font, nullptr);
    std::vector<Norvo::StringActionOutput*> outputs;
    std::vector<uint32_t> textures;
    for (int32_t code = 0x2500; code < 0x2540; ++code) {
        outputs.push_back(font->doStringAction({code}, Norvo::STRINGACTION_RENDER, nullptr));
        ASSERT_EQ(outputs.back()->renderInfo->streams.size(), 1u);
        textures.push_back(outputs.back()->renderInfo->streams[0]->texture);
    }
    const std::vector<uint32_t> live = Norvo::trueTypeAtlas(font)->textures();
    EXPECT_GE(live.size(), 3u) << "grown, then a texture beside the full one";
    EXPECT_NE(textures.front(), textures.back());
    EXPECT_EQ(textures.back(), live.back());

    const FreeTypeReference freeType(bytes);
    for (size_t k = 0; k < outputs.size(); ++k) {
        SCOPED_TRACE(k);
        const int32_t code = int32_t(0x2500 + k);
        EXPECT_EQ(mismatches(draw({{outputs[k], {20, 20}}}), freeTypeLine(freeType, {code}, 20, 20)), 0);
        outputs[k]->releaseRenderInfo(gl);
        delete outputs[k];
    }
    EXPECT_EQ(Norvo::trueTypeAtlas(font)->textures().size(), 1u);
    // Text laid out now draws the same.
    EXPECT_EQ(mismatches(drawText(font, {0x2500, 0x2520, 0x253F}, 20, 20),
                         freeTypeLine(freeType, {0x2500, 0x2520, 0x253F}, 20, 20)),
              0);
}

// When the page textures would pass the image pixel limit, glyphs keep their metrics (the text is laid
// out as before) and show nothing.
TEST_F(TrueTypeFontGL, GlyphsWithoutRoomForTheirTextureKeepTheirMetrics) {
    const int64_t limit = Norvo::getImagePixelLimit();
    ASSERT_TRUE(Norvo::setImagePixelLimit(1000));
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    const FreeTypeReference freeType(readFile(kDejaVuSans));
    Norvo::StringActionOutput* output = font->doStringAction({'A', 'g'}, Norvo::STRINGACTION_RENDER, nullptr);
    EXPECT_FLOAT_EQ(output->width, float(freeType.glyph('A').advance + freeType.glyph('g').advance));
    const std::vector<int> drawn = draw({{output, {7, 11}}});
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0), long(drawn.size())) << "nothing shows";
    output->releaseRenderInfo(gl);
    delete output;
    Norvo::setImagePixelLimit(limit);
}

// The font reads its file as it needs it, a font in an archive through the archive: an archive
// unmounted after loading leaves the glyphs read before, and the others are missing, after one line.
TEST_F(TrueTypeFontGL, ArchiveUnmountedLeavesTheGlyphsReadBefore) {
    const std::string bytes = readFile(kMicroHei);
    ASSERT_FALSE(bytes.empty()) << kMicroHei << " is not there (test.sh installs fonts-wqy-microhei)";
    {
        Norvo::FileSystem::Archive writer("fonts.pak", true);
        writer.addFile("fonts/wqy.ttc", bytes.data(), int(bytes.size()));
    }
    Norvo::FileSystem::mountArchive("fonts.pak");
    Norvo::Font* font = registry->getFont("fonts/wqy.ttc");
    ASSERT_NE(font, nullptr);
    const std::vector<int> before = drawText(font, {'A', 0x4E2D}, 7, 11);
    Norvo::FileSystem::unmountAllArchives();
    takeLines();

    EXPECT_EQ(drawText(font, {'A', 0x4E2D}, 7, 11), before);
    Norvo::StringActionOutput* output = font->doStringAction({0x7A7A}, 0, nullptr);
    EXPECT_FLOAT_EQ(output->width, 0.0f) << "missing: its outline was never read";
    delete output;
    EXPECT_EQ(takeLines(),
              Lines{"Could not read the font file fonts/wqy.ttc any more: glyphs not read from it "
                    "yet are missing."});
}

// A font's file cut short or written over while the font reads it: the glyphs read before stay, the
// others are missing after one line, and none is drawn from the changed bytes. The file was last
// written an hour before, so that the change shows within one tick of the clock.
TEST_F(TrueTypeFontGL, FileChangedWhileReadLeavesTheGlyphsReadBeforeAfterOneLine) {
    const std::string bytes = readFile(kDejaVuSans);
    ASSERT_FALSE(bytes.empty()) << kDejaVuSans;
    struct Change {
        const char* file;
        void (*apply)(const std::string& file, size_t size);
    } changes[] = {
        {"cut.ttf",
         [](const std::string& file, size_t size) { std::filesystem::resize_file(file, size / 2); }},
        {"over.ttf",
         [](const std::string& file, size_t size) {
             std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << std::string(size, '\0');
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.file);
        std::ofstream(change.file, std::ios::binary) << bytes;
        std::filesystem::last_write_time(
            change.file, std::filesystem::last_write_time(change.file) - std::chrono::hours(1));
        Norvo::Font* font = registry->getFont(change.file);
        ASSERT_NE(font, nullptr);
        const std::vector<int> before = drawText(font, {'A'}, 7, 11);
        change.apply(change.file, bytes.size());
        takeLines();

        EXPECT_EQ(drawText(font, {'A'}, 7, 11), before);
        for (int32_t unread : {'g', 'W'}) {
            Norvo::StringActionOutput* output = font->doStringAction({unread}, 0, nullptr);
            EXPECT_FLOAT_EQ(output->width, 0.0f) << "missing, not drawn from the changed file: " << unread;
            delete output;
        }
        EXPECT_EQ(takeLines(), Lines{"Could not read the font file " + std::string(change.file) +
                                     " any more: glyphs not read from it yet are missing."});
    }
}

// A font read from an archive reads only that archive: unmounted, and another mounted with an entry
// of the same name, the other's bytes are never taken for the font's.
TEST_F(TrueTypeFontGL, ArchiveReplacedByAnotherWithTheSameEntryIsNotReadForTheFont) {
    const std::string mine = readFile(kDejaVuSans), other = readFile(kMicroHei);
    ASSERT_FALSE(mine.empty() || other.empty()) << kDejaVuSans << ", " << kMicroHei;
    for (const auto& archive : {std::make_pair("mine.pak", &mine), std::make_pair("other.pak", &other)}) {
        Norvo::FileSystem::Archive writer(archive.first, true);
        writer.addFile("fonts/f.ttf", archive.second->data(), int(archive.second->size()));
    }
    Norvo::FileSystem::mountArchive("mine.pak");
    Norvo::Font* font = registry->getFont("fonts/f.ttf");
    ASSERT_NE(font, nullptr);
    const std::vector<int> before = drawText(font, {'A'}, 7, 11);
    Norvo::FileSystem::unmountArchive("mine.pak");
    Norvo::FileSystem::mountArchive("other.pak");
    takeLines();

    EXPECT_EQ(drawText(font, {'A'}, 7, 11), before);
    Norvo::StringActionOutput* output = font->doStringAction({'g'}, 0, nullptr);
    EXPECT_FLOAT_EQ(output->width, 0.0f) << "missing, not read from the other archive";
    delete output;
    EXPECT_EQ(takeLines(), Lines{"Could not read the font file fonts/f.ttf any more: glyphs not read from it "
                                 "yet are missing."});
}

// Many fonts from disk hold few files open (PartReader::kMaxOpenFiles), and each still draws its
// glyphs, reading its file again when it needs it.
TEST_F(TrueTypeFontGL, ManyFontsHoldFewFilesOpenAndStillDrawTheirGlyphs) {
    using Norvo::FileSystem::detail::PartReader;
    const std::string bytes = readFile(kDejaVuSans);
    ASSERT_FALSE(bytes.empty()) << kDejaVuSans;
    const int kFonts = 3 * PartReader::kMaxOpenFiles;
    const long before = NorvoTest::openFileCount();
    std::vector<Norvo::Font*> fonts;
    for (int i = 0; i < kFonts; ++i) {
        const std::string file = "copy" + std::to_string(i) + ".ttf";
        std::ofstream(file, std::ios::binary) << bytes;
        fonts.push_back(registry->getFont(file));
        ASSERT_NE(fonts.back(), nullptr) << file;
    }
    const long held = NorvoTest::openFileCount();
    const std::vector<int> first = drawText(fonts[0], {'A', 'g'}, 7, 11);
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](int v) { return v > 0; }), 0);
    for (int i = 1; i < kFonts; ++i) EXPECT_EQ(drawText(fonts[size_t(i)], {'A', 'g'}, 7, 11), first) << i;
    for (const std::string& line : takeLines())
        EXPECT_EQ(line.find("Could not read"), std::string::npos) << line;
    if (before < 0) return;  // this system does not count a process's open files
    EXPECT_LE(held - before, PartReader::kMaxOpenFiles);
    EXPECT_LE(NorvoTest::openFileCount() - before, PartReader::kMaxOpenFiles);
}

// Code points the face lacks, and values that are no code points, take no space, as the layout does
// with any missing glyph.
TEST_F(TrueTypeFontGL, MissingGlyphsTakeNoSpace) {
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    const float a = font->getPage(0)->glyphs[unsigned('A')].advance;
    ASSERT_GT(a, 0.0f);
    for (int32_t missing : {0x4E00, 0xE000, 0x10FFFF, 0x110000, -1}) {
        Norvo::StringActionOutput* output = font->doStringAction(
            {'A', missing, 'A'}, Norvo::STRINGACTION_RENDER | Norvo::STRINGACTION_NOUPLOAD, nullptr);
        EXPECT_FLOAT_EQ(output->width, 2 * a) << missing;
        ASSERT_EQ(output->renderInfo->streams.size(), 1u) << missing;
        const Norvo::FontRenderStream* stream = output->renderInfo->streams[0];
        ASSERT_EQ(stream->vertices.size(), 8u) << missing;
        EXPECT_FLOAT_EQ(stream->vertices[4].position[0] - stream->vertices[0].position[0], a) << missing;
        output->releaseRenderInfo(gl);
        delete output;
    }
    // Blocks without glyphs share the font's one empty page.
    EXPECT_EQ(font->getPage(0x4E), font->getPage(0x1100));
    EXPECT_EQ(font->getPage(0x4E)->glTextureNum, 0u);
}

// A page keeps its texture alone, one uncompressed channel of power-of-two sides: no picture.
TEST_F(TrueTypeFontGL, PagesKeepOneChannelTexturesAndNoPicture) {
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    Norvo::FontPage* greek = font->getPage(0x3);
    EXPECT_EQ(font->getPage(0x3), greek) << "built once";
    ASSERT_NE(greek->glTextureNum, 0u);
    EXPECT_EQ(greek->img, nullptr);
    glBindTexture(GL_TEXTURE_2D, greek->glTextureNum);
    GLint format = 0, width = 0, height = 0, red = 0, alpha = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &red);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(format, GL_LUMINANCE);
    EXPECT_EQ(red, 8);
    EXPECT_EQ(alpha, 0);
    EXPECT_TRUE(width > 0 && (width & (width - 1)) == 0) << width;
    EXPECT_TRUE(height > 0 && (height & (height - 1)) == 0) << height;
    EXPECT_NE(font->getPage(0x4), greek);
    EXPECT_TRUE(font->getPage(0x4)->glyphs[0x16].exists);  // Zhe
}

TEST_F(TrueTypeFontGL, LoadsFromAMountedArchive) {
    const std::string bytes = readFile(kDejaVuSans);
    {
        Norvo::FileSystem::Archive writer("fonts.pak", true);
        writer.addFile("fonts/sans.ttf", bytes.data(), int(bytes.size()));
    }
    EXPECT_EQ(registry->getFont("fonts/sans.ttf"), nullptr);  // not mounted yet
    Norvo::FileSystem::mountArchive("fonts.pak");
    takeLines();
    Norvo::Font* font = registry->getFont("fonts/sans.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(takeLines(), Lines{});
    EXPECT_EQ(registry->loadedFonts.at("fonts/sans.ttf"), font);
    EXPECT_TRUE(font->getPage(0)->glyphs[unsigned('A')].exists);
}

// Fonts of every file type, from Debian's packages: each glyph the layout reads is FreeType's own, from
// the face the name picks.
struct FileTypeCase {
    const char* label;
    const char* file;  // read from here
    const char* name;  // the copy getFont is asked for, in the test's folder ("#N" picks a face)
    long faceIndex;
    bool symbol;  // FreeType's glyph comes through the symbol character map
    uint32_t code, freeTypeCode;
};

const char* const kCantarell =
    NORVO_TEST_SYSTEM_FILES "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";  // CFF
const char* const kWingdings =
    NORVO_TEST_SYSTEM_FILES "/usr/share/wine/fonts/wingding.ttf";  // a symbol character map only
const char* const kFixedsys = NORVO_TEST_SYSTEM_FILES "/usr/share/wine/fonts/fixedsys.ttf";  // bitmaps only
// Packages: fonts-dejavu-core, fonts-cantarell, fonts-wqy-microhei, fonts-wine (test.sh installs them).

const FileTypeCase kFileTypes[] = {
    {"CffOtf", kCantarell, "cantarell.otf", 0, false, 'g', 'g'},
    {"CollectionFirstFace", kMicroHei, "wqy.ttc", 0, false, 0x4E2D, 0x4E2D},
    {"CollectionSecondFace", kMicroHei, "wqy.TTC#1", 1, false, 'm', 'm'},
    {"UpperCaseTtf", kDejaVuSans, "SANS.TTF", 0, false, 0x416, 0x416},
    {"MixedCaseOtc", kMicroHei, "wqy.Otc#1", 1, false, 0x4E2D, 0x4E2D},
    {"SymbolLatin1", kWingdings, "wingding.ttf", 0, true, 'G', 0xF047},
    {"SymbolPrivateUse", kWingdings, "wingding.ttf", 0, true, 0xF06C, 0xF06C},
};

class TrueTypeFileTypes : public TrueTypeFontGL, public testing::WithParamInterface<FileTypeCase> {};

TEST_P(TrueTypeFileTypes, LoadsThroughFreeTypeWithItsGlyphs) {
    const FileTypeCase& c = GetParam();
    const std::string bytes = readFile(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file << " is not there (test.sh installs its package)";
    const std::string name = c.name;
    std::ofstream(name.substr(0, name.find('#')), std::ios::binary) << bytes;
    Norvo::Font* font = registry->getFont(name);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(takeLines(), Lines{});
    EXPECT_EQ(registry->loadedFonts.at(name), font);

    const FreeTypeReference freeType(bytes, c.faceIndex, c.symbol);
    const Reference want = freeType.glyph(c.freeTypeCode);
    ASSERT_TRUE(want.found);
    const Glyph& glyph = font->getPage(c.code >> 8)->glyphs[c.code & 0xFF];
    ASSERT_TRUE(glyph.exists);
    EXPECT_FLOAT_EQ(glyph.advance, float(want.advance));
    EXPECT_FLOAT_EQ(glyph.height, float(want.rows));
    EXPECT_FLOAT_EQ(glyph.ascent, float(want.top + freeType.descent));
    EXPECT_GE(glyph.width, float(want.width));
    EXPECT_NE(font->getPage(c.code >> 8)->glTextureNum, 0u);
}

INSTANTIATE_TEST_SUITE_P(Debian, TrueTypeFileTypes, testing::ValuesIn(kFileTypes),
                         [](const testing::TestParamInfo<FileTypeCase>& info) { return info.param.label; });

// A symbol font answers its 224 codes twice over and nothing else.
TEST_F(TrueTypeFontGL, SymbolFontAnswersTwoBlocksOnly) {
    Norvo::Font* font = registry->getFont(kWingdings);
    ASSERT_NE(font, nullptr) << kWingdings << " is not there (test.sh installs fonts-wine)";
    for (uint32_t code = 0x20; code <= 0xFF; ++code) {
        const Glyph& low = font->getPage(0)->glyphs[code];
        const Glyph& high = font->getPage(0xF0)->glyphs[code];
        EXPECT_EQ(low.exists, high.exists) << code;
        EXPECT_EQ(low.advance, high.advance) << code;
    }
    EXPECT_TRUE(font->getPage(0)->glyphs[unsigned('G')].exists);
    EXPECT_FALSE(font->getPage(0)->glyphs[0x1F].exists);
    EXPECT_EQ(font->getPage(1)->glTextureNum, 0u);
    EXPECT_EQ(font->getPage(0xF1)->glTextureNum, 0u);
}

// A bad file gives no font: the loader's last line, then what is wrong, in a user's words.
struct RefusalCase {
    const char* label;
    const char* source;  // a file in tests/data/truetype/bad, an absolute path, or "=" and the literal bytes
    const char* name;    // written in the test's folder (without any "#N"), then asked of getFont
    const char* reason;
};

const RefusalCase kRefusals[] = {
    {"TextFile", "=not a font", "text.ttf", "not a font file"},
    {"CutInHalf", "cut_in_half.ttf", "broken.TTF",
     "damaged font file (the 'glyf' table runs past the end of the file)"},
    {"HeadPastTheEnd", "head_past_end.ttf", "head.otf",
     "damaged font file (the 'head' table runs past the end of the file)"},
    {"DirectoryOnly", "directory_only.ttf", "dir.woff",
     "damaged font file (the 'cmap' table runs past the end of the file)"},
    {"ZeroUnitsPerEm", "zero_units_per_em.ttf", "zero.ttf",
     "damaged font file (its tables do not agree with each other)"},
    {"NoCharacterMap", "no_cmap.ttf", "nocmap.woff2",
     "unsupported font type (no Unicode or symbol character map)"},
    {"BitmapOnly", kFixedsys, "fixedsys.ttf", "unsupported font type (a bitmap font without outlines)"},
    {"FaceOutOfRange", kMicroHei, "wqy.ttc#2",
     "face index 2 out of range: the file has 2 faces, numbered from 0"},
    {"FaceOfASingleFaceFile", kCantarell, "one.otf#1",
     "face index 1 out of range: the file has 1 face, numbered from 0"},
};

class TrueTypeRefusals : public TrueTypeFontGL, public testing::WithParamInterface<RefusalCase> {};

TEST_P(TrueTypeRefusals, GiveTheLoadersLineThenWhatIsWrong) {
    const RefusalCase& c = GetParam();
    const std::string source = c.source;
    const std::string bytes = source[0] == '=' ? source.substr(1)
                              : std::filesystem::path(source).is_absolute()
                                  ? readFile(source)
                                  : readFile(testData("bad/" + source));
    ASSERT_FALSE(bytes.empty()) << c.source;
    const std::string name = c.name;
    std::ofstream(name.substr(0, name.find('#')), std::ios::binary) << bytes;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(registry->getFont(name), nullptr);
        EXPECT_EQ(takeLines(),
                  (Lines{"Something went horribly wrong loading font: " + name, name + ": " + c.reason}));
    }
    EXPECT_EQ(registry->loadedFonts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, TrueTypeRefusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

// Called directly, the loader names the reason itself.
TEST_F(TrueTypeFontGL, DirectLoadLogsTheReason) {
    EXPECT_EQ(registry->loadTrueTypeFont("x.ttf", "not a font", 10), nullptr);
    EXPECT_EQ(takeLines(), Lines{"TrueType decoder error: not a font file"});
}

// ---------------------------------------------------------------------------------------------------
// Fonts through their glyph atlas, in a real GL context

// The window FreeType's bitmaps of the text make, lines (line feeds) 16 pixels apart, the first line's
// top at (left, top); what falls outside the window is left out.
std::vector<int> freeTypeText(const FreeTypeReference& freeType, const std::vector<int32_t>& text, int left,
                              int top) {
    std::vector<float> want(kWindowWidth * kWindowHeight, 0.0f);
    int pen = left, baseline = top + 16 - freeType.descent;
    for (int32_t code : text) {
        if (code == '\n') {
            pen = left;
            baseline += 16;
            continue;
        }
        const Reference g = freeType.glyph(uint32_t(code));
        EXPECT_TRUE(g.found) << code;
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int wx = pen + g.left + x, wy = baseline - g.top + y;
                if (wx < 0 || wx >= kWindowWidth || wy < 0 || wy >= kWindowHeight) continue;
                float& v = want[wy * kWindowWidth + wx];
                const float a = g.coverage[y * g.width + x] / 255.0f;
                v = a + v * (1 - a);
            }
        pen += g.advance;
    }
    std::vector<int> red(want.size());
    for (size_t i = 0; i < want.size(); ++i) red[i] = int(std::lround(want[i] * 255));
    return red;
}

// The first code points from U+4E00 on that the face has, leaving out those of `except`.
std::vector<int32_t> cjkCodePoints(const FreeTypeReference& freeType, size_t count,
                                   const std::vector<int32_t>& except = {}) {
    std::vector<int32_t> codes;
    for (uint32_t c = 0x4E00; c <= 0x9FFF && codes.size() < count; ++c)
        if (freeType.has(c) && std::find(except.begin(), except.end(), int32_t(c)) == except.end())
            codes.push_back(int32_t(c));
    return codes;
}

// The code points as lines of `perLine`, line feeds between them.
std::vector<int32_t> asLines(const std::vector<int32_t>& codes, size_t perLine) {
    std::vector<int32_t> text;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i > 0 && i % perLine == 0) text.push_back('\n');
        text.push_back(codes[i]);
    }
    return text;
}

// The distinct textures the output's streams draw from.
size_t texturesOf(const Norvo::StringActionOutput* output) {
    std::vector<uint32_t> textures;
    for (const Norvo::FontRenderStream* stream : output->renderInfo->streams)
        if (std::find(textures.begin(), textures.end(), stream->texture) == textures.end())
            textures.push_back(stream->texture);
    return textures.size();
}

// The side of a texture.
int sideOf(uint32_t texture) {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    return width;
}

// A texture's texels, read back.
std::vector<unsigned char> texelsOf(uint32_t texture) {
    const int side = sideOf(texture);
    std::vector<unsigned char> texels(size_t(side) * side);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

class TrueTypeAtlasGL : public TrueTypeFontGL {
protected:
    // Draws the output at every offset that brings part of it into the window and compares each
    // window with FreeType's bitmaps placed the same way: how many pixels differ in all.
    int mismatchesAllOver(Norvo::StringActionOutput* output, const std::vector<int32_t>& text,
                          const FreeTypeReference& freeType) {
        int count = 0;
        for (int top = 0; top > -int(output->height); top -= kWindowHeight)
            for (int left = 0; left > -int(output->width); left -= kWindowWidth)
                count += mismatches(draw({{output, {left, top}}}), freeTypeText(freeType, text, left, top));
        return count;
    }

    static void release(Norvo::StringActionOutput* output, Norvo::GLContext* gl) {
        output->releaseRenderInfo(gl);
        delete output;
    }
};

// A text kept alive draws the same pixels, FreeType's, while 5,000 other glyphs pass through a small
// atlas (grown to its largest side first); 45 at a time, with the kept ones they are more than it
// holds, so each of them has a second texture beside the first while it lives, which goes with it.
TEST_F(TrueTypeAtlasGL, KeptTextReadsBackUnchangedWhileFiveThousandGlyphsPassThroughASmallAtlas) {
    const std::string bytes = readFile(kMicroHei);
    ASSERT_FALSE(bytes.empty()) << kMicroHei << " is not there (test.sh installs fonts-wqy-microhei)";
    registry->glyphAtlasSide = 128;
    Norvo::Font* font = registry->getFont(kMicroHei);
    ASSERT_NE(font, nullptr);
    const FreeTypeReference freeType(bytes);
    const std::vector<int32_t> keptText = {0x6211, 0x4EEC, 0x4ECA, 0x5929, 0x5728,
                                           0x5317, 0x4EAC, 0x5B66, 0x4E60};
    const std::vector<int32_t> passing = cjkCodePoints(freeType, 5045, keptText);
    ASSERT_EQ(passing.size(), 5045u);
    release(font->doStringAction(std::vector<int32_t>(passing.begin() + 5000, passing.end()),
                                 Norvo::STRINGACTION_RENDER, nullptr),
            gl);
    ASSERT_EQ(Norvo::trueTypeAtlas(font)->textures().size(), 1u);
    ASSERT_EQ(sideOf(Norvo::trueTypeAtlas(font)->textures()[0]), 128);
    Norvo::StringActionOutput* kept = font->doStringAction(keptText, Norvo::STRINGACTION_RENDER, nullptr);
    const std::vector<int> before = draw({{kept, {2, 20}}});
    EXPECT_EQ(mismatches(before, freeTypeLine(freeType, keptText, 2, 20)), 0);

    bool beside = false;
    for (size_t first = 0; first < 5000; first += 45) {
        const std::vector<int32_t> text = asLines(
            std::vector<int32_t>(passing.begin() + std::ptrdiff_t(first),
                                 passing.begin() + std::ptrdiff_t(std::min<size_t>(first + 45, 5000))),
            9);
        Norvo::StringActionOutput* output = font->doStringAction(text, Norvo::STRINGACTION_RENDER, nullptr);
        beside = beside || Norvo::trueTypeAtlas(font)->textures().size() > 1;
        if (first % 900 == 0) {
            EXPECT_EQ(mismatchesAllOver(output, text, freeType), 0) << "from " << first;
        }
        release(output, gl);
        ASSERT_EQ(Norvo::trueTypeAtlas(font)->textures().size(), 1u) << "from " << first;
    }
    EXPECT_TRUE(beside);
    EXPECT_EQ(draw({{kept, {2, 20}}}), before);
    release(kept, gl);
}

// 20,000 distinct glyphs stream through the default atlas, 200 new ones a frame, each frame's text
// released after it: every frame drawn is FreeType's (a sample read back whole), with one stream per
// texture, and the atlas ends as one texture of the default side.
TEST_F(TrueTypeAtlasGL, TwentyThousandGlyphsStreamThroughTheDefaultAtlas) {
    const std::string bytes = readFile(kMicroHei);
    ASSERT_FALSE(bytes.empty()) << kMicroHei << " is not there (test.sh installs fonts-wqy-microhei)";
    Norvo::Font* font = registry->getFont(kMicroHei);
    ASSERT_NE(font, nullptr);
    const FreeTypeReference freeType(bytes);
    const std::vector<int32_t> codes = cjkCodePoints(freeType, 20000);
    ASSERT_EQ(codes.size(), 20000u);
    for (size_t frame = 0; frame < 100; ++frame) {
        const std::vector<int32_t> text =
            asLines(std::vector<int32_t>(codes.begin() + std::ptrdiff_t(200 * frame),
                                         codes.begin() + std::ptrdiff_t(200 * frame + 200)),
                    20);
        Norvo::StringActionOutput* output = font->doStringAction(text, Norvo::STRINGACTION_RENDER, nullptr);
        EXPECT_EQ(texturesOf(output), output->renderInfo->streams.size()) << frame;
        EXPECT_LE(output->renderInfo->streams.size(), 2u) << frame;
        if (frame % 10 == 0 || frame == 99) {
            EXPECT_EQ(mismatchesAllOver(output, text, freeType), 0) << frame;
        }
        release(output, gl);
    }
    const std::vector<uint32_t> textures = Norvo::trueTypeAtlas(font)->textures();
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(sideOf(textures[0]), Norvo::kDefaultGlyphAtlasSide);
}

// A line whose characters come from 18 blocks of 256 code points draws with one stream: one texture.
TEST_F(TrueTypeAtlasGL, ALineFromManyBlocksDrawsWithOneStream) {
    const std::string bytes = readFile(kMicroHei);
    ASSERT_FALSE(bytes.empty()) << kMicroHei << " is not there (test.sh installs fonts-wqy-microhei)";
    Norvo::Font* font = registry->getFont(kMicroHei);
    ASSERT_NE(font, nullptr);
    const std::vector<int32_t> line = {0x6211, 0x4EEC, 0x4ECA, 0x5929, 0x5728, 0x5317, 0x4EAC,
                                       0x5B66, 0x4E60, 0x6C49, 0x8BED, 0xFF0C, 0x8FD9, 0x662F,
                                       0x5F88, 0x597D, 0x7684, 0x5F00, 0x59CB, 0x3002};
    Norvo::StringActionOutput* output = font->doStringAction(line, Norvo::STRINGACTION_RENDER, nullptr);
    EXPECT_EQ(output->renderInfo->streams.size(), 1u);
    EXPECT_EQ(mismatchesAllOver(output, line, FreeTypeReference(bytes)), 0);
    release(output, gl);
}

// A glyph larger than the atlas is said once; it takes its place in the text and shows nothing, and
// nothing else is drawn wrong. A page keeps its metrics, with the rectangle of nothing.
TEST_F(TrueTypeAtlasGL, AGlyphLargerThanTheAtlasIsSaidOnceAndShowsNothing) {
    const std::string bytes = readFile(testData("huge.ttf"));
    std::ofstream("huge.ttf", std::ios::binary) << bytes;
    registry->glyphAtlasSide = 64;
    Norvo::Font* font = registry->getFont("huge.ttf");
    ASSERT_NE(font, nullptr);
    const FreeTypeReference freeType(bytes);
    const Reference a = freeType.glyph('A'), huge = freeType.glyph(0x2600);
    ASSERT_GT(huge.rows, 62);
    for (int round = 0; round < 2; ++round) {
        Norvo::StringActionOutput* output =
            font->doStringAction({'A', 0x2600, 'A'}, Norvo::STRINGACTION_RENDER, nullptr);
        EXPECT_FLOAT_EQ(output->width, float(2 * a.advance + huge.advance));
        std::vector<int> want = freeTypeLine(freeType, {'A'}, 2, 20);
        const std::vector<int> second = freeTypeLine(freeType, {'A'}, 2 + a.advance + huge.advance, 20);
        for (size_t i = 0; i < want.size(); ++i) want[i] = std::max(want[i], second[i]);
        EXPECT_EQ(mismatches(draw({{output, {2, 20}}}), want), 0);
        release(output, gl);
    }
    const Glyph& glyph = font->getPage(0x26)->glyphs[0];
    EXPECT_TRUE(glyph.exists);
    EXPECT_FLOAT_EQ(glyph.height, float(huge.rows));
    EXPECT_EQ(glyph.texLeft, glyph.texRight);
    EXPECT_EQ(takeLines(), Lines{"Font huge.ttf: glyph 2 (" + std::to_string(int(glyph.width)) + " x " +
                                 std::to_string(huge.rows) +
                                 " pixels) is larger than the font's glyph atlas (64 x 64 texels): it is "
                                 "not drawn."});
}

// A page whose glyphs do not fit one texture together is said in one line: the glyphs that found
// room are FreeType's, in the page's texture; the others keep their metrics and show nothing. Text
// laid out afterwards still draws right.
TEST_F(TrueTypeAtlasGL, APageWhoseGlyphsDoNotFitOneTextureSaysSo) {
    registry->glyphAtlasSide = 64;
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    const FreeTypeReference freeType(readFile(kDejaVuSans));
    const Norvo::FontPage* page = font->getPage(0);
    const Lines lines = takeLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string start = std::string("Font ") + kDejaVuSans + ": ";
    EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" glyphs do not fit one glyph texture of 64 x 64 texels together: "),
              std::string::npos)
        << lines[0];
    const std::vector<unsigned char> texels = texelsOf(page->glTextureNum);
    int placed = 0, blank = 0;
    for (uint32_t code = 0; code < 256; ++code) {
        const Glyph& glyph = page->glyphs[code];
        const Reference want = freeType.glyph(code);
        ASSERT_EQ(glyph.exists, want.found) << code;
        if (!want.found || want.width == 0 || want.rows == 0) continue;
        EXPECT_FLOAT_EQ(glyph.advance, float(want.advance)) << code;
        if (glyph.texLeft == glyph.texRight) {
            ++blank;
            continue;
        }
        ++placed;
        const int left = int(std::lround(glyph.texLeft * 64)), top = int(std::lround(glyph.texTop * 64));
        const int inkLeft = want.left - int((glyph.advance - glyph.width) / 2);
        for (int y = 0; y < want.rows; ++y)
            for (int x = 0; x < int(glyph.width); ++x) {
                const int bx = x - inkLeft;
                ASSERT_EQ(texels[size_t(top + y) * 64 + left + x],
                          bx >= 0 && bx < want.width ? want.coverage[y * want.width + bx] : 0)
                    << code << " at (" << x << ", " << y << ")";
            }
    }
    EXPECT_GT(placed, 10);
    EXPECT_GT(blank, 10);
    EXPECT_EQ(
        mismatches(drawText(font, {'A', 'g', 'W'}, 7, 11), freeTypeLine(freeType, {'A', 'g', 'W'}, 7, 11)),
        0);
}

// A page from getPage keeps its glyphs' places while thousands of others pass through the atlas.
TEST_F(TrueTypeAtlasGL, APageKeepsItsGlyphsWhileTextPassesThrough) {
    registry->glyphAtlasSide = 256;
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    const Norvo::FontPage* page = font->getPage(0);
    EXPECT_EQ(takeLines(), Lines{});
    const std::vector<unsigned char> before = texelsOf(page->glTextureNum);
    int blocks = 0;
    for (uint32_t block = 1; block < 0x30; ++block) {
        std::vector<int32_t> text;
        for (uint32_t g = 0; g < 256; ++g) text.push_back(int32_t(block * 256 + g));
        Norvo::StringActionOutput* output =
            font->doStringAction(text, Norvo::STRINGACTION_RENDER | Norvo::STRINGACTION_NOUPLOAD, nullptr);
        blocks += output->width > 0;
        release(output, gl);
    }
    EXPECT_GT(blocks, 20);
    const std::vector<unsigned char> after = texelsOf(page->glTextureNum);
    const int side = sideOf(page->glTextureNum);
    for (uint32_t code = 0; code < 256; ++code) {
        const Glyph& glyph = page->glyphs[code];
        if (!glyph.exists || glyph.texLeft == glyph.texRight) continue;
        const int left = int(std::lround(glyph.texLeft * side)), top = int(std::lround(glyph.texTop * side));
        for (int y = top - 1; y <= top + int(glyph.height); ++y)
            for (int x = left - 1; x <= left + int(glyph.width); ++x)
                ASSERT_EQ(after[size_t(y) * side + x], before[size_t(y) * side + x]) << code;
    }
}

// A texture the font cannot have is said once, however much text asks for glyphs.
TEST_F(TrueTypeAtlasGL, ATextureThatCannotBeMadeIsSaidOnce) {
    const int64_t limit = Norvo::getImagePixelLimit();
    ASSERT_TRUE(Norvo::setImagePixelLimit(1000));
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    for (int round = 0; round < 3; ++round) drawText(font, {'A', 'g', 0x416}, 7, 11);
    Norvo::setImagePixelLimit(limit);
    EXPECT_EQ(takeLines(),
              Lines{std::string("Font ") + kDejaVuSans +
                    ": no glyph texture of 256 x 256 texels could be made (the font's textures "
                    "would pass the image pixel limit): glyphs without room in the font's textures "
                    "are not drawn."});
}

// Text whose glyphs have no ink keeps the texture its geometry names while other text makes the atlas
// grow past it, so that drawing it never names a texture that is gone.
TEST_F(TrueTypeAtlasGL, TextWithoutInkKeepsTheTextureItNames) {
    const std::string bytes = readFile(kMicroHei);
    ASSERT_FALSE(bytes.empty()) << kMicroHei << " is not there (test.sh installs fonts-wqy-microhei)";
    registry->glyphAtlasSide = 128;
    Norvo::Font* font = registry->getFont(kMicroHei);
    ASSERT_NE(font, nullptr);
    Norvo::StringActionOutput* spaces =
        font->doStringAction({' ', ' ', 0x3000}, Norvo::STRINGACTION_RENDER, nullptr);
    ASSERT_EQ(spaces->renderInfo->streams.size(), 1u);
    const uint32_t texture = spaces->renderInfo->streams[0]->texture;
    const std::vector<int32_t> many = cjkCodePoints(FreeTypeReference(bytes), 60);
    release(font->doStringAction(many, Norvo::STRINGACTION_RENDER, nullptr), gl);
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_EQ(draw({{spaces, {2, 20}}}), std::vector<int>(kWindowWidth * kWindowHeight, 0));
    release(spaces, gl);
    EXPECT_FALSE(glIsTexture(texture)) << "grown past: it goes with the text";
}

// Text that outlives its font is released safely; the font's textures went with it.
TEST_F(TrueTypeAtlasGL, TextOutlivingItsFontIsReleasedSafely) {
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    Norvo::StringActionOutput* output = font->doStringAction({'A', 'g'}, Norvo::STRINGACTION_RENDER, nullptr);
    const uint32_t texture = output->renderInfo->streams.at(0)->texture;
    ASSERT_TRUE(glIsTexture(texture));
    registry->registerFont(kDejaVuSans, new Norvo::Font(gl));  // the TrueType font goes
    EXPECT_FALSE(glIsTexture(texture));
    release(output, gl);
}

}  // namespace

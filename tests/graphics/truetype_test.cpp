// Tests of TrueType fonts: the rasteriser against FreeType's own glyphs (no GL context), the faces it
// refuses, and fonts read from files, laid out and drawn in a real GL context, read back. Depends on the
// fonts, the TrueType rasteriser, the renderer, the file system, FreeType, SDL 1.2 and GoogleTest.
#include <GL/gl.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "font/truetyperasteriser.h"
#include "kestrelengine/archive.h"
#include "kestrelengine/console.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/font.h"
#include "kestrelengine/fontrenderer.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/image.h"
#include "test_support.h"

namespace {

using Norvo::Glyph;

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string testData(const std::string& name) {
    return std::string(NORVO_TEST_DATA_DIR) + "/truetype/" + name;
}

// What FreeType itself makes of a code point at the engine's size: the face scaled so that ascender
// to descender is 16 pixels, hinted, from the outlines.
struct Reference {
    bool found = false;
    int advance = 0;
    int left = 0, top = 0;  // the bitmap's bearing and its top above the baseline
    int width = 0, rows = 0;
    std::vector<unsigned char> coverage;
};

class FreeTypeReference {
public:
    // Face faceIndex of the file; symbol: through its symbol character map.
    explicit FreeTypeReference(const std::string& bytes, long faceIndex = 0, bool symbol = false)
        : bytes(bytes) {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(this->bytes.data()),
                                     FT_Long(this->bytes.size()), faceIndex, &face),
                  0);
        if (symbol) EXPECT_EQ(FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL), 0);
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        request.height = 16 * 64;
        EXPECT_EQ(FT_Request_Size(face, &request), 0);
        descent = int(std::ceil(-face->size->metrics.descender / 64.0));
    }
    ~FreeTypeReference() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    Reference glyph(uint32_t codePoint) const {
        Reference r;
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
            return r;
        const FT_GlyphSlot slot = face->glyph;
        r.found = true;
        r.advance = int(std::lround(slot->advance.x / 64.0));
        r.left = slot->bitmap_left;
        r.top = slot->bitmap_top;
        r.width = int(slot->bitmap.width);
        r.rows = int(slot->bitmap.rows);
        for (int y = 0; y < r.rows; ++y)
            for (int x = 0; x < r.width; ++x)
                r.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
        return r;
    }

    int descent = 0;  // pixels from the baseline down to the bottom of the line

private:
    std::string bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

Norvo::TrueTypeFace* openFace(const std::string& bytes, std::string& error) {
    return Norvo::openTrueTypeFace(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), error);
}

// ---------------------------------------------------------------------------------------------------
// The rasteriser, without GL

class Rasteriser : public testing::Test {
protected:
    void SetUp() override {
        bytes = readFile(kDejaVuSans);
        ASSERT_FALSE(bytes.empty()) << kDejaVuSans << " (Debian's fonts-dejavu-core) is not there";
        std::string error;
        face = openFace(bytes, error);
        ASSERT_NE(face, nullptr) << error;
    }
    void TearDown() override { Norvo::closeTrueTypeFace(face); }

    // Rasterises the page of a code point into glyphs and picture; false when it has no glyph.
    bool page(uint32_t pageNumber) {
        delete picture;
        picture = nullptr;
        return Norvo::rasteriseTrueTypePage(face, pageNumber, glyphs, picture);
    }

    std::string bytes;
    Norvo::TrueTypeFace* face = nullptr;
    Glyph glyphs[Norvo::kGlyphsPerPage];
    Norvo::Image* picture = nullptr;

public:
    ~Rasteriser() override { delete picture; }
};

// Latin, accented Latin, Greek and Cyrillic letters, a descender, a space and a combining mark (no
// advance, ink left of the pen).
const uint32_t kCodePoints[] = {'A', 'g', 'W', ' ', 0xE9, 0x3A9, 0x3BB, 0x416, 0x44F, 0x301, 0x2014};

// Rasterises the block of the code point in the face and compares its glyph and cell with what
// FreeType itself makes of it.
void expectFreeTypesGlyph(const std::string& bytes, uint32_t code) {
    std::string error;
    Norvo::TrueTypeFace* face = openFace(bytes, error);
    ASSERT_NE(face, nullptr) << error;
    Glyph glyphs[Norvo::kGlyphsPerPage];
    Norvo::Image* picture = nullptr;
    const bool filled = Norvo::rasteriseTrueTypePage(face, code >> 8, glyphs, picture);
    Norvo::closeTrueTypeFace(face);
    std::unique_ptr<Norvo::Image> owned(picture);
    ASSERT_TRUE(filled);

    const FreeTypeReference freeType(bytes);
    const Reference want = freeType.glyph(code);
    ASSERT_TRUE(want.found);
    const Glyph& glyph = glyphs[code & 0xFF];
    ASSERT_TRUE(glyph.exists);
    EXPECT_FLOAT_EQ(glyph.advance, float(want.advance));
    if (want.width == 0 || want.rows == 0) {
        EXPECT_FLOAT_EQ(glyph.width, 0.0f);
        EXPECT_FLOAT_EQ(glyph.height, 0.0f);
        return;
    }
    // The layout's baseline is the line's bottom, `descent` below the face's.
    EXPECT_FLOAT_EQ(glyph.ascent, float(want.top + freeType.descent));
    EXPECT_FLOAT_EQ(glyph.height, float(want.rows));
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->isPowerOfTwo());
    const int pictureWidth = picture->getWidth(), pictureHeight = picture->getHeight();
    const int cellLeft = int(std::lround(glyph.texLeft * pictureWidth));
    const int cellTop = int(std::lround(glyph.texTop * pictureHeight));
    EXPECT_FLOAT_EQ(glyph.texRight * pictureWidth, float(cellLeft) + glyph.width);
    EXPECT_FLOAT_EQ(glyph.texBottom * pictureHeight, float(cellTop) + glyph.height);

    // The layout centres the quad in the advance: FreeType's bitmap must then sit at its bearing.
    const float quadLeft = (glyph.advance - glyph.width) / 2.0f;
    ASSERT_EQ(quadLeft, std::floor(quadLeft)) << "quads stay on whole pixels";
    const int inkLeft = want.left - int(quadLeft);
    for (int y = 0; y < int(glyph.height); ++y) {
        for (int x = 0; x < int(glyph.width); ++x) {
            const int bx = x - inkLeft;
            const int c = bx >= 0 && bx < want.width ? want.coverage[y * want.width + bx] : 0;
            const Norvo::Pixel* p = picture->getPixel(cellLeft + x, cellTop + y);
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(p->r == c && p->g == c && p->b == c && p->a == c)
                << "cell pixel (" << x << ", " << y << ") is " << int(p->r) << "/" << int(p->a) << ", want "
                << c;
        }
    }
}

class RasteriserGlyphs : public testing::TestWithParam<uint32_t> {};

TEST_P(RasteriserGlyphs, MetricsAndCellMatchFreeTypesOwnGlyph) {
    const std::string bytes = readFile(kDejaVuSans);
    ASSERT_FALSE(bytes.empty()) << kDejaVuSans << " (Debian's fonts-dejavu-core) is not there";
    expectFreeTypesGlyph(bytes, GetParam());
}

INSTANTIATE_TEST_SUITE_P(DejaVuSans, RasteriserGlyphs, testing::ValuesIn(kCodePoints),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "U" + std::to_string(info.param);
                         });

TEST_F(Rasteriser, CellsDoNotOverlapAndKeepATransparentBorder) {
    ASSERT_TRUE(page(0));
    ASSERT_NE(picture, nullptr);
    const int w = picture->getWidth(), h = picture->getHeight();
    std::vector<int> owner(size_t(w) * h, -1);
    for (int i = 0; i < 256; ++i) {
        const Glyph& g = glyphs[i];
        if (!g.exists || g.width == 0) continue;
        const int left = int(std::lround(g.texLeft * w)), top = int(std::lround(g.texTop * h));
        // One texel of nothing all round, shared with the neighbours.
        ASSERT_GE(left, 1) << i;
        ASSERT_GE(top, 1) << i;
        ASSERT_LE(left + int(g.width) + 1, w) << i;
        ASSERT_LE(top + int(g.height) + 1, h) << i;
        for (int y = top; y < top + int(g.height); ++y)
            for (int x = left; x < left + int(g.width); ++x) {
                ASSERT_EQ(owner[y * w + x], -1) << "glyphs " << owner[y * w + x] << " and " << i;
                owner[y * w + x] = i;
            }
    }
    for (int i = 0; i < w * h; ++i) {
        if (owner[i] == -1) {
            ASSERT_EQ(picture->pixels[i].a, 0) << "ink outside any cell at " << i;
        }
    }
}

// Blocks the face does not reach, and code points that are not characters at all, have no page.
TEST_F(Rasteriser, BlocksWithoutGlyphsGiveNothing) {
    for (uint32_t pageNumber : {0x4Eu, 0xD8u, 0x10FFu, 0x1100u, 0xFFFFFFu}) {
        Glyph before;
        before.advance = 123;
        std::fill(std::begin(glyphs), std::end(glyphs), before);
        EXPECT_FALSE(Norvo::trueTypeBlockHasGlyphs(face, pageNumber)) << pageNumber;
        EXPECT_FALSE(page(pageNumber)) << pageNumber;
        EXPECT_EQ(picture, nullptr);
        EXPECT_EQ(glyphs[7].advance, 123.0f) << "glyphs are left alone";
    }
    EXPECT_TRUE(Norvo::trueTypeBlockHasGlyphs(face, 0x04));
    ASSERT_TRUE(page(0x04));  // Cyrillic
    EXPECT_TRUE(glyphs[0x16].exists);
}

// A face made byte by byte (tests/data/truetype/generate.py): em of 1000 units, ascender 800.
TEST(RasteriserTinyFace, ZeroSizedAndHugeGlyphs) {
    const std::string bytes = readFile(testData("tiny.ttf"));
    std::string error;
    Norvo::TrueTypeFace* face = openFace(bytes, error);
    ASSERT_NE(face, nullptr) << error;
    Glyph glyphs[256];
    Norvo::Image* picture = nullptr;

    ASSERT_TRUE(Norvo::rasteriseTrueTypePage(face, 1, glyphs, picture));
    EXPECT_FALSE(glyphs[0x00].exists) << "U+0100 is not in the face";
    EXPECT_TRUE(glyphs[0x01].exists) << "zero-sized: there, with its advance";
    EXPECT_FLOAT_EQ(glyphs[0x01].advance, 8.0f);
    EXPECT_FALSE(glyphs[0x02].exists) << "32000 units across: far past any cell";
    EXPECT_FALSE(glyphs[0x03].exists) << "ink 320 pixels right of its advance";
    delete picture;

    ASSERT_TRUE(Norvo::rasteriseTrueTypePage(face, 0x1F6, glyphs, picture));
    EXPECT_TRUE(glyphs[0x00].exists) << "U+1F600, beyond the 16-bit range";
    EXPECT_NE(picture, nullptr);
    delete picture;
    Norvo::closeTrueTypeFace(face);

    // The glyphs that are drawn are FreeType's, the descender and the one beyond 16 bits included.
    for (uint32_t code : {0x41u, 0x67u, 0x3A9u, 0x416u, 0x1F600u, 0x101u}) {
        SCOPED_TRACE(code);
        expectFreeTypesGlyph(bytes, code);
    }
}

TEST(RasteriserTinyFace, FaceWithoutAscenderToDescenderIsSizedByItsEm) {
    const std::string bytes = readFile(testData("no_span.ttf"));
    std::string error;
    Norvo::TrueTypeFace* face = openFace(bytes, error);
    ASSERT_NE(face, nullptr) << error;
    Glyph glyphs[256];
    Norvo::Image* picture = nullptr;
    ASSERT_TRUE(Norvo::rasteriseTrueTypePage(face, 0, glyphs, picture));
    EXPECT_FLOAT_EQ(glyphs['A'].advance, std::round(600 * 16 / 1000.0f));
    delete picture;
    Norvo::closeTrueTypeFace(face);
}

struct BadFace {
    const char* file;    // in tests/data/truetype/bad
    const char* reason;  // the error line; "" when the face opens (FreeType reads glyphs lazily) but
                         // block 0 has no ink
};

std::ostream& operator<<(std::ostream& os, const BadFace& c) {
    return os << c.file;
}

const BadFace kBadFaces[] = {
    {"empty.ttf", "not a font file"},
    {"not_a_font.ttf", "not a font file"},
    {"directory_only.ttf", "damaged font file (the 'cmap' table runs past the end of the file)"},
    {"cut_in_half.ttf", "damaged font file (the 'glyf' table runs past the end of the file)"},
    {"glyf_past_end.ttf", ""},
    {"head_past_end.ttf", "damaged font file (the 'head' table runs past the end of the file)"},
    {"no_cmap.ttf", "unsupported font type (no Unicode or symbol character map)"},
    {"zero_units_per_em.ttf", "damaged font file (its tables do not agree with each other)"},
};

class RasteriserBadFace : public testing::TestWithParam<BadFace> {};

TEST_P(RasteriserBadFace, IsRefusedWithOneLineOfReasonOrGivesNoGlyph) {
    const BadFace& c = GetParam();
    const std::string bytes = readFile(testData(std::string("bad/") + c.file));
    std::string error;
    Norvo::TrueTypeFace* face = openFace(bytes, error);
    if (!*c.reason) {
        ASSERT_NE(face, nullptr) << error;
        Glyph glyphs[256];
        Norvo::Image* picture = nullptr;
        Norvo::rasteriseTrueTypePage(face, 0, glyphs, picture);
        EXPECT_EQ(picture, nullptr) << "ink from past the end of the file";
    } else {
        EXPECT_EQ(face, nullptr);
        EXPECT_EQ(error, c.reason);
    }
    Norvo::closeTrueTypeFace(face);
}

INSTANTIATE_TEST_SUITE_P(Table, RasteriserBadFace, testing::ValuesIn(kBadFaces),
                         [](const testing::TestParamInfo<BadFace>& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

// Every truncation of a valid face is refused or opens; either way nothing breaks, and what opens
// rasterises.
TEST(RasteriserTruncation, EveryPrefixOfAFaceIsHandled) {
    const std::string bytes = readFile(testData("tiny.ttf"));
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::string cut = bytes.substr(0, length);
        std::string error;
        Norvo::TrueTypeFace* face = openFace(cut, error);
        if (!face) {
            EXPECT_NE(error, "") << length;
            continue;
        }
        Glyph glyphs[256];
        Norvo::Image* picture = nullptr;
        Norvo::rasteriseTrueTypePage(face, 0, glyphs, picture);
        delete picture;
        Norvo::closeTrueTypeFace(face);
    }
}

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

    NorvoTest::TempDir tempDir;
    Norvo::GLContext* gl = nullptr;
    Norvo::FontRegistry* registry = nullptr;
};

// A line of Latin, Greek and Cyrillic letters drawn in white on black is, pixel for pixel, FreeType's
// bitmaps placed at their pens and bearings on the line's baseline.
TEST_F(TrueTypeFontGL, DrawnLineIsFreeTypesBitmapsAtTheirPens) {
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(takeLines(), Lines{});
    EXPECT_EQ(font->source->kind, Norvo::FONTSOURCE_TRUETYPE);
    EXPECT_FLOAT_EQ(font->lineHeight, 16.0f);

    const std::vector<int32_t> text = {'A', 'g', 0x3A9, 0x3BB, 0x416, 0x44F, 0xE9, 'W'};
    const float white[4] = {1, 1, 1, 1};
    const int left = 7, top = 11;
    Norvo::Gfx::FontRendererBasic renderer(gl);
    glViewport(0, 0, kWindowWidth, kWindowHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Norvo::StringActionOutput* output = font->doStringAction(text, Norvo::STRINGACTION_RENDER, nullptr);
    renderer.render(output, float(left), float(top), white, 0, 0);
    output->releaseRenderInfo(gl);
    delete output;
    std::vector<unsigned char> window(kWindowWidth * kWindowHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, window.data());

    // The same, composed from FreeType's bitmaps with the blending the renderer uses.
    const FreeTypeReference freeType(readFile(kDejaVuSans));
    std::vector<float> want(kWindowWidth * kWindowHeight, 0.0f);
    int pen = left;
    for (int32_t code : text) {
        const Reference g = freeType.glyph(uint32_t(code));
        ASSERT_TRUE(g.found) << code;
        const int baseline = top + 16 - freeType.descent;
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int wx = pen + g.left + x, wy = baseline - g.top + y;
                ASSERT_TRUE(wx >= 0 && wx < kWindowWidth && wy >= 0 && wy < kWindowHeight) << code;
                float& v = want[wy * kWindowWidth + wx];
                const float a = g.coverage[y * g.width + x] / 255.0f;
                v = a + v * (1 - a);
            }
        pen += g.advance;
    }
    int mismatches = 0;
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x) {
            const int got = window[((kWindowHeight - 1 - y) * kWindowWidth + x) * 4];
            const int expected = int(std::lround(want[y * kWindowWidth + x] * 255));
            if (std::abs(got - expected) > 2 && ++mismatches <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", want " << expected;
        }
    EXPECT_EQ(mismatches, 0);
}

// Code points the face lacks, and values that are no code points, take no space, as the layout does
// with any missing glyph.
TEST_F(TrueTypeFontGL, MissingGlyphsTakeNoSpace) {
    Norvo::Font* font = registry->getFont(kDejaVuSans);
    ASSERT_NE(font, nullptr);
    const float a = font->getPage(0)->glyphs['A'].advance;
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
    EXPECT_TRUE(font->getPage(0)->glyphs['A'].exists);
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

const char* const kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";  // CFF
const char* const kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";              // two faces
const char* const kWingdings = "/usr/share/wine/fonts/wingding.ttf";  // a symbol character map only
const char* const kFixedsys = "/usr/share/wine/fonts/fixedsys.ttf";   // bitmaps only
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
    EXPECT_TRUE(font->getPage(0)->glyphs['G'].exists);
    EXPECT_FALSE(font->getPage(0)->glyphs[0x1F].exists);
    EXPECT_EQ(font->getPage(1)->glTextureNum, 0u);
    EXPECT_EQ(font->getPage(0xF1)->glTextureNum, 0u);
}

// A bad file gives no font: the loader's last line, then what is wrong, in a user's words.
struct RefusalCase {
    const char* label;
    const char* source;  // a file in tests/data/truetype/bad, an absolute path, or the literal bytes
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
    const std::string bytes = source[0] == '='   ? source.substr(1)
                              : source[0] == '/' ? readFile(source)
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

}  // namespace

// Tests of font file loading: fonts named by file name, read from disk or a mounted archive, and the
// exact log lines of every refusal, with and without PNG and TrueType support. Depends on the font
// registry, the file system, the archive, the TGA writer, the console's capture, SDL 1.2, the GL context
// and the renderer (for the glyph cells and drawn text) and GoogleTest.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrelengine/archive.h"
#include "kestrelengine/console.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/font.h"
#include "kestrelengine/fontrenderer.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/image.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Both are compile-time constants, but the tests choose with them through ordinary conditions, so
// the expectations for both kinds of build are compiled whichever one is made.
constexpr bool kWithPNG = NORVO_TEST_WITH_PNG;
constexpr bool kWithFreeType = NORVO_TEST_WITH_FREETYPE;

// Binary mode keeps picture and font bytes from newline translation. A file that cannot be opened
// gives an empty string, not a failure, so a wrong data directory shows up later as an unexpected
// result from getFont.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
using Norvo::Font;
using Norvo::FontRegistry;

// A TGA file of a white picture of the given size, as the image module writes it.
std::string tgaBytes(int width, int height) {
    Norvo::Image image(width, height);
    for (int i = 0; i < width * height; ++i) image.setPixel(i, Norvo::Pixel{255, 255, 255, 255});
    int32_t length = 0;
    // The returned array belongs to the caller. It is copied by its reported length, since picture
    // data may hold zero bytes that would end a C string early, and then freed with delete[].
    unsigned char* bytes = Norvo::saveTGA(&image, length);
    std::string s(reinterpret_cast<const char*>(bytes), length);
    delete[] bytes;
    return s;
}

// Hands over the captured lines and leaves the capture empty. Tests call it once to discard what
// the setup logged, then again after the step under test, so the comparison sees that step's lines
// alone.
Lines takeLines() {
    Lines lines;
    Norvo::Console::takeCapturedLines(lines);
    return lines;
}

// Runs a test inside its own temporary directory, so bare names such as "font.tga" resolve there,
// with the "info" and "error" lines of the console captured for comparison.
class FontFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here returns from SetUp at once and GoogleTest skips the test body, but
        // TearDown still runs.
        ASSERT_TRUE(tempDir.create("norvo-fontfile-"));
        dir = tempDir.path();
        ASSERT_TRUE(tempDir.enter());
        Norvo::Console::setCapture("info", true);
        Norvo::Console::setCapture("error", true);
    }
    void TearDown() override {
        // Mounts and captures are reached through static calls and outlive the fixture object, so
        // they are undone here. Otherwise a later test could find this test's archive entries or
        // inherit its capture.
        Norvo::FileSystem::unmountAllArchives();
        Norvo::Console::setCapture("info", false);
        Norvo::Console::setCapture("error", false);
        tempDir.leave();
    }
    static void write(const std::string& name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before getFont looks for it.
        std::ofstream(name, std::ios::binary) << bytes;
    }

    NorvoTest::TempDir tempDir;  // removed after TearDown has left it
    std::string dir;
};

TEST_F(FontFileTest, TgaOnDiskBecomesARegisteredFontReadOnce) {
    write("font.tga", tgaBytes(256, 256));
    FontRegistry registry(nullptr);
    // Drops whatever building the registry logged, so the exact comparison below starts from
    // nothing.
    takeLines();

    Font* font = registry.getFont("font.tga");
    ASSERT_NE(font, nullptr);
    // The sheet is 16 cells high, so 256 / 16 gives a line height of 16.
    EXPECT_FLOAT_EQ(font->lineHeight, 16.0f);
    EXPECT_EQ(font->source->image->getWidth(), 256);
    EXPECT_EQ(registry.loadedFonts.at("font.tga"), font);
    EXPECT_EQ(takeLines(), Lines{"Loading new bitmap font: font.tga"});

    // Registered now: the file is not read again.
    std::filesystem::remove("font.tga");
    // With the file gone from disk, getting the same pointer back proves the answer came from
    // loadedFonts, and the empty log proves no new load was tried.
    EXPECT_EQ(registry.getFont("font.tga"), font);
    EXPECT_EQ(takeLines(), Lines{});
}

TEST_F(FontFileTest, TgaInsideAMountedArchiveLoadsLikeOneOnDisk) {
    {
        // The writer lives in a block of its own, so it is destroyed before the archive is mounted
        // further down.
        const std::string bytes = tgaBytes(128, 128);
        Norvo::FileSystem::Archive writer("fonts.pak", true);
        writer.addFile("fonts/big.tga", bytes.data(), int(bytes.size()));
    }
    FontRegistry registry(nullptr);
    // Shows that the name is found through the mount and not on disk. The failed lookup is not
    // remembered either, since the same name loads once the archive is mounted.
    EXPECT_EQ(registry.getFont("fonts/big.tga"), nullptr);  // not mounted yet
    Norvo::FileSystem::mountArchive("fonts.pak");
    takeLines();

    Font* font = registry.getFont("fonts/big.tga");
    ASSERT_NE(font, nullptr);
    // 128 / 16 rows of cells gives 8.
    EXPECT_FLOAT_EQ(font->lineHeight, 8.0f);
    EXPECT_EQ(takeLines(), Lines{"Loading new bitmap font: fonts/big.tga"});
    // Another spelling of the path is another name, but finds the same entry.
    Font* again = registry.getFont("./fonts\\big.tga");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, font);
    // The built-in font plus one entry for each of the two spellings: the registry compares names
    // as given, while the archive lookup treats "./" and the backslash as the same path.
    EXPECT_EQ(registry.loadedFonts.size(), 3u);
}

// One row of the table below. The file written and the name asked for are separate fields, so a
// case can ask for a file that does not exist. When file is set, bytes must not be null, because a
// std::string is built from it.
struct RefusalCase {
    const char* file;   // written to disk with `bytes`, unless null
    const char* bytes;  // "tga256", "tga100", "png100", "nocmap" or literal contents
    const char* name;   // asked of getFont
    Lines lines;        // captured on "info" and "error", in order
};

class FontFileRefusalTest : public FontFileTest, public ::testing::WithParamInterface<RefusalCase> {};

// Asks twice for the same name. If a refusal were remembered, the second attempt would log nothing
// and fail the comparison, so equal lines on both attempts show that the file is tried afresh.
TEST_P(FontFileRefusalTest, LogsItsLinesRegistersNothingAndTriesAgainNextTime) {
    const RefusalCase& c = GetParam();
    if (c.file) {
        const std::string kind = c.bytes;
        // The four keywords select generated or stored pictures and fonts; other text becomes the
        // file's contents as it stands, so "" makes an empty file.
        write(c.file, kind == "tga256"   ? tgaBytes(256, 256)
                      : kind == "tga100" ? tgaBytes(100, 100)
                      : kind == "png100" ? readFile(std::string(NORVO_TEST_DATA_DIR) + "/png/grey.png")
                      : kind == "nocmap"
                          ? readFile(std::string(NORVO_TEST_DATA_DIR) + "/truetype/bad/no_cmap.ttf")
                          : kind);
    }
    FontRegistry registry(nullptr);
    takeLines();
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(registry.getFont(c.name), nullptr);
        EXPECT_EQ(takeLines(), c.lines) << c.name << ", attempt " << attempt;
        EXPECT_EQ(registry.loadedFonts.size(), 1u);  // just the built-in font
    }
}

// The general refusal line. In the table it comes last, after a more specific reason where there
// is one, except for TrueType names with FreeType, where the reason follows it. Missing and empty
// files log nothing.
const std::string kWrong = "Something went horribly wrong loading font: ";

// The order of lines shows how far a load got. "FONT.TGA" holds a valid picture but its ending is
// in capitals, so no loading line appears; "odd.tga" decodes first and is refused afterwards
// because 100 is not a power of two. "font.fnt" is a valid picture under an ending that is no font
// name. An empty file is treated like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Table, FontFileRefusalTest,
    ::testing::Values(
        RefusalCase{"FONT.TGA", "tga256", "FONT.TGA", {kWrong + "FONT.TGA"}},
        RefusalCase{"odd.tga",
                    "tga100",
                    "odd.tga",
                    {"Loading new bitmap font: odd.tga",
                     "Tried to use an image for a font that was not a power of two size: odd.tga",
                     kWrong + "odd.tga"}},
        // A TGA named as PNG: without PNG support no ".png" name decodes, and says no more.
        RefusalCase{"pic.png", "tga256", "pic.png",
                    kWithPNG ? Lines{"PNG decoder error: Not a PNG file",
                                     "Could not read image for font: pic.png", kWrong + "pic.png"}
                             : Lines{"Could not read image for font: pic.png", kWrong + "pic.png"}},
        RefusalCase{"odd.png", "png100", "odd.png",
                    kWithPNG
                        ? Lines{"Loading new bitmap font: odd.png",
                                "Tried to use an image for a font that was not a power of two size: odd.png",
                                kWrong + "odd.png"}
                        : Lines{"Could not read image for font: odd.png", kWrong + "odd.png"}},
        RefusalCase{"bad.tga",
                    "not a picture at all",
                    "bad.tga",
                    {"Could not read image for font: bad.tga", kWrong + "bad.tga"}},
        RefusalCase{
            "sans.ttf", "nocmap", "sans.ttf",
            kWithFreeType
                ? Lines{kWrong + "sans.ttf",
                        "sans.ttf: unsupported font type (no Unicode or symbol character map)"}
                : Lines{"Tried to load a TrueType font without support compiled in.", kWrong + "sans.ttf"}},
        // Without FreeType only the exact ".ttf" is a TrueType name; other endings are no font names.
        RefusalCase{"SANS.OTF", "nocmap", "SANS.OTF",
                    kWithFreeType
                        ? Lines{kWrong + "SANS.OTF",
                                "SANS.OTF: unsupported font type (no Unicode or symbol character map)"}
                        : Lines{kWrong + "SANS.OTF"}},
        RefusalCase{"font.fnt", "tga256", "font.fnt", {kWrong + "font.fnt"}},
        RefusalCase{nullptr, "", "missing.tga", {}}, RefusalCase{"empty.tga", "", "empty.tga", {}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them to
        // be distinct, so "odd.tga" becomes "odd_tga". Two names differing just in punctuation
        // would clash.
        std::string n;
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can hold.
        for (const char* p = info.param.name; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// The glyph cells need the page, and the page needs a texture: this one runs with a GL context.
TEST_F(FontFileTest, SquareTgaGivesSixteenPixelCells) {
    ASSERT_TRUE(NorvoTest::openGLWindow());
    Norvo::GLContext* gl = new Norvo::GLContext();
    {
        // The registry was given gl, so this block makes sure it is destroyed before gl is
        // deleted.
        write("font.tga", tgaBytes(256, 256));
        FontRegistry registry(gl);
        Font* font = registry.getFont("font.tga");
        ASSERT_NE(font, nullptr);
        Norvo::FontPage* page = font->getPage(0);
        ASSERT_NE(page, nullptr);
        EXPECT_NE(page->glTextureNum, 0u);
        // Tests the first cell, the last cell and one between. The sheet has 16 columns: 'A' is
        // 65, and 65 % 16 = 1, so its left edge is 1/16 = 0.0625; 255 lies in column 15, at
        // 0.9375.
        for (int code : {0, int('A'), 255}) {
            EXPECT_TRUE(page->glyphs[code].exists) << code;
            EXPECT_FLOAT_EQ(page->glyphs[code].width, 16.0f) << code;
            EXPECT_FLOAT_EQ(page->glyphs[code].height, 16.0f) << code;
            EXPECT_FLOAT_EQ(page->glyphs[code].texLeft, (code % 16) / 16.0f) << code;
        }
    }
    delete gl;
}

// One picture written by ImageMagick as PNG and as TGA (tests/data/png/generate.sh) makes one font.
TEST_F(FontFileTest, PngAndTgaOfOnePictureMakeTheSameFont) {
    if (!kWithPNG) GTEST_SKIP() << "built without PNG support";
    for (const char* name : {"glyphs.png", "glyphs.tga"})
        write(name, readFile(std::string(NORVO_TEST_DATA_DIR) + "/png/" + name));
    FontRegistry registry(nullptr);
    takeLines();
    Font* png = registry.getFont("glyphs.png");
    Font* tga = registry.getFont("glyphs.tga");
    ASSERT_NE(png, nullptr);
    ASSERT_NE(tga, nullptr);
    EXPECT_EQ(takeLines(),
              (Lines{"Loading new bitmap font: glyphs.png", "Loading new bitmap font: glyphs.tga"}));
    EXPECT_EQ(png->source->kind, Norvo::FONTSOURCE_BITMAP);
    EXPECT_FLOAT_EQ(png->lineHeight, 8.0f);
    const Norvo::Image* a = png->source->image;
    const Norvo::Image* b = tga->source->image;
    // The sizes are asserted before the memcmp, which reads 128 * 128 pixels from both pictures
    // and would run past the end of a smaller one.
    ASSERT_EQ(a->getWidth(), 128);
    ASSERT_EQ(a->getHeight(), 128);
    ASSERT_EQ(b->getWidth(), 128);
    ASSERT_EQ(b->getHeight(), 128);
    EXPECT_EQ(std::memcmp(a->pixels, b->pixels, 128 * 128 * sizeof(Norvo::Pixel)), 0);
}

// ... and draws the same pixels.
TEST_F(FontFileTest, PngAndTgaFontsDrawTheSamePixels) {
    if (!kWithPNG) GTEST_SKIP() << "built without PNG support";
    ASSERT_TRUE(NorvoTest::openGLWindow());
    for (const char* name : {"glyphs.png", "glyphs.tga"})
        write(name, readFile(std::string(NORVO_TEST_DATA_DIR) + "/png/" + name));
    Norvo::GLContext* gl = new Norvo::GLContext();
    std::vector<std::vector<unsigned char>> windows;
    {
        // The registry and the renderer both use gl, so they live in this block and are gone
        // before gl is deleted.
        FontRegistry registry(gl);
        Norvo::Gfx::FontRendererBasic renderer(gl);
        // Mixes letters with low control codes and codes near 255, so the comparison touches cells
        // from the top to the bottom of the sheet.
        const std::vector<int32_t> text = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 10,
                                           1,   2,   3,   200, 201, 202, 254, 255};
        const float white[4] = {1, 1, 1, 1};
        for (const char* name : {"glyphs.png", "glyphs.tga"}) {
            Font* font = registry.getFont(name);
            ASSERT_NE(font, nullptr) << name;
            // The sizes of 0 passed to render below make it take the viewport from GL, so this
            // call decides how the text is scaled. Clearing for each font keeps the first drawing
            // out of the second window.
            glViewport(0, 0, 64, 64);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            Norvo::StringActionOutput* output =
                font->doStringAction(text, Norvo::STRINGACTION_RENDER, nullptr);
            renderer.render(output, 3, 5, white, 0, 0);
            // The render info is released while the context is still there, and before the output
            // that holds it is deleted.
            output->releaseRenderInfo(gl);
            delete output;
            std::vector<unsigned char> window(64 * 64 * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
            windows.push_back(window);
        }
    }
    delete gl;
    // Guards the indexing below.
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_TRUE(windows[0] == windows[1]);
    // Two blank windows would be equal too. Requiring a value strictly between 0 and 255 proves
    // that something was drawn and that the grey levels survived.
    EXPECT_TRUE(std::any_of(windows[0].begin(), windows[0].end(), [](unsigned char v) {
        return v > 0 && v < 255;
    })) << "the text left grey levels of ink";
}

}  // namespace

// Tests of font file loading: fonts named by file name, read from disk or a mounted archive, and the
// exact log lines of every refusal. Depends on the font registry, the file system, the archive, the
// TGA writer, the console's capture, SDL 1.2 and the GL context (for the glyph cells) and GoogleTest.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrelengine/archive.h"
#include "kestrelengine/console.h"
#include "kestrelengine/filesystem.h"
#include "kestrelengine/font.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/image.h"
#include "test_support.h"

namespace {

using Lines = std::vector<std::string>;
using Norvo::Font;
using Norvo::FontRegistry;

// A TGA file of a white picture of the given size, as the image module writes it.
std::string tgaBytes(int width, int height) {
    Norvo::Image image(width, height);
    for (int i = 0; i < width * height; ++i) image.setPixel(i, Norvo::Pixel{255, 255, 255, 255});
    int32_t length = 0;
    unsigned char* bytes = Norvo::saveTGA(&image, length);
    std::string s(reinterpret_cast<const char*>(bytes), length);
    delete[] bytes;
    return s;
}

Lines takeLines() {
    Lines lines;
    Norvo::Console::takeCapturedLines(lines);
    return lines;
}

class FontFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tempDir.create("norvo-fontfile-"));
        dir = tempDir.path();
        ASSERT_TRUE(tempDir.enter());
        Norvo::Console::setCapture("info", true);
        Norvo::Console::setCapture("error", true);
    }
    void TearDown() override {
        Norvo::FileSystem::unmountAllArchives();
        Norvo::Console::setCapture("info", false);
        Norvo::Console::setCapture("error", false);
        tempDir.leave();
    }
    static void write(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    NorvoTest::TempDir tempDir;  // removed after TearDown has left it
    std::string dir;
};

TEST_F(FontFileTest, TgaOnDiskBecomesARegisteredFontReadOnce) {
    write("font.tga", tgaBytes(256, 256));
    FontRegistry registry(nullptr);
    takeLines();

    Font* font = registry.getFont("font.tga");
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->lineHeight, 16.0f);
    EXPECT_EQ(font->source->image->getWidth(), 256);
    EXPECT_EQ(registry.loadedFonts.at("font.tga"), font);
    EXPECT_EQ(takeLines(), Lines{"Loading new bitmap font: font.tga"});

    // Registered now: the file is not read again.
    std::filesystem::remove("font.tga");
    EXPECT_EQ(registry.getFont("font.tga"), font);
    EXPECT_EQ(takeLines(), Lines{});
}

TEST_F(FontFileTest, TgaInsideAMountedArchiveLoadsLikeOneOnDisk) {
    {
        const std::string bytes = tgaBytes(128, 128);
        Norvo::FileSystem::Archive writer("fonts.pak", true);
        writer.addFile("fonts/big.tga", bytes.data(), int(bytes.size()));
    }
    FontRegistry registry(nullptr);
    EXPECT_EQ(registry.getFont("fonts/big.tga"), nullptr);  // not mounted yet
    Norvo::FileSystem::mountArchive("fonts.pak");
    takeLines();

    Font* font = registry.getFont("fonts/big.tga");
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->lineHeight, 8.0f);
    EXPECT_EQ(takeLines(), Lines{"Loading new bitmap font: fonts/big.tga"});
    // Another spelling of the path is another name, but finds the same entry.
    Font* again = registry.getFont("./fonts\\big.tga");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, font);
    EXPECT_EQ(registry.loadedFonts.size(), 3u);
}

struct RefusalCase {
    const char* file;   // written to disk with `bytes`, unless null
    const char* bytes;  // "tga256", "tga100" or literal contents
    const char* name;   // asked of getFont
    Lines lines;        // captured on "info" and "error", in order
};

class FontFileRefusalTest : public FontFileTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FontFileRefusalTest, LogsItsLinesRegistersNothingAndTriesAgainNextTime) {
    const RefusalCase& c = GetParam();
    if (c.file) {
        const std::string kind = c.bytes;
        write(c.file, kind == "tga256" ? tgaBytes(256, 256) : kind == "tga100" ? tgaBytes(100, 100) : kind);
    }
    FontRegistry registry(nullptr);
    takeLines();
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(registry.getFont(c.name), nullptr);
        EXPECT_EQ(takeLines(), c.lines) << c.name << ", attempt " << attempt;
        EXPECT_EQ(registry.loadedFonts.size(), 1u);  // just the built-in font
    }
}

const std::string kWrong = "Something went horribly wrong loading font: ";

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
        RefusalCase{
            "pic.png", "tga256", "pic.png", {"Could not read image for font: pic.png", kWrong + "pic.png"}},
        RefusalCase{"bad.tga",
                    "not a picture at all",
                    "bad.tga",
                    {"Could not read image for font: bad.tga", kWrong + "bad.tga"}},
        RefusalCase{"sans.ttf",
                    "ttf bytes",
                    "sans.ttf",
                    {"Tried to load a TrueType font without support compiled in.", kWrong + "sans.ttf"}},
        RefusalCase{"font.fnt", "tga256", "font.fnt", {kWrong + "font.fnt"}},
        RefusalCase{nullptr, "", "missing.tga", {}}, RefusalCase{"empty.tga", "", "empty.tga", {}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        std::string n;
        for (const char* p = info.param.name; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// The glyph cells need the page, and the page needs a texture: this one runs with a GL context.
TEST_F(FontFileTest, SquareTgaGivesSixteenPixelCells) {
    ASSERT_TRUE(NorvoTest::openGLWindow());
    Norvo::GLContext* gl = new Norvo::GLContext();
    {
        write("font.tga", tgaBytes(256, 256));
        FontRegistry registry(gl);
        Font* font = registry.getFont("font.tga");
        ASSERT_NE(font, nullptr);
        Norvo::FontPage* page = font->getPage(0);
        ASSERT_NE(page, nullptr);
        EXPECT_NE(page->glTextureNum, 0u);
        for (int code : {0, int('A'), 255}) {
            EXPECT_TRUE(page->glyphs[code].exists) << code;
            EXPECT_FLOAT_EQ(page->glyphs[code].width, 16.0f) << code;
            EXPECT_FLOAT_EQ(page->glyphs[code].height, 16.0f) << code;
            EXPECT_FLOAT_EQ(page->glyphs[code].texLeft, (code % 16) / 16.0f) << code;
        }
    }
    delete gl;
}

}  // namespace

// Tests of fonts and the font registry: the built-in font's picture and glyph rules, bitmap fonts,
// pages, registration and the release of page textures. Depends on the fonts, the GL context, SDL 1.2.
#include "kestrelengine/font.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kestrelengine/console.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/image.h"
#include "test_support.h"

namespace {

using Norvo::Font;
using Norvo::FontPage;
using Norvo::FontRegistry;
using Norvo::Image;

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// Registries and layouts that need no texture run without a window; the fixture below opens one.
bool inkAt(const Image* picture, int code, int x, int y) {
    const Norvo::Pixel* p = picture->getPixel((code % 16) * kCellWidth + x, (code / 16) * kCellHeight + y);
    return p->r == 255;
}

Image* solidImage(int width, int height) {
    Image* image = new Image(width, height);
    for (int i = 0; i < width * height; ++i) image->setPixel(i, Norvo::Pixel{255, 255, 255, 255});
    return image;
}

std::vector<std::string> takeLines() {
    std::vector<std::string> lines;
    Norvo::Console::takeCapturedLines(lines);
    return lines;
}

// ---------------------------------------------------------------------------------------------------
// The built-in picture (no GL needed: the picture is expanded when the registry is built)

TEST(BuiltInFont, PictureIsOpaqueWhiteInkOnOpaqueBlack) {
    FontRegistry registry(nullptr);
    Font* font = registry.getFont("builtIn");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->source, nullptr);
    EXPECT_EQ(font->source->kind, Norvo::FONTSOURCE_BITMAP);
    EXPECT_FLOAT_EQ(font->lineHeight, 16.0f);
    const Image* picture = font->source->image;
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->getWidth(), 128);
    ASSERT_EQ(picture->getHeight(), 256);
    for (int i = 0; i < 128 * 256; ++i) {
        const Norvo::Pixel* p = picture->getPixel(i);
        const bool ink = p->r == 255 && p->g == 255 && p->b == 255 && p->a == 255;
        const bool background = p->r == 0 && p->g == 0 && p->b == 0 && p->a == 255;
        ASSERT_TRUE(ink || background) << "pixel " << i;
    }
    // No page (and so no texture) until text needs one.
    EXPECT_TRUE(font->source->pages.empty());
}

// Every cell keeps the drawing rules: ink only in 33..125, in columns 1 to 6 (only the tips of < and
// > and the underscore reach 0 or 7), rows 13 to 15 only for the descenders.
TEST(BuiltInFont, EveryGlyphKeepsTheCellRules) {
    FontRegistry registry(nullptr);
    const Image* picture = registry.getFont("builtIn")->source->image;
    const std::string descenders = ",;[]_gjpqy|";
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(testing::Message() << "code point " << code << " '" << static_cast<char>(code) << "'");
        int ink = 0, descenderInk = 0, topRowInk = 0, bottomBodyRowInk = 0;
        std::set<int> edgeRows[2];  // rows with ink in column 0 and in column 7
        for (int y = 0; y < kCellHeight; ++y) {
            for (int x = 0; x < kCellWidth; ++x) {
                if (!inkAt(picture, code, x, y)) continue;
                ++ink;
                if (y >= 13) ++descenderInk;
                if (y == 0) ++topRowInk;
                if (y == 12) ++bottomBodyRowInk;
                if (x == 0) edgeRows[0].insert(y);
                if (x == 7) edgeRows[1].insert(y);
            }
        }
        if (code < 33 || code > 125) {
            EXPECT_EQ(ink, 0) << "cell must be blank";
            continue;
        }
        EXPECT_GT(ink, 0) << "cell must hold a drawing";
        const bool descender = descenders.find(static_cast<char>(code)) != std::string::npos;
        if (descender) {
            EXPECT_GT(descenderInk, 0) << "a descender reaches below row 12";
        } else {
            EXPECT_EQ(descenderInk, 0) << "rows 13 to 15 are for descenders only";
        }
        if (code == '<') {
            EXPECT_EQ(edgeRows[0].size(), 1u) << "only the tip reaches column 0";
            EXPECT_TRUE(edgeRows[1].empty());
        } else if (code == '>') {
            EXPECT_TRUE(edgeRows[0].empty());
            EXPECT_EQ(edgeRows[1].size(), 1u) << "only the tip reaches column 7";
        } else if (code == '_') {
            EXPECT_EQ(edgeRows[0], edgeRows[1]) << "the underscore is one straight line";
            EXPECT_EQ(edgeRows[0].size(), 1u);
        } else {
            EXPECT_TRUE(edgeRows[0].empty()) << "column 0 stays blank";
            EXPECT_TRUE(edgeRows[1].empty()) << "column 7 stays blank";
        }
        // Capitals and digits stand from row 0 (the top of a capital) down to row 12.
        if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
            EXPECT_GT(topRowInk, 0) << "capitals and digits start at row 0";
            EXPECT_GT(bottomBodyRowInk, 0) << "capitals and digits end at row 12";
        }
    }
}

// The drawings are distinct: no two printable glyphs share a picture.
TEST(BuiltInFont, GlyphsAreDistinct) {
    FontRegistry registry(nullptr);
    const Image* picture = registry.getFont("builtIn")->source->image;
    std::set<std::vector<bool>> seen;
    for (int code = 33; code <= 125; ++code) {
        std::vector<bool> cell;
        for (int y = 0; y < kCellHeight; ++y) {
            for (int x = 0; x < kCellWidth; ++x) cell.push_back(inkAt(picture, code, x, y));
        }
        EXPECT_TRUE(seen.insert(cell).second) << "glyph " << static_cast<char>(code) << " repeats another";
    }
}

TEST(FontRegistryLog, BuildingTheRegistryLogsTheBuiltInFont) {
    Norvo::Console::setCapture("info", true);
    takeLines();
    { FontRegistry registry(nullptr); }
    const std::vector<std::string> lines = takeLines();
    Norvo::Console::setCapture("info", false);
    EXPECT_EQ(lines, std::vector<std::string>{"Loading new bitmap font: builtIn"});
}

TEST(FontRegistryLog, PictureOfOtherSidesIsRefusedWithTwoLines) {
    FontRegistry registry(nullptr);
    Norvo::Console::setCapture("info", true);
    Norvo::Console::setCapture("error", true);
    takeLines();
    for (auto size : {std::make_pair(100, 100), std::make_pair(128, 96), std::make_pair(0, 16)}) {
        Image* image = solidImage(size.first, size.second);
        EXPECT_EQ(registry.loadBitmapFont("odd.tga", image), nullptr);
        delete image;  // a refused picture stays the caller's
        EXPECT_EQ(takeLines(),
                  (std::vector<std::string>{
                      "Loading new bitmap font: odd.tga",
                      "Tried to use an image for a font that was not a power of two size: odd.tga"}));
    }
    Norvo::Console::setCapture("info", false);
    Norvo::Console::setCapture("error", false);
    EXPECT_EQ(registry.loadedFonts.size(), 1u);
}

TEST(FontRegistryDeath, MisuseStopsTheProgram) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            FontRegistry registry(nullptr);
            registry.registerFont("builtIn", registry.getFont("builtIn"));
        },
        "loadedFonts\\[name\\] != font");
    EXPECT_DEATH(
        {
            FontRegistry registry(nullptr);
            registry.loadBitmapFont("none", nullptr);
        },
        "img");
    EXPECT_DEATH(
        {
            FontPage* page = new FontPage();
            page->glTextureNum = 7;
            delete page;
        },
        "!glTextureNum");
    EXPECT_DEATH(
        {
            FontPage* page = new FontPage();
            page->img = new Image();
            delete page;
        },
        "!img");
}

TEST(FontRegistryNames, UnknownNameGivesNullAndRegistersNothing) {
    FontRegistry registry(nullptr);
    EXPECT_EQ(registry.getFont("missing.tga"), nullptr);
    EXPECT_EQ(registry.getFont("missing.tga"), nullptr);
    EXPECT_EQ(registry.loadedFonts.size(), 1u);
    EXPECT_EQ(registry.loadedFonts.count("builtIn"), 1u);
    EXPECT_EQ(registry.getFont("builtIn"), registry.loadedFonts["builtIn"]);
}

// Without FreeType every TrueType file is refused with one message; with it, bytes that are no face
// are refused with the decoder's reason.
TEST(FontRegistryNames, TrueTypeIsRefusedWithItsMessage) {
    FontRegistry registry(nullptr);
    Norvo::Console::setCapture("error", true);
    takeLines();
    EXPECT_EQ(registry.loadTrueTypeFont("a.ttf", "x", 1), nullptr);
    const std::vector<std::string> lines = takeLines();
    ASSERT_EQ(lines.size(), 1u);
    if (NORVO_TEST_WITH_FREETYPE) {
        EXPECT_EQ(lines[0].rfind("TrueType decoder error: ", 0), 0u) << lines[0];
    } else {
        EXPECT_EQ(lines[0], "Tried to load a TrueType font without support compiled in.");
    }
    Norvo::Console::setCapture("error", false);
}

// Pages beyond a bitmap font's range hold no glyph, and they do not pile up: every uncovered block
// shares one empty page, so code points spread over the 32-bit range cost one page in all.
TEST(FontPages, UncoveredBlocksShareOneEmptyPage) {
    FontRegistry registry(nullptr);
    Font* font = registry.getFont("builtIn");
    FontPage* page1 = font->getPage(300 >> 8);
    ASSERT_NE(page1, nullptr);
    EXPECT_EQ(font->getPage(1), page1);
    EXPECT_EQ(page1->glTextureNum, 0u);
    EXPECT_EQ(page1->img, nullptr);
    for (const Norvo::Glyph& glyph : page1->glyphs) EXPECT_FALSE(glyph.exists);

    unsigned seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t pageNumber = (seed >> 1) % 0xFFFFFFu + 1;  // any page but 0
        ASSERT_EQ(font->getPage(pageNumber), page1) << pageNumber;
    }
    EXPECT_EQ(font->getPage(0xFFFFFFFFu), page1);
    EXPECT_TRUE(font->source->pages.empty()) << "no page is stored per block";

    // The same through the layout, with every code point in a block of its own. The layout ends with
    // a GL error check, which needs a current GL context (without one, some platforms report an error).
    ASSERT_TRUE(NorvoTest::openGLWindow());
    std::vector<int32_t> text;
    for (uint32_t i = 1; i < 100000; ++i) text.push_back(static_cast<int32_t>(i * 42950u + 256u));
    Norvo::StringActionOutput* output = font->doStringAction(text, 0, nullptr);
    EXPECT_FLOAT_EQ(output->width, 0.0f);
    delete output;
    EXPECT_TRUE(font->source->pages.empty());
}

// ---------------------------------------------------------------------------------------------------
// Pages with textures: a real GL context

// Counts and forwards every texture deletion made through the context.
std::vector<GLuint> deletedTextures;
Norvo::GLDeleteTexturesProc realDeleteTextures = nullptr;
void APIENTRY countingDeleteTextures(GLsizei n, const GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) deletedTextures.push_back(textures[i]);
    realDeleteTextures(n, textures);
}

class FontPageGL : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
        // The window stays open between tests: closing it unloads the GL driver, which then shows up
        // as leaks of an unknown module under LeakSanitizer.
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(64, 64, 32, SDL_OPENGL), nullptr) << SDL_GetError();
        gl = new Norvo::GLContext();
        realDeleteTextures = gl->glDeleteTextures;
        gl->glDeleteTextures = countingDeleteTextures;
        deletedTextures.clear();
    }
    void TearDown() override { delete gl; }
    Norvo::GLContext* gl = nullptr;
};

TEST_F(FontPageGL, BuiltInPageZeroHoldsEveryCellAsAGlyph) {
    FontRegistry registry(gl);
    Font* font = registry.getFont("builtIn");
    FontPage* page = font->getPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(font->getPage(0), page);
    EXPECT_NE(page->glTextureNum, 0u);
    EXPECT_TRUE(glIsTexture(page->glTextureNum));
    EXPECT_EQ(page->img, nullptr);
    glBindTexture(GL_TEXTURE_2D, page->glTextureNum);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 256);
    for (int code = 0; code < 256; ++code) {
        const Norvo::Glyph& glyph = page->glyphs[code];
        EXPECT_TRUE(glyph.exists) << code;
        EXPECT_FLOAT_EQ(glyph.width, 8.0f);
        EXPECT_FLOAT_EQ(glyph.advance, 8.0f);
        EXPECT_FLOAT_EQ(glyph.height, 16.0f);
        EXPECT_FLOAT_EQ(glyph.ascent, 16.0f);
        EXPECT_FLOAT_EQ(glyph.texLeft, (code % 16) / 16.0f) << code;
        EXPECT_FLOAT_EQ(glyph.texRight, (code % 16 + 1) / 16.0f) << code;
        EXPECT_FLOAT_EQ(glyph.texTop, (code / 16) / 16.0f) << code;
        EXPECT_FLOAT_EQ(glyph.texBottom, (code / 16 + 1) / 16.0f) << code;
    }
    // Capital A is the cell whose top-left pixel is (8, 64).
    EXPECT_FLOAT_EQ(page->glyphs[unsigned('A')].texLeft * 128, 8.0f);
    EXPECT_FLOAT_EQ(page->glyphs[unsigned('A')].texTop * 256, 64.0f);
}

TEST_F(FontPageGL, SquarePictureGivesSquareCellsAndNoTextureUntilUsed) {
    FontRegistry registry(gl);
    Font* font = registry.registerFont("big.tga", registry.loadBitmapFont("big.tga", solidImage(256, 256)));
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->lineHeight, 16.0f);
    EXPECT_TRUE(font->source->pages.empty());
    const Norvo::Glyph& glyph = font->getPage(0)->glyphs[17];
    EXPECT_FLOAT_EQ(glyph.width, 16.0f);
    EXPECT_FLOAT_EQ(glyph.height, 16.0f);
    EXPECT_FLOAT_EQ(glyph.texLeft, 1.0f / 16);
    EXPECT_FLOAT_EQ(glyph.texTop, 1.0f / 16);
    EXPECT_EQ(registry.getFont("big.tga"), font);
}

TEST_F(FontPageGL, ReplacingAFontDeletesItsPageTextures) {
    FontRegistry registry(gl);
    Font* first = registry.registerFont("x.tga", registry.loadBitmapFont("x.tga", solidImage(64, 64)));
    const GLuint texture = first->getPage(0)->glTextureNum;
    first->getPage(5);
    Font* second = registry.loadBitmapFont("x.tga", solidImage(64, 64));
    EXPECT_EQ(registry.registerFont("x.tga", second), second);
    EXPECT_EQ(deletedTextures, std::vector<GLuint>{texture});
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(registry.getFont("x.tga"), second);
    EXPECT_EQ(registry.loadedFonts.size(), 2u);
}

TEST_F(FontPageGL, DestroyingTheRegistryDeletesEveryPageTextureOnce) {
    std::vector<GLuint> textures;
    {
        FontRegistry registry(gl);
        Font* other = registry.registerFont("o.tga", registry.loadBitmapFont("o.tga", solidImage(32, 32)));
        textures.push_back(registry.getFont("builtIn")->getPage(0)->glTextureNum);
        textures.push_back(other->getPage(0)->glTextureNum);
        registry.getFont("builtIn")->getPage(2);
        other->getPage(9);
        EXPECT_TRUE(deletedTextures.empty());
    }
    std::multiset<GLuint> deleted(deletedTextures.begin(), deletedTextures.end());
    EXPECT_EQ(deleted, std::multiset<GLuint>(textures.begin(), textures.end()));
    for (GLuint texture : textures) EXPECT_FALSE(glIsTexture(texture));
}

// The game may destroy its registry after the window (and its GL context) is gone: releasing the page
// textures then must do no harm.
// Run in a child process, which ends without the leak check: closing the window unloads the GL driver.
TEST_F(FontPageGL, RegistryOutlivingTheWindowIsDestroyedSafely) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            FontRegistry* registry = new FontRegistry(gl);
            if (!registry->getFont("builtIn")->getPage(0)->glTextureNum) _exit(2);
            SDL_Quit();
            delete registry;
            _exit(deletedTextures.size() == 1 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

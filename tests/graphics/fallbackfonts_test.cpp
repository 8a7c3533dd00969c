// Tests of fallback fonts: the lists the registry keeps by name (order, fonts that do not load, the font
// itself and repeats left out), kept in step when fonts are registered in place of others, and taken
// away again. Depends on the fonts and the registry, the console and GoogleTest; no GL context (no page
// is built).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrelengine/console.h"
#include "kestrelengine/font.h"
#include "kestrelengine/image.h"

namespace {

using Norvo::Font;
using Norvo::FontRegistry;

class FallbackFontsTest : public testing::Test {
protected:
    void SetUp() override {
        Norvo::Console::setCapture("error", true);
        Norvo::Console::setCapture("info", true);
        for (const char* name : {"a", "b", "c"}) registry.registerFont(name, bitmapFont(name));
        lines();
    }
    void TearDown() override {
        Norvo::Console::setCapture("error", false);
        Norvo::Console::setCapture("info", false);
    }

    Font* bitmapFont(const std::string& name) {
        Norvo::Image* image = new Norvo::Image(16, 16);
        return registry.loadBitmapFont(name, image);
    }
    Font* font(const std::string& name) { return registry.loadedFonts.at(name); }
    std::vector<std::string> lines() {
        std::vector<std::string> captured;
        Norvo::Console::takeCapturedLines(captured);
        return captured;
    }

    FontRegistry registry{nullptr};
};

TEST_F(FallbackFontsTest, InTheOrderGivenWithoutWhatDoesNotLoad) {
    EXPECT_EQ(registry.setFallbackFonts("a", {"c", "missing.tga", "a", "b", "c", "builtIn"}), 3);
    EXPECT_EQ(font("a")->fallbacks, (std::vector<Font*>{font("c"), font("b"), font("builtIn")}));
    EXPECT_TRUE(lines().empty()) << "a missing file is left out quietly, as getFont leaves it";
    // A fallback's own list is its own, and is not followed.
    EXPECT_EQ(registry.setFallbackFonts("c", {"b"}), 1);
    EXPECT_EQ(font("a")->fallbacks, (std::vector<Font*>{font("c"), font("b"), font("builtIn")}));
    EXPECT_EQ(font("c")->fallbacks, (std::vector<Font*>{font("b")}));
    EXPECT_TRUE(font("b")->fallbacks.empty());
}

TEST_F(FallbackFontsTest, FontThatDoesNotLoadChangesNothing) {
    ASSERT_EQ(registry.setFallbackFonts("a", {"b"}), 1);
    EXPECT_EQ(registry.setFallbackFonts("missing.tga", {"a"}), -1);
    EXPECT_EQ(registry.fallbackFontNames.count("missing.tga"), 0u);
    EXPECT_EQ(font("a")->fallbacks, (std::vector<Font*>{font("b")}));
}

// The lists go by name: a font registered in place of a fallback takes its place, and one registered in
// place of the font keeps the font's list.
TEST_F(FallbackFontsTest, ListsFollowTheNamesWhenFontsAreReplaced) {
    ASSERT_EQ(registry.setFallbackFonts("a", {"b", "c"}), 2);
    Font* newB = registry.registerFont("b", bitmapFont("b"));
    EXPECT_EQ(font("a")->fallbacks, (std::vector<Font*>{newB, font("c")}));
    Font* newA = registry.registerFont("a", bitmapFont("a"));
    EXPECT_EQ(newA->fallbacks, (std::vector<Font*>{newB, font("c")}));
}

TEST_F(FallbackFontsTest, AnEmptyListTakesTheFallbacksAway) {
    ASSERT_EQ(registry.setFallbackFonts("a", {"b"}), 1);
    EXPECT_EQ(registry.setFallbackFonts("a", {}), 0);
    EXPECT_TRUE(font("a")->fallbacks.empty());
    EXPECT_TRUE(registry.fallbackFontNames.empty());
    EXPECT_EQ(registry.setFallbackFonts("a", {"a"}), 0) << "a font is not its own fallback";
}

}  // namespace

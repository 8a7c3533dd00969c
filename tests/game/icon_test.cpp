// Tests of the game's icon: at every size a desktop shows, the rock is a closed outline around an
// empty inside, the ship stands apart from it, all of it on an opaque tile with clear corners; the
// small sizes are drawn without smoothing. Depends on the game's icon, the engine's image and
// GoogleTest.
#include "icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

bool lit(const Norvo::Pixel& p) {
    return p.r >= 128;
}

// The pixels joined to (x, y), four ways, that share its being lit or not: which they are, how many,
// and whether any of them touches the icon's edge.
struct Region {
    std::vector<char> member;  // by y * size + x
    int pixels = 0;
    bool reachesEdge = false;
    bool holds(int size, int x, int y) const { return member[static_cast<size_t>(y) * size + x] != 0; }
};

Region regionAround(const Norvo::Image& icon, int x, int y) {
    const int size = icon.getWidth();
    const bool ink = lit(*icon.getPixel(x, y));
    Region region;
    std::vector<char>& seen = region.member;
    seen.assign(static_cast<size_t>(size) * size, 0);
    std::vector<std::pair<int, int>> todo = {{x, y}};
    seen[static_cast<size_t>(y) * size + x] = 1;
    while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        ++region.pixels;
        if (px == 0 || py == 0 || px == size - 1 || py == size - 1) region.reachesEdge = true;
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : steps) {
            const int nx = px + s[0], ny = py + s[1];
            if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
            char& mark = seen[static_cast<size_t>(ny) * size + nx];
            if (mark || lit(*icon.getPixel(nx, ny)) != ink) continue;
            mark = 1;
            todo.push_back({nx, ny});
        }
    }
    return region;
}

IconPoint centreOf(const std::vector<IconPoint>& outline) {
    IconPoint c{0.0f, 0.0f};
    for (const IconPoint& p : outline) c.x += p.x / outline.size(), c.y += p.y / outline.size();
    return c;
}

// A pixel of the outline: the first lit one on the way from the centre to the first corner.
std::pair<int, int> firstLitTowards(const Norvo::Image& icon, IconPoint from, IconPoint to) {
    const int size = icon.getWidth();
    for (int i = 0; i <= 4 * size; ++i) {
        const float t = i / (4.0f * size);
        const int x = static_cast<int>((from.x + t * (to.x - from.x)) * size);
        const int y = static_cast<int>((from.y + t * (to.y - from.y)) * size);
        if (lit(*icon.getPixel(x, y))) return {x, y};
    }
    return {-1, -1};
}

class Icon : public ::testing::TestWithParam<int> {};

TEST_P(Icon, ShowsAClosedRockAndASeparateShipOnAnOpaqueTile) {
    const int size = GetParam();
    std::unique_ptr<Norvo::Image> icon(renderIcon(size));
    ASSERT_NE(nullptr, icon);
    ASSERT_EQ(size, icon->getWidth());
    ASSERT_EQ(size, icon->getHeight());
    EXPECT_EQ(0, icon->getPixel(0, 0)->a) << "the tile's rounded corner";
    EXPECT_EQ(0, icon->getPixel(size - 1, size - 1)->a) << "the tile's rounded corner";
    for (int i = 0; i < size * size; ++i) {
        const Norvo::Pixel& p = *icon->getPixel(i);
        ASSERT_TRUE(p.r == p.g && p.g == p.b) << "grey at pixel " << i % size << "," << i / size;
    }

    const IconDrawing& drawing = iconDrawing(size);
    ASSERT_GE(drawing.outlines.size(), 2u);
    const IconPoint rock = centreOf(drawing.outlines[0]);
    const int rx = static_cast<int>(rock.x * size), ry = static_cast<int>(rock.y * size);
    EXPECT_EQ(255, icon->getPixel(rx, ry)->a) << "the tile is opaque inside";
    ASSERT_FALSE(lit(*icon->getPixel(rx, ry))) << "the rock's inside is dark";
    const Region inside = regionAround(*icon, rx, ry);
    EXPECT_FALSE(inside.reachesEdge) << "the rock's outline is open";
    EXPECT_GE(inside.pixels, size * size / 16) << "the rock's inside is filled in";

    // The rock's outline is one lit piece, and the ship is not part of it.
    const auto [ox, oy] = firstLitTowards(*icon, rock, drawing.outlines[0][0]);
    ASSERT_GE(ox, 0) << "no outline around the rock";
    const IconPoint nose = drawing.outlines.back()[0];
    const int nx = std::min(size - 1, static_cast<int>(nose.x * size));
    const int ny = std::min(size - 1, static_cast<int>(nose.y * size));
    ASSERT_TRUE(lit(*icon->getPixel(nx, ny))) << "no ship's nose at " << nx << "," << ny;
    EXPECT_FALSE(regionAround(*icon, ox, oy).holds(size, nx, ny)) << "the ship touches the rock";
}

INSTANTIATE_TEST_SUITE_P(DesktopSizes, Icon, ::testing::Values(16, 32, 48, 64, 128, 256));

// Drawn as the game draws its lines: inside the tile, a pixel is black or white, never between.
class SmallIcon : public ::testing::TestWithParam<int> {};

TEST_P(SmallIcon, IsDrawnWithoutSmoothing) {
    const int size = GetParam();
    ASSERT_LT(size, kIconFullDrawingSize);
    std::unique_ptr<Norvo::Image> icon(renderIcon(size));
    ASSERT_NE(nullptr, icon);
    for (int i = 0; i < size * size; ++i) {
        const Norvo::Pixel& p = *icon->getPixel(i);
        if (p.a == 255) {
            ASSERT_TRUE(p.r == 0 || p.r == 255) << "pixel " << i % size << "," << i / size;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MenuSizes, SmallIcon, ::testing::Values(16, 32));

TEST(IconSize, NotPositiveGivesNull) {
    EXPECT_EQ(nullptr, renderIcon(0));
    EXPECT_EQ(nullptr, renderIcon(-16));
}

// The scalable icon holds the full drawing: every outline as a polygon with its corners, every shot.
TEST(IconSvg, HoldsEveryShapeOfTheFullDrawing) {
    const std::string svg = iconSvg();
    const IconDrawing& full = iconDrawing(256);
    size_t polygons = 0, rects = 0;
    for (size_t at = svg.find("<polygon"); at != std::string::npos; at = svg.find("<polygon", at + 1))
        ++polygons;
    for (size_t at = svg.find("<rect"); at != std::string::npos; at = svg.find("<rect", at + 1)) ++rects;
    EXPECT_EQ(full.outlines.size(), polygons);
    EXPECT_EQ(full.shots.size() + 1, rects) << "the tile and the shots";
    EXPECT_EQ(0u, svg.find("<?xml")) << svg;
    EXPECT_NE(std::string::npos, svg.find("viewBox=\"0 0 256 256\"")) << svg;
    EXPECT_NE(std::string::npos, svg.find("stroke-linejoin=\"round\"")) << svg;
}

}  // namespace

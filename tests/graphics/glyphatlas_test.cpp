// Tests of the glyph atlas: cells never overlap and keep a texel of nothing all round, a full atlas
// says so, growing keeps every place, and the smallest atlas for a page holds all its cells. Depends
// on the glyph atlas (internal to the graphics library) and GoogleTest.
#include "font/glyphatlas.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Norvo::GlyphAtlas;

struct Cell {
    int x, y, w, h;
};

// Every texel of the atlas with what covers it: a cell, or the gutter around a cell (the cell's
// texels grown by one on every side); fails when a cell leaves the atlas or meets another's texels
// or its gutter meets another's texels.
void expectApartWithGutters(const std::vector<Cell>& cells, int width, int height) {
    std::vector<int> owner(size_t(width) * height, -1);
    for (size_t k = 0; k < cells.size(); ++k) {
        const Cell& c = cells[k];
        ASSERT_GE(c.x, 1) << k;
        ASSERT_GE(c.y, 1) << k;
        ASSERT_LE(c.x + c.w + 1, width) << k;
        ASSERT_LE(c.y + c.h + 1, height) << k;
        for (int y = c.y; y < c.y + c.h; ++y)
            for (int x = c.x; x < c.x + c.w; ++x) {
                ASSERT_EQ(owner[size_t(y) * width + x], -1)
                    << "cells " << owner[size_t(y) * width + x] << " and " << k;
                owner[size_t(y) * width + x] = int(k);
            }
    }
    for (size_t k = 0; k < cells.size(); ++k) {
        const Cell& c = cells[k];
        for (int y = c.y - 1; y <= c.y + c.h; ++y)
            for (int x = c.x - 1; x <= c.x + c.w; ++x) {
                const int o = owner[size_t(y) * width + x];
                ASSERT_TRUE(o == -1 || o == int(k)) << "cell " << o << " in the gutter of " << k;
            }
    }
}

// Glyph cells of a page of mixed heights, as text meets them.
std::vector<std::pair<int, int>> mixedCells() {
    std::vector<std::pair<int, int>> sizes;
    for (int k = 0; k < 200; ++k) sizes.emplace_back(3 + (k * 7) % 14, 2 + (k * 5) % 17);
    return sizes;
}

TEST(GlyphAtlas, PlacesCellsApartUntilFullThenGrowsKeepingThem) {
    GlyphAtlas atlas(64, 64);
    std::vector<Cell> cells;
    bool full = false;
    for (const auto& size : mixedCells()) {
        int x, y;
        // Full: grow, wider and higher by turns, until the cell fits; the places given stay.
        for (int turn = 0; !atlas.place(size.first, size.second, x, y); ++turn) {
            ASSERT_LT(turn, 4);
            full = true;
            atlas.grow(atlas.width() * (turn % 2 ? 1 : 2), atlas.height() * (turn % 2 ? 2 : 1));
        }
        cells.push_back(Cell{x, y, size.first, size.second});
    }
    EXPECT_TRUE(full) << "200 cells do not fit 64 x 64";
    expectApartWithGutters(cells, atlas.width(), atlas.height());
}

struct Edge {
    const char* label;
    int width, height;  // of the atlas
    int w, h;           // of the cell
    bool fits;
};

const Edge kEdges[] = {
    {"ExactlyWideEnough", 10, 10, 8, 3, true},  // a texel of nothing on either side
    {"OneTooWide", 10, 10, 9, 3, false},       {"ExactlyHighEnough", 10, 10, 3, 8, true},
    {"OneTooHigh", 10, 10, 3, 9, false},       {"EmptyAtlas", 0, 0, 1, 1, false},
    {"EmptyCell", 10, 10, 0, 3, false},
};

class GlyphAtlasEdges : public testing::TestWithParam<Edge> {};

TEST_P(GlyphAtlasEdges, FitsOnlyWithItsGutters) {
    const Edge& e = GetParam();
    GlyphAtlas atlas(e.width, e.height);
    int x = -1, y = -1;
    EXPECT_EQ(atlas.place(e.w, e.h, x, y), e.fits);
    if (e.fits) {
        EXPECT_EQ(x, 1);
        EXPECT_EQ(y, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GlyphAtlasEdges, testing::ValuesIn(kEdges),
                         [](const testing::TestParamInfo<Edge>& info) { return info.param.label; });

// A shelf rounds its height up: a shorter cell later shares it, rather than opening a shelf of its own.
TEST(GlyphAtlas, ShortCellsShareAShelf) {
    GlyphAtlas atlas(64, 64);
    int x, y;
    ASSERT_TRUE(atlas.place(5, 11, x, y));
    ASSERT_TRUE(atlas.place(5, 9, x, y));
    EXPECT_EQ(y, 1);
    EXPECT_EQ(x, 7);
    ASSERT_TRUE(atlas.place(5, 3, x, y));
    EXPECT_GT(y, 1) << "a much shorter cell does not waste a tall shelf";
}

TEST(GlyphAtlas, SmallestForHoldsEveryCellInTheLeastArea) {
    const std::vector<std::pair<int, int>> sizes = mixedCells();
    int width = 0, height = 0;
    ASSERT_TRUE(GlyphAtlas::smallestFor(sizes, 4096, width, height));
    EXPECT_TRUE((width & (width - 1)) == 0 && (height & (height - 1)) == 0);
    GlyphAtlas atlas(width, height);
    std::vector<Cell> cells;
    for (const auto& size : sizes) {
        int x, y;
        ASSERT_TRUE(atlas.place(size.first, size.second, x, y));
        cells.push_back(Cell{x, y, size.first, size.second});
    }
    expectApartWithGutters(cells, width, height);
    // Half the area does not hold them.
    for (const auto& half : {std::make_pair(width / 2, height), std::make_pair(width, height / 2)}) {
        GlyphAtlas smaller(half.first, half.second);
        bool all = true;
        int x, y;
        for (const auto& size : sizes) all = all && smaller.place(size.first, size.second, x, y);
        EXPECT_FALSE(all) << half.first << " x " << half.second;
    }

    EXPECT_TRUE(GlyphAtlas::smallestFor({{126, 126}}, 128, width, height));
    EXPECT_EQ(width, 128);
    EXPECT_FALSE(GlyphAtlas::smallestFor({{127, 10}}, 128, width, height)) << "no room for its gutters";
    EXPECT_FALSE(GlyphAtlas::smallestFor(sizes, 32, width, height));
}

}  // namespace

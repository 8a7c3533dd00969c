// Tests of the glyph atlas: cells never overlap and keep a texel of nothing all round, a full atlas
// says so, cells given back leave room that others take (empty shelves joined and cut again), and the
// smallest picture for a page (the whole-page reference's packing) holds all its cells. Depends on the
// glyph atlas (internal to the graphics library), page_packing.h and GoogleTest.
#include "font/glyphatlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "page_packing.h"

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

TEST(GlyphAtlas, PlacesCellsApartUntilFullThenTakesTheRoomOfCellsGivenBack) {
    GlyphAtlas atlas(64, 64);
    std::vector<Cell> cells;
    bool full = false;
    size_t next = 0;  // the oldest cell still placed
    for (const auto& size : mixedCells()) {
        int x, y;
        // Full: the oldest cells give their room back until the cell fits; the others stay.
        while (!atlas.place(size.first, size.second, x, y)) {
            ASSERT_LT(next, cells.size()) << "an empty atlas holds any of these cells";
            full = true;
            atlas.free(cells[next].x, cells[next].y, cells[next].w);
            ++next;
        }
        cells.push_back(Cell{x, y, size.first, size.second});
        expectApartWithGutters(std::vector<Cell>(cells.begin() + std::ptrdiff_t(next), cells.end()), 64, 64);
    }
    EXPECT_TRUE(full) << "200 cells do not fit 64 x 64";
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

// A gap a cell leaves on its shelf is taken by a cell as wide or narrower of the shelf's height class;
// a wider one goes elsewhere.
TEST(GlyphAtlas, GapsAreTakenByCellsThatFitThem) {
    GlyphAtlas atlas(64, 64);
    int x[3], y[3];
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(atlas.place(10, 12, x[k], y[k]));
    ASSERT_EQ(y[0], y[2]);
    atlas.free(x[1], y[1], 10);
    int gx, gy;
    ASSERT_TRUE(atlas.place(11, 12, gx, gy));
    EXPECT_FALSE(gx == x[1] && gy == y[1]) << "11 + its gutter does not fit the 10-wide gap";
    ASSERT_TRUE(atlas.place(7, 11, gx, gy));
    EXPECT_EQ(gx, x[1]);
    EXPECT_EQ(gy, y[1]);
    ASSERT_TRUE(atlas.place(2, 10, gx, gy));
    EXPECT_EQ(gx, x[1] + 8) << "the rest of the gap";
    EXPECT_EQ(gy, y[1]);
}

// Shelves left empty join the empty shelves beside them and are cut again for cells of any height;
// with every cell given back the whole atlas is free again.
TEST(GlyphAtlas, EmptyShelvesJoinAndServeAnyHeight) {
    GlyphAtlas atlas(32, 64);
    std::vector<Cell> cells;
    for (int h : {8, 8, 8, 8, 8, 8}) {
        int x, y;
        ASSERT_TRUE(atlas.place(28, h, x, y));
        cells.push_back(Cell{x, y, 28, h});
    }
    int x, y;
    EXPECT_FALSE(atlas.place(28, 20, x, y)) << "six shelves of 8 leave no room for 20 rows";
    // The second and third shelves give their cells back: 8 + 1 + 8 rows, enough for a cell of 16.
    atlas.free(cells[1].x, cells[1].y, 28);
    atlas.free(cells[2].x, cells[2].y, 28);
    ASSERT_TRUE(atlas.place(28, 16, x, y));
    EXPECT_EQ(y, cells[1].y);
    std::vector<Cell> placed = {cells[0], Cell{x, y, 28, 16}, cells[3], cells[4], cells[5]};
    expectApartWithGutters(placed, 32, 64);
    for (const Cell& c : placed) atlas.free(c.x, c.y, c.w);
    EXPECT_TRUE(atlas.empty());
    ASSERT_TRUE(atlas.place(30, 62, x, y)) << "the largest cell fits again";
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
}

// Cells of mixed sizes placed (anywhere, or where a cell was just given back) and given back in random
// order stay apart with their gutters, and every cell given back leaves the atlas able to take the
// largest cell again.
TEST(GlyphAtlas, RandomPlacesAndFreesKeepCellsApart) {
    std::mt19937 random(27);
    GlyphAtlas atlas(128, 128);
    std::vector<Cell> cells;
    int freedRow = 1;
    for (int step = 0; step < 4000; ++step) {
        if (!cells.empty() && (random() % 3 == 0 || cells.size() > 60)) {
            const size_t k = random() % cells.size();
            atlas.free(cells[k].x, cells[k].y, cells[k].w);
            freedRow = cells[k].y;
            cells.erase(cells.begin() + std::ptrdiff_t(k));
        } else {
            const int w = 1 + int(random() % 20), h = 1 + int(random() % 24);
            int x, y;
            const bool near = random() % 2 == 0;
            if (near ? atlas.placeNear(freedRow, w, h, x, y) : atlas.place(w, h, x, y))
                cells.push_back(Cell{x, y, w, h});
        }
        if (step % 100 == 0) {
            expectApartWithGutters(cells, 128, 128);
            if (HasFatalFailure()) return;
        }
    }
    expectApartWithGutters(cells, 128, 128);
    for (const Cell& c : cells) atlas.free(c.x, c.y, c.w);
    EXPECT_TRUE(atlas.empty());
    int x, y;
    EXPECT_TRUE(atlas.place(126, 126, x, y));
}

TEST(PagePacking, SmallestForHoldsEveryCellInTheLeastArea) {
    const std::vector<std::pair<int, int>> sizes = mixedCells();
    int width = 0, height = 0;
    ASSERT_TRUE(NorvoTest::smallestFor(sizes, 4096, width, height));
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

    EXPECT_TRUE(NorvoTest::smallestFor({{126, 126}}, 128, width, height));
    EXPECT_EQ(width, 128);
    EXPECT_FALSE(NorvoTest::smallestFor({{127, 10}}, 128, width, height)) << "no room for its gutters";
    EXPECT_FALSE(NorvoTest::smallestFor(sizes, 32, width, height));
}

}  // namespace

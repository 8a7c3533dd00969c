// Tests of the screen pictures: their texts, and their cells drawn under a real GL context and
// read back pixel by pixel, with the overlay colours. Depends on the game's rules library, SDL 1.2,
// OpenGL and GoogleTest.
#include "pictures.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

#include "game_test_support.h"

namespace {

using gametest::kHeight;
using gametest::kWidth;
using gametest::PlayfieldGLTest;

using Cell = std::pair<int, int>;  // column, row (row 0 at the top)

// The filled cells of a picture whose rows are all shorter than the grid, read line by line.
std::set<Cell> cellsOf(const std::string& picture) {
    std::set<Cell> cells;
    std::istringstream in(picture);
    std::string line;
    for (int row = 0; std::getline(in, line); ++row) {
        for (int col = 0; col < static_cast<int>(line.size()); ++col) {
            if (line[col] != ' ' && line[col] != '.') cells.insert({col, row});
        }
    }
    return cells;
}

// The grid cell whose area holds the centre of pixel (x, y), y counted up from the bottom row.
Cell cellUnderPixel(int x, int y) {
    const double cx = x + 0.5;
    const double cyFromTop = kHeight - (y + 0.5);
    return {static_cast<int>(cx / 8.0), static_cast<int>(cyFromTop / 19.2)};
}

TEST(PictureTexts, WinAndLoseHaveTheirExactLengths) {
    EXPECT_EQ(winPicture.size(), 1057u);
    EXPECT_EQ(std::count(winPicture.begin(), winPicture.end(), '\n'), 22);
    EXPECT_EQ(losePicture.size(), 1224u);
    EXPECT_EQ(std::count(losePicture.begin(), losePicture.end(), '\n'), 24);
    EXPECT_EQ(cellsOf(winPicture).count({9, 1}), 1u);
    EXPECT_EQ(cellsOf(losePicture).count({74, 22}), 1u) << "the exclamation mark's dot";
}

TEST(PictureTexts, EveryPictureStartsWithALineFeedAndEndsWithTwo) {
    for (const std::string* p : {&titlePicture, &winPicture, &losePicture}) {
        ASSERT_GE(p->size(), 3u);
        EXPECT_EQ(p->front(), '\n');
        EXPECT_EQ(p->substr(p->size() - 2), "\n\n");
        EXPECT_EQ(p->substr(p->size() - 3, 1) == "\n", false) << "exactly two at the end";
        // No spaces at the ends of the lines.
        EXPECT_EQ(p->find(" \n"), std::string::npos);
        EXPECT_EQ(p->find_first_not_of(" #\n"), std::string::npos);
    }
}

TEST(PictureTexts, TitleSetsTwoLinesOfLettering) {
    EXPECT_EQ(std::count(titlePicture.begin(), titlePicture.end(), '\n'), 19) << "20 lines";
    const std::set<Cell> cells = cellsOf(titlePicture);
    EXPECT_EQ(cells.size(), 217u);
    int minCol = 80, maxCol = 0, minRow = 25, maxRow = 0;
    bool top = false;
    bool bottom = false;
    for (const Cell& c : cells) {
        minCol = std::min(minCol, c.first);
        maxCol = std::max(maxCol, c.first);
        minRow = std::min(minRow, c.second);
        maxRow = std::max(maxRow, c.second);
        top = top || c.second <= 11;
        bottom = bottom || c.second >= 12;
    }
    EXPECT_GE(minCol, 6);
    EXPECT_LE(maxCol, 63);
    EXPECT_EQ(minRow, 1);
    EXPECT_EQ(maxRow, 17);
    EXPECT_TRUE(top && bottom);
}

class PictureDrawTest : public PlayfieldGLTest {
protected:
    // Every pixel is exactly the colour where its cell is filled and black elsewhere.
    void expectExactly(const std::set<Cell>& cells, gametest::Rgb colour) {
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const gametest::Rgb p = at(x, y);
                const bool filled = cells.count(cellUnderPixel(x, y)) != 0;
                const gametest::Rgb want = filled ? colour : gametest::Rgb{};
                if (p.r != want.r || p.g != want.g || p.b != want.b) {
                    if (++wrong <= 5) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << p.r << "," << p.g << ","
                                      << p.b << (filled ? " in a filled cell" : " in an empty cell");
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(PictureDrawTest, WinOverlayFillsExactlyItsCellsInGreen) {
    drawOverlayPicture(Overlay::Won, 0);
    readBack();
    expectExactly(cellsOf(winPicture), gametest::Rgb{0, 255, 0});
}

TEST_F(PictureDrawTest, LoseOverlayFillsExactlyItsCellsInRed) {
    drawOverlayPicture(Overlay::Lost, 0);
    readBack();
    expectExactly(cellsOf(losePicture), gametest::Rgb{255, 0, 0});
}

TEST_F(PictureDrawTest, TitleOverlayIsGreyAtTheLevelOfTheTime) {
    drawOverlayPicture(Overlay::Title, 157);  // the peak of the pulse, grey 0.5
    readBack();
    const gametest::Rgb p = at(8 * 8 + 4, kHeight - 19 - 10);  // column 8, row 1: the R's stem
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.g, p.b);
    int litCells = 0;
    for (const Cell& c : cellsOf(titlePicture)) {
        litCells += at(c.first * 8 + 4, static_cast<int>(kHeight - (c.second + 0.5) * 19.2)).lit();
    }
    EXPECT_EQ(litCells, 217);
}

TEST_F(PictureDrawTest, ColourIsWhiteAgainAfterTheOverlay) {
    drawOverlayPicture(Overlay::Won, 0);
    Bullet b;
    b.position = Vec2{0.5f, 0.5f};
    b.draw();
    readBack();
    const gametest::Rgb p = atPlayfield(0.5f, 0.5f);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 255);
}

TEST_F(PictureDrawTest, NoOverlayDrawsNothing) {
    drawOverlayPicture(Overlay::None, 0);
    readBack();
    EXPECT_EQ(litCount(), 0);
}

struct TextCase {
    const char* name;
    std::string text;
    std::set<Cell> visible;  // filled cells inside the window
};

class DrawTextPictureTest : public PictureDrawTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DrawTextPictureTest, FillsTheCellsOfEveryOtherCharacter) {
    drawTextPicture(GetParam().text);
    readBack();
    expectExactly(GetParam().visible, gametest::Rgb{255, 255, 255});
}

std::set<Cell> fullRowZeroAndFirstOfRowOne() {
    std::set<Cell> cells;
    for (int c = 0; c < 80; ++c) cells.insert({c, 0});
    cells.insert({0, 1});
    return cells;
}

const TextCase kTextCases[] = {
    {"Empty", "", {}},
    {"OnlyBlanks", " . \n..\n \n", {}},
    {"AnyOtherCharacterFills", "\n#a1.x", {{0, 1}, {1, 1}, {2, 1}, {4, 1}}},
    {"LineFeedRestartsAtColumnZero", "##\n\n #", {{0, 0}, {1, 0}, {1, 2}}},
    // Columns 0 to 80 fit in a row (80 lies beyond the window's right edge); the 82nd cell wraps.
    {"LongRowWrapsAfterColumn80", std::string(82, '#'), fullRowZeroAndFirstOfRowOne()},
    {"BottomRow", std::string(24, '\n') + "#", {{0, 24}}},
};

INSTANTIATE_TEST_SUITE_P(Texts, DrawTextPictureTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

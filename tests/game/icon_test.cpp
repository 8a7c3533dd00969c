// Tests of the game's icon: the title picture's cells drawn into a square. Depends on the game's
// pictures and icon, the engine's image and GoogleTest.
#include "icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pictures.h"

namespace {

bool filled(const std::vector<std::string>& rows, int r, int c) {
    return r >= 0 && r < static_cast<int>(rows.size()) && c >= 0 && c < static_cast<int>(rows[r].size()) &&
           rows[r][c] != ' ' && rows[r][c] != '.';
}

class TitleIcon : public ::testing::TestWithParam<int> {};

// Over the title's bounding box, scaled to the icon less a margin of size / 16 and centred, the pixel
// under every cell's centre is ink (light grey) exactly when the cell is filled; the margin is black.
TEST_P(TitleIcon, ShowsEveryFilledCellOfTheTitleAndNothingElse) {
    const int size = GetParam();
    std::unique_ptr<Norvo::Image> icon(renderTitleIcon(size));
    ASSERT_NE(nullptr, icon);
    ASSERT_EQ(size, icon->getWidth());
    ASSERT_EQ(size, icon->getHeight());

    std::vector<std::string> rows;
    std::istringstream in(titlePicture);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
            if (filled(rows, r, c)) {
                left = std::min(left, c), right = std::max(right, c);
                top = std::min(top, r), bottom = std::max(bottom, r);
            }
    const double w = (right - left + 1) * 8.0, h = (bottom - top + 1) * 19.2;
    const double scale = (size - size / 8.0) / std::max(w, h);
    const double x0 = (size - w * scale) / 2, y0 = (size - h * scale) / 2;

    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            const int x = static_cast<int>(x0 + ((c - left) * 8.0 + 4.0) * scale);
            const int y = static_cast<int>(y0 + ((r - top) * 19.2 + 9.6) * scale);
            const Norvo::Pixel p = *icon->getPixel(x, y);
            EXPECT_EQ(filled(rows, r, c), p.r > 112) << "cell " << c << "," << r << " at " << x << "," << y;
            EXPECT_TRUE(p.r == p.g && p.g == p.b && p.a == 255) << "grey and opaque at " << x << "," << y;
        }
    }
    const int margin = size / 16;
    for (int i = 0; i < size; ++i) {
        for (int m = 0; m < margin; ++m) {
            EXPECT_EQ(0, icon->getPixel(i, m)->r) << i << "," << m;
            EXPECT_EQ(0, icon->getPixel(m, i)->r) << m << "," << i;
            EXPECT_EQ(0, icon->getPixel(i, size - 1 - m)->r) << i << "," << size - 1 - m;
            EXPECT_EQ(0, icon->getPixel(size - 1 - m, i)->r) << size - 1 - m << "," << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TitleIcon, ::testing::Values(128, 256));

TEST(TitleIconSize, NotPositiveGivesNull) {
    EXPECT_EQ(nullptr, renderTitleIcon(0));
    EXPECT_EQ(nullptr, renderTitleIcon(-16));
}

}  // namespace

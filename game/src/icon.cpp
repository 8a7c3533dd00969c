// Rock Splitter's icon: draws the title picture's cells into a square image, four by four samples
// per pixel. Depends on the game's pictures and the engine's image (halving).
#include "icon.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pictures.h"

namespace {

constexpr int kSamplesPerSide = 4;  // two halvings bring the drawing down to the icon's size
constexpr Norvo::Pixel kInk = {224, 224, 224, 255};
constexpr Norvo::Pixel kBackground = {0, 0, 0, 255};

bool filled(char c) {
    return c != ' ' && c != '.';
}

}  // namespace

Norvo::Image* renderTitleIcon(int size) {
    if (size <= 0) return nullptr;
    std::vector<std::string> rows;
    std::istringstream in(titlePicture);
    for (std::string row; std::getline(in, row);) rows.push_back(row);

    // The bounding box of the filled cells, in cells.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
            if (!filled(rows[r][c])) continue;
            left = std::min(left, c);
            right = std::max(right, c);
            top = std::min(top, r);
            bottom = std::max(bottom, r);
        }
    }
    if (right < 0) return nullptr;
    const float boxWidth = (right - left + 1) * kIconCellWidth;
    const float boxHeight = (bottom - top + 1) * kIconCellHeight;
    const float usable = size - 2.0f * (size / 16.0f);
    const float scale = usable / std::max(boxWidth, boxHeight);  // icon pixels per screen pixel
    const float offsetX = (size - boxWidth * scale) / 2.0f;
    const float offsetY = (size - boxHeight * scale) / 2.0f;

    const int samples = size * kSamplesPerSide;
    std::unique_ptr<Norvo::Image> big(new Norvo::Image(samples, samples));
    if (big->pixels == nullptr) return nullptr;
    for (int sy = 0; sy < samples; ++sy) {
        const float y = ((sy + 0.5f) / kSamplesPerSide - offsetY) / scale;  // screen pixels in the box
        const int r = y < 0.0f ? -1 : top + static_cast<int>(y / kIconCellHeight);
        for (int sx = 0; sx < samples; ++sx) {
            const float x = ((sx + 0.5f) / kSamplesPerSide - offsetX) / scale;
            const int c = x < 0.0f ? -1 : left + static_cast<int>(x / kIconCellWidth);
            const bool ink = r >= top && r <= bottom && c >= left && c <= right &&
                             c < static_cast<int>(rows[r].size()) && filled(rows[r][c]);
            big->setPixel(sx, sy, ink ? kInk : kBackground);
        }
    }
    std::unique_ptr<Norvo::Image> half(Norvo::createHalfSizeImage(big.get()));
    if (half == nullptr) return nullptr;
    return Norvo::createHalfSizeImage(half.get());
}

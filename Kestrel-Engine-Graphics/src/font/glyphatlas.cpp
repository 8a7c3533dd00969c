// The glyph atlas: shelves of glyph cells in a page's texture, with a texel of nothing around each
// cell. Depends on nothing.
#include "font/glyphatlas.h"

#include <algorithm>
#include <cstdlib>

namespace Norvo {

namespace {

// Shelves are made for heights rounded up to a multiple of this, so that glyphs of nearly the same
// height share them without wasting many rows.
constexpr int kShelfStep = 4;

}  // namespace

bool GlyphAtlas::place(int w, int h, int& x, int& y) {
    if (w < 1 || h < 1) return false;
    const int64_t rounded = (int64_t(h) + kShelfStep - 1) / kShelfStep * kShelfStep;
    for (Shelf& shelf : shelves) {
        if (shelf.height >= h && shelf.height <= rounded && int64_t(shelf.x) + w + 1 <= atlasWidth) {
            x = shelf.x;
            y = shelf.y;
            shelf.x += w + 1;
            return true;
        }
    }
    // A new shelf below the last, as high as the rounded height where there is room for it.
    if (int64_t(w) + 2 > atlasWidth) return false;
    int64_t height = rounded;
    if (nextShelfY + height + 1 > atlasHeight) height = h;
    if (nextShelfY + height + 1 > atlasHeight) return false;
    shelves.push_back(Shelf{nextShelfY, int(height), 1 + w + 1});
    x = 1;
    y = nextShelfY;
    nextShelfY += int(height) + 1;
    return true;
}

void GlyphAtlas::grow(int width, int height) {
    atlasWidth = std::max(atlasWidth, width);
    atlasHeight = std::max(atlasHeight, height);
}

bool GlyphAtlas::smallestFor(const std::vector<std::pair<int, int>>& cells, int maxSide, int& width,
                             int& height) {
    int64_t area = 0;
    int widest = 0, tallest = 0;
    for (const auto& cell : cells) {
        area += int64_t(cell.first + 1) * (cell.second + 1);
        widest = std::max(widest, cell.first);
        tallest = std::max(tallest, cell.second);
    }
    int maxExponent = 0;
    while ((int64_t(2) << maxExponent) <= maxSide) ++maxExponent;  // 2^maxExponent <= maxSide
    // Every area from the smallest that can hold the cells, every shape of it, squarer shapes first.
    for (int total = 0; total <= 2 * maxExponent; ++total) {
        if ((int64_t(1) << total) < area) continue;
        for (int skew = 0; skew <= total; ++skew) {
            for (int sign = 0; sign < 2; ++sign) {
                if ((total + skew) % 2 != 0 || (skew == 0 && sign == 1)) continue;
                const int wide = (total + skew) / 2, high = (total - skew) / 2;
                const int a = sign ? high : wide, b = sign ? wide : high;
                if (a > maxExponent || b > maxExponent) continue;
                const int w = 1 << a, h = 1 << b;
                if (w < widest + 2 || h < tallest + 2) continue;
                GlyphAtlas trial(w, h);
                bool fits = true;
                int x, y;
                for (const auto& cell : cells) {
                    if (!trial.place(cell.first, cell.second, x, y)) {
                        fits = false;
                        break;
                    }
                }
                if (fits) {
                    width = w;
                    height = h;
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace Norvo

// The smallest picture for a page's glyph cells, as the TrueType pages were sized when each page had
// a texture of its own; kept for the whole-page reference (truetype_page_reference.h). Depends on the
// glyph atlas (internal to the graphics library).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "font/glyphatlas.h"

namespace NorvoTest {

// The smallest atlas with power-of-two sides, at most maxSide each, in which cells of these sizes
// (each at least 1 x 1) placed in the order given all fit: false when none does. Smallest area first,
// then the squarer shape.
inline bool smallestFor(const std::vector<std::pair<int, int>>& cells, int maxSide, int& width, int& height) {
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
                Norvo::GlyphAtlas trial(w, h);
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

}  // namespace NorvoTest

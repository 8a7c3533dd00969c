// The glyph atlas: shelves of glyph cells in one texture, with a texel of nothing around each cell,
// the gaps cells leave when they are given back, and empty shelves joined and cut again. Depends on
// nothing.
#undef NDEBUG
#include "font/glyphatlas.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace Norvo {

namespace {

// Shelves are made for heights rounded up to a multiple of this, so that glyphs of nearly the same
// height share them without wasting many rows.
constexpr int kShelfStep = 4;

}  // namespace

void GlyphAtlas::newShelf(size_t at, int y, int height) {
    shelves.insert(shelves.begin() + std::ptrdiff_t(at), Shelf{y, height, {{1, atlasWidth}}, atlasWidth - 1});
    ++emptyShelves;
}

void GlyphAtlas::measureGaps(Shelf& shelf) {
    shelf.widest = 0;
    for (const std::pair<int, int>& gap : shelf.gaps)
        shelf.widest = std::max(shelf.widest, gap.second - gap.first);
}

bool GlyphAtlas::placeOnShelf(Shelf& shelf, int w, int& x) {
    if (int64_t(shelf.widest) < int64_t(w) + 1) return false;
    if (shelfEmpty(shelf)) --emptyShelves;
    for (size_t k = 0; k < shelf.gaps.size(); ++k) {
        std::pair<int, int>& gap = shelf.gaps[k];
        if (int64_t(gap.second) - gap.first < int64_t(w) + 1) continue;
        x = gap.first;
        gap.first += w + 1;
        if (gap.first == gap.second) shelf.gaps.erase(shelf.gaps.begin() + std::ptrdiff_t(k));
        measureGaps(shelf);
        return true;
    }
    return false;
}

bool GlyphAtlas::place(int w, int h, int& x, int& y) {
    if (w < 1 || h < 1 || int64_t(w) + 2 > atlasWidth) return false;
    const int64_t rounded = (int64_t(h) + kShelfStep - 1) / kShelfStep * kShelfStep;
    // A shelf of the cell's height class.
    for (Shelf& shelf : shelves) {
        if (shelf.widest > w && shelf.height >= h && shelf.height <= rounded && placeOnShelf(shelf, w, x)) {
            y = shelf.y;
            return true;
        }
    }
    // An empty shelf higher than that, cut to the rounded height when the rest makes a shelf.
    for (size_t k = 0; emptyShelves > 0 && k < shelves.size(); ++k) {
        Shelf& shelf = shelves[k];
        if (shelf.height < h || !shelfEmpty(shelf)) continue;
        if (shelf.height >= rounded + 2) {
            const int rest = shelf.height - int(rounded) - 1;
            shelf.height = int(rounded);
            newShelf(k + 1, shelf.y + int(rounded) + 1, rest);
        }
        Shelf& taken = shelves[k];
        placeOnShelf(taken, w, x);
        y = taken.y;
        return true;
    }
    // A new shelf below the last, as high as the rounded height where there is room for it.
    int64_t height = rounded;
    if (nextShelfY + height + 1 > atlasHeight) height = h;
    if (nextShelfY + height + 1 > atlasHeight) return false;
    newShelf(shelves.size(), nextShelfY, int(height));
    placeOnShelf(shelves.back(), w, x);
    y = nextShelfY;
    nextShelfY += int(height) + 1;
    return true;
}

bool GlyphAtlas::placeNear(int row, int w, int h, int& x, int& y) {
    auto after = std::upper_bound(shelves.begin(), shelves.end(), row,
                                  [](int r, const Shelf& shelf) { return r < shelf.y; });
    if (after == shelves.begin()) return place(w, h, x, y);
    Shelf& shelf = *(after - 1);
    const int64_t rounded = (int64_t(h) + kShelfStep - 1) / kShelfStep * kShelfStep;
    if (row > shelf.y + shelf.height || shelfEmpty(shelf)) return place(w, h, x, y);
    if (w < 1 || shelf.height < h || shelf.height > rounded || !placeOnShelf(shelf, w, x)) return false;
    y = shelf.y;
    return true;
}

void GlyphAtlas::free(int x, int y, int w) {
    auto found = std::lower_bound(shelves.begin(), shelves.end(), y,
                                  [](const Shelf& shelf, int row) { return shelf.y < row; });
    assert(found != shelves.end() && found->y == y);
    std::vector<std::pair<int, int>>& gaps = found->gaps;
    const std::pair<int, int> freed(x, x + w + 1);
    auto next = std::lower_bound(gaps.begin(), gaps.end(), freed);
    next = gaps.insert(next, freed);
    // Joined with the gaps it touches.
    if (next + 1 != gaps.end() && next->second == (next + 1)->first) {
        next->second = (next + 1)->second;
        gaps.erase(next + 1);
    }
    if (next != gaps.begin() && (next - 1)->second == next->first) {
        (next - 1)->second = next->second;
        gaps.erase(next);
    }
    measureGaps(*found);
    if (!shelfEmpty(*found)) return;
    ++emptyShelves;

    // An empty shelf joins the empty shelves above and below it; empty at the bottom, its rows go back.
    size_t k = size_t(found - shelves.begin());
    if (k + 1 < shelves.size() && shelfEmpty(shelves[k + 1])) {
        shelves[k].height += 1 + shelves[k + 1].height;
        shelves.erase(shelves.begin() + std::ptrdiff_t(k + 1));
        --emptyShelves;
    }
    if (k > 0 && shelfEmpty(shelves[k - 1])) {
        shelves[k - 1].height += 1 + shelves[k].height;
        shelves.erase(shelves.begin() + std::ptrdiff_t(k));
        --emptyShelves;
        --k;
    }
    if (k + 1 == shelves.size()) {
        nextShelfY = shelves[k].y;
        shelves.pop_back();
        --emptyShelves;
    }
}

}  // namespace Norvo

// The glyph atlas: where the cells of glyphs lie in one texture, placed one by one as glyphs are first
// drawn and given back when the atlas needs their room for others. Depends on nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Norvo {

// Cells go on shelves: rows of cells whose heights round up to the shelf's, left to right. Every cell
// keeps one texel of nothing between it and its neighbours and the texture's edges, so that linear
// filtering at any scale never reads another glyph's ink (the texture repeats at its edges). A cell
// given back leaves a gap on its shelf that a cell as wide or narrower takes later; a shelf left empty
// joins the empty shelves next to it, and a cell of any height may take the room again (an empty
// shelf higher than a cell needs is cut to the cell's shelf height).
class GlyphAtlas {
public:
    // An atlas of width x height texels (0 x 0: no room at all).
    GlyphAtlas(int width = 0, int height = 0) : atlasWidth(width), atlasHeight(height) {}

    // Finds room for a cell of w x h texels (both at least 1) and gives its top-left texel; false,
    // with nothing changed, when it does not fit.
    bool place(int w, int h, int& x, int& y);

    // As place, where a cell at row `row` was just given back: only on that cell's shelf, unless the
    // shelf is left empty (then anywhere).
    bool placeNear(int row, int w, int h, int& x, int& y);

    // Gives back the room of the cell w texels wide placed at (x, y).
    void free(int x, int y, int w);

    int width() const { return atlasWidth; }
    int height() const { return atlasHeight; }
    // Whether no cell is placed.
    bool empty() const { return shelves.empty(); }

private:
    struct Shelf {
        int y;       // top row
        int height;  // rows a cell may take
        // Free columns, [first, end) sorted and apart, a cell taking its width and the gutter after it.
        std::vector<std::pair<int, int>> gaps;
        int widest;  // the longest gap
    };

    bool shelfEmpty(const Shelf& shelf) const {
        return shelf.gaps.size() == 1 && shelf.gaps[0].first == 1 && shelf.gaps[0].second == atlasWidth;
    }
    void newShelf(size_t at, int y, int height);
    // Puts the cell at the start of the shelf's first gap that holds it.
    bool placeOnShelf(Shelf& shelf, int w, int& x);
    static void measureGaps(Shelf& shelf);

    int atlasWidth;
    int atlasHeight;
    int nextShelfY = 1;          // the top row of the next shelf
    int emptyShelves = 0;        // shelves without a cell
    std::vector<Shelf> shelves;  // by y
};

}  // namespace Norvo

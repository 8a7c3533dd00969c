// The glyph atlas: where the cells of a page's glyphs lie in its texture, placed one by one as glyphs
// are first drawn, or all at once for a whole page. Depends on nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace Norvo {

// Cells go on shelves: rows of cells whose heights round up to the shelf's, left to right. Every cell
// keeps one texel of nothing between it and its neighbours and the texture's edges, so that linear
// filtering at any scale never reads another glyph's ink (the texture repeats at its edges). A place,
// once given, stays: growing the atlas only adds room to the right and below.
class GlyphAtlas {
public:
    // An atlas of width x height texels (0 x 0: no room at all until it grows).
    GlyphAtlas(int width = 0, int height = 0) : atlasWidth(width), atlasHeight(height) {}

    // Finds room for a cell of w x h texels (both at least 1) and gives its top-left texel; false,
    // with nothing changed, when it does not fit.
    bool place(int w, int h, int& x, int& y);

    // Makes the atlas width x height texels, neither side smaller than now; earlier places stay.
    void grow(int width, int height);

    int width() const { return atlasWidth; }
    int height() const { return atlasHeight; }

    // The smallest atlas with power-of-two sides, at most maxSide each, in which cells of these sizes
    // (each at least 1 x 1) placed in the order given all fit: false when none does. Smallest area
    // first, then the squarer shape.
    static bool smallestFor(const std::vector<std::pair<int, int>>& cells, int maxSide, int& width,
                            int& height);

private:
    struct Shelf {
        int y;       // top row
        int height;  // rows a cell may take
        int x;       // the next free column
    };

    int atlasWidth;
    int atlasHeight;
    int nextShelfY = 1;  // the top row of the next shelf
    std::vector<Shelf> shelves;
};

}  // namespace Norvo

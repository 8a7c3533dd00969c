// The whole-page TrueType rasteriser as the engine had it before its glyphs went one by one into a
// font's atlas, kept as the reference the engine's glyph path is checked against: every glyph of a
// block of 256 code points measured and rendered through the engine's face, packed into the smallest
// picture that holds them all. Depends on the TrueType face (internal to the graphics library) and
// page_packing.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "font/glyphatlas.h"
#include "font/truetypeface.h"
#include "kestrelengine/font.h"
#include "page_packing.h"

namespace NorvoTest {

// The coverage of a page's glyphs: one byte per texel, rows top first; power-of-two sides. Texels null
// when no glyph has ink.
struct TrueTypePicture {
    int width = 0;
    int height = 0;
    const unsigned char* texels = nullptr;
    std::vector<unsigned char> storage;
};

// Rasterises the block whole: each glyph measured and rendered, the cells of those with ink placed in
// one picture (glyph atlas) at most maxSide texels a side, and each one's texture rectangle in it.
// glyphs[i] becomes the glyph of code point 256 * pageNumber + i, as measureTrueTypeGlyph gives it.
// Glyphs whose cells do not fit the picture keep their metrics and are drawn from an empty rectangle
// at the picture's corner. Returns false, leaving glyphs untouched, when no glyph of the block exists.
inline bool rasteriseTrueTypePage(Norvo::TrueTypeFace* face, uint32_t pageNumber, Norvo::Glyph* glyphs,
                                  TrueTypePicture& picture, int maxSide) {
    using Norvo::Glyph;
    picture = TrueTypePicture();
    if (!Norvo::trueTypeBlockHasGlyphs(face, pageNumber)) return false;

    // Gather: each glyph measured, and the coverage of each one with ink, one after the other.
    struct Cell {
        int index;
        size_t at;  // where its coverage starts
    };
    Glyph found[Norvo::kGlyphsPerPage];
    uint32_t indices[Norvo::kGlyphsPerPage] = {};
    std::vector<Cell> cells;
    std::vector<unsigned char> coverage;
    bool any = false;
    for (uint32_t i = 0; i < Norvo::kGlyphsPerPage; ++i) {
        indices[i] = Norvo::trueTypeGlyphIndex(face, pageNumber * Norvo::kGlyphsPerPage + i);
        if (!Norvo::measureTrueTypeGlyph(face, indices[i], found[i])) continue;
        any = true;
        const Glyph& glyph = found[i];
        if (glyph.width == 0 || glyph.height == 0) continue;  // a space: no ink, no quad
        const size_t width = size_t(glyph.width), at = coverage.size();
        coverage.resize(at + width * size_t(glyph.height));
        Norvo::renderTrueTypeGlyph(face, indices[i], glyph, coverage.data() + at, width);
        cells.push_back(Cell{int(i), at});
    }
    if (!any) return false;

    if (!cells.empty()) {
        // Pack: tallest first, which fills the shelves best, into the smallest picture that holds all.
        std::stable_sort(cells.begin(), cells.end(), [&found](const Cell& a, const Cell& b) {
            return found[a.index].height > found[b.index].height;
        });
        std::vector<std::pair<int, int>> sizes;
        for (const Cell& cell : cells)
            sizes.emplace_back(int(found[cell.index].width), int(found[cell.index].height));
        int width = 0, height = 0;
        if (!smallestFor(sizes, maxSide, width, height)) {
            // Then as many as the largest picture holds.
            width = 1;
            while (int64_t(width) * 2 <= maxSide) width *= 2;
            height = width;
        }
        picture.storage.assign(size_t(width) * size_t(height), 0);
        unsigned char* texels = picture.storage.data();
        // Paint: each cell's coverage at its place, and its texture rectangle.
        Norvo::GlyphAtlas atlas(width, height);
        for (const Cell& cell : cells) {
            Glyph& glyph = found[cell.index];
            const int w = int(glyph.width), h = int(glyph.height);
            int x, y;
            if (!atlas.place(w, h, x, y)) {
                // No room: the middle of the corner texel, which never holds ink.
                glyph.texLeft = glyph.texRight = 0.5f / float(width);
                glyph.texTop = glyph.texBottom = 0.5f / float(height);
                continue;
            }
            for (int row = 0; row < h; ++row)
                std::memcpy(&texels[size_t(y + row) * size_t(width) + size_t(x)],
                            &coverage[cell.at + size_t(row) * size_t(w)], size_t(w));
            glyph.texLeft = float(x) / float(width);
            glyph.texRight = float(x + w) / float(width);
            glyph.texTop = float(y) / float(height);
            glyph.texBottom = float(y + h) / float(height);
        }
        picture.width = width;
        picture.height = height;
        picture.texels = texels;
    }
    std::copy(found, found + Norvo::kGlyphsPerPage, glyphs);
    return true;
}

}  // namespace NorvoTest

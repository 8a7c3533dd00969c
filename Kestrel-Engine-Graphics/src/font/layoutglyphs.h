// The glyphs as the text layout reads them: a block of 256 code points at a time, a bitmap font's page
// as getPage gives it, or a TrueType font's block, whose glyphs are measured only as text first reads
// them and reach their texels through the font's glyph cache (glyphcache.h) one by one as text first
// draws them. Depends on the font model and the font atlas.
#pragma once

#include <cstdint>

#include "font/fontatlas.h"
#include "kestrelengine/font.h"

namespace Norvo {

// A block of 256 code points of a TrueType font as the layout reads it: each glyph measured when text
// first reads it, drawn through the font's glyph cache (truetypeblocks.cpp).
struct TrueTypeBlock {
    uint32_t number = 0;                // code points 256 * number to 256 * number + 255
    FontAtlas* const* atlas = nullptr;  // the font's atlas
    Glyph glyphs[kGlyphsPerPage];       // metrics once measured, and the rectangle of cells[g]
    uint64_t measured[4] = {};          // bit g: glyphs[g]'s metrics are final
    uint32_t entries[kGlyphsPerPage];   // each glyph's entry in the cache, kNoGlyphEntry when none
    // The cell glyphs[g]'s rectangle is of, and that cell's serial: the rectangle holds while the
    // atlas gives the entry the same cell of the same serial.
    uint32_t cells[kGlyphsPerPage];
    uint32_t serials[kGlyphsPerPage];
};

struct LayoutBlock {
    // Entry g is code point 256 * n + g: its metrics, and without trueType its texture rectangle too.
    const Glyph* glyphs = nullptr;
    // Bit g: glyphs[g] is final (it may not exist); null when all of them are.
    const uint64_t* measured = nullptr;
    // The texture the block's glyphs are drawn from; with trueType, where glyphs without ink go.
    uint32_t texture = 0;
    // Null for a page read as it is; else glyphs are drawn through drawLayoutGlyph.
    TrueTypeBlock* trueType = nullptr;
};

// The block of code points 256 * n to 256 * n + 255 of the font. A TrueType block starts empty, its
// glyphs measured by measureLayoutGlyph; with draw the atlas has a texture for it. Blocks without
// glyphs share the font's empty page.
LayoutBlock layoutBlock(Font* font, uint32_t n, bool draw);

inline bool layoutGlyphMeasured(const LayoutBlock& block, uint32_t g) {
    return !block.measured || ((block.measured[g >> 6] >> (g & 63)) & 1);
}

// Keeps the texture of a TrueType block (LayoutBlock::texture) for the geometry, which draws its glyphs
// without ink from it.
void keepLayoutTexture(Font* font, FontRenderInfo* renderInfo, uint32_t texture);

// Writes the glyphs a layout drew into a TrueType font's atlas to its textures: when the layout is done,
// before anything draws it.
void finishLayoutGlyphs(Font* font);

// Measures glyph g of a TrueType block: glyphs[g] becomes final.
void measureLayoutGlyph(Font* font, const LayoutBlock& block, uint32_t g);

// Glyph g of a TrueType block, measured or not yet, ready to draw: the glyph with its metrics and
// texture rectangle (the block's, or `scratch`), and in `texture` the texture to draw it from (left as
// it is for a glyph without ink or without room, which gets no area). The glyph stays in the font's
// atlas until the geometry's renderInfo is released. The common case, a glyph drawn before from the
// cell it still has, is answered here; the others go through the glyph cache.
const Glyph* drawLayoutGlyphThroughCache(Font* font, const LayoutBlock& block, uint32_t g,
                                         FontRenderInfo* renderInfo, uint32_t& texture, Glyph& scratch);
inline const Glyph* drawLayoutGlyph(Font* font, const LayoutBlock& block, uint32_t g,
                                    FontRenderInfo* renderInfo, uint32_t& texture, Glyph& scratch) {
    const TrueTypeBlock* made = block.trueType;
    const uint32_t cell = made->cells[g];
    if (cell != kNoCell && renderInfo->glyphLease) {
        FontAtlas& atlas = **made->atlas;
        if (atlas.holds(made->entries[g], cell, made->serials[g])) {
            atlas.keep(cell, *renderInfo->glyphLease);
            texture = atlas.texture(cell);
            return &made->glyphs[g];
        }
    }
    return drawLayoutGlyphThroughCache(font, block, g, renderInfo, texture, scratch);
}

}  // namespace Norvo

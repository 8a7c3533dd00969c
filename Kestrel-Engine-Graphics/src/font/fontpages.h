// Font pages as the text layout uses them: built only as far as text reads them, glyph by glyph,
// where Font::getPage builds a page whole. A TrueType page the layout starts measures a glyph when its
// metrics are first read and draws it into the page's texture when its quad is first made; a bitmap
// font's pages are always whole. Depends on the font model and the glyph atlas.
#pragma once

#include <cstdint>
#include <vector>

#include "font/glyphatlas.h"
#include "kestrelengine/font.h"

namespace Norvo {

class GLContext;

// What is built so far of a page whose glyphs are built one by one (FontPage::fill).
struct FontPageFill {
    uint32_t pageNumber = 0;
    int glyphCount = 0;         // code points of the block the character map gives a glyph
    uint64_t measured[4] = {};  // bit g: glyph g's metrics are final (it may not exist)
    uint64_t drawn[4] = {};     // bit g: glyph g is drawn too (or has no ink to draw)
    uint64_t placed[4] = {};    // bit g: glyph g has a cell in the texture at (cellX, cellY)
    uint16_t cellX[kGlyphsPerPage] = {};
    uint16_t cellY[kGlyphsPerPage] = {};
    GlyphAtlas atlas;             // the texture's cells; 0 x 0 before the texture is made
    bool textureRefused = false;  // no texture could be made: the glyphs show nothing
    // Earlier textures of the page, replaced by bigger ones: geometry made before still draws from
    // them, so they stay until the font goes.
    std::vector<uint32_t> retiredTextures;
};

inline bool pageBit(const uint64_t* bits, uint32_t g) {
    return (bits[g >> 6] >> (g & 63)) & 1;
}

// Whether the layout may read glyph g's metrics (exists, advance and the quad's size).
inline bool glyphMeasured(const FontPage* page, uint32_t g) {
    return !page->fill || pageBit(page->fill->measured, g);
}

// Whether glyph g's texture rectangle is final too.
inline bool glyphDrawn(const FontPage* page, uint32_t g) {
    return !page->fill || pageBit(page->fill->drawn, g);
}

// The page of a block for the layout: what getPage gives, except that a TrueType page the font has
// not built yet is started empty, its glyphs to be built by buildGlyph; with draw, its texture is
// made. Blocks without glyphs share the font's empty page.
FontPage* layoutPage(Font* font, uint32_t pageNumber, bool draw);

// Builds glyph g of a page from layoutPage: its metrics, and with draw its cell in the page's texture.
// Drawing may replace the texture with a bigger one (page->glTextureNum changes, and the texture
// rectangles of the glyphs drawn before); geometry made before keeps drawing from the old one.
void buildGlyph(Font* font, FontPage* page, uint32_t g, bool draw);

// Deletes the page's fill and the textures it kept, through the context.
void releasePageFill(FontPage* page, GLContext* glContext);

}  // namespace Norvo

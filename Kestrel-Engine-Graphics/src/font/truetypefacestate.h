// What an open TrueType face holds, shared by the face's own files (opening in truetypeface.cpp,
// measuring and rendering in truetypeglyph.cpp). Depends on FreeType, its memory budget, the cache of
// file pieces and the glyph cache, whose glyphs it gives.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <bitset>
#include <cstdint>

#include "font/glyphcache.h"
#include "font/truetypeface.h"
#include "font/truetypefilepieces.h"
#include "font/truetypememory.h"

namespace Norvo {

// No glyph: the glyph slot holds no measured outline.
constexpr uint32_t kNoTrueTypeGlyph = 0xFFFFFFFFu;

// A glyph source for a font's glyph cache: its glyphs by index, at its one size.
struct TrueTypeFace : GlyphSource {
    bool measure(GlyphKey key, Glyph& glyph) override;
    void render(GlyphKey key, const Glyph& glyph, unsigned char* cell, size_t stride) override;

    TrueTypeMemory memory;
    FT_Library library = nullptr;
    FT_StreamRec stream{};  // FreeType reads a file read in pieces through it
    FT_Face face = nullptr;
    FaceBytes bytes;                            // FreeType reads the face from here as long as it is open
    bool symbol = false;                        // the character map is a symbol font's
    int descent = 0;                            // pixels from the face's baseline down to the line's bottom
    std::bitset<kTrueTypeLastPage + 1> blocks;  // blocks that may have glyphs
    uint32_t slotGlyph = kNoTrueTypeGlyph;      // whose outline the glyph slot holds, measured
    int slotInkLeft = 0;                        // where that glyph's bitmap goes in its cell
    int slotInkWidth = 0;                       // and how wide it is
};

// 26.6 fixed point to whole pixels.
inline int64_t floorPixels(int64_t v) {
    return v >= 0 ? v / 64 : -((-v + 63) / 64);
}
inline int64_t ceilPixels(int64_t v) {
    return -floorPixels(-v);
}

}  // namespace Norvo

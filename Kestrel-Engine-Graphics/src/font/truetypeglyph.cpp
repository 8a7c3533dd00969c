// TrueType glyphs through FreeType: a glyph loaded from its outline and measured from the bitmap
// FreeType presets before rendering, and later rendered into its cell; the face as the glyph cache's
// source of glyphs. Depends on FreeType and the face's state.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "font/truetypeface.h"
#include "font/truetypefacestate.h"

namespace Norvo {

namespace {

// Hinted, from the outlines even where the face has bitmaps of its own: they are measured before they
// are rendered.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

// Measures the outline the glyph slot holds; false when the glyph is refused. The ink's place in the
// cell is left in the face.
bool measureSlot(TrueTypeFace* face, Glyph& glyph) {
    FT_GlyphSlot slot = face->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;

    const int64_t advance = floorPixels(int64_t(slot->advance.x) + 32);
    if (advance < 0 || advance > kMaxTrueTypeGlyphSide) return false;
    // FreeType presets the bitmap's size and place when it loads an outline: those of the rendering,
    // checked before anything is rendered (FreeType would allocate whatever bitmap the outline asks for).
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width > unsigned(kMaxTrueTypeGlyphSide) || bitmap.rows > unsigned(kMaxTrueTypeGlyphSide))
        return false;

    Glyph measured;
    measured.advance = float(advance);
    measured.exists = true;
    face->slotInkLeft = 0;
    face->slotInkWidth = 0;
    if (bitmap.width != 0 && bitmap.rows != 0) {
        // The layout centres the quad in the advance: widen the cell evenly on both sides until the
        // bitmap sits at its bearing.
        const int64_t bearing = slot->bitmap_left;
        const int64_t margin = std::min(bearing, advance - bearing - int64_t(bitmap.width));
        const int64_t width = advance - 2 * margin;
        if (width > kMaxTrueTypeGlyphSide) return false;
        measured.width = float(width);
        measured.height = float(bitmap.rows);
        measured.ascent = float(int64_t(slot->bitmap_top) + face->descent);
        face->slotInkLeft = int(bearing - margin);
        face->slotInkWidth = int(bitmap.width);
    }
    glyph = measured;
    return true;
}

}  // namespace

GlyphSource& trueTypeGlyphSource(TrueTypeFace* face) {
    return *face;
}

bool TrueTypeFace::measure(GlyphKey key, Glyph& glyph) {
    // The face has one size, its line's.
    if (key.pixelSize != kTrueTypeLinePixels) {
        glyph = Glyph();
        return false;
    }
    return measureTrueTypeGlyph(this, key.glyphIndex, glyph);
}

void TrueTypeFace::render(GlyphKey key, const Glyph& glyph, unsigned char* cell, size_t stride) {
    renderTrueTypeGlyph(this, key.glyphIndex, glyph, cell, stride);
}

bool measureTrueTypeGlyph(TrueTypeFace* face, uint32_t glyphIndex, Glyph& glyph) {
    face->slotGlyph = kNoTrueTypeGlyph;
    glyph = Glyph();
    if (glyphIndex == 0 || FT_Load_Glyph(face->face, glyphIndex, kLoadFlags)) return false;
    if (!measureSlot(face, glyph)) return false;
    face->slotGlyph = glyphIndex;
    return true;
}

bool renderTrueTypeGlyph(TrueTypeFace* face, uint32_t glyphIndex, const Glyph& glyph, unsigned char* cell,
                         size_t stride) {
    const int width = int(glyph.width), height = int(glyph.height);
    for (int row = 0; row < height; ++row) std::memset(cell + size_t(row) * stride, 0, size_t(width));
    if (face->slotGlyph != glyphIndex) {
        Glyph again;
        if (!measureTrueTypeGlyph(face, glyphIndex, again)) return false;
        if (again.width != glyph.width || again.height != glyph.height || again.ascent != glyph.ascent ||
            again.advance != glyph.advance)
            return false;
    }
    // Rendering turns the slot's outline into a bitmap.
    face->slotGlyph = kNoTrueTypeGlyph;
    FT_GlyphSlot slot = face->face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The rendering is the preset bitmap, or it is not drawn at all.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || int(bitmap.width) != face->slotInkWidth ||
        int(bitmap.rows) != height || bitmap.pitch < int(bitmap.width) ||
        face->slotInkLeft + face->slotInkWidth > width)
        return false;
    for (int row = 0; row < height; ++row)
        std::memcpy(cell + size_t(row) * stride + size_t(face->slotInkLeft),
                    bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, bitmap.width);
    return true;
}

}  // namespace Norvo

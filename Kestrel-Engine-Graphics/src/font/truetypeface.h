// TrueType faces, the engine's side of FreeType: a face opened from a font file's bytes in memory or
// from the file read in pieces as needed, its character map (code point to glyph index), and each
// glyph measured without rendering and rendered into its cell, by glyph index. Depends on the font
// model and the cache of file pieces, not on OpenGL, so that it is tested and fuzzed without a context;
// the glyph cache (glyphcache.h) puts the glyphs into the font's atlas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "font/truetypefilepieces.h"
#include "kestrelengine/font.h"

namespace Norvo {

// Like every size in the engine the pixel size is fixed: the face is scaled so that its ascender to
// its descender spans one 16-pixel line, the built-in font's.
constexpr int kTrueTypeLinePixels = 16;

// A glyph whose cell would be wider or taller than this (eight lines) counts as missing: no real face
// has one at this size, and it keeps every cell small.
constexpr int kMaxTrueTypeGlyphSide = 128;

// Code points past U+10FFFF are not characters: their blocks never have glyphs.
constexpr uint32_t kTrueTypeLastPage = 0x10FFFF >> 8;

struct TrueTypeFace;

// Opens face faceIndex of the bytes of a font file (TrueType or OpenType, a collection of them, or
// WOFF/WOFF2), taking the bytes (an array from new[]) whatever the outcome: the face reads them as
// long as it is open. Null, with what is wrong as one line in a user's words in `error`, when it is no
// scalable face with a Unicode or symbol character map: "not a font file", "damaged font file (where)",
// "unsupported font type (what)", "face index N out of range: ...". A face with only a symbol character
// map answers U+0020 to U+00FF and U+F020 to U+F0FF from its codes U+F020 to U+F0FF.
TrueTypeFace* adoptTrueTypeFace(unsigned char* bytes, size_t length, long faceIndex, std::string& error);

// adoptTrueTypeFace of face 0 of a copy of the bytes (the caller keeps its own).
TrueTypeFace* openTrueTypeFace(const unsigned char* data, size_t length, std::string& error);

// As adoptTrueTypeFace, for a file the face reads in pieces as it needs them (never the whole file
// at once, unless it needs all of it): opening reads the file's tables, and each glyph its outline.
// A piece that cannot be read later (the file went away) makes the glyphs that need it missing.
TrueTypeFace* openTrueTypeFaceFile(TrueTypeFile file, long faceIndex, std::string& error);

// The face as the glyph cache's source of glyphs (glyphcache.h): by glyph index, at kTrueTypeLinePixels.
class GlyphSource;
GlyphSource& trueTypeGlyphSource(TrueTypeFace* face);

// Closes the face and frees everything it holds; null is allowed.
void closeTrueTypeFace(TrueTypeFace* face);

// Whether a piece of the face's file could not be read since the last call (the file went away).
bool trueTypeFileFailed(TrueTypeFace* face);

// Whether the block of code points 256 * pageNumber to 256 * pageNumber + 255 may have glyphs: false
// for blocks the character map does not reach.
bool trueTypeBlockHasGlyphs(const TrueTypeFace* face, uint32_t pageNumber);

// The face's glyph for a code point (through its symbol character map for a symbol font), 0 when it
// has none. Glyph indices run from 1 to trueTypeGlyphCount() - 1.
uint32_t trueTypeGlyphIndex(const TrueTypeFace* face, uint32_t code);
uint32_t trueTypeGlyphCount(const TrueTypeFace* face);

// Measures glyph glyphIndex of the face without rendering it: glyph gets its `advance`, `width`,
// `height`, `ascent` and `exists` (its texture coordinates stay 0). False, glyph then being a new
// Glyph(), for index 0, an index the face lacks, or a glyph it refuses (too big, or FreeType fails on
// it). A glyph that exists is drawn with these metrics whatever happens when it is rendered.
//
// Metrics are in pixels. The layout's baseline is the bottom of the line, as with the built-in font
// whose descenders use the last rows of its cells, so `ascent` is the bitmap's top above the face's
// baseline plus the face's descent. The layout centres a quad of `width` in the advance; the cell is
// widened evenly so that the bitmap still lands at FreeType's left bearing. FreeType tells a bitmap's
// size before rendering it, so the metrics are those of the rendered bitmap.
bool measureTrueTypeGlyph(TrueTypeFace* face, uint32_t glyphIndex, Glyph& glyph);

// Renders glyph glyphIndex, measured before as `glyph` (which exists and has ink: `width` and `height`
// above 0), into its cell: `height` rows of `width` bytes of coverage, `stride` bytes apart from `cell`
// on, written whole (0 where the bitmap has no ink). The glyph measured last is not loaded again.
// False, with the cell all 0, when FreeType fails on the glyph now.
bool renderTrueTypeGlyph(TrueTypeFace* face, uint32_t glyphIndex, const Glyph& glyph, unsigned char* cell,
                         size_t stride);

}  // namespace Norvo

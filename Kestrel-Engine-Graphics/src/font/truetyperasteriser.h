// The TrueType rasteriser: a face opened through FreeType from bytes in memory or from a file read as
// needed, each glyph measured without rendering and rendered into its cell when it is first drawn,
// and the glyphs of a whole block of 256 code points rasterised into one picture. Depends on the
// glyph atlas and the font model, not on OpenGL, so that it is tested and fuzzed without a context;
// the TrueType font (truetypefont.h) turns glyphs and pictures into the pages' textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kestrelengine/font.h"

namespace Norvo {

// Like every size in the engine the pixel size is fixed: the face is scaled so that its ascender to
// its descender spans one 16-pixel line, the built-in font's.
constexpr int kTrueTypeLinePixels = 16;

// A glyph whose cell would be wider or taller than this (eight lines) counts as missing: no real face
// has one at this size, and it keeps every page picture small.
constexpr int kMaxTrueTypeGlyphSide = 128;

// Memory FreeType may take for one face besides the file's bytes: a face asking for more fails to load
// or loses the glyph that asked.
constexpr size_t kTrueTypeMemoryBudget = size_t(64) << 20;

// Code points past U+10FFFF are not characters: their blocks never have glyphs.
constexpr uint32_t kTrueTypeLastPage = 0x10FFFF >> 8;

// A face reads a file given this way in pieces of this many bytes, when it first needs them, and
// keeps at most kTrueTypeFilePieces of them (the most recently used) in memory.
constexpr size_t kTrueTypeFilePiece = size_t(8) << 10;
constexpr size_t kTrueTypeFilePieces = 128;

// A font file read as the face needs it: its size, and a function that gives `length` bytes from
// `offset` as a new[] array the face then owns (bytes past the end of the file read as zero), or null
// when they cannot be read. The function is called on the face's thread, as long as the face is open.
struct TrueTypeFile {
    uint64_t size = 0;
    std::function<unsigned char*(uint64_t offset, size_t length)> readPart;
};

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

// Closes the face and frees everything it holds; null is allowed.
void closeTrueTypeFace(TrueTypeFace* face);

// Whether a piece of the face's file could not be read since the last call (the file went away).
bool trueTypeFileFailed(TrueTypeFace* face);

// Whether the block of code points 256 * pageNumber to 256 * pageNumber + 255 may have glyphs: false
// for blocks the character map does not reach and for blocks found to have no glyph at all.
bool trueTypeBlockHasGlyphs(const TrueTypeFace* face, uint32_t pageNumber);

// How many code points of the block the character map gives a glyph (each may still be refused when
// it is measured).
int trueTypeBlockGlyphCount(const TrueTypeFace* face, uint32_t pageNumber);

// Texels a page of count glyphs of the face probably needs for their cells, gutters included: the
// size a page's texture starts at when its glyphs are drawn one by one.
int64_t trueTypeTexelEstimate(const TrueTypeFace* face, int count);

// Counts texels toward the face's budget of page textures (the image pixel limit,
// getImagePixelLimit, for all of them together): false, counting nothing, when they would pass it.
bool takeTrueTypeTexels(TrueTypeFace* face, int64_t texels);

// Measures the face's glyph of a code point without rendering it: glyph gets its `advance`, `width`,
// `height`, `ascent` and `exists` (its texture coordinates stay as they are). False, glyph then being
// a new Glyph(), when the face lacks the code point or refuses its glyph (too big, or FreeType fails
// on it). A glyph that exists is drawn with these metrics whatever happens when it is rendered.
//
// Metrics are in pixels. The layout's baseline is the bottom of the line, as with the built-in font
// whose descenders use the last rows of its cells, so `ascent` is the bitmap's top above the face's
// baseline plus the face's descent. The layout centres a quad of `width` in the advance; the cell is
// widened evenly so that the bitmap still lands at FreeType's left bearing. FreeType tells a bitmap's
// size before rendering it, so the metrics are those of the rendered bitmap.
bool measureTrueTypeGlyph(TrueTypeFace* face, uint32_t code, Glyph& glyph);

// Renders the glyph of a code point, measured before as `glyph` (which exists and has ink: `width` and
// `height` above 0), into its cell: `height` rows of `width` bytes of coverage, `stride` bytes apart
// from `cell` on, written whole (0 where the bitmap has no ink). The glyph measured last is not
// loaded again. False, with the cell all 0, when FreeType fails on the glyph now.
bool renderTrueTypeGlyph(TrueTypeFace* face, uint32_t code, const Glyph& glyph, unsigned char* cell,
                         size_t stride);

// The coverage of a page's glyphs: one byte per texel, rows top first; power-of-two sides. The texels
// are the face's, kept for the next page: they last until the face rasterises another page or closes.
struct TrueTypePicture {
    int width = 0;
    int height = 0;
    const unsigned char* texels = nullptr;
};

// Rasterises the block whole: each glyph measured and rendered, the cells of those with ink placed in
// one picture (glyph atlas) at most maxSide texels a side, and each one's texture rectangle in it.
// glyphs[i] becomes the glyph of code point 256 * pageNumber + i, as measureTrueTypeGlyph gives it.
// The picture stays empty when no glyph has ink. Glyphs whose cells do not fit the picture, or whose
// picture passes the face's texel budget or cannot be allocated, keep their metrics and are drawn
// from an empty rectangle at the picture's corner (they show nothing). Returns false, leaving glyphs
// untouched, when no glyph of the block exists; the block then counts as empty from now on.
bool rasteriseTrueTypePage(TrueTypeFace* face, uint32_t pageNumber, Glyph* glyphs, TrueTypePicture& picture,
                           int maxSide);

}  // namespace Norvo

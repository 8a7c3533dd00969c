// The TrueType rasteriser: a face opened through FreeType, and the glyphs of one block of 256 code
// points rasterised into one picture, with the metrics the text layout reads. Depends on the image and
// the font model, not on OpenGL, so that it is tested and fuzzed without a context; the TrueType font
// (truetypefont.h) turns the picture into the page's texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kestrelengine/font.h"

namespace Norvo {

class Image;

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

// Closes the face and frees everything it holds; null is allowed.
void closeTrueTypeFace(TrueTypeFace* face);

// Whether the block of code points 256 * pageNumber to 256 * pageNumber + 255 may have glyphs: false
// for blocks the character map does not reach and for blocks that rasterised to nothing.
bool trueTypeBlockHasGlyphs(const TrueTypeFace* face, uint32_t pageNumber);

// Rasterises the block in three steps: gather (each glyph the face has, measured and rendered), pack
// (the cells of the glyphs with ink placed in one picture) and paint (the picture, and each glyph's
// texture rectangle in it). glyphs[i] becomes the glyph of code point 256 * pageNumber + i, `exists` false
// for code points the face lacks or whose glyph is refused (too big, or FreeType fails on it). The
// picture (new, owned by the caller) has power-of-two sides and holds the glyphs' coverage in all four
// channels, with a transparent texel between cells and around the edge; null when no glyph has ink.
// Returns false, leaving glyphs untouched, when no glyph of the block exists or when the face's
// pictures would pass the image pixel limit (getImagePixelLimit) in all; the block then counts as empty from
// now on.
//
// Metrics are in pixels. The layout's baseline is the bottom of the line, as with the built-in font
// whose descenders use the last rows of its cells, so `ascent` is the bitmap's top above the face's
// baseline plus the face's descent. The layout centres a quad of `width` in the advance; the cell is
// widened evenly so that the bitmap still lands at FreeType's left bearing.
bool rasteriseTrueTypePage(TrueTypeFace* face, uint32_t pageNumber, Glyph* glyphs, Image*& picture);

}  // namespace Norvo

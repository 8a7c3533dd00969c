// TrueType fonts, the font's side: what the font module needs of a font made from a TrueType face
// (truetypefont.cpp with FreeType, truetypefont_off.cpp without): loading, whole pages for getPage,
// the layout's blocks (declared in layoutglyphs.h) and the font's glyph atlas. Depends on the font
// model and the font atlas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/fontatlas.h"
#include "font/glyphcache.h"
#include "font/layoutglyphs.h"
#include "kestrelengine/font.h"

namespace Norvo {

struct TrueTypeFace;

// What FontSource::trueType points to: the face, the glyph cache over it with the font's atlas, the
// layout's blocks and what getPage's pages keep.
struct TrueTypeFont {
    TrueTypeFont(GLContext* glContext, TrueTypeFace* face);
    ~TrueTypeFont();  // closes the face
    TrueTypeFont(const TrueTypeFont&) = delete;
    TrueTypeFont& operator=(const TrueTypeFont&) = delete;

    GLContext* glContext;
    TrueTypeFace* face;  // owned
    GlyphCache cache;
    FontAtlas* atlas;                                    // the cache's
    std::vector<std::unique_ptr<TrueTypeBlock>> blocks;  // by block number, made as text reads them
    GlyphLease pages;  // the glyphs of every page getPage built, kept for the font's life
};

// Whether getFont reads the font file `name` as a TrueType font: with FreeType, a name ending .ttf,
// .otf, .ttc, .otc, .woff or .woff2 in any letter case, optionally followed by "#N" to pick face N of
// a collection (file is then the name without it); without FreeType, a name ending exactly ".ttf".
bool trueTypeFileName(const std::string& name, std::string& file, long& faceIndex);

// A new, unregistered font of face faceIndex of a font file's bytes (an array from new[], which it
// takes whatever the outcome), its glyph atlas in GL textures of at most kDefaultGlyphAtlasSide a side.
// Null, with what is wrong as one line in a user's words in `error`, when the bytes are no usable
// face; without FreeType always null, after the line "Tried to load a TrueType font without support
// compiled in.", with error empty.
Font* makeTrueTypeFont(GLContext* glContext, unsigned char* bytes, size_t length, long faceIndex,
                       std::string& error);

// As makeTrueTypeFont, for the font file `file`, found as FileSystem::loadFile finds it, which the font
// keeps open and reads in pieces as it needs them (a file in a mounted archive is read through the
// archive, which must then stay mounted while the font lives). `unreadable` is set, with error empty
// and no line logged, when the file cannot be opened at all.
Font* makeTrueTypeFontFromFile(GLContext* glContext, const std::string& file, long faceIndex,
                               std::string& error, bool& unreadable);

// The side a TrueType font's atlas gets when asked for `requested` (FontRegistry::glyphAtlasSide):
// the power of two at or above it, at least 64 and at most what the GL allows (at most 4096).
int glyphAtlasSideFor(int requested);

// Gives a TrueType font that has drawn no glyph yet a new atlas of at most largestSide a side, named
// `name` in its lines, its textures from `textures` (null: GL textures through the font's context).
// Nothing for other fonts.
void setTrueTypeAtlas(Font* font, const std::string& name, int largestSide,
                      std::unique_ptr<AtlasTextures> textures = nullptr);

// The TrueType font's atlas, null for other fonts.
FontAtlas* trueTypeAtlas(Font* font);

// The layout's block n of a TrueType font (see layoutBlock); no glyphs (null) when the character map
// does not reach it.
LayoutBlock trueTypeLayoutBlock(Font* font, uint32_t n, bool draw);

// A new page of a TrueType font, whole: every glyph measured, and those with ink painted into one
// texture of the font's atlas, kept there for the font's life. Null when the block has no glyph.
FontPage* trueTypePage(Font* font, uint32_t pageNumber);

// Deletes the TrueType font's face, atlas and glyphs (its pages then hold no texture of their own).
void releaseTrueTypeFont(FontSource* source);

}  // namespace Norvo

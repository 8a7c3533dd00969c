// TrueType fonts, the font's side: what the font's pages need of a font made from a TrueType face
// (truetypefont.cpp with FreeType, truetypefont_off.cpp without). Depends on the font model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kestrelengine/font.h"

namespace Norvo {

// Whether getFont reads the font file `name` as a TrueType font: with FreeType, a name ending .ttf,
// .otf, .ttc, .otc, .woff or .woff2 in any letter case, optionally followed by "#N" to pick face N of
// a collection (file is then the name without it); without FreeType, a name ending exactly ".ttf".
bool trueTypeFileName(const std::string& name, std::string& file, long& faceIndex);

// A new, unregistered font of face faceIndex of a font file's bytes (an array from new[], which it
// takes whatever the outcome). Null, with what is wrong as one line in a user's words in `error`, when
// the bytes are no usable face; without FreeType always null, after the line "Tried to load a TrueType
// font without support compiled in.", with error empty.
Font* makeTrueTypeFont(GLContext* glContext, unsigned char* bytes, size_t length, long faceIndex,
                       std::string& error);

// Fills a page of a font whose source is a TrueType face: its glyphs and its texture. False when the
// block has no glyph, the page then being untouched.
bool fillTrueTypeFontPage(FontSource* source, uint32_t pageNumber, FontPage* page);

// Closes the source's face, if it has one, and forgets it.
void releaseTrueTypeFace(FontSource* source);

}  // namespace Norvo

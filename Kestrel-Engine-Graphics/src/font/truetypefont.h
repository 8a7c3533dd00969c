// TrueType fonts, the font's side: what the font's pages need of a font made from a TrueType face
// (truetypefont.cpp with FreeType, truetypefont_off.cpp without). Depends on the font model.
#pragma once

#include <cstdint>

#include "kestrelengine/font.h"

namespace Norvo {

// Fills a page of a font whose source is a TrueType face: its glyphs and its texture. False when the
// block has no glyph, the page then being untouched.
bool fillTrueTypeFontPage(FontSource* source, uint32_t pageNumber, FontPage* page);

// Closes the source's face, if it has one, and forgets it.
void releaseTrueTypeFace(FontSource* source);

}  // namespace Norvo

// TrueType fonts, the font's side: what the font's pages need of a font made from a TrueType face
// (truetypefont.cpp with FreeType, truetypefont_off.cpp without). Depends on the font model and the
// font pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "font/fontpages.h"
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

// As makeTrueTypeFont, for the font file `file`, found as FileSystem::loadFile finds it, which the font
// keeps open and reads in pieces as it needs them (a file in a mounted archive is read through the
// archive, which must then stay mounted while the font lives). `unreadable` is set, with error empty
// and no line logged, when the file cannot be opened at all.
Font* makeTrueTypeFontFromFile(GLContext* glContext, const std::string& file, long faceIndex,
                               std::string& error, bool& unreadable);

// Fills a new page of a font whose source is a TrueType face, whole: its glyphs and its texture. False
// when the block has no glyph, the page then being untouched.
bool fillTrueTypeFontPage(FontSource* source, uint32_t pageNumber, FontPage* page);

// Starts a new page of a TrueType font for the layout: its glyphs built later, one by one, by
// buildTrueTypeGlyph; with draw, its texture is made now (also for a page started before). False when
// the block has no glyph, the page then being untouched.
bool startTrueTypeFontPage(FontSource* source, uint32_t pageNumber, FontPage* page, bool draw);

// Builds glyph g of a started page (see buildGlyph in fontpages.h).
void buildTrueTypeGlyph(FontSource* source, FontPage* page, uint32_t g, bool draw);

// Closes the source's face, if it has one, and forgets it.
void releaseTrueTypeFace(FontSource* source);

}  // namespace Norvo

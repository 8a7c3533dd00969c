// The refusal words: what is wrong with a font file FreeType would not open, in a user's words, told
// from FreeType's error and the file's own table directory. Depends on FreeType and the cache of file
// pieces.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "font/truetypefilepieces.h"

namespace Norvo {

// One line: "not a font file", "the font needs more than N MB of working memory" or "damaged font
// file (where)", the place from the table directory of face faceIndex when it shows one.
std::string trueTypeRefusal(FT_Error status, FaceBytes& bytes, long faceIndex);

}  // namespace Norvo

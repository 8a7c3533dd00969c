// Built-in font: the 8 by 16 pixel drawings of the font compiled into the program, packed as a one-bit
// picture of a 16 by 16 glyph grid. Depends on nothing.
#pragma once

#include <cstdint>

namespace Norvo {

constexpr int32_t kBuiltInFontWidth = 128;   // pixels per row of the picture
constexpr int32_t kBuiltInFontHeight = 256;  // rows of the picture
constexpr int32_t kBuiltInFontBytes = kBuiltInFontWidth * kBuiltInFontHeight / 8;

// The packed picture: rows top first, 16 bytes a row, most significant bit leftmost, a set bit is
// ink. Code point c is the 8 x 16 cell whose top-left pixel is (8 * (c % 16), 16 * (c / 16)).
const unsigned char* builtInFontBits();

}  // namespace Norvo

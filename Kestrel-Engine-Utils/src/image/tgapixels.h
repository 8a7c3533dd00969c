// TGA pixel conversion with vector instructions: the block loops that turn stored TGA values into RGBA
// pixels, on x86-64 with SSE2 and SSSE3 chosen at run time. Depends on the image header only.
#pragma once

#include <cstdint>

#include "kestrelengine/image.h"

namespace Norvo {
namespace TGAPixels {

// Instruction sets the decoding loops may use, in increasing order. Every level gives the same
// pixels; Plain is the portable code in tga.cpp.
enum class VectorLevel : int { Plain = 0, SSE2 = 1, SSSE3 = 2 };

// The best level this processor runs.
VectorLevel supportedLevel();
// The level the decoder uses: the supported one, or lower after limitLevel.
VectorLevel activeLevel();
// Makes the decoder use at most this level from now on (tests compare the levels with it).
void limitLevel(VectorLevel level);

// The stored value formats that have block loops. 32-bit and 8-bit grey values have none: their plain
// loops, which compilers vectorise on their own, are as fast.
enum class StoredFormat { BGR24, GreyAlpha16 };

// Converts the first values of count stored values at src into pixels at dst, in whole blocks of the
// active level's loop, and returns how many it converted; the caller converts the rest one by one.
// With colorKey, (255, 0, 255, any alpha) becomes (255, 0, 255, 0). The caller has checked that all
// count values lie inside its buffer; no byte past them is read.
int64_t convertBlocks(StoredFormat format, bool colorKey, const unsigned char* src, Pixel* dst,
                      int64_t count);

// Decodes run-length 8-bit grey packets starting at data[pos] into the row segment at dst, for as long
// as each whole packet, rounded up to 16 pixels, fits in the room pixels of the segment and its bytes,
// rounded up to 16, lie before length. Values rounded up past a packet's end are written into the room
// and overwritten by the next packets. Returns the pixels decoded (0 when the active level has no such
// loop); pos moves past the packets used. Packets that stop it are left to the caller.
int64_t decodeGreyRunLength(const unsigned char* data, int64_t& pos, int64_t length, Pixel* dst,
                            int64_t room);

}  // namespace TGAPixels
}  // namespace Norvo

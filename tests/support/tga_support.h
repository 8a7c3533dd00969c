// TGA files made in tests: the 18-byte header. Depends on nothing but the standard library.
#pragma once

#include <vector>

namespace NorvoTest {

// An 18-byte TGA header; descriptor 0x20 marks a top-down file.
inline std::vector<unsigned char> tgaHeader(int type, int width, int height, int depth, int descriptor = 0,
                                            int idLength = 0, int mapLength = 0, int mapBits = 0) {
    // Sizes wider than a byte go in low byte first, as TGA stores them: a width of 300 becomes
    // 0x2c, 0x01. Nothing is range-checked, so a width of 65536 wraps to 0. The colour map flag
    // follows from mapLength, so a map can't be given a length without being announced; its first
    // index and the image origin stay 0. The casts are needed because braces reject narrowing from
    // int. Callers append the ID, map and pixel bytes themselves.
    return std::vector<unsigned char>{static_cast<unsigned char>(idLength),
                                      static_cast<unsigned char>(mapLength ? 1 : 0),
                                      static_cast<unsigned char>(type),
                                      0,
                                      0,
                                      static_cast<unsigned char>(mapLength & 0xff),
                                      static_cast<unsigned char>(mapLength >> 8),
                                      static_cast<unsigned char>(mapBits),
                                      0,
                                      0,
                                      0,
                                      0,
                                      static_cast<unsigned char>(width & 0xff),
                                      static_cast<unsigned char>(width >> 8),
                                      static_cast<unsigned char>(height & 0xff),
                                      static_cast<unsigned char>(height >> 8),
                                      static_cast<unsigned char>(depth),
                                      static_cast<unsigned char>(descriptor)};
}

}  // namespace NorvoTest

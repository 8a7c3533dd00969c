// Picture memory: the one place where the engine sizes and takes the memory of a picture, used by every
// decoder, bit expansion, halving, the TrueType pages and texture padding. Internal to the engine's two
// halves (not installed); depends on the image header only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "kestrelengine/image.h"

namespace Norvo {
namespace detail {

// The number of entries of a width x height picture: -1 when a side is negative or does not fit an
// image's 32-bit side, or when the count passes limit (a limit above kMaxImagePixels counts as
// kMaxImagePixels). The product is bounded before it is formed, so no pair of sides can overflow it.
int64_t checkedPixelCount(int64_t width, int64_t height, int64_t limit);

// The checked allocation: width x height uninitialised entries of T from a non-throwing array new, owned
// by the caller (delete[]). Null when checkedPixelCount refuses the sides or the memory is not there.
template <typename T>
T* allocatePixels(int64_t width, int64_t height, int64_t limit) {
    const int64_t count = checkedPixelCount(width, height, limit);
    if (count < 0) return nullptr;
    return new (std::nothrow) T[size_t(count)];
}

// A new image of width x height with uninitialised pixels taken by allocatePixels, owned by the caller;
// null when allocatePixels gives null or the image itself cannot be allocated.
Image* createImage(int64_t width, int64_t height, int64_t limit);

}  // namespace detail
}  // namespace Norvo

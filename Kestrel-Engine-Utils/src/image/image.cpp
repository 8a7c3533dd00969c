// Image: the RGBA pixel rectangle, the image pixel limit and the checked picture memory, one-bit
// expansion, halving and sampling. Depends on the standard assertion only (no OpenGL; texture upload
// lives in the graphics half, TGA files in tga.cpp, PNG files in png.cpp).
#undef NDEBUG
#include "kestrelengine/image.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <climits>
#include <cmath>
#include <new>

#include "kestrelengine/detail/imagememory.h"

namespace Norvo {

namespace {

// Read once per decode. Relaxed order is enough: the value guards no other data.
std::atomic<int64_t> imagePixelLimit{kDefaultImagePixelLimit};

}  // namespace

bool setImagePixelLimit(int64_t pixels) {
    if (pixels < 1 || pixels > kMaxImagePixels) return false;
    imagePixelLimit.store(pixels, std::memory_order_relaxed);
    return true;
}

int64_t getImagePixelLimit() {
    return imagePixelLimit.load(std::memory_order_relaxed);
}

Image::Image() : pixels(nullptr), width(0), height(0) {}

namespace detail {

int64_t checkedPixelCount(int64_t width, int64_t height, int64_t limit) {
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return -1;
    limit = std::min(limit, kMaxImagePixels);
    if (width == 0 || height == 0) return limit < 0 ? -1 : 0;
    if (width > limit / height) return -1;
    return width * height;
}

Image* createImage(int64_t width, int64_t height, int64_t limit) {
    Pixel* pixels = allocatePixels<Pixel>(width, height, limit);
    if (!pixels) return nullptr;
    Image* image = new (std::nothrow) Image();
    if (!image) {
        delete[] pixels;
        return nullptr;
    }
    image->pixels = pixels;
    image->width = int32_t(width);
    image->height = int32_t(height);
    return image;
}

}  // namespace detail

Image::Image(int32_t w, int32_t h)
    : pixels(detail::allocatePixels<Pixel>(w, h, kMaxImagePixels)), width(0), height(0) {
    if (!pixels) return;
    width = w;
    height = h;
}

Image::~Image() {
    delete[] pixels;
}

Pixel* Image::getPixel(int32_t x, int32_t y) {
    if (x < 0 || x >= width || y < 0 || y >= height) return nullptr;
    return pixels + (int64_t(x) + int64_t(y) * width);
}

const Pixel* Image::getPixel(int32_t x, int32_t y) const {
    return const_cast<Image*>(this)->getPixel(x, y);
}

Pixel* Image::getPixel(int32_t index) {
    if (index < 0 || index >= int64_t(width) * height) return nullptr;
    return pixels + index;
}

const Pixel* Image::getPixel(int32_t index) const {
    return const_cast<Image*>(this)->getPixel(index);
}

void Image::setPixel(int32_t x, int32_t y, const Pixel& pixel) {
    int64_t entry = int64_t(x) + int64_t(y) * width;
    if (entry >= 0 && entry < int64_t(width) * height) pixels[entry] = pixel;
}

void Image::setPixel(int32_t index, const Pixel& pixel) {
    if (index >= 0 && index < int64_t(width) * height) pixels[index] = pixel;
}

bool Image::isPowerOfTwo() const {
    return IS_POW2(width) && IS_POW2(height);
}

void Image::sampleBilinear(float u, float v, float& r, float& g, float& b, float& a) const {
    assert(IS_POW2(getWidth()) && IS_POW2(getHeight()));
    r = g = b = a = 0.0f;
    float sx = width * u;
    float sy = height * v;
    // Rounded down, not toward zero, so that a negative coordinate blends the two texels around it
    // like a positive one does.
    float tx = std::floor(sx);
    float ty = std::floor(sy);
    // Reduced in floating point first so that huge coordinates wrap instead of overflowing an int.
    float mx = std::fmod(tx, float(width));
    float my = std::fmod(ty, float(height));
    int32_t x0 = (std::isfinite(mx) ? int32_t(mx) : 0) & (width - 1);
    int32_t y0 = (std::isfinite(my) ? int32_t(my) : 0) & (height - 1);
    int32_t x1 = (x0 + 1) & (width - 1);
    int32_t y1 = (y0 + 1) & (height - 1);
    float fx = sx - tx;
    float fy = sy - ty;

    struct Tap {
        int32_t x, y;
        float weight;
    };
    const Tap taps[4] = {
        {x0, y0, (1 - fx) * (1 - fy)},
        {x1, y0, fx * (1 - fy)},
        {x0, y1, (1 - fx) * fy},
        {x1, y1, fx * fy},
    };
    for (const Tap& tap : taps) {
        const Pixel& p = pixels[tap.x + int64_t(tap.y) * width];
        float w = tap.weight / 255.0f;
        r += p.r * w;
        g += p.g * w;
        b += p.b * w;
        a += p.a * w;
    }
}

Image* createImageFromBits(const unsigned char* data, int32_t length, int32_t width, int32_t height,
                           bool transparentBackground) {
    // Every pixel needs its bit, so the caller's bytes bound the cost and only the hard cap applies.
    if (int64_t(length) * 8 != int64_t(width) * height) return nullptr;
    Image* image = detail::createImage(width, height, kMaxImagePixels);
    if (!image) return nullptr;
    const Pixel ink = {255, 255, 255, 255};
    const Pixel background = transparentBackground ? Pixel{255, 255, 255, 0} : Pixel{0, 0, 0, 255};
    Pixel* dst = image->pixels;
    for (int64_t i = 0; i < length; ++i) {
        unsigned char bits = data[i];
        for (int bit = 7; bit >= 0; --bit) *dst++ = (bits >> bit) & 1 ? ink : background;
    }
    return image;
}

Image* createHalfSizeImage(const Image* image) {
    int32_t width = image->getWidth();
    int32_t height = image->getHeight();
    // Halving nothing gives nothing: there is no source pixel to average.
    if (width == 0 || height == 0) return new (std::nothrow) Image();
    int32_t halfWidth = std::max(width / 2, 1);
    int32_t halfHeight = std::max(height / 2, 1);
    Image* half = detail::createImage(halfWidth, halfHeight, kMaxImagePixels);
    if (!half) return nullptr;
    // A side of 1 reads its single column or row twice.
    int32_t dx = width > 1 ? 1 : 0;
    int32_t dy = height > 1 ? 1 : 0;
    for (int32_t j = 0; j < halfHeight; ++j) {
        for (int32_t i = 0; i < halfWidth; ++i) {
            const Pixel* p00 = image->getPixel(2 * i, 2 * j);
            const Pixel* p10 = image->getPixel(2 * i + dx, 2 * j);
            const Pixel* p01 = image->getPixel(2 * i, 2 * j + dy);
            const Pixel* p11 = image->getPixel(2 * i + dx, 2 * j + dy);
            Pixel out;
            out.r = static_cast<unsigned char>((p00->r + p10->r + p01->r + p11->r) / 4);
            out.g = static_cast<unsigned char>((p00->g + p10->g + p01->g + p11->g) / 4);
            out.b = static_cast<unsigned char>((p00->b + p10->b + p01->b + p11->b) / 4);
            out.a = static_cast<unsigned char>((p00->a + p10->a + p01->a + p11->a) / 4);
            half->setPixel(i, j, out);
        }
    }
    return half;
}
}  // namespace Norvo

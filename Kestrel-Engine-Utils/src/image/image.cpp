// Image: RGBA pixel rectangle, TGA reading and writing, one-bit expansion, halving and sampling.
// Depends on the standard assertion only (no OpenGL; texture upload lives in the graphics half).
#undef NDEBUG
#include "kestrelengine/image.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "image/tgapixels.h"

namespace Norvo {

namespace {

// Read once per decode. Relaxed order is enough: the value guards no other data.
std::atomic<int64_t> imagePixelLimit{kDefaultImagePixelLimit};

constexpr int64_t kTGAHeaderSize = 18;
constexpr unsigned char kTGATopDown = 0x20;  // descriptor bit: the first stored row is the top row
constexpr unsigned char kTGARunPacket = 0x80;

enum TGAType : unsigned char {
    TGA_TRUE_COLOR = 2,
    TGA_GREYSCALE = 3,
    TGA_RLE_TRUE_COLOR = 10,
    TGA_RLE_GREYSCALE = 11,
};

// How one stored pixel value turns into a Pixel.
enum class TGAPixelFormat {
    BGRA32,
    BGR24,
    GreyAlpha16,
    Grey8,
    White,  // depths this reader does not know: no bytes are consumed, every value is opaque white
};

inline uint16_t readLE16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

inline void writeLE16(unsigned char* p, int32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
}

TGAPixelFormat pixelFormatFor(unsigned char type, unsigned char depth) {
    bool trueColor = type == TGA_TRUE_COLOR || type == TGA_RLE_TRUE_COLOR;
    if (trueColor && depth == 32) return TGAPixelFormat::BGRA32;
    if (trueColor && depth == 24) return TGAPixelFormat::BGR24;
    if (!trueColor && depth == 16) return TGAPixelFormat::GreyAlpha16;
    if (!trueColor && depth == 8) return TGAPixelFormat::Grey8;
    return TGAPixelFormat::White;
}

template <TGAPixelFormat F>
constexpr int64_t kBytesPerValue = F == TGAPixelFormat::BGRA32        ? 4
                                   : F == TGAPixelFormat::BGR24       ? 3
                                   : F == TGAPixelFormat::GreyAlpha16 ? 2
                                   : F == TGAPixelFormat::Grey8       ? 1
                                                                      : 0;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kLittleEndian = false;
#else
constexpr bool kLittleEndian = true;
#endif

// Pixels are handled as 32-bit words whose bytes in memory are r, g, b, a.
inline uint32_t packRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return kLittleEndian ? r | g << 8 | b << 16 | a << 24 : r << 24 | g << 16 | b << 8 | a;
}

inline uint32_t load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void storePixel(Pixel* dst, uint32_t v) {
    std::memcpy(dst, &v, 4);
}

const uint32_t kColorKeyRGB = packRGBA(255, 0, 255, 0);
const uint32_t kRGBMask = packRGBA(255, 255, 255, 0);

// With the colour key, (255, 0, 255, any alpha) becomes (255, 0, 255, 0).
template <bool Key>
inline uint32_t applyColorKey(uint32_t v) {
    if (Key && (v & kRGBMask) == kColorKeyRGB) return kColorKeyRGB;
    return v;
}

// One stored value, reading exactly its bytes.
template <TGAPixelFormat F, bool Key>
inline uint32_t readValue(const unsigned char* s) {
    switch (F) {
        case TGAPixelFormat::BGRA32:
            return applyColorKey<Key>(packRGBA(s[2], s[1], s[0], s[3]));
        case TGAPixelFormat::BGR24:
            return applyColorKey<Key>(packRGBA(s[2], s[1], s[0], 255));
        case TGAPixelFormat::GreyAlpha16:
            return packRGBA(s[0], s[0], s[0], s[1]);  // grey never matches the key
        case TGAPixelFormat::Grey8:
            return packRGBA(s[0], s[0], s[0], 255);
        case TGAPixelFormat::White:
            return packRGBA(255, 255, 255, 255);
    }
    return 0;
}

// The formats that have vector loops, under the vector loops' names.
template <TGAPixelFormat F>
constexpr bool kHasBlockLoop = F == TGAPixelFormat::BGR24 || F == TGAPixelFormat::GreyAlpha16;
template <TGAPixelFormat F>
constexpr TGAPixels::StoredFormat kStoredFormat =
    F == TGAPixelFormat::BGR24 ? TGAPixels::StoredFormat::BGR24 : TGAPixels::StoredFormat::GreyAlpha16;

// Converts count stored values starting at src into dst; the caller has checked that the bytes are
// there. These loops are where decoding spends its time: the vector loops take whole blocks where the
// processor has them, and what they leave goes through the plain loops, which on little-endian
// machines load whole words and rearrange them instead of single bytes.
template <TGAPixelFormat F, bool Key>
void convertValues(const unsigned char* src, Pixel* dst, int64_t count) {
    constexpr int64_t bpp = kBytesPerValue<F>;
    int64_t i = 0;
    if constexpr (kHasBlockLoop<F>) i = TGAPixels::convertBlocks(kStoredFormat<F>, Key, src, dst, count);
    if constexpr (kLittleEndian && F == TGAPixelFormat::BGRA32) {
        for (; i < count; ++i) {
            uint32_t v = load32(src + 4 * i);  // b | g << 8 | r << 16 | a << 24
            v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
            storePixel(dst + i, applyColorKey<Key>(v));
        }
    } else if constexpr (kLittleEndian && F == TGAPixelFormat::BGR24) {
        // Four values are exactly three words; a last group of fewer is read byte by byte below.
        auto toRGBA = [](uint32_t v) {  // b | g << 8 | r << 16 in the low three bytes
            return (v & 0x0000ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16) | 0xff000000u;
        };
        for (; i + 4 <= count; i += 4) {
            const unsigned char* s = src + 3 * i;
            uint32_t w0 = load32(s), w1 = load32(s + 4), w2 = load32(s + 8);
            storePixel(dst + i, applyColorKey<Key>(toRGBA(w0)));
            storePixel(dst + i + 1, applyColorKey<Key>(toRGBA(w0 >> 24 | w1 << 8)));
            storePixel(dst + i + 2, applyColorKey<Key>(toRGBA(w1 >> 16 | w2 << 16)));
            storePixel(dst + i + 3, applyColorKey<Key>(toRGBA(w2 >> 8)));
        }
    } else if constexpr (kLittleEndian && F == TGAPixelFormat::Grey8) {
        for (; i < count; ++i) {
            uint32_t v = src[i];
            storePixel(dst + i, v | v << 8 | v << 16 | 0xff000000u);
        }
    } else if constexpr (F == TGAPixelFormat::White) {
        std::fill_n(dst, count, Pixel{255, 255, 255, 255});
        return;
    }
    for (; i < count; ++i) storePixel(dst + i, readValue<F, Key>(src + bpp * i));
}

// Walks the destination in storage order: along a row, then to the next row down (top-down files)
// or up (bottom-up files). Every value is stored at most once; values past the last pixel are
// dropped. (The vector loops of segment() may write ahead inside the row, see decodeGreyRunLength.)
class TGARowCursor {
public:
    TGARowCursor(Image& image, bool topDown)
        : pixels(image.pixels),
          width(image.width),
          row(topDown ? 0 : image.height - 1),
          rowStep(topDown ? 1 : -1),
          left(int64_t(image.width) * image.height) {}

    bool done() const { return left == 0; }

    // Calls put(destination, first, n) for runs of destination pixels that lie in one row, covering
    // the first min(count, pixels left) values.
    template <typename Put>
    void store(int64_t count, Put put) {
        int64_t n = std::min(count, left);
        int64_t first = 0;
        while (n > 0) {
            int64_t k = std::min(n, width - col);
            put(pixels + row * width + col, first, k);
            first += k;
            n -= k;
            left -= k;
            col += k;
            if (col == width) {
                col = 0;
                row += rowStep;
            }
        }
    }

    // The rest of the current row: where it starts and how many pixels it has.
    Pixel* segment() const { return pixels + row * width + col; }
    int64_t segmentLength() const { return width - col; }
    // Moves n pixels along the current row, n at most segmentLength().
    void advanceInRow(int64_t n) {
        col += n;
        left -= n;
        if (col == width) {
            col = 0;
            row += rowStep;
        }
    }

private:
    Pixel* pixels;
    int64_t width;
    int64_t row;
    int64_t rowStep;
    int64_t col = 0;
    int64_t left;
};

// Reads the pixel section of an uncompressed file. False when a byte is missing.
template <TGAPixelFormat F, bool Key>
bool readRawPixels(const unsigned char* data, int64_t pos, int64_t length, Image& image, bool topDown) {
    constexpr int64_t bpp = kBytesPerValue<F>;
    int64_t width = image.width;
    int64_t height = image.height;
    if (width * height == 0) return true;
    if (length - pos < width * height * bpp) return false;
    for (int64_t r = 0; r < height; ++r) {
        int64_t destRow = topDown ? r : height - 1 - r;
        convertValues<F, Key>(data + pos + r * width * bpp, image.pixels + destRow * width, width);
    }
    return true;
}

// Reads the packets of a run-length file until the image is full. False when a byte is missing.
template <TGAPixelFormat F, bool Key>
bool readRunLengthPixels(const unsigned char* data, int64_t pos, int64_t length, Image& image, bool topDown) {
    constexpr int64_t bpp = kBytesPerValue<F>;
    TGARowCursor cursor(image, topDown);
    while (!cursor.done()) {
        if constexpr (F == TGAPixelFormat::Grey8) {
            // The vector loop takes the packets that lie inside the row; this loop the others.
            cursor.advanceInRow(
                TGAPixels::decodeGreyRunLength(data, pos, length, cursor.segment(), cursor.segmentLength()));
            if (cursor.done()) break;
        }
        if (pos >= length) return false;
        unsigned char header = data[pos++];
        if (header & kTGARunPacket) {
            if (length - pos < bpp) return false;
            uint32_t value = readValue<F, Key>(data + pos);
            pos += bpp;
            cursor.store(header - 127, [value](Pixel* dst, int64_t, int64_t n) {
                for (int64_t i = 0; i < n; ++i) storePixel(dst + i, value);
            });
        } else {
            int64_t count = int64_t(header) + 1;
            // A raw packet's values are all read even where they overhang the image.
            if (length - pos < count * bpp) return false;
            const unsigned char* src = data + pos;
            cursor.store(count, [src](Pixel* dst, int64_t first, int64_t n) {
                convertValues<F, Key>(src + first * bpp, dst, n);
            });
            pos += count * bpp;
        }
    }
    return true;
}

template <TGAPixelFormat F, bool Key>
bool readPixels(const unsigned char* data, int64_t pos, int64_t length, Image& image, bool topDown,
                bool runLength) {
    return runLength ? readRunLengthPixels<F, Key>(data, pos, length, image, topDown)
                     : readRawPixels<F, Key>(data, pos, length, image, topDown);
}

// Picks the decoding loop made for this format and colour key.
template <TGAPixelFormat F>
bool readPixels(const unsigned char* data, int64_t pos, int64_t length, Image& image, bool topDown,
                bool runLength, bool colorKey) {
    return colorKey ? readPixels<F, true>(data, pos, length, image, topDown, runLength)
                    : readPixels<F, false>(data, pos, length, image, topDown, runLength);
}

bool readPixels(TGAPixelFormat format, const unsigned char* data, int64_t pos, int64_t length, Image& image,
                bool topDown, bool runLength, bool colorKey) {
    switch (format) {
        case TGAPixelFormat::BGRA32:
            return readPixels<TGAPixelFormat::BGRA32>(data, pos, length, image, topDown, runLength, colorKey);
        case TGAPixelFormat::BGR24:
            return readPixels<TGAPixelFormat::BGR24>(data, pos, length, image, topDown, runLength, colorKey);
        case TGAPixelFormat::GreyAlpha16:
            return readPixels<TGAPixelFormat::GreyAlpha16>(data, pos, length, image, topDown, runLength,
                                                           false);
        case TGAPixelFormat::Grey8:
            return readPixels<TGAPixelFormat::Grey8>(data, pos, length, image, topDown, runLength, false);
        case TGAPixelFormat::White:
            return readPixels<TGAPixelFormat::White>(data, pos, length, image, topDown, runLength, false);
    }
    return false;
}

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

Image::Image(int32_t w, int32_t h) : pixels(nullptr), width(0), height(0) {
    if (w < 0 || h < 0) return;
    int64_t count = int64_t(w) * h;
    if (count > kMaxImagePixels) return;
    pixels = new (std::nothrow) Pixel[count];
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

Image* loadTGA(const unsigned char* data, int32_t length, bool colorKey) {
    if (!data || length < kTGAHeaderSize) return nullptr;
    unsigned char idLength = data[0];
    unsigned char type = data[2];
    uint16_t colorMapLength = readLE16(data + 5);
    unsigned char colorMapEntryBits = data[7];
    int32_t width = readLE16(data + 12);
    int32_t height = readLE16(data + 14);
    unsigned char depth = data[16];
    bool topDown = (data[17] & kTGATopDown) != 0;

    if (length < kTGAHeaderSize + idLength) return nullptr;
    if (type != TGA_TRUE_COLOR && type != TGA_GREYSCALE && type != TGA_RLE_TRUE_COLOR &&
        type != TGA_RLE_GREYSCALE) {
        return nullptr;
    }
    // The colour map is skipped whatever the map type says.
    int64_t colorMapBytes = colorMapEntryBits == 15 ? int64_t(colorMapLength) * 2
                                                    : int64_t(colorMapEntryBits) * colorMapLength / 8;
    if (length < kTGAHeaderSize + colorMapBytes) return nullptr;

    // The sides come from outside bytes: refuse what the caller's limit does not allow.
    if (int64_t(width) * height > getImagePixelLimit()) return nullptr;
    Image* image = new (std::nothrow) Image(width, height);
    if (!image) return nullptr;
    if (image->getWidth() != width || image->getHeight() != height) {
        delete image;  // the pixel array could not be allocated
        return nullptr;
    }

    int64_t pos = kTGAHeaderSize + idLength + colorMapBytes;
    TGAPixelFormat format = pixelFormatFor(type, depth);
    bool runLength = type == TGA_RLE_TRUE_COLOR || type == TGA_RLE_GREYSCALE;
    if (!readPixels(format, data, pos, length, *image, topDown, runLength, colorKey)) {
        delete image;
        return nullptr;
    }
    return image;
}

unsigned char* saveTGA(const Image* image, int32_t& length) {
    int64_t width = image->getWidth();
    int64_t height = image->getHeight();
    // Images never exceed kMaxImagePixels, so the file size fits in 32 bits.
    int64_t size = width * height * 4 + kTGAHeaderSize;
    unsigned char* out = new (std::nothrow) unsigned char[size];
    if (!out) {
        length = 0;
        return nullptr;
    }
    std::memset(out, 0, kTGAHeaderSize);
    out[2] = TGA_TRUE_COLOR;
    writeLE16(out + 12, image->getWidth());
    writeLE16(out + 14, image->getHeight());
    out[16] = 32;
    out[17] = kTGATopDown;
    unsigned char* dst = out + kTGAHeaderSize;
    const Pixel* src = image->pixels;
    for (int64_t i = 0; i < width * height; ++i, dst += 4) {
        dst[0] = src[i].b;
        dst[1] = src[i].g;
        dst[2] = src[i].r;
        dst[3] = src[i].a;
    }
    length = int32_t(size);
    return out;
}

void getTGASize(const unsigned char* data, int32_t& width, int32_t& height) {
    width = readLE16(data + 12);
    height = readLE16(data + 14);
}

Image* createImageFromBits(const unsigned char* data, int32_t length, int32_t width, int32_t height,
                           bool transparentBackground) {
    if (width < 0 || height < 0) return nullptr;
    int64_t count = int64_t(width) * height;
    if (int64_t(length) * 8 != count || count > kMaxImagePixels) return nullptr;
    Image* image = new (std::nothrow) Image(width, height);
    if (!image) return nullptr;
    if (image->getWidth() != width || image->getHeight() != height) {
        delete image;
        return nullptr;
    }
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
    Image* half = new (std::nothrow) Image(halfWidth, halfHeight);
    if (!half) return nullptr;
    if (half->getWidth() != halfWidth || half->getHeight() != halfHeight) {
        delete half;
        return nullptr;
    }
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

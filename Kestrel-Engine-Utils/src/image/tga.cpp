// TGA files: the reader of types 2, 3, 10 and 11 and the writer of uncompressed 32-bit files. Depends on
// the image module, its picture memory and its vector pixel loops (tgapixels).
#include <algorithm>
#include <cstring>
#include <new>

#include "image/tgapixels.h"
#include "kestrelengine/detail/imagememory.h"
#include "kestrelengine/image.h"

namespace Norvo {

namespace {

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
    Image* image = detail::createImage(width, height, getImagePixelLimit());
    if (!image) return nullptr;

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

}  // namespace Norvo

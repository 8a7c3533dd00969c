/// @file
/// Image: an in-memory rectangle of 8-bit RGBA pixels with TGA and PNG readers, a TGA writer, one-bit
/// bitmap expansion, halving and wrap-around bilinear sampling. Depends on the standard assertion only.
/// The functions keep no state: any thread may call them, each image used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

/// True when v is a non-zero power of two.
#define IS_POW2(v) ((v) != 0 && (((v) & ((v)-1)) == 0))

namespace Norvo {

/// One pixel, laid out so that an array of them is OpenGL GL_RGBA / GL_UNSIGNED_BYTE data.
struct Pixel {
    unsigned char r;  ///< red
    unsigned char g;  ///< green
    unsigned char b;  ///< blue
    unsigned char a;  ///< alpha, 255 opaque
};

/// Largest image (width x height) the engine will allocate; bigger requests are refused instead of
/// allocated. It is also the highest value the image pixel limit below may be given.
constexpr int64_t kMaxImagePixels = int64_t(1) << 28;

/// Default image pixel limit: 2^26 pixels (8192 x 8192, 256 MiB of RGBA).
constexpr int64_t kDefaultImagePixelLimit = int64_t(1) << 26;

/**
 * Sets the image pixel limit: the most pixels (width x height) that a decoder of the image module
 * (loadTGA, and every other decoder of outside bytes) accepts. A header claiming more is refused
 * before any pixel memory is allocated. Process-wide and safe to call from any thread; a decode
 * already running keeps the limit it started with.
 * @param pixels the new limit, 1 to kMaxImagePixels.
 * @return true when set; false, leaving the limit unchanged, when pixels is below 1 or above
 *         kMaxImagePixels.
 */
bool setImagePixelLimit(int64_t pixels);

/// The current image pixel limit (kDefaultImagePixelLimit until changed). Safe from any thread.
int64_t getImagePixelLimit();

/// Row 0 is the top of the picture; pixel (x, y) is entry x + y * width. Not copyable: it owns its
/// pixel array.
class Image {
public:
    /// Empty image: no pixels, 0 x 0.
    Image();
    /// Pixel contents are left uninitialised. A negative side, a size above kMaxImagePixels or an
    /// allocation that fails leaves the image empty (0 x 0, no pixels). The sizes come from the
    /// program, not from a file, so only the hard cap applies, not the image pixel limit.
    Image(int32_t width, int32_t height);
    /// Frees the pixels.
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int32_t getWidth() const { return width; }    ///< in pixels, 0 for the empty image
    int32_t getHeight() const { return height; }  ///< in pixels, 0 for the empty image

    ///@{
    /// A pointer into the image's own array, by (x, y) or by entry index; null outside the image.
    Pixel* getPixel(int32_t x, int32_t y);
    const Pixel* getPixel(int32_t x, int32_t y) const;
    Pixel* getPixel(int32_t index);
    const Pixel* getPixel(int32_t index) const;
    ///@}

    ///@{
    /// Stores at entry x + y * width (or index) when that entry exists; x is not checked against the
    /// row, so an x past the end of a row lands in the next row.
    void setPixel(int32_t x, int32_t y, const Pixel& pixel);
    void setPixel(int32_t index, const Pixel& pixel);
    ///@}

    /// Both sides non-zero powers of two.
    bool isPowerOfTwo() const;

    /// Bilinear sample with wrap-around at the edges (u, v of 1 is one full width/height); each
    /// channel in 0..1. The sides must be powers of two (asserted).
    void sampleBilinear(float u, float v, float& r, float& g, float& b, float& a) const;

    Pixel* pixels;   ///< width * height entries, allocated with new[]; null for the empty image
    int32_t width;   ///< in pixels
    int32_t height;  ///< in pixels
};

/// Decodes a TGA file of type 2, 3, 10 or 11 held in memory (the caller keeps the bytes). With
/// colorKey, pixels of colour (255, 0, 255) become fully transparent. Returns a new image owned by the
/// caller, or null when the data does not decode: a byte it needs is missing, the type is not one of those
/// four, or the memory for the pixels is not there. Null also, before anything is allocated, when the header
/// claims more pixels than the image pixel limit (getImagePixelLimit, 2^26 by default): a few header bytes
/// could otherwise claim a picture of gigabytes, and some depths fill the picture without reading a byte.
Image* loadTGA(const unsigned char* data, int32_t length, bool colorKey);
/// loadTGA of bytes held as chars.
inline Image* loadTGA(const char* data, int32_t length, bool colorKey) {
    return loadTGA(reinterpret_cast<const unsigned char*>(data), length, colorKey);
}

/// Decodes a PNG file held in memory into a new RGBA image, owned by the caller (the caller keeps the
/// bytes). Every colour type and bit depth is read, palettes with transparency and interlaced files
/// included; 16-bit samples are scaled to 8 bits (rounded), and gamma and colour-space chunks are ignored, so
/// samples come out as stored, as with loadTGA. Safe on any thread.
///
/// Only the chunks that make the pixels are read (header, palette, transparency, image data, end); every
/// other chunk (text, compressed text, profiles, suggested palettes, unknown ones) is skipped unread, and
/// compressed data left over after the last row is read no further than a few kilobytes (the picture
/// still decodes if the file goes on to its end chunk). So any file costs at most the returned picture
/// plus 16 MiB of memory, and time in proportion to its size.
///
/// A pixel whose palette index has no entry in the palette refuses the file ("palette index N is past
/// the end of the M-entry palette"): the format calls it an error, and the picture it was meant to be
/// cannot be known.
/// @return the image, or null when the bytes do not decode, when the file claims more than
///         the image pixel limit (getImagePixelLimit; refused before any pixel memory is taken) or a side
///         of more than 1,000,000 pixels, or when memory is not there; `error`, when given, then receives
///         the reason as one line, naming the cause. A build without PNG support (CMake option
///         NORVO_WITH_PNG off) gives null for every file and leaves `error` untouched.
Image* loadPNG(const unsigned char* data, int32_t length, std::string* error = nullptr);
/// loadPNG on bytes held as chars.
inline Image* loadPNG(const char* data, int32_t length, std::string* error = nullptr) {
    return loadPNG(reinterpret_cast<const unsigned char*>(data), length, error);
}

/// Encodes the image as an uncompressed 32-bit top-down TGA file. The buffer is allocated with new[]
/// and owned by the caller; its size goes to length (null and 0 when memory is not there).
unsigned char* saveTGA(const Image* image, int32_t& length);

/// Reads the size fields of a TGA header; data must hold at least 18 bytes.
void getTGASize(const unsigned char* data, int32_t& width, int32_t& height);

/// Expands a packed one-bit picture, most significant bit first, rows from the top. Set bits are
/// opaque white; clear bits transparent white when transparentBackground, else opaque black. Returns a
/// new image owned by the caller; null unless length * 8 equals width * height (sides not negative, at most
/// kMaxImagePixels pixels), or when the memory for the pixels is not there. Every pixel needs its bit in the
/// data, so the cost follows the caller's bytes and only the hard cap applies, not the image pixel limit.
Image* createImageFromBits(const unsigned char* data, int32_t length, int32_t width, int32_t height,
                           bool transparentBackground);

/// Box-filtered half-size copy, owned by the caller (each side at least 1; an odd last row or column
/// is dropped). An image with no pixels gives an empty image; null only when memory is not there.
Image* createHalfSizeImage(const Image* image);

}  // namespace Norvo

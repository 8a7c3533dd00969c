// PNG reading: a file held in memory to an RGBA Image through libpng, at a cost bounded by the picture
// and the file's size whatever the file holds. Depends on the image module, its picture memory and
// libpng. Compiled in with NORVO_WITH_PNG; png_off.cpp stands in without it.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kestrelengine/detail/imagememory.h"
#include "kestrelengine/image.h"

// The bounds below rest on these parts of libpng (all in its default build); a build without them must
// not pass silently.
#if !defined(PNG_HANDLE_AS_UNKNOWN_SUPPORTED) || !defined(PNG_SET_USER_LIMITS_SUPPORTED) || \
    !defined(PNG_USER_TRANSFORM_INFO_SUPPORTED)
#error "libpng must be built with chunk handling as unknown, user limits and the current row's number"
#endif

namespace Norvo {

namespace {

// Sides above this are refused while the header is read, whatever the image pixel limit: libpng's row
// buffers grow with the width, not with the pixels. (It is libpng's default, written down so that any
// build of libpng gives the same answer.)
constexpr png_uint_32 kPNGSideLimit = 1000000;

// libpng also refuses a width whose rows its buffers could not hold in this machine's size_t. With a
// 32-bit size_t (the browser's wasm32) that bound is this width; it lies above the side limit, so
// every width it refuses the side limit refuses too, and its warning adds nothing but a difference
// between machines: it is left out of the reason.
constexpr uint64_t kPNG32BitWidthBound = (uint64_t(UINT32_MAX) - 48 - 1) / 8 / 8 - 1;
static_assert(kPNGSideLimit < kPNG32BitWidthBound,
              "the side limit must refuse every width libpng's row bound does");
constexpr const char* kPNGArchitectureWarning = "Image width is too large for this architecture";

// After the last row the compressed stream should hold only its end code and checksum, a few bytes.
// libpng would inflate whatever follows up to the stream's end, which highly compressed surplus makes
// a thousand times the file's size; reading stops this many bytes after the last row instead.
constexpr size_t kSurplusBytes = 4096;

// No chunk that libpng still keeps in memory needs more than this (a palette has 768 bytes).
constexpr png_alloc_size_t kChunkMemory = 64 * 1024;

// What the decoder's callbacks share: the bytes, the read position, the state of the row reading and
// the first error's text, and the palette of an indexed file. It lives outside decode(), so that what
// is written here survives libpng's jump back.
struct PNGSource {
    const unsigned char* data;
    size_t length;
    size_t position;
    png_uint_32 height;
    bool interlaced;
    bool readingRows;       // between the first row and the last
    size_t surplus;         // bytes read after the last row was complete
    bool stoppedInSurplus;  // reading ended kSurplusBytes after the last row
    bool indexed;
    int paletteEntries;
    Pixel palette[256];
    char message[160];
    char warnings[160];  // what libpng warned of while reading the header, for its refusal
};

void fail(PNGSource& source, const char* message) {
    std::snprintf(source.message, sizeof source.message, "%s", message);
}

// True once libpng has the last row of the last pass: what it reads then is what follows the pixels.
bool pastLastRow(png_structp png, const PNGSource& source) {
    return source.interlaced ? png_get_current_pass_number(png) >= 7
                             : png_get_current_row_number(png) >= source.height;
}

void readBytes(png_structp png, png_bytep out, size_t count) {
    PNGSource* source = static_cast<PNGSource*>(png_get_io_ptr(png));
    if (source->readingRows && pastLastRow(png, *source)) {
        source->surplus += count;
        if (source->surplus > kSurplusBytes) {
            source->stoppedInSurplus = true;
            png_error(png, "surplus compressed data after the last row");
        }
    }
    if (count > source->length - source->position) png_error(png, "file is cut short");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

// libpng reports an error here and expects it never to return: the jump goes back to decode(). Two of
// its messages do not say what is wrong: a header it refuses is "Invalid IHDR data" after warnings that
// name the fault, and a compressed stream that stops after the last row, before its checksum, is "Not
// enough image data" although every pixel is there.
[[noreturn]] void onError(png_structp png, png_const_charp message) {
    PNGSource& source = *static_cast<PNGSource*>(png_get_error_ptr(png));
    if (std::strcmp(message, "Invalid IHDR data") == 0 && source.warnings[0]) {
        fail(source, source.warnings);
    } else if (std::strcmp(message, "Not enough image data") == 0 && source.readingRows &&
               pastLastRow(png, source)) {
        fail(source, "damaged compressed data: the stream ends after the last row without its checksum");
    } else {
        fail(source, message);
    }
    png_longjmp(png, 1);
}

// Warnings (an ancillary chunk with a bad CRC, surplus data) do not stop decoding and are not worth a
// line on standard error; they are kept only to explain a refused header.
void onWarning(png_structp png, png_const_charp message) {
    PNGSource& source = *static_cast<PNGSource*>(png_get_error_ptr(png));
    if (std::strcmp(message, kPNGArchitectureWarning) == 0) return;
    const size_t used = std::strlen(source.warnings);
    std::snprintf(source.warnings + used, sizeof source.warnings - used, "%s%s", used ? "; " : "", message);
}

inline uint32_t readBE32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether the chunks, followed by their lengths from the signature on, reach a whole end chunk: the
// check that reading to the end would have made, for a file whose reading stopped in surplus data.
bool reachesEndChunk(const PNGSource& source) {
    size_t position = 8;
    while (source.length - position >= 12) {
        const uint32_t length = readBE32(source.data + position);
        if (length > PNG_UINT_31_MAX || length > source.length - position - 12) return false;
        if (std::memcmp(source.data + position + 4, "IEND", 4) == 0) return true;
        position += 12 + size_t(length);
    }
    return false;
}

// An indexed file's palette with its transparency, as pixels; indices past its end have no entry.
void readPalette(png_structp png, png_infop info, PNGSource& source) {
    png_colorp colours = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &colours, &entries);
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alpha, &alphas, nullptr);
    source.paletteEntries = entries;
    for (int i = 0; i < entries; ++i) {
        source.palette[i] = Pixel{colours[i].red, colours[i].green, colours[i].blue,
                                  i < alphas ? alpha[i] : static_cast<unsigned char>(255)};
    }
}

// An indexed picture is read as one index byte per pixel at the start of each row; each row is then
// turned into pixels from its end, so that no index is overwritten before it is read. False, with the
// reason, when an index has no palette entry.
bool expandPalette(PNGSource& source, Image& image) {
    const size_t width = size_t(image.width);
    int highest = 0;
    for (size_t y = 0; y < size_t(image.height); ++y) {
        Pixel* row = image.pixels + y * width;
        const unsigned char* indices = reinterpret_cast<const unsigned char*>(row);
        for (size_t x = width; x-- > 0;) {
            const unsigned char index = indices[x];
            if (index > highest) highest = index;
            row[x] = source.palette[index];
        }
    }
    if (highest < source.paletteEntries) return true;
    std::snprintf(source.message, sizeof source.message,
                  "palette index %d is past the end of the %d-entry palette", highest, source.paletteEntries);
    return false;
}

// The picture that reading gave, or null: an indexed picture still needs its palette.
Image* finish(PNGSource& source, Image* image) {
    if (source.indexed && !expandPalette(source, *image)) {
        delete image;
        return nullptr;
    }
    return image;
}

// Every error of libpng jumps back into this function, so it holds no object with a destructor: the
// jump would skip it. What it allocates is released on both paths by hand.
Image* decode(PNGSource& source) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
    if (!png) {
        fail(source, "out of memory");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fail(source, "out of memory");
        return nullptr;
    }
    // Changed after setjmp and read after the jump: volatile, so that its value survives it.
    Image* volatile image = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        Image* result = nullptr;
        // Every pixel is there and only surplus was left unread: the picture stands if the file goes on
        // to its end chunk.
        if (source.stoppedInSurplus) {
            if (reachesEndChunk(source)) {
                result = finish(source, image);
                if (result) source.message[0] = 0;
            } else {
                delete image;
                fail(source, "file is cut short");
            }
        } else {
            delete image;
        }
        png_destroy_read_struct(&png, &info, nullptr);
        return result;
    }

    png_set_read_fn(png, &source, readBytes);
    // Only the chunks that make the pixels are read: the header, the palette and its transparency, the
    // image data and the end. Every other chunk (text, compressed text, profiles, suggested palettes,
    // unknown ones) is skipped over unread and unkept, so that it costs its bytes' checksum and nothing
    // more. Gamma and colour-space chunks are skipped with them: samples come out as stored.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_user_limits(png, kPNGSideLimit, kPNGSideLimit);
    png_set_chunk_cache_max(png, 1);
    png_set_chunk_malloc_max(png, kChunkMemory);
    png_read_info(png, info);
    source.warnings[0] = 0;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);

    // The one check of the claimed size, before any pixel memory is taken.
    if (int64_t(width) * int64_t(height) > getImagePixelLimit()) {
        std::snprintf(source.message, sizeof source.message,
                      "%lu x %lu pixels is more than the image pixel limit",
                      static_cast<unsigned long>(width), static_cast<unsigned long>(height));
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    // Whatever the file holds becomes 8-bit red, green, blue, alpha, samples taken as stored. Indexed
    // files are read as indices, one byte each, and looked up here, where an index past the palette's end
    // is seen.
    source.indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    if (source.indexed) {
        readPalette(png, info, source);
        if (depth < 8) png_set_packing(png);
    } else {
        if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        if (depth == 16) png_set_scale_16(png);  // v / 257 rounded, where stripping the low byte truncates
        if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);  // opaque alpha where the file has none
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * (source.indexed ? 1 : 4))
        png_error(png, "unexpected row layout");

    image = detail::createImage(width, height, getImagePixelLimit());
    if (!image) png_error(png, "out of memory");
    // Row by row, straight into the picture: no table of rows, no second copy.
    source.height = height;
    source.interlaced = interlace != PNG_INTERLACE_NONE;
    source.readingRows = true;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(image->pixels + size_t(y) * width), nullptr);
    }
    source.readingRows = false;
    // Reads up to the end chunk, so that a file cut short after its pixels is refused too. Nothing is
    // inflated here: the stream was finished with the last row.
    png_read_end(png, nullptr);

    Image* result = finish(source, image);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

}  // namespace

Image* loadPNG(const unsigned char* data, int32_t length, std::string* error) {
    PNGSource source = {};
    source.data = data;
    source.length = data && length > 0 ? size_t(length) : 0;
    Image* image = decode(source);
    if (!image && error) *error = source.message[0] ? source.message : "unknown error";
    return image;
}

}  // namespace Norvo

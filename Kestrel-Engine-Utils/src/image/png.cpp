// PNG reading: a file held in memory to an RGBA Image through libpng. Depends on the image module and
// libpng. Compiled in with NORVO_WITH_PNG; png_off.cpp stands in without it.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kestrelengine/image.h"

namespace Norvo {

namespace {

// What the decoder's callbacks share: the bytes, the read position and the first error's text.
struct PNGSource {
    const unsigned char* data;
    size_t length;
    size_t position;
    char message[160];
};

void readBytes(png_structp png, png_bytep out, size_t count) {
    PNGSource* source = static_cast<PNGSource*>(png_get_io_ptr(png));
    if (count > source->length - source->position) png_error(png, "file is cut short");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

void fail(PNGSource& source, const char* message) {
    std::snprintf(source.message, sizeof source.message, "%s", message);
}

// libpng reports an error here and expects it never to return: the jump goes back to decode().
[[noreturn]] void onError(png_structp png, png_const_charp message) {
    fail(*static_cast<PNGSource*>(png_get_error_ptr(png)), message);
    png_longjmp(png, 1);
}

// Warnings (an ancillary chunk with a bad CRC, an unknown chunk) do not stop decoding; they are not
// worth a line on standard error.
void onWarning(png_structp, png_const_charp) {}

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
    // Changed after setjmp and read after the jump: volatile, so that their values survive it.
    Image* volatile image = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete image;
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    png_set_read_fn(png, &source, readBytes);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);

    // The one check of the claimed size, before any pixel memory is taken.
    if (int64_t(width) * int64_t(height) > getImagePixelLimit()) {
        std::snprintf(source.message, sizeof source.message,
                      "%lu x %lu pixels is more than the image pixel limit", static_cast<unsigned long>(width),
                      static_cast<unsigned long>(height));
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    // Whatever the file holds becomes 8-bit red, green, blue, alpha, samples taken as stored.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);  // v / 257 rounded, where stripping the low byte truncates
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);  // opaque alpha where the file has none
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");

    image = new (std::nothrow) Image(int32_t(width), int32_t(height));
    if (!image || image->getWidth() != int32_t(width) || image->getHeight() != int32_t(height))
        png_error(png, "out of memory");
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(image->pixels + size_t(y) * width);
    png_read_image(png, rows);
    // Reads up to the end chunk, so that a file cut short after its pixels is refused too.
    png_read_end(png, nullptr);

    Image* result = image;
    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

}  // namespace

Image* loadPNG(const unsigned char* data, int32_t length, std::string* error) {
    PNGSource source{data, data && length > 0 ? size_t(length) : 0, 0, {0}};
    Image* image = decode(source);
    if (!image && error) *error = source.message[0] ? source.message : "unknown error";
    return image;
}

}  // namespace Norvo

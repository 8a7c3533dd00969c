// Fuzz target for the TGA reader: any bytes must decode to a consistent image or be refused, and the
// plain loops must give the same result as the vector loops. Depends on the image module (and its
// internal vector-loop header) and libFuzzer. The first input byte chooses the colour key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../Kestrel-Engine-Utils/src/image/tgapixels.h"
#include "kestrelengine/image.h"

// Some depths fill a picture without reading a byte, so a header alone could keep every run busy
// with the default limit; the unit tests cover large sizes. A small limit keeps runs fast and puts
// the decoder's own refusal in the path of every large claim.
constexpr int64_t kFuzzMaxPixels = int64_t(1) << 16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool limited = Norvo::setImagePixelLimit(kFuzzMaxPixels);
    if (!limited) std::abort();
    if (size == 0 || size > (1u << 24)) return 0;
    bool colorKey = (data[0] & 1) != 0;
    // Also try the whole input as a file, so that the plain seed files are decoded as they are.
    for (size_t skip = 0; skip < 2; ++skip) {
        // A private copy, so that any read past the end is caught exactly at the end.
        size_t length = size - skip;
        unsigned char* copy = static_cast<unsigned char*>(std::malloc(length ? length : 1));
        if (length) std::memcpy(copy, data + skip, length);
        Norvo::Image* image = Norvo::loadTGA(copy, int32_t(length), colorKey);
        if (image) {
            int64_t count = int64_t(image->getWidth()) * image->getHeight();
            if (image->getWidth() < 0 || image->getHeight() < 0 || count > kFuzzMaxPixels) std::abort();
            if (count > 0 && !image->pixels) std::abort();
            // Touch every pixel so that a pixel left unwritten or out of bounds shows up.
            unsigned sum = 0;
            for (int64_t i = 0; i < count; ++i) {
                const Norvo::Pixel& p = image->pixels[i];
                sum += p.r + p.g + p.b + p.a;
                if (colorKey && p.r == 255 && p.g == 0 && p.b == 255 && p.a != 0) std::abort();
            }
            if (sum == 0xdeadbeef) std::abort();  // keeps the reads
        }
        // The portable loops must agree byte for byte.
        Norvo::TGAPixels::limitLevel(Norvo::TGAPixels::VectorLevel::Plain);
        Norvo::Image* plain = Norvo::loadTGA(copy, int32_t(length), colorKey);
        Norvo::TGAPixels::limitLevel(Norvo::TGAPixels::VectorLevel::SSSE3);
        if (!image != !plain) std::abort();
        if (image &&
            (image->getWidth() != plain->getWidth() || image->getHeight() != plain->getHeight() ||
             std::memcmp(image->pixels, plain->pixels,
                         size_t(image->getWidth()) * image->getHeight() * sizeof(Norvo::Pixel)) != 0))
            std::abort();
        delete plain;
        delete image;
        std::free(copy);
    }
    return 0;
}

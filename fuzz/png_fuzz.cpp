// Fuzz target for the PNG reader: any bytes must decode to a consistent image or be refused with a
// reason. Depends on the image module and libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kestrelengine/image.h"

// Files may claim up to the engine's limit of pixels, which the unit tests cover; here larger claims
// are skipped so that every run stays fast.
constexpr uint64_t kFuzzMaxPixels = uint64_t(1) << 16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    if (size >= 24) {
        const uint64_t width = uint64_t(data[16]) << 24 | data[17] << 16 | data[18] << 8 | data[19];
        const uint64_t height = uint64_t(data[20]) << 24 | data[21] << 16 | data[22] << 8 | data[23];
        if (width * height > kFuzzMaxPixels) return 0;
    }
    // A private copy, so that any read past the end is caught exactly at the end.
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    std::string error;
    Norvo::Image* image = Norvo::loadPNG(copy, int32_t(size), &error);
    if (image) {
        if (!error.empty()) std::abort();
        const int64_t count = int64_t(image->getWidth()) * image->getHeight();
        if (image->getWidth() <= 0 || image->getHeight() <= 0 || count > Norvo::kMaxImagePixels) std::abort();
        if (!image->pixels) std::abort();
        // Touch every pixel so that one left unwritten shows up under the sanitizers' eyes.
        unsigned sum = 0;
        for (int64_t i = 0; i < count; ++i) {
            const Norvo::Pixel& p = image->pixels[i];
            sum += p.r + p.g + p.b + p.a;
        }
        if (sum == 0xdeadbeef) std::abort();  // keeps the reads
        delete image;
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        std::abort();  // a refusal always says why, in one line
    }
    std::free(copy);
    return 0;
}

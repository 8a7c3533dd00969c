// Fuzz target for the TrueType rasteriser: any bytes must be refused with a reason or open as a face
// whose pages, for any code point, keep every glyph inside a consistent picture. The first four bytes
// (little-endian) are the code point, whose top two bits pick the face; the rest is the file (any
// type FreeType reads: TrueType, CFF, collections, WOFF). Depends on the rasteriser and libFuzzer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "font/truetyperasteriser.h"
#include "kestrelengine/image.h"

namespace {

// Checks one rasterised block; aborts on anything out of place.
void checkPage(Norvo::TrueTypeFace* face, uint32_t pageNumber) {
    Norvo::Glyph glyphs[Norvo::kGlyphsPerPage];
    Norvo::Image* picture = nullptr;
    const bool filled = Norvo::rasteriseTrueTypePage(face, pageNumber, glyphs, picture);
    if (!filled) {
        if (picture) std::abort();
        if (Norvo::trueTypeBlockHasGlyphs(face, pageNumber) && pageNumber > Norvo::kTrueTypeLastPage)
            std::abort();
        return;
    }
    if (pageNumber > Norvo::kTrueTypeLastPage) std::abort();
    const float width = picture ? float(picture->getWidth()) : 0.0f;
    const float height = picture ? float(picture->getHeight()) : 0.0f;
    if (picture && (!picture->isPowerOfTwo() || !picture->pixels)) std::abort();
    for (const Norvo::Glyph& g : glyphs) {
        if (!g.exists) continue;
        if (!std::isfinite(g.advance) || g.advance < 0 || g.advance > Norvo::kMaxTrueTypeGlyphSide)
            std::abort();
        if (g.width < 0 || g.width > Norvo::kMaxTrueTypeGlyphSide || g.height < 0 ||
            g.height > Norvo::kMaxTrueTypeGlyphSide)
            std::abort();
        if (g.width == 0 || g.height == 0) continue;
        if (!picture) std::abort();
        // The cell lies inside the picture, on whole texels, as wide and high as the glyph.
        const float left = g.texLeft * width, top = g.texTop * height;
        if (left < 1 || top < 1 || g.texRight * width > width - 1 || g.texBottom * height > height - 1)
            std::abort();
        if (std::fabs(g.texRight * width - left - g.width) > 0.01f) std::abort();
        if (std::fabs(g.texBottom * height - top - g.height) > 0.01f) std::abort();
    }
    delete picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 22)) return 0;
    uint32_t code;
    std::memcpy(&code, data, 4);
    std::string error;
    // The top two bits of the code point pick the face of a collection (they are no character's).
    unsigned char* bytes = new unsigned char[size - 4];
    std::memcpy(bytes, data + 4, size - 4);
    Norvo::TrueTypeFace* face = Norvo::adoptTrueTypeFace(bytes, size - 4, long(code >> 30), error);
    if (!face) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    checkPage(face, code >> 8);
    if (code >> 8 != 0) checkPage(face, 0);
    Norvo::closeTrueTypeFace(face);
    return 0;
}

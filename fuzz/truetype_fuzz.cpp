// Fuzz target for the TrueType rasteriser: any bytes must be refused with a reason or open as a face
// whose pages, for any code point, keep every glyph inside a consistent picture, and whose glyphs
// measured and rendered one by one are the page's. The first four bytes (little-endian) say what to
// do: the low 21 bits are the code point, bit 29 has the face read from the file in pieces (as fonts
// from files are) instead of from memory, and the top two bits pick the face of a collection; the
// rest is the file (any type FreeType reads: TrueType, CFF, collections, WOFF). Depends on the
// rasteriser and libFuzzer.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "font/truetyperasteriser.h"

namespace {

constexpr int kMaxSide = 4096;

// Checks one rasterised block, then each of its glyphs alone; aborts on anything out of place.
void checkPage(Norvo::TrueTypeFace* face, uint32_t pageNumber) {
    Norvo::Glyph glyphs[Norvo::kGlyphsPerPage];
    Norvo::TrueTypePicture picture;
    const bool filled = Norvo::rasteriseTrueTypePage(face, pageNumber, glyphs, picture, kMaxSide);
    if (!filled) {
        if (picture.texels) std::abort();
        if (Norvo::trueTypeBlockHasGlyphs(face, pageNumber)) std::abort();
        return;
    }
    if (pageNumber > Norvo::kTrueTypeLastPage) std::abort();
    const int width = picture.width, height = picture.height;
    if (picture.texels &&
        ((width & (width - 1)) || (height & (height - 1)) || width > kMaxSide || height > kMaxSide))
        std::abort();
    // The page's texels, copied: measuring and rendering below may not touch them, but the next page
    // reuses their memory.
    std::vector<unsigned char> texels;
    if (picture.texels) texels.assign(picture.texels, picture.texels + size_t(width) * height);
    for (uint32_t i = 0; i < Norvo::kGlyphsPerPage; ++i) {
        const Norvo::Glyph& g = glyphs[i];
        Norvo::Glyph alone;
        if (Norvo::measureTrueTypeGlyph(face, pageNumber * 256 + i, alone) != g.exists) std::abort();
        if (!g.exists) continue;
        if (!std::isfinite(g.advance) || g.advance < 0 || g.advance > Norvo::kMaxTrueTypeGlyphSide)
            std::abort();
        if (g.width < 0 || g.width > Norvo::kMaxTrueTypeGlyphSide || g.height < 0 ||
            g.height > Norvo::kMaxTrueTypeGlyphSide)
            std::abort();
        if (alone.advance != g.advance || alone.width != g.width || alone.height != g.height ||
            alone.ascent != g.ascent)
            std::abort();
        if (g.width == 0 || g.height == 0 || !picture.texels) continue;
        const float left = g.texLeft * float(width), top = g.texTop * float(height);
        if (g.texLeft == g.texRight) continue;  // no room in the picture: drawn from its empty corner
        // The cell lies inside the picture, on whole texels, as wide and high as the glyph.
        if (left < 1 || top < 1 || g.texRight * float(width) > float(width - 1) ||
            g.texBottom * float(height) > float(height - 1))
            std::abort();
        if (std::fabs(g.texRight * float(width) - left - g.width) > 0.01f) std::abort();
        if (std::fabs(g.texBottom * float(height) - top - g.height) > 0.01f) std::abort();
        // Rendered alone, the cell holds the page's pixels.
        const int w = int(g.width), h = int(g.height), x = int(std::lround(left)), y = int(std::lround(top));
        std::vector<unsigned char> cell(size_t(w) * h);
        Norvo::renderTrueTypeGlyph(face, pageNumber * 256 + i, alone, cell.data(), size_t(w));
        for (int row = 0; row < h; ++row)
            if (std::memcmp(&cell[size_t(row) * w], &texels[size_t(y + row) * width + x], size_t(w)) != 0)
                std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 22)) return 0;
    uint32_t control;
    std::memcpy(&control, data, 4);
    const uint32_t code = control & 0x1FFFFF;
    const long faceIndex = long(control >> 30);
    std::string error;
    Norvo::TrueTypeFace* face = nullptr;
    if (control & (1u << 29)) {
        // In small pieces, read as they are needed, from bytes that stay until the face closes.
        Norvo::TrueTypeFile file;
        file.size = size - 4;
        const uint8_t* bytes = data + 4;
        const size_t length = size - 4;
        file.readPart = [bytes, length](uint64_t offset, size_t count) -> unsigned char* {
            unsigned char* part = new unsigned char[count]();
            if (offset < length)
                std::memcpy(part, bytes + offset, std::min<size_t>(count, length - size_t(offset)));
            return part;
        };
        face = Norvo::openTrueTypeFaceFile(file, faceIndex, error);
    } else {
        unsigned char* bytes = new unsigned char[size - 4];
        std::memcpy(bytes, data + 4, size - 4);
        face = Norvo::adoptTrueTypeFace(bytes, size - 4, faceIndex, error);
    }
    if (!face) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    checkPage(face, code >> 8);
    if (code >> 8 != 0) checkPage(face, 0);
    Norvo::closeTrueTypeFace(face);
    return 0;
}

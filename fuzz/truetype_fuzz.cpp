// Fuzz target for TrueType fonts: any bytes must be refused with a reason or open as a face whose
// glyphs, measured and rendered one by one, are those of the whole-page reference, and whose font,
// drawing texts through a tiny glyph atlas that texts keep and release in random order, never draws a
// wrong glyph: every quad of a text still alive shows its own glyph, with its ring of nothing, in a
// texture that is still there. The atlas's textures are kept in memory (no GL context). The first four
// bytes (little-endian) say what to do: the low 21 bits are the code point, bits 21 to 28 seed the
// texts, bit 29 has the face read from the file in pieces (as fonts from files are) instead of from
// memory, and the top two bits pick the face of a collection; the rest is the file (any type FreeType
// reads: TrueType, CFF, collections, WOFF). Depends on the TrueType face and font, the font atlas,
// the console, tests/graphics/truetype_page_reference.h and libFuzzer.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/graphics/truetype_page_reference.h"
#include "font/fontatlas.h"
#include "font/truetypeface.h"
#include "font/truetypefont.h"
#include "kestrelengine/console.h"
#include "kestrelengine/font.h"

namespace {

constexpr int kMaxSide = 4096;
constexpr int kAtlasSide = 64;        // a few dozen glyphs at most: eviction, growth and second textures
constexpr uint8_t kUnwritten = 0x5A;  // what a texture holds where nothing was written

// Checks one block rasterised by the reference, then each of its glyphs alone; aborts on anything out
// of place.
void checkPage(Norvo::TrueTypeFace* face, uint32_t pageNumber) {
    Norvo::Glyph glyphs[Norvo::kGlyphsPerPage];
    NorvoTest::TrueTypePicture picture;
    const bool filled = NorvoTest::rasteriseTrueTypePage(face, pageNumber, glyphs, picture, kMaxSide);
    if (!filled) {
        if (picture.texels) std::abort();
        return;
    }
    if (pageNumber > Norvo::kTrueTypeLastPage || !Norvo::trueTypeBlockHasGlyphs(face, pageNumber))
        std::abort();
    const int width = picture.width, height = picture.height;
    if (picture.texels &&
        ((width & (width - 1)) || (height & (height - 1)) || width > kMaxSide || height > kMaxSide))
        std::abort();
    for (uint32_t i = 0; i < Norvo::kGlyphsPerPage; ++i) {
        const Norvo::Glyph& g = glyphs[i];
        const uint32_t index = Norvo::trueTypeGlyphIndex(face, pageNumber * 256 + i);
        Norvo::Glyph alone;
        if (Norvo::measureTrueTypeGlyph(face, index, alone) != g.exists) std::abort();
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
        Norvo::renderTrueTypeGlyph(face, index, alone, cell.data(), size_t(w));
        for (int row = 0; row < h; ++row)
            if (std::memcmp(&cell[size_t(row) * w], &picture.texels[size_t(y + row) * width + x],
                            size_t(w)) != 0)
                std::abort();
    }
}

// The atlas's textures, in memory.
class MemoryTextures : public Norvo::AtlasTextures {
public:
    struct Texture {
        int side;
        std::vector<unsigned char> texels;
    };
    explicit MemoryTextures(std::map<uint32_t, Texture>& textures) : textures(textures) {}
    uint32_t create(int side, std::string&) override {
        Texture& t = textures[++lastName];
        t.side = side;
        t.texels.assign(size_t(side) * side, kUnwritten);
        t.texels[0] = 0;
        return lastName;
    }
    void write(uint32_t texture, int x, int y, int w, int h, const unsigned char* texels) override {
        Texture& t = textures.at(texture);
        if (x < 0 || y < 0 || x + w > t.side || y + h > t.side) std::abort();
        for (int row = 0; row < h; ++row)
            std::memcpy(&t.texels[size_t(y + row) * t.side + x], texels + size_t(row) * w, size_t(w));
    }
    void destroy(uint32_t texture) override {
        if (!textures.erase(texture)) std::abort();
    }

private:
    std::map<uint32_t, Texture>& textures;
    uint32_t lastName = 0;
};

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A text laid out and kept: its code points and its geometry, in memory.
struct Text {
    std::vector<int32_t> codes;
    Norvo::StringActionOutput* output;
};

// Every quad of the text with area shows the glyph of a code point of the text at that pen, as the
// face renders it, inside a texture that still exists, ringed by texels of nothing.
void checkText(const Text& text, Norvo::TrueTypeFace* reference,
               const std::map<uint32_t, MemoryTextures::Texture>& textures) {
    // The quads each code point would make: the left edge, size and glyph of each glyph with ink.
    struct Expected {
        float x0;
        Norvo::Glyph glyph;
        uint32_t index;
    };
    std::vector<Expected> expected;
    float pen = 0;
    for (int32_t code : text.codes) {
        const uint32_t index = Norvo::trueTypeGlyphIndex(reference, uint32_t(code));
        Norvo::Glyph glyph;
        if (!Norvo::measureTrueTypeGlyph(reference, index, glyph)) continue;
        if (glyph.width > 0 && glyph.height > 0)
            expected.push_back(Expected{pen + (glyph.advance - glyph.width) / 2.0f, glyph, index});
        pen += glyph.advance;
    }
    for (const Norvo::FontRenderStream* stream : text.output->renderInfo->streams) {
        // Every texture the text names is still there, glyphs with ink or not.
        if (stream->texture && !textures.count(stream->texture)) std::abort();
        for (size_t v = 0; v + 3 < stream->vertices.size(); v += 4) {
            const Norvo::FontVertex& tl = stream->vertices[v];
            const Norvo::FontVertex& br = stream->vertices[v + 2];
            const float w = br.position[0] - tl.position[0], h = br.position[1] - tl.position[1];
            if (w <= 0 || h <= 0) continue;  // no ink, or no room: nothing drawn
            auto found = textures.find(stream->texture);
            if (found == textures.end()) std::abort();  // the texture went while text draws from it
            const MemoryTextures::Texture& t = found->second;
            const int x = int(std::lround(tl.uv[0] * float(t.side))),
                      y = int(std::lround(tl.uv[1] * float(t.side)));
            if (x < 1 || y < 1 || x + int(w) + 1 > t.side || y + int(h) + 1 > t.side) std::abort();
            bool matched = false;
            for (const Expected& e : expected) {
                if (e.x0 != tl.position[0] || e.glyph.width != w || e.glyph.height != h) continue;
                const int cw = int(w), ch = int(h);
                std::vector<unsigned char> cell(size_t(cw + 2) * (ch + 2), 0);
                Norvo::renderTrueTypeGlyph(reference, e.index, e.glyph, cell.data() + cw + 3, size_t(cw + 2));
                bool same = true;
                for (int row = 0; row < ch + 2 && same; ++row)
                    same = std::memcmp(&cell[size_t(row) * (cw + 2)],
                                       &t.texels[size_t(y - 1 + row) * t.side + x - 1], size_t(cw + 2)) == 0;
                matched = matched || same;
            }
            if (!matched) std::abort();  // a wrong glyph, or ink in its ring of nothing
        }
    }
}

// Texts of the block's code points and its neighbours', laid out through a tiny atlas, kept and
// released in an order the seed picks; after each step every text still kept is checked.
void checkAtlas(const uint8_t* data, size_t size, long faceIndex, uint32_t code, uint32_t seed) {
    std::string error;
    unsigned char* bytes = new unsigned char[size];
    std::memcpy(bytes, data, size);
    Norvo::Font* font = Norvo::makeTrueTypeFont(nullptr, bytes, size, faceIndex, error);
    if (!font) return;
    unsigned char* again = new unsigned char[size];
    std::memcpy(again, data, size);
    Norvo::TrueTypeFace* reference = Norvo::adoptTrueTypeFace(again, size, faceIndex, error);
    if (!reference) std::abort();  // the same bytes opened once already
    std::map<uint32_t, MemoryTextures::Texture> textures;
    Norvo::setTrueTypeAtlas(font, "fuzz", kAtlasSide,
                            std::unique_ptr<Norvo::AtlasTextures>(new MemoryTextures(textures)));
    std::vector<Text> kept;
    uint32_t state = seed * 2654435761u + code;
    const int steps = 12 + int(seed % 20);
    for (int step = 0; step < steps; ++step) {
        if (!kept.empty() && nextRandom(state) % 3 == 0) {
            const size_t k = nextRandom(state) % kept.size();
            kept[k].output->releaseRenderInfo(nullptr);
            delete kept[k].output;
            kept.erase(kept.begin() + std::ptrdiff_t(k));
        } else {
            Text text;
            const size_t length = 1 + nextRandom(state) % 24;
            for (size_t i = 0; i < length; ++i) {
                const uint32_t block = (code >> 8) + nextRandom(state) % 3;
                const uint32_t c = block * 256 + nextRandom(state) % 256;
                text.codes.push_back(int32_t(c == '\n' ? 'A' : c));  // one line: the check follows one pen
            }
            text.output = font->doStringAction(
                text.codes, Norvo::STRINGACTION_RENDER | Norvo::STRINGACTION_NOUPLOAD, nullptr);
            kept.push_back(text);
        }
        for (const Text& text : kept) checkText(text, reference, textures);
    }
    // Texts outliving their font let go safely.
    const bool fontFirst = seed & 1;
    if (fontFirst) delete font;
    for (Text& text : kept) {
        text.output->releaseRenderInfo(nullptr);
        delete text.output;
    }
    if (!fontFirst) {
        if (textures.size() > 1) std::abort();  // with nothing in use the atlas comes back to one texture
        delete font;
    }
    if (!textures.empty()) std::abort();
    Norvo::closeTrueTypeFace(reference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The atlas's lines (glyphs too large for it) are what it should say; printing them is only noise.
    static const bool quiet = (Norvo::Console::setShowOutput("error", false), true);
    (void)quiet;
    if (size < 4 || size > (1u << 22)) return 0;
    uint32_t control;
    std::memcpy(&control, data, 4);
    const uint32_t code = control & 0x1FFFFF;
    const uint32_t seed = (control >> 21) & 0xFF;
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
    checkAtlas(data + 4, size - 4, faceIndex, code, seed);
    return 0;
}

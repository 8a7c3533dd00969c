// Fuzz target for the text layout: arbitrary code points, flags and settings laid out against the
// built-in font with the geometry kept in memory (no GL), and the same output, to the bit (NaN being
// any NaN), as the layout's earlier walk kept for the tests. Depends on the fonts,
// tests/graphics/layout_reference.h and libFuzzer.
#undef NDEBUG
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/graphics/layout_reference.h"
#include "kestrelengine/font.h"
#include "kestrelengine/image.h"

namespace {

// Input: a flags byte (bits 0-2: wrap, escapes, render; bit 4: null settings; bit 5: raw float bits
// for the wrap width and scale), then the settings unless null, then the code points: a byte below
// 0xF0 is that code point, 0xF0 and up is followed by four bytes of a raw 32-bit value.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool done() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
        return v;
    }
    float rawFloat() {
        const uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// The built-in font with its page 0 filled as a bitmap page would be, minus the texture.
Norvo::Font* fontWithoutTexture() {
    static Norvo::FontRegistry registry(nullptr);
    Norvo::Font* font = registry.getFont("builtIn");
    if (font->source->pages.empty()) {
        Norvo::FontPage* page = new Norvo::FontPage();
        for (int code = 0; code < 256; ++code) {
            Norvo::Glyph& g = page->glyphs[code];
            g.texLeft = (code % 16) / 16.0f;
            g.texRight = (code % 16 + 1) / 16.0f;
            g.texTop = (code / 16) / 16.0f;
            g.texBottom = (code / 16 + 1) / 16.0f;
            g.ascent = g.height = 16.0f;
            g.width = g.advance = 8.0f;
            g.exists = true;
        }
        font->source->pages[0] = page;
    }
    return font;
}

// The same bits, or both NaN: which NaN an operation on two NaNs gives depends on the order in which
// the compiler put the operands, which even one source built twice need not keep.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b);
}

bool sameVertices(const std::vector<Norvo::FontVertex>& a, const std::vector<Norvo::FontVertex>& b) {
    if (a.size() != b.size()) return false;
    const float* x = reinterpret_cast<const float*>(a.data());
    const float* y = reinterpret_cast<const float*>(b.data());
    for (size_t i = 0; i < a.size() * sizeof(Norvo::FontVertex) / sizeof(float); ++i) {
        if (!sameBits(x[i], y[i])) return false;
    }
    return true;
}

bool sameOutput(const Norvo::StringActionOutput* a, const Norvo::StringActionOutput* b) {
    if (!sameBits(a->width, b->width) || !sameBits(a->height, b->height) ||
        !sameBits(a->cursorX, b->cursorX) || !sameBits(a->cursorY, b->cursorY) ||
        !sameBits(a->cursorHeight, b->cursorHeight) || !sameBits(a->cursorWidth, b->cursorWidth) ||
        !a->renderInfo != !b->renderInfo)
        return false;
    if (!a->renderInfo) return true;
    if (a->renderInfo->streams.size() != b->renderInfo->streams.size()) return false;
    for (size_t s = 0; s < a->renderInfo->streams.size(); ++s) {
        const Norvo::FontRenderStream* x = a->renderInfo->streams[s];
        const Norvo::FontRenderStream* y = b->renderInfo->streams[s];
        if (x->texture != y->texture || x->indices != y->indices || !sameVertices(x->vertices, y->vertices))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Norvo::Font* font = fontWithoutTexture();
    Reader in(data, size);
    const uint8_t head = in.byte();
    const int flags = (head & 7) | Norvo::STRINGACTION_NOUPLOAD;

    Norvo::StringActionSettings settings;
    const bool nullSettings = head & 0x10;
    if (!nullSettings) {
        if (head & 0x20) {
            settings.wrapWidth = in.rawFloat();
            settings.scale = in.rawFloat();
        } else {
            settings.wrapWidth = static_cast<int16_t>(in.u32() & 0xFFFF);
            settings.scale = static_cast<int8_t>(in.byte()) / 8.0f;
        }
        settings.wrapIndent = static_cast<int8_t>(in.byte());
        settings.cursorPosition = in.byte() | (uint32_t(in.byte()) << 8);
        settings.color = Norvo::makeVector3(in.byte() / 255.0f, in.byte() / 255.0f, in.byte() / 255.0f);
    }

    std::vector<int32_t> codePoints;
    while (!in.done()) {
        const uint8_t b = in.byte();
        codePoints.push_back(b < 0xF0 ? b : static_cast<int32_t>(in.u32()));
    }

    Norvo::StringActionOutput* output =
        font->doStringAction(codePoints, flags, nullSettings ? nullptr : &settings);
    if (output->renderInfo) {
        size_t quads = 0;
        for (const Norvo::FontRenderStream* stream : output->renderInfo->streams) {
            assert(stream->vertices.size() <= Norvo::FontRenderStream::kMaxStreamVertices);
            assert(stream->indices.size() * 4 == stream->vertices.size() * 6);
            for (uint16_t index : stream->indices) assert(index < stream->vertices.size());
            quads += stream->vertices.size() / 4;
        }
        assert(quads <= codePoints.size());
    }
    Norvo::StringActionOutput* reference =
        NorvoTest::referenceStringAction(font, codePoints, flags, nullSettings ? nullptr : &settings);
    assert(sameOutput(output, reference));
    reference->releaseRenderInfo(nullptr);
    delete reference;
    output->releaseRenderInfo(nullptr);
    delete output;

    // However spread the code points, the font keeps its one page of glyphs and one empty page.
    assert(font->source->pages.size() == 1);
    return 0;
}

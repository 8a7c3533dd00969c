// Fuzz target for the text layout: arbitrary code points, flags and settings laid out against the
// built-in font with the geometry kept in memory (no GL). Depends on the fonts and libFuzzer.
#undef NDEBUG
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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
    output->releaseRenderInfo(nullptr);
    delete output;

    // However spread the code points, the font keeps its one page of glyphs and one empty page.
    assert(font->source->pages.size() == 1);
    return 0;
}

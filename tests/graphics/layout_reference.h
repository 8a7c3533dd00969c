// The text layout as it was before its walk was rebuilt for speed, kept word for word so that tests can
// hold the engine's layout to its exact output. Depends on the fonts and the string utilities.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kestrelengine/font.h"
#include "kestrelengine/stringutils.h"

namespace NorvoTest {
namespace referencelayout {

using namespace Norvo;

constexpr uint32_t kNoPage = 0xFFFFFFFFu;  // no code point shifted right by 8 gives this
constexpr uint32_t kTab = 9;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kEscape = 27;
constexpr uint32_t kSpace = 32;
constexpr uint32_t kEscapeEnd = 'm';

// One walk of doStringAction over the code points.
class ReferenceLayout {
public:
    ReferenceLayout(Font* font, const std::vector<int32_t>& codePoints, int flags,
                    const StringActionSettings& settings, StringActionOutput* output)
        : font(font),
          codes(reinterpret_cast<const uint32_t*>(codePoints.data())),
          count(codePoints.size()),
          flags(flags),
          settings(settings),
          output(output),
          renderInfo(output->renderInfo),
          scale(settings.scale),
          lineStep(font->lineHeight * settings.scale) {
        setColor(settings.color);
    }

    // The walk's running state (pen, page, flags of the last glyph) lives in locals, so that it
    // stays in registers while the geometry is written.
    void run() {
        const bool escapes = flags & STRINGACTION_ESCAPECODES;
        const bool wrap = flags & STRINGACTION_WORDWRAP;
        float penX = 0.0f;
        float penY = lineStep;
        float width = 0.0f;
        bool lastDrawn = true;
        bool cursorDone = false;
        uint32_t pageNumber = kNoPage;
        FontPage* page = nullptr;

        for (size_t i = 0; i < count; ++i) {
            const uint32_t c = codes[i];
            if (c == kLineFeed) {
                penY += lineStep;
                penX = 0.0f;
                continue;
            }
            if (c == kEscape && escapes) {
                i = escapeSequence(i);
                continue;
            }

            // The glyph step.
            const uint32_t p = c >> 8;
            if (p != pageNumber) {
                pageNumber = p;
                page = font->getPage(p);
            }
            const Glyph& glyph = page->glyphs[c & 0xFF];
            if (!glyph.exists) {
                lastDrawn = false;
                continue;
            }
            if (wrap && i > 0 && (codes[i - 1] == kSpace || !lastDrawn) &&
                wordPassesWrapWidth(i, penX, pageNumber, page)) {
                penX = settings.wrapIndent;
                penY += lineStep;
            }
            if (!cursorDone && settings.cursorPosition <= i) {
                cursorDone = true;
                placeCursor(penX, penY);
            }
            if (renderInfo) addQuad(glyph, page->glTextureNum, penX, penY, i);
            penX += glyph.advance * scale;
            width = std::max(width, penX);
            lastDrawn = true;
        }

        trimStreams();
        if (!cursorDone) placeCursor(penX, penY);
        output->width = std::max(width, penX);
        output->height = std::max(penY, output->height + lineStep);
    }

private:
    void setColor(const Vector3& c) {
        color = c;
        updateVertexColor();
    }

    void placeCursor(float penX, float penY) {
        output->cursorX = penX;
        output->cursorY = penY;
        output->cursorHeight = lineStep;
        output->cursorWidth = 2.0f;
    }

    // ESC, an introducer of any kind, parameters separated by ';', then 'm'. Returns the index of the
    // 'm', or an index at or past the end when there is none, which ends the walk.
    size_t escapeSequence(size_t i) {
        i += 2;
        const size_t start = i;
        while (i < count && codes[i] != kEscapeEnd) ++i;
        if (i >= count) return i;

        std::string parameters;
        for (size_t k = start; k < i; ++k) parameters += static_cast<char>(codes[k] & 0xFF);
        std::vector<std::string> tokens;
        splitString(parameters, ";", tokens, false);
        for (const std::string& token : tokens) {
            // Read as atoi reads it, but without its undefined overflow: out-of-range values are
            // simply not codes we know.
            const long value = std::strtol(token.c_str(), nullptr, 10);
            if (value < INT_MIN || value > INT_MAX) continue;
            const int code = static_cast<int>(value);
            if (code == 0) {
                bright = false;
                setColor(settings.color);
            } else if (code == 1) {
                bright = true;
            } else if (code == 2) {
                bright = false;
            } else if (code >= 30 && code <= 37) {
                const int k = code - 30;
                color = makeVector3((k & 1) ? 0.5f : 0.0f, (k & 2) ? 0.5f : 0.0f, (k & 4) ? 0.5f : 0.0f);
            }
        }
        updateVertexColor();
        return i;
    }

    // Would the word starting at index k, set from pen x, pass the wrap width? Measures only; starts
    // from the walk's current page.
    bool wordPassesWrapWidth(size_t k, float x, uint32_t pageNumber, FontPage* page) {
        for (; k < count; ++k) {
            const uint32_t c = codes[k];
            if (c == kSpace || c == kLineFeed || c == kTab) return false;
            const uint32_t p = c >> 8;
            if (p != pageNumber) {
                pageNumber = p;
                page = font->getPage(p);
            }
            const Glyph& glyph = page->glyphs[c & 0xFF];
            if (glyph.exists) x += glyph.advance * scale;
            if (x > settings.wrapWidth) return true;
        }
        return false;
    }

    // Geometry is written through a cursor per stream: the lists are sized ahead (a new stream at
    // once for every glyph still to come, within what 16-bit indices address, which with a bitmap
    // font is exactly what it receives) and cut to what was written when the walk ends.
    struct StreamCursor {
        FontRenderStream* stream;
        size_t quads;     // quads written so far
        size_t capacity;  // quads the lists are sized for
    };

    // The last stream of the texture, or a new one when there is none or it is full.
    StreamCursor& cursorFor(uint32_t texture, size_t i) {
        if (current == kNoStream || cursors[current].stream->texture != texture) {
            current = kNoStream;
            for (size_t k = cursors.size(); k-- > 0;) {
                if (cursors[k].stream->texture == texture) {
                    current = k;
                    break;
                }
            }
        }
        if (current == kNoStream || cursors[current].quads == kMaxStreamQuads) {
            FontRenderStream* stream = new FontRenderStream(texture);
            renderInfo->streams.push_back(stream);
            const size_t quads = std::min(count - i, kMaxStreamQuads);
            stream->vertices.resize(4 * quads);
            stream->indices.resize(6 * quads);
            cursors.push_back(StreamCursor{stream, 0, quads});
            current = cursors.size() - 1;
        }
        StreamCursor& cursor = cursors[current];
        if (cursor.quads == cursor.capacity) {
            cursor.capacity = std::min(2 * cursor.quads + 1, kMaxStreamQuads);
            cursor.stream->vertices.resize(4 * cursor.capacity);
            cursor.stream->indices.resize(6 * cursor.capacity);
        }
        return cursor;
    }

    void addQuad(const Glyph& glyph, uint32_t texture, float penX, float penY, size_t i) {
        const float yoff = -(glyph.ascent * scale);
        const float xoff = (glyph.advance - glyph.width) * scale / 2.0f;
        const float x0 = penX + xoff;
        const float x1 = x0 + glyph.width * scale;
        const float y0 = penY + yoff;
        const float y1 = y0 + glyph.height * scale;
        const float bottom = yoff + glyph.height * scale;

        StreamCursor& cursor = cursorFor(texture, i);
        const size_t first = 4 * cursor.quads;
        float* v = reinterpret_cast<float*>(cursor.stream->vertices.data() + first);
        static_assert(sizeof(FontVertex) == 13 * sizeof(float), "vertices are 13 packed floats");
        // Corners top-left, top-right, bottom-right, bottom-left; each vertex is three rows of four
        // floats (position, colour, uv, each padded with 0) and vpos.
#if defined(__SSE2__)
        const __m128 rgb = vertexColorRow;
        const __m128 uvTop = _mm_setr_ps(glyph.texLeft, glyph.texTop, glyph.texRight, glyph.texTop);
        const __m128 uvBottom = _mm_setr_ps(glyph.texRight, glyph.texBottom, glyph.texLeft, glyph.texBottom);
        const __m128 zero = _mm_setzero_ps();
        const __m128 rows[4][2] = {
            {_mm_setr_ps(x0, y0, 0.0f, 0.0f), _mm_movelh_ps(uvTop, zero)},
            {_mm_setr_ps(x1, y0, 0.0f, 0.0f), _mm_movehl_ps(zero, uvTop)},
            {_mm_setr_ps(x1, y1, 0.0f, 0.0f), _mm_movelh_ps(uvBottom, zero)},
            {_mm_setr_ps(x0, y1, 0.0f, 0.0f), _mm_movehl_ps(zero, uvBottom)},
        };
        const float vpos[4] = {yoff, yoff, bottom, bottom};
        for (int k = 0; k < 4; ++k, v += 13) {
            _mm_storeu_ps(v, rows[k][0]);
            _mm_storeu_ps(v + 4, rgb);
            _mm_storeu_ps(v + 8, rows[k][1]);
            v[12] = vpos[k];
        }
#else
        const float r = vertexColor(0, 0), g = vertexColor(1, 0), b = vertexColor(2, 0);
        const float corners[4][5] = {{x0, y0, glyph.texLeft, glyph.texTop, yoff},
                                     {x1, y0, glyph.texRight, glyph.texTop, yoff},
                                     {x1, y1, glyph.texRight, glyph.texBottom, bottom},
                                     {x0, y1, glyph.texLeft, glyph.texBottom, bottom}};
        for (int k = 0; k < 4; ++k, v += 13) {
            const float row[13] = {
                corners[k][0], corners[k][1], 0, 0, r, g, b, 0, corners[k][2], corners[k][3], 0, 0,
                corners[k][4]};
            std::memcpy(v, row, sizeof row);
        }
#endif

        // Two triangles: TL, TR, BR and BR, BL, TL.
        const uint16_t tl = static_cast<uint16_t>(first);
        const uint16_t tr = tl + 1, br = tl + 2, bl = tl + 3;
        uint16_t* index = cursor.stream->indices.data() + 6 * cursor.quads;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // Two stores instead of six.
        const uint64_t head =
            uint64_t(tl) | (uint64_t(tr) << 16) | (uint64_t(br) << 32) | (uint64_t(br) << 48);
        const uint32_t tail = uint32_t(bl) | (uint32_t(tl) << 16);
        std::memcpy(index, &head, sizeof head);
        std::memcpy(index + 4, &tail, sizeof tail);
#else
        const uint16_t quad[6] = {tl, tr, br, br, bl, tl};
        std::memcpy(index, quad, sizeof quad);
#endif
        ++cursor.quads;
    }

    // Cuts every stream's lists to what was written.
    void trimStreams() {
        for (StreamCursor& cursor : cursors) {
            cursor.stream->vertices.resize(4 * cursor.quads);
            cursor.stream->indices.resize(6 * cursor.quads);
        }
    }

    // The colour the next quads get: the current colour, times 1 when dim under escape codes, else 2.
    void updateVertexColor() {
        const float m = ((flags & STRINGACTION_ESCAPECODES) && !bright) ? 1.0f : 2.0f;
        vertexColor = color * m;
#if defined(__SSE2__)
        vertexColorRow = _mm_setr_ps(vertexColor(0, 0), vertexColor(1, 0), vertexColor(2, 0), 0.0f);
#endif
    }

    static constexpr size_t kMaxStreamQuads = FontRenderStream::kMaxStreamVertices / 4;
    static constexpr size_t kNoStream = ~size_t(0);

    Font* font;
    const uint32_t* codes;  // the code points, each taken as unsigned
    size_t count;
    int flags;
    const StringActionSettings& settings;
    StringActionOutput* output;
    FontRenderInfo* renderInfo;
    float scale;
    float lineStep;  // line height times scale

    Vector3 color;        // the current colour
    Vector3 vertexColor;  // what quads get: the colour times the dim/bright multiplier
#if defined(__SSE2__)
    __m128 vertexColorRow;  // the same, padded with 0, as stored in a vertex
#endif
    bool bright = false;
    std::vector<StreamCursor> cursors;  // one per stream, in the same order
    size_t current = kNoStream;         // the cursor the last quad went to
};

}  // namespace referencelayout

// What doStringAction returned for these arguments, with the geometry always kept in memory (the
// upload that followed is left out).
inline Norvo::StringActionOutput* referenceStringAction(Norvo::Font* font,
                                                        const std::vector<int32_t>& codePoints, int flags,
                                                        const Norvo::StringActionSettings* settings) {
    const Norvo::StringActionSettings defaults;
    if (!settings) settings = &defaults;
    Norvo::StringActionOutput* output = new Norvo::StringActionOutput();
    if (flags & Norvo::STRINGACTION_RENDER) output->renderInfo = new Norvo::FontRenderInfo();
    referencelayout::ReferenceLayout(font, codePoints, flags, *settings, output).run();
    return output;
}

}  // namespace NorvoTest

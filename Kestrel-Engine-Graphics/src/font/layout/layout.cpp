// Text layout: doStringAction's one walk over the code points, which measures, places the cursor,
// wraps words, reads colour escapes and writes the glyph quads straight into the render streams,
// measuring and drawing a TrueType font's glyphs as it first meets them. Depends on the font model,
// the layout's view of glyphs, the plain runs, the stream fills, the glyph quads, the GL context and
// the string utilities.
#undef NDEBUG
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "font/layout/glyphquad.h"
#include "font/layout/plainrun.h"
#include "font/layout/row.h"
#include "font/layout/streamfills.h"
#include "font/layoutglyphs.h"
#include "kestrelengine/font.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/stringutils.h"

namespace Norvo {

namespace {

using layout::GlyphQuad;
using layout::QuadIndices;
using Rows = layout::Rows;
using Row = Rows::Row;
using layout::kLineFeed;
using layout::kSpace;
using layout::Word;

constexpr uint32_t kNoPage = 0xFFFFFFFFu;  // no code point shifted right by 8 gives this
constexpr uint32_t kEscape = 27;
constexpr uint32_t kEscapeEnd = 'm';

// What a walk works in, kept for the next walk on the same thread.
struct Scratch {
    std::unique_ptr<GlyphQuad<Rows>[]> quads { new GlyphQuad<Rows>[ kGlyphsPerPage ] };
    uint32_t made[kGlyphsPerPage] = {};
    uint32_t turn = 0;
};

Scratch& threadScratch() {
    static thread_local Scratch scratch;
    return scratch;
}

// One walk of doStringAction over the code points.
class Layout {
public:
    Layout(Font* font, const std::vector<int32_t>& codePoints, int flags,
           const StringActionSettings& settings, StringActionOutput* output)
        : font(font),
          text{reinterpret_cast<const uint32_t*>(codePoints.data()), codePoints.size(), settings.scale,
               settings.wrapWidth},
          codes(text.codes),
          count(text.count),
          flags(flags),
          settings(settings),
          output(output),
          renderInfo(output->renderInfo),
          scale(settings.scale),
          lineStep(font->lineHeight * settings.scale),
          color(settings.color),
          fills(output->renderInfo, codePoints.size()) {}

    void run() {
        if (flags & STRINGACTION_WORDWRAP) {
            walk<true>();
        } else {
            walk<false>();
        }
    }

private:
    // The walk's running state lives in locals, so that it stays in registers while the geometry is
    // written; the pen is one row (pen x, pen y, pen x, pen y), moved by adding the glyph's advance.
    template <bool Wrap>
    void walk() {
        const bool escapes = flags & STRINGACTION_ESCAPECODES;
        const bool draw = renderInfo != nullptr;  // glyphs need their texture rectangles too
        Row pen = Rows::make(0.0f, lineStep, 0.0f, lineStep);
        float width = 0.0f;
        bool lastDrawn = true;
        bool cursorDone = false;
        uint32_t pageNumber = kNoPage;
        LayoutBlock block;
        uint32_t pageTexture = 0;
        Vector3 quadColor = vertexColor();

        // The glyph quads of the current block, texture and colour. Each block the walk turns to, each
        // texture and each new colour gets a new even turn; made[g] is the turn when quad g was made
        // for it and the glyph exists, the turn + 1 when it was made and the glyph is missing. The
        // quads and marks stay from walk to walk on the thread, and the turns go on, so that marks of
        // earlier walks never count.
        Scratch& scratch = threadScratch();
        GlyphQuad<Rows>* const quads = scratch.quads.get();
        uint32_t* const made = scratch.made;
        uint32_t turn = scratch.turn;
        auto nextTurn = [&turn, made]() {
            turn += 2;
            if (turn == 0) {  // after 2^31 turns the marks start over
                std::fill_n(made, kGlyphsPerPage, 0u);
                turn = 2;
            }
        };

        // Where the next quad goes: the stream being written, how many quads it has and can take.
        FontRenderStream* stream = nullptr;
        size_t quadsWritten = 0;
        size_t quadCapacity = 0;

        for (size_t i = 0; i < count; ++i) {
            const uint32_t c = codes[i];
            if (c == kLineFeed) {
                const float penY = Rows::lane1(pen) + lineStep;
                pen = Rows::make(0.0f, penY, 0.0f, penY);
                continue;
            }
            if (c == kEscape && escapes) {
                i = escapeSequence(i);
                const Vector3 next = vertexColor();
                if (std::memcmp(next.data(), quadColor.data(), 3 * sizeof(float)) != 0) {
                    quadColor = next;
                    nextTurn();
                }
                continue;
            }

            // The glyph step.
            const uint32_t p = c >> 8;
            if (p != pageNumber) {
                pageNumber = p;
                block = layoutBlock(font, p, draw);
                pageTexture = block.texture;
                if (block.trueType && draw) keepLayoutTexture(font, renderInfo, pageTexture);
                nextTurn();
            }
            const uint32_t g = c & 0xFF;
            GlyphQuad<Rows>& quad = quads[g];
            if ((made[g] | 1) != (turn | 1)) {
                const Glyph* glyph = &block.glyphs[g];
                Glyph drawn;
                if (block.trueType && draw) {
                    // Through the font's atlas, which the output keeps the glyph in.
                    uint32_t texture = pageTexture;
                    glyph = drawLayoutGlyph(font, block, g, renderInfo, texture, drawn);
                    if (texture != pageTexture) {
                        // The glyph lies in another texture of the atlas: quads made for the one before
                        // are made again (those written keep drawing from it).
                        pageTexture = texture;
                        nextTurn();
                    }
                } else if (!layoutGlyphMeasured(block, g)) {
                    measureLayoutGlyph(font, block, g);
                }
                made[g] = layout::makeGlyphQuad(*glyph, scale, quadColor, quad) ? turn : turn + 1;
            }
            if (made[g] != turn) {
                lastDrawn = false;
                continue;
            }
            if (Wrap && i > 0 && (codes[i - 1] == kSpace || !lastDrawn) &&
                layout::lookAhead(
                    text, i, Rows::lane0(pen),
                    [this, aheadNumber = pageNumber, ahead = block](uint32_t other) mutable -> const Glyph* {
                        // Measured only: drawing them is for the walk.
                        if ((other >> 8) != aheadNumber) {
                            aheadNumber = other >> 8;
                            ahead = layoutBlock(font, aheadNumber, false);
                        }
                        const uint32_t g = other & 0xFF;
                        if (!layoutGlyphMeasured(ahead, g)) measureLayoutGlyph(font, ahead, g);
                        return &ahead.glyphs[g];
                    }) == Word::Passes) {
                const float penY = Rows::lane1(pen) + lineStep;
                pen = Rows::make(settings.wrapIndent, penY, settings.wrapIndent, penY);
            }
            if (!cursorDone && settings.cursorPosition <= i) {
                cursorDone = true;
                placeCursor(Rows::lane0(pen), Rows::lane1(pen));
            }
            if (renderInfo) {
                if (!stream || stream->texture != pageTexture || quadsWritten == quadCapacity) {
                    if (stream) fills.current().quads = quadsWritten;
                    layout::StreamFill& fill = fills.fillFor(pageTexture, i);
                    stream = fill.stream;
                    quadsWritten = fill.quads;
                    quadCapacity = fill.capacity;
                }
                layout::writeQuad(reinterpret_cast<float*>(stream->vertices.data() + 4 * quadsWritten), quad,
                                  pen);
                QuadIndices(4 * quadsWritten).write(stream->indices.data() + 6 * quadsWritten);
                ++quadsWritten;
            }
            pen = Rows::add(pen, quad.advance);
            width = std::max(width, Rows::lane0(pen));
            lastDrawn = true;

            // The plain glyphs that follow, if any.
            if (renderInfo) {
                const size_t end = cursorDone ? count : std::min<size_t>(count, settings.cursorPosition);
                const layout::RunInput input{text,
                                             end,
                                             pageNumber,
                                             block.glyphs,
                                             block.measured,
                                             quads,
                                             made,
                                             turn,
                                             reinterpret_cast<float*>(stream->vertices.data()),
                                             stream->indices.data(),
                                             quadCapacity,
                                             settings.wrapIndent,
                                             lineStep};
                const layout::Run run =
                    layout::plainGlyphs<Wrap>(layout::Run{i + 1, pen, width, quadsWritten}, input);
                i = run.i - 1;
                pen = run.pen;
                width = run.width;
                quadsWritten = run.quads;
            }
        }
        if (stream) fills.current().quads = quadsWritten;
        scratch.turn = turn;

        fills.trim();
        const float penX = Rows::lane0(pen), penY = Rows::lane1(pen);
        if (!cursorDone) placeCursor(penX, penY);
        output->width = std::max(width, penX);
        output->height = std::max(penY, output->height + lineStep);
    }

    void placeCursor(float penX, float penY) {
        output->cursorX = penX;
        output->cursorY = penY;
        output->cursorHeight = lineStep;
        output->cursorWidth = 2.0f;
    }

    // The colour the next quads get: the current colour, times 1 when dim under escape codes, else 2.
    Vector3 vertexColor() const {
        const float m = ((flags & STRINGACTION_ESCAPECODES) && !bright) ? 1.0f : 2.0f;
        return color * m;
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
                color = settings.color;
            } else if (code == 1) {
                bright = true;
            } else if (code == 2) {
                bright = false;
            } else if (code >= 30 && code <= 37) {
                const int k = code - 30;
                color = makeVector3((k & 1) ? 0.5f : 0.0f, (k & 2) ? 0.5f : 0.0f, (k & 4) ? 0.5f : 0.0f);
            }
        }
        return i;
    }

    Font* font;
    const layout::WordMeasure text;  // the code points, each taken as unsigned, and the look-ahead's numbers
    const uint32_t* codes;
    size_t count;
    int flags;
    const StringActionSettings& settings;
    StringActionOutput* output;
    FontRenderInfo* renderInfo;
    float scale;
    float lineStep;  // line height times scale

    Vector3 color;  // the current colour
    bool bright = false;
    layout::StreamFills fills;
};

}  // namespace

StringActionOutput* Font::doStringAction(const std::vector<int32_t>& codePoints, int flags,
                                         const StringActionSettings* settings) {
    const StringActionSettings defaults;
    if (!settings) settings = &defaults;

    StringActionOutput* output = new StringActionOutput();
    if (flags & STRINGACTION_RENDER) output->renderInfo = new FontRenderInfo();

    Layout(this, codePoints, flags, *settings, output).run();
    if (source->kind == FONTSOURCE_TRUETYPE) finishLayoutGlyphs(this);

    checkGLError(__FILE__, "doStringAction", __LINE__);
    if (output->renderInfo && !(flags & STRINGACTION_NOUPLOAD)) {
        for (FontRenderStream* stream : output->renderInfo->streams) stream->upload(glContext);
        checkGLError(__FILE__, "doStringAction", __LINE__);
    }
    return output;
}

}  // namespace Norvo

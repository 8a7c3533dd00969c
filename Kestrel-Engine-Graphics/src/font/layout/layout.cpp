// Text layout: doStringAction's one walk over the code points, which measures, places the cursor,
// wraps words, reads colour escapes and writes the glyph quads straight into the render streams,
// building a TrueType font's glyphs as it first reads them. Depends on the font model, the font pages,
// the glyph quads, the GL context and the string utilities.
#undef NDEBUG
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "font/fontpages.h"
#include "font/layout/glyphquad.h"
#include "font/layout/row.h"
#include "kestrelengine/font.h"
#include "kestrelengine/glcontext.h"
#include "kestrelengine/stringutils.h"

namespace Norvo {

namespace {

using layout::GlyphQuad;
using layout::QuadIndices;
using Rows = layout::Rows;
using Row = Rows::Row;

constexpr uint32_t kNoPage = 0xFFFFFFFFu;  // no code point shifted right by 8 gives this
constexpr uint32_t kTab = 9;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kEscape = 27;
constexpr uint32_t kSpace = 32;
constexpr uint32_t kEscapeEnd = 'm';

// ---------------------------------------------------------------------------------------------------
// The word-wrap look-ahead

// What the look-ahead found of a word.
enum class Word {
    Fits,     // it ends (space, tab, line feed or the end of the text) within the wrap width
    Passes,   // its glyphs take the pen past the wrap width
    Unknown,  // it reaches a glyph the caller could not give: not measured
};

// The text and the numbers a look-ahead measures with.
struct WordMeasure {
    const uint32_t* codes;
    size_t count;
    float scale;
    float wrapWidth;
};

// Measures the word starting at index k from pen x, without moving the real pen: the glyphs' advances
// (missing glyphs add nothing) until the word ends or the pen passes the wrap width (strictly).
// glyphAt(c) gives code point c's measured glyph, or null to stop there with Word::Unknown.
template <typename GlyphAt>
inline Word lookAhead(const WordMeasure& text, size_t k, float x, GlyphAt glyphAt) {
    for (; k < text.count; ++k) {
        const uint32_t c = text.codes[k];
        if (c == kSpace || c == kLineFeed || c == kTab) return Word::Fits;
        const Glyph* glyph = glyphAt(c);
        if (!glyph) return Word::Unknown;
        if (glyph->exists) x += glyph->advance * text.scale;
        if (x > text.wrapWidth) return Word::Passes;
    }
    return Word::Fits;
}

// ---------------------------------------------------------------------------------------------------
// Runs of plain glyphs

// Where a run of plain glyphs starts, and where it ended.
struct Run {
    size_t i;  // the next code point
    Row pen;   // (pen x, pen y, pen x, pen y)
    float width;
    size_t quads;  // quads in the stream
};

// What a run of plain glyphs reads.
struct RunInput {
    WordMeasure text;
    size_t end;  // the run stops here at the latest: the end of the text or the cursor's code point
    uint32_t pageNumber;
    const Glyph* glyphs;       // the page's, for the wrap look-ahead
    const uint64_t* measured;  // of a page built glyph by glyph, which of them the look-ahead may read
    const GlyphQuad<Rows>* quads;
    const uint32_t* made;
    uint32_t ready;   // made[g] == ready: quad g is made for this page and its glyph exists
    float* vertices;  // the stream's lists and how many quads they hold
    uint16_t* indices;
    size_t capacity;
    float wrapIndent;
    float lineStep;
};

// The walk's glyph step for the common case, in a loop of its own so that its state stays in
// registers: glyphs of the current page whose quads are made, that exist and go to the current
// stream, with no cursor to place. It stops before the first code point that needs more (another page,
// a quad not made yet or a missing glyph, the cursor's code point, a full stream, or a word whose
// look-ahead meets another page or a glyph not measured yet) and leaves it to the full step. Line feeds and
// escapes never have their quads made on page 0, so they stop it too.
template <bool Wrap>
#if defined(__GNUC__)
__attribute__((noinline))  // its own function, so that the walk's other state does not crowd its registers
#endif
Run plainGlyphs(Run run, const RunInput& input) {
    const RunInput in = input;  // a copy the stores below cannot touch, so that it stays in registers
    size_t i = run.i;
    Row pen = run.pen;
    float width = run.width;
    size_t quads = run.quads;
    float* vertex = in.vertices + 52 * quads;
    uint16_t* index = in.indices + 6 * quads;
    QuadIndices indices(4 * quads);
    // Each step takes one code point and writes one quad.
    const size_t last = i + std::min(in.end > i ? in.end - i : 0, in.capacity - quads);
    for (; i < last; ++i) {
        const uint32_t c = in.text.codes[i];
        if ((c >> 8) != in.pageNumber) break;
        const uint32_t g = c & 0xFF;
        if (in.made[g] != in.ready) break;
        // A word start (a glyph follows a glyph here): the full step's look-ahead, on this page only.
        if (Wrap && in.text.codes[i - 1] == kSpace) {
            const Word word = lookAhead(in.text, i, Rows::lane0(pen), [&in](uint32_t c) -> const Glyph* {
                const uint32_t g = c & 0xFF;
                if ((c >> 8) != in.pageNumber || (in.measured && !pageBit(in.measured, g))) return nullptr;
                return &in.glyphs[g];
            });
            if (word == Word::Unknown) break;
            if (word == Word::Passes) {
                const float penY = Rows::lane1(pen) + in.lineStep;
                pen = Rows::make(in.wrapIndent, penY, in.wrapIndent, penY);
            }
        }
        const GlyphQuad<Rows>& quad = in.quads[g];
        layout::writeQuad(vertex, quad, pen);
        indices.write(index);
        vertex += 52;
        index += 6;
        indices.next();
        ++quads;
        pen = Rows::add(pen, quad.advance);
        width = std::max(width, Rows::lane0(pen));
    }
    return Run{i, pen, width, quads};
}

// ---------------------------------------------------------------------------------------------------
// The walk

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
          color(settings.color) {}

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
        FontPage* page = nullptr;
        uint32_t pageTexture = 0;
        Vector3 quadColor = vertexColor();

        // The glyph quads of the current page and colour. Each page the walk turns to, and each new
        // colour, gets a new even turn; made[g] is the turn when quad g was made for it and the glyph
        // exists, the turn + 1 when it was made and the glyph is missing.
        std::unique_ptr<GlyphQuad<Rows>[]> quads;
        std::unique_ptr<uint32_t[]> made;
        uint32_t turn = 0;
        if (count > 0) {
            quads.reset(new GlyphQuad<Rows>[kGlyphsPerPage]);
            made.reset(new uint32_t[kGlyphsPerPage]());
        }
        auto nextTurn = [&turn, &made]() {
            turn += 2;
            if (turn == 0) {  // after 2^31 turns the marks start over
                std::fill_n(made.get(), kGlyphsPerPage, 0u);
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
                page = layoutPage(font, p, draw);
                pageTexture = page->glTextureNum;
                nextTurn();
            }
            const uint32_t g = c & 0xFF;
            GlyphQuad<Rows>& quad = quads[g];
            if ((made[g] | 1) != (turn | 1)) {
                if (!(draw ? glyphDrawn(page, g) : glyphMeasured(page, g))) {
                    buildGlyph(font, page, g, draw);
                    if (page->glTextureNum != pageTexture) {
                        // The page's glyphs moved to a bigger texture: quads made for the old one are
                        // made again (those written already keep drawing from the old texture).
                        pageTexture = page->glTextureNum;
                        nextTurn();
                    }
                }
                made[g] = layout::makeGlyphQuad(page->glyphs[g], scale, quadColor, quad) ? turn : turn + 1;
            }
            if (made[g] != turn) {
                lastDrawn = false;
                continue;
            }
            if (Wrap && i > 0 && (codes[i - 1] == kSpace || !lastDrawn) &&
                lookAhead(
                    text, i, Rows::lane0(pen),
                    [this, aheadNumber = pageNumber, ahead = page](uint32_t other) mutable -> const Glyph* {
                        // Measured only: drawing them is for the walk.
                        if ((other >> 8) != aheadNumber) {
                            aheadNumber = other >> 8;
                            ahead = layoutPage(font, aheadNumber, false);
                        }
                        const uint32_t g = other & 0xFF;
                        if (!glyphMeasured(ahead, g)) buildGlyph(font, ahead, g, false);
                        return &ahead->glyphs[g];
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
                    if (stream) fills[currentFill].quads = quadsWritten;
                    StreamFill& fill = fillFor(pageTexture, i);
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
                const RunInput input{text,
                                     end,
                                     pageNumber,
                                     page->glyphs,
                                     page->fill ? page->fill->measured : nullptr,
                                     quads.get(),
                                     made.get(),
                                     turn,
                                     reinterpret_cast<float*>(stream->vertices.data()),
                                     stream->indices.data(),
                                     quadCapacity,
                                     settings.wrapIndent,
                                     lineStep};
                const Run run = plainGlyphs<Wrap>(Run{i + 1, pen, width, quadsWritten}, input);
                i = run.i - 1;
                pen = run.pen;
                width = run.width;
                quadsWritten = run.quads;
            }
        }
        if (stream) fills[currentFill].quads = quadsWritten;

        trimStreams();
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

    // Geometry is written straight into each stream's lists: they are sized ahead (a new stream at
    // once for every glyph still to come, within what 16-bit indices address, which with a bitmap
    // font is exactly what it receives) and cut to what was written when the walk ends. A stream's
    // fill is how far its lists are written and how far they are sized.
    struct StreamFill {
        FontRenderStream* stream;
        size_t quads;     // quads written so far
        size_t capacity;  // quads the lists are sized for
    };

    // The fill of the last stream of the texture, or of a new one when there is none or it is full;
    // its lists have room for at least one more quad.
    StreamFill& fillFor(uint32_t texture, size_t i) {
        if (currentFill == kNoStream || fills[currentFill].stream->texture != texture) {
            currentFill = kNoStream;
            for (size_t k = fills.size(); k-- > 0;) {
                if (fills[k].stream->texture == texture) {
                    currentFill = k;
                    break;
                }
            }
        }
        if (currentFill == kNoStream || fills[currentFill].quads == kMaxStreamQuads) {
            FontRenderStream* stream = new FontRenderStream(texture);
            renderInfo->streams.push_back(stream);
            const size_t quads = std::min(count - i, kMaxStreamQuads);
            stream->vertices.resize(4 * quads);
            stream->indices.resize(6 * quads);
            fills.push_back(StreamFill{stream, 0, quads});
            currentFill = fills.size() - 1;
        }
        StreamFill& fill = fills[currentFill];
        if (fill.quads == fill.capacity) {
            fill.capacity = std::min(2 * fill.quads + 1, kMaxStreamQuads);
            fill.stream->vertices.resize(4 * fill.capacity);
            fill.stream->indices.resize(6 * fill.capacity);
        }
        return fill;
    }

    // Cuts every stream's lists to what was written.
    void trimStreams() {
        for (StreamFill& fill : fills) {
            fill.stream->vertices.resize(4 * fill.quads);
            fill.stream->indices.resize(6 * fill.quads);
        }
    }

    static constexpr size_t kMaxStreamQuads = FontRenderStream::kMaxStreamVertices / 4;
    static constexpr size_t kNoStream = ~size_t(0);

    Font* font;
    const WordMeasure text;  // the code points, each taken as unsigned, and the look-ahead's numbers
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
    std::vector<StreamFill> fills;   // one per stream, in the same order
    size_t currentFill = kNoStream;  // the fill the last quad went to
};

}  // namespace

StringActionOutput* Font::doStringAction(const std::vector<int32_t>& codePoints, int flags,
                                         const StringActionSettings* settings) {
    const StringActionSettings defaults;
    if (!settings) settings = &defaults;

    StringActionOutput* output = new StringActionOutput();
    if (flags & STRINGACTION_RENDER) output->renderInfo = new FontRenderInfo();

    Layout(this, codePoints, flags, *settings, output).run();

    checkGLError(__FILE__, "doStringAction", __LINE__);
    if (output->renderInfo && !(flags & STRINGACTION_NOUPLOAD)) {
        for (FontRenderStream* stream : output->renderInfo->streams) stream->upload(glContext);
        checkGLError(__FILE__, "doStringAction", __LINE__);
    }
    return output;
}

}  // namespace Norvo

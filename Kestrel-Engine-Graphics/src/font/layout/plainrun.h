// The layout's common case and its word-wrap look-ahead: runs of plain glyphs of one block written in
// a tight loop of their own, and the look-ahead that measures a word to tell whether it passes the
// wrap width. Depends on the font model, the glyph quads and the rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "font/layout/glyphquad.h"
#include "font/layout/row.h"
#include "kestrelengine/font.h"

namespace Norvo {
namespace layout {

constexpr uint32_t kTab = 9;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kSpace = 32;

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

// Where a run of plain glyphs starts, and where it ended.
struct Run {
    size_t i;       // the next code point
    Rows::Row pen;  // (pen x, pen y, pen x, pen y)
    float width;
    size_t quads;  // quads in the stream
};

// What a run of plain glyphs reads.
struct RunInput {
    WordMeasure text;
    size_t end;  // the run stops here at the latest: the end of the text or the cursor's code point
    uint32_t pageNumber;
    const Glyph* glyphs;       // the block's, for the wrap look-ahead
    const uint64_t* measured;  // of a block measured glyph by glyph, which of them the look-ahead may read
    const GlyphQuad<Rows>* quads;
    const uint32_t* made;
    uint32_t ready;   // made[g] == ready: quad g is made for this block and stream, and its glyph exists
    float* vertices;  // the stream's lists and how many quads they hold
    uint16_t* indices;
    size_t capacity;
    float wrapIndent;
    float lineStep;
};

// The walk's glyph step for the common case, in a loop of its own so that its state stays in
// registers: glyphs of the current block whose quads are made, that exist and go to the current
// stream, with no cursor to place. It stops before the first code point that needs more (another
// block, a quad not made yet or a missing glyph, the cursor's code point, a full stream, or a word
// whose look-ahead meets another block or a glyph not measured yet) and leaves it to the full step.
// Line feeds and escapes never have their quads made on block 0, so they stop it too.
template <bool Wrap>
#if defined(__GNUC__)
__attribute__((noinline))  // its own function, so that the walk's other state does not crowd its registers
#endif
Run plainGlyphs(Run run, const RunInput& input) {
    using Row = Rows::Row;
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
        // A word start (a glyph follows a glyph here): the full step's look-ahead, on this block only.
        if (Wrap && in.text.codes[i - 1] == kSpace) {
            const Word word = lookAhead(in.text, i, Rows::lane0(pen), [&in](uint32_t c) -> const Glyph* {
                const uint32_t g = c & 0xFF;
                if ((c >> 8) != in.pageNumber || (in.measured && !((in.measured[g >> 6] >> (g & 63)) & 1)))
                    return nullptr;
                return &in.glyphs[g];
            });
            if (word == Word::Unknown) break;
            if (word == Word::Passes) {
                const float penY = Rows::lane1(pen) + in.lineStep;
                pen = Rows::make(in.wrapIndent, penY, in.wrapIndent, penY);
            }
        }
        const GlyphQuad<Rows>& quad = in.quads[g];
        writeQuad(vertex, quad, pen);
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

}  // namespace layout
}  // namespace Norvo

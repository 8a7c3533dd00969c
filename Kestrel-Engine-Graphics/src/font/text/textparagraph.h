// A paragraph of TrueType text through the whole pipeline, as the layout uses it: per paragraph its
// levels, runs, shaped glyphs and break opportunities; per line its glyphs in visual order with their
// pen positions, and where the cursor stands. Depends on the line breaker, the bidirectional steps, the
// run splitter and the shaper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "font/text/bidi.h"
#include "font/text/linebreak.h"
#include "font/text/shaper.h"
#include "font/text/textruns.h"

namespace Norvo::Text {

// What shaping made of one paragraph, text[0, length), which the caller keeps unchanged while it uses
// this. Positions are in 64ths of a pixel.
struct ShapedParagraph {
    BidiParagraph bidi;
    std::vector<uint32_t> scripts;    // per character
    std::vector<int> faces;           // per character: index into the faces, or kNoFace
    std::vector<TextRun> runs;        // in logical order
    std::vector<ShapedGlyph> glyphs;  // run by run; each run's in visual order (none for kNoFace runs)
    std::vector<size_t> runGlyphs;    // run r has glyphs [runGlyphs[r], runGlyphs[r + 1])
    std::vector<LineBreak> breaks;    // after each character
};

// One glyph of a line, placed: x from the line's left end to the glyph's origin, y up from the
// baseline, both in 64ths of a pixel.
struct PlacedGlyph {
    uint32_t glyph = 0;
    int face = 0;          // index into the faces
    uint32_t cluster = 0;  // the paragraph index of its cluster's first character
    int32_t x = 0;
    int32_t y = 0;
    int32_t advance = 0;
};

// A line's glyphs, left to right, and the pen's x at its right end.
struct LineGlyphs {
    std::vector<PlacedGlyph> glyphs;
    int32_t width = 0;
    // per character of the line, its left and right edge (a cluster of several characters shared evenly)
    std::vector<int32_t> left;
    std::vector<int32_t> right;
    std::vector<uint8_t> levels;  // per character of the line, after rule L1
    std::vector<uint32_t> order;  // the line's characters in visual order (rule L2)
};

// Shapes paragraphs and lays out their lines; keeps its buffers from one paragraph to the next. One per
// thread.
class ParagraphShaper {
public:
    // The language text is shaped for (see Shaper::setLanguage).
    void setLanguage(const std::string& tag) { shaper.setLanguage(tag); }

    // Resolves the levels, picks each character's face (faces[0] the font's own, then its fallbacks, in
    // order; a null face is never picked), cuts the runs, shapes each and finds the break
    // opportunities. Characters no face has get no glyph.
    void shape(const uint32_t* text, size_t length, ParagraphDirection direction,
               const std::vector<const ShapingFace*>& faces, ShapedParagraph& out);

    // The room each character takes, in pixels, for fitLines: each cluster's advance on its first
    // character.
    static void advances(const ShapedParagraph& paragraph, size_t length, std::vector<float>& out);

    // The line of characters [start, end) of the paragraph: levels by rule L1, runs in visual order by
    // rule L2, glyphs placed from the line's left end. Where a line's end cuts a run at a place the
    // shaped glyphs may not be cut (inside a ligature, or where HarfBuzz says the glyphs on either side
    // depend on each other), the text from the cut to the run's nearest safe place is shaped again,
    // the line being its text.
    void layOutLine(const uint32_t* text, const ShapedParagraph& paragraph,
                    const std::vector<const ShapingFace*>& faces, size_t start, size_t end, LineGlyphs& out);

    // The cursor's x on a line made by layOutLine, for logical position `position` of the paragraph
    // (from the line's start to its end): see caretPlace.
    static int32_t caretX(const LineGlyphs& line, size_t start, size_t position);

private:
    // The glyphs of characters [from, to) of a run cut by a line's ends, in visual order, into
    // `assembled`: the paragraph's where they may be cut, shaped again with the line as text elsewhere.
    void assemblePiece(const uint32_t* text, const std::vector<const ShapingFace*>& faces, const TextRun& run,
                       const ShapedGlyph* glyphs, size_t glyphCount, size_t from, size_t to, size_t lineStart,
                       size_t lineLength);

    // A run, or the part of one on a line, of one level.
    struct Piece {
        size_t start;
        size_t end;
        size_t run;
        uint8_t level;
    };

    Shaper shaper;
    // Kept from line to line so that a line allocates nothing once they have grown.
    std::vector<ShapedGlyph> assembled;
    std::vector<Piece> pieces;
    std::vector<uint8_t> pieceLevels;
    std::vector<uint32_t> pieceOrder;
};

}  // namespace Norvo::Text

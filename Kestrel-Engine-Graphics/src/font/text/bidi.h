// Both directions of text by the Unicode bidirectional algorithm (UAX #9): a paragraph's embedding
// levels (FriBidi, bidilevels.cpp; bidilevels_off.cpp keeps everything left to right), and the engine's
// own steps per line: the levels of a line (rule L1), the visual order of its pieces (rule L2) and where
// the text cursor stands. Depends on FriBidi when shaping is built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Norvo::Text {

// The direction a paragraph is laid out in: fixed, or from its first strong character (left to right
// when it has none).
enum class ParagraphDirection : uint8_t { LeftToRight, RightToLeft, Auto };

// What rule L1 needs to know of a character, and whether the layout shows it at all.
constexpr uint8_t kBidiSeparator = 1;   // a segment or paragraph separator (tab, ...)
constexpr uint8_t kBidiWhitespace = 2;  // whitespace, an isolate control, or a character of kBidiRemoved
constexpr uint8_t kBidiRemoved = 4;     // removed by rule X9: embedding and override controls, BN

// One paragraph's resolution: a level per character (even: left to right, odd: right to left).
struct BidiParagraph {
    uint8_t paragraphLevel = 0;
    std::vector<uint8_t> levels;  // per character, rules up to I2 (and L1 for the paragraph's end)
    std::vector<uint8_t> kinds;   // per character, the kBidi flags
};

// Resolves the paragraph's levels, the paragraph being text[0, length) with no paragraph separator
// inside (a separator at its end is allowed). Code points past U+10FFFF are taken as U+FFFD. Text
// with nothing right to left in it (no R, AL or AN character, no explicit control) costs one look at
// each character. False, with every level 0, when the levels cannot be resolved (the allocation
// failed, or shaping is not built in); the paragraph then reads left to right.
bool resolveParagraph(const uint32_t* text, size_t length, ParagraphDirection direction, BidiParagraph& out);

// The levels of the line made of characters [start, end) of the paragraph, after rule L1: separators,
// and the whitespace before a separator or at the end of the line, take the paragraph's level.
void lineLevels(const BidiParagraph& paragraph, size_t start, size_t end, uint8_t* levels);

// Rule L2: order[k] becomes the index of the piece shown k-th from the left, for count pieces of a line
// (characters, or runs of characters of one level each) with these levels. Cost at most count times
// the number of levels (at most 126).
void visualOrder(const uint8_t* levels, size_t count, uint32_t* order);

// Where the text cursor of a logical position stands on a line of count characters: beside the
// character at visual place `visual`, on its left or its right edge.
struct CaretPlace {
    size_t visual = 0;
    bool rightEdge = false;
};

// The cursor at logical position `position` (0 to count) of a line, whose characters have `levels` and
// the visual order `order` (from visualOrder): at the leading edge of the character at that position,
// where a character typed there in that character's direction would go (its left edge at an even
// level, its right edge at an odd one); at the end of the line, at the trailing edge of the line's
// last character. An empty line gives visual place 0, left edge.
CaretPlace caretPlace(const uint8_t* levels, const uint32_t* order, size_t count, size_t position);

}  // namespace Norvo::Text

// Line breaking by Unicode's rules (UAX #14, with its tailoring of numbers that Unicode's own test file
// uses), and the choice of where lines end in a paragraph of measured text. Depends on the generated
// table of line breaking classes (linebreakclass.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Norvo::Text {

// What may happen between one code point and the next.
enum class LineBreak : uint8_t {
    None,       // the line must not end here
    Allowed,    // it may
    Mandatory,  // it must (after a line or paragraph separator, and at the end of the text)
};

// breaks[i] for the place after code point i, for i from 0 to length - 1; the last is always Mandatory.
// Code points are taken as unsigned; those past U+10FFFF, and surrogates, count as letters (AL). Cost
// and memory are linear in the length; nothing is allocated.
void findLineBreaks(const uint32_t* text, size_t length, LineBreak* breaks);

// Whether a code point belongs to the character before it when lines are broken (a combining mark, a
// joiner, a format control such as a direction mark): what the rules treat as one with its base.
bool attachesToPrevious(uint32_t codePoint);

// Whether a code point hangs past the end of a line it ends: spaces take no room there.
bool hangsAtLineEnd(uint32_t codePoint);

// Where lines end when measured text is wrapped.
struct LineFitting {
    float wrapWidth = 512.0f;     // no line's pen may pass it (a line may reach it exactly)
    float firstLineStart = 0.0f;  // pen x at which the first line starts
    float wrapIndent = 0.0f;      // pen x at which a line begun by wrapping starts
    // pen x at which a line starts after a mandatory break: the left edge, as after a line feed
    float newLineStart = 0.0f;
};

// The lines of a paragraph: lineEnds gets, for each line in order, the index one past its last code
// point (the last line ends at length). advances[i] is the room code point i takes (for shaped text,
// the advance of its cluster on the cluster's first code point and 0 on the others). Each line is
// filled as far as it goes and ends at its last break opportunity that fits, spaces hanging; a line
// with no opportunity that fits is broken before the first cluster that does not fit (a combining
// sequence is never cut), and a cluster wider than the whole line stands on a line of its own. A
// mandatory break ends a line (one at the very end is followed by an empty line, as after a line
// feed). An empty text has one empty line. Cost linear in the length.
void fitLines(const uint32_t* text, const LineBreak* breaks, const float* advances, size_t length,
              const LineFitting& fitting, std::vector<size_t>& lineEnds);

}  // namespace Norvo::Text

// Where the lines of a wrapped paragraph end: greedy, each line as full as its break opportunities
// allow, with a break between clusters where a line has none. Depends on the line breaker.
#include <cstddef>
#include <vector>

#include "font/text/linebreak.h"
#include "font/text/linebreakclass.h"

namespace Norvo::Text {

void fitLines(const uint32_t* text, const LineBreak* breaks, const float* advances, size_t length,
              const LineFitting& fitting, std::vector<size_t>& lineEnds) {
    lineEnds.clear();
    size_t start = 0;  // the current line's first code point
    float x = fitting.firstLineStart;
    size_t opportunity = length;  // the last place the current line may end, as the index after it
    size_t i = 0;
    while (i < length) {
        const float next = x + advances[i];
        if (i > start && next > fitting.wrapWidth && !hangsAtLineEnd(text[i])) {
            size_t end = opportunity;
            if (end == length) {
                // No opportunity on this line: end it before the cluster of code point i, or, when that
                // cluster is the line's first, right after it.
                end = i;
                while (end > start && attachesToPrevious(text[end])) --end;
                if (end == start) {
                    end = i + 1;
                    while (end < length && attachesToPrevious(text[end])) ++end;
                }
            }
            lineEnds.push_back(end);
            // The code points after an opportunity are measured again on the new line; none of them
            // has an opportunity of its own, so each is measured again once at most.
            start = i = end;
            x = fitting.wrapIndent;
            opportunity = length;
            continue;
        }
        x = next;
        if (breaks[i] == LineBreak::Mandatory && i + 1 < length) {
            lineEnds.push_back(i + 1);
            start = i + 1;
            x = fitting.newLineStart;
            opportunity = length;
        } else if (breaks[i] == LineBreak::Allowed) {
            opportunity = i + 1;
        }
        ++i;
    }
    lineEnds.push_back(length);
    // A line or paragraph separator at the very end still begins a line, an empty one.
    if (length > 0) {
        const LineBreakClass last = lineBreakClass(text[length - 1]);
        if (last == LineBreakClass::BK || last == LineBreakClass::CR || last == LineBreakClass::LF ||
            last == LineBreakClass::NL)
            lineEnds.push_back(length);
    }
}

}  // namespace Norvo::Text

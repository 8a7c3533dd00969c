// The engine's own steps of the bidirectional algorithm on one line: the line's levels (rule L1), the
// visual order of its pieces (rule L2) and the place of the text cursor. Depends on nothing but the
// paragraph's levels (bidi.h).
#include <algorithm>

#include "font/text/bidi.h"

namespace Norvo::Text {

void lineLevels(const BidiParagraph& paragraph, size_t start, size_t end, uint8_t* levels) {
    // From the end back: whitespace takes the paragraph's level up to the line's end and up to each
    // separator, until something else comes.
    bool reset = true;
    for (size_t i = end; i-- > start;) {
        const uint8_t kind = paragraph.kinds[i];
        uint8_t level = paragraph.levels[i];
        if (kind & kBidiSeparator) {
            level = paragraph.paragraphLevel;
            reset = true;
        } else if (kind & kBidiWhitespace) {
            if (reset) level = paragraph.paragraphLevel;
        } else {
            reset = false;
        }
        levels[i - start] = level;
    }
}

void visualOrder(const uint8_t* levels, size_t count, uint32_t* order) {
    uint8_t highest = 0;
    uint8_t lowestOdd = 0xff;
    for (size_t i = 0; i < count; ++i) {
        order[i] = uint32_t(i);
        highest = std::max(highest, levels[i]);
        if (levels[i] % 2 == 1) lowestOdd = std::min(lowestOdd, levels[i]);
    }
    // From the highest level down to the lowest odd one, each longest sequence at that level or above
    // is reversed.
    for (unsigned level = highest; level >= lowestOdd && level > 0; --level) {
        size_t i = 0;
        while (i < count) {
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < count && levels[order[end]] >= level) ++end;
            std::reverse(order + i, order + end);
            i = end;
        }
    }
}

CaretPlace caretPlace(const uint8_t* levels, const uint32_t* order, size_t count, size_t position) {
    CaretPlace place;
    if (count == 0) return place;
    const bool atEnd = position >= count;
    const size_t logical = atEnd ? count - 1 : position;
    for (size_t k = 0; k < count; ++k) {
        if (order[k] == logical) {
            place.visual = k;
            break;
        }
    }
    const bool rightToLeft = levels[logical] % 2 == 1;
    // Leading edge of the character; past the end, the trailing edge of the last one.
    place.rightEdge = atEnd ? !rightToLeft : rightToLeft;
    return place;
}

}  // namespace Norvo::Text

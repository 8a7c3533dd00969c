// A paragraph's bidirectional embedding levels through FriBidi (rules P2 to I2), with what the engine's
// own line steps need to know of each character. Depends on FriBidi.
#include <fribidi.h>

#include <climits>
#include <new>
#include <vector>

#include "font/text/bidi.h"

namespace Norvo::Text {

namespace {

// Characters of scratch room kept between paragraphs.
constexpr size_t kKeptScratch = 1 << 16;

uint8_t kindOf(FriBidiCharType type) {
    if (type == FRIBIDI_TYPE_BS || type == FRIBIDI_TYPE_SS) return kBidiSeparator;
    if (type == FRIBIDI_TYPE_WS || FRIBIDI_IS_ISOLATE(type)) return kBidiWhitespace;
    if (type == FRIBIDI_TYPE_BN || FRIBIDI_IS_EXPLICIT(type)) return kBidiWhitespace | kBidiRemoved;
    return 0;
}

// Whether a character of this type can make anything of a left-to-right paragraph right to left, or
// change its levels at all.
bool movesLevels(FriBidiCharType type) {
    return type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL || type == FRIBIDI_TYPE_AN ||
           FRIBIDI_IS_EXPLICIT(type) || FRIBIDI_IS_ISOLATE(type);
}

}  // namespace

bool resolveParagraph(const uint32_t* text, size_t length, ParagraphDirection direction, BidiParagraph& out) {
    out.paragraphLevel = 0;
    out.levels.assign(length, 0);
    out.kinds.assign(length, 0);
    if (length == 0) {
        out.paragraphLevel = direction == ParagraphDirection::RightToLeft ? 1 : 0;
        return true;
    }
    if (length > size_t(INT_MAX)) return false;  // FriBidi counts in int

    // FriBidi's tables stop at U+10FFFF; HarfBuzz draws such values as U+FFFD too. The scratch lists
    // are kept from paragraph to paragraph.
    thread_local std::vector<FriBidiChar> chars;
    thread_local std::vector<FriBidiCharType> types;
    thread_local std::vector<FriBidiBracketType> brackets;
    thread_local std::vector<FriBidiLevel> levels;
    // A long paragraph's lists go once it is resolved, so that one does not hold memory for good.
    struct Trim {
        size_t length;
        ~Trim() {
            if (length <= kKeptScratch) return;
            chars = {};
            types = {};
            brackets = {};
            levels = {};
        }
    } trim{length};
    chars.resize(length);
    types.resize(length);
    bool needed = direction == ParagraphDirection::RightToLeft;
    for (size_t i = 0; i < length; ++i) {
        chars[i] = text[i] > 0x10FFFF ? 0xFFFD : text[i];
        types[i] = fribidi_get_bidi_type(chars[i]);
        out.kinds[i] = kindOf(types[i]);
        needed = needed || movesLevels(types[i]);
    }
    if (!needed) return true;  // every level 0, as left-to-right text resolves

    brackets.resize(length);
    levels.resize(length);
    fribidi_get_bracket_types(chars.data(), FriBidiStrIndex(length), types.data(), brackets.data());
    FriBidiParType base = direction == ParagraphDirection::LeftToRight   ? FRIBIDI_PAR_LTR
                          : direction == ParagraphDirection::RightToLeft ? FRIBIDI_PAR_RTL
                                                                         : FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), FriBidiStrIndex(length), &base,
                                             levels.data()))
        return false;
    out.paragraphLevel = FRIBIDI_IS_RTL(base) ? 1 : 0;
    for (size_t i = 0; i < length; ++i) out.levels[i] = uint8_t(levels[i]);
    return true;
}

}  // namespace Norvo::Text

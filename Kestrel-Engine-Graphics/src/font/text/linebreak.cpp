// The line breaking rules of UAX #14, one pass over the text with the little context the rules look
// back on. Depends on the generated table of line breaking classes.
#include "font/text/linebreak.h"

#include "font/text/linebreakclass.h"

namespace Norvo::Text {

namespace {

using C = LineBreakClass;

constexpr bool in(C c, C a, C b) {
    return c == a || c == b;
}
constexpr bool in(C c, C a, C b, C d) {
    return c == a || c == b || c == d;
}
constexpr bool isHangul(C c) {
    return c == C::JL || c == C::JV || c == C::JT || c == C::H2 || c == C::H3;
}
constexpr bool isLetter(C c) {
    return c == C::AL || c == C::HL;
}
constexpr bool isIdeographic(C c) {
    return c == C::ID || c == C::EB || c == C::EM;
}
constexpr bool isHardBreak(C c) {
    return c == C::BK || c == C::CR || c == C::LF || c == C::NL;
}

// Where a run of digits stands for the tailored number rule: none, inside NU (NU | SY | IS)*, or just
// after its closing CL or CP.
enum class Number : uint8_t { None, Digits, Closed };

// What the rules remember of the text before the place being decided.
struct Context {
    C before = C::BK;         // the character before the place, as the rules see it (combining marks
                              // taken into their base)
    uint8_t beforeFlags = 0;  // that character's table flags
    C beforeThat = C::BK;     // the one before it, likewise
    C lastNonSpace = C::BK;   // the last of them that is not a space
    bool afterZwj = false;    // the code point just before is a zero width joiner, whatever it joined
    Number number = Number::None;
    size_t regionalIndicators = 0;  // regional indicators in a row just before
};

// Whether the next character that is not a combining mark or joiner, from index i, is a digit.
bool digitFollows(const uint32_t* text, size_t length, size_t i) {
    for (; i < length; ++i) {
        const C c = lineBreakClass(text[i]);
        if (c != C::CM && c != C::ZWJ) return c == C::NU;
    }
    return false;
}

// The rules from LB4 on, in their order, for the place between the context's last character and `cur`
// (flags curFlags); next is the index after cur, for the one rule that looks ahead.
LineBreak decide(const Context& x, C cur, uint8_t curFlags, const uint32_t* text, size_t length,
                 size_t next) {
    const C prev = x.before;
    if (prev == C::BK) return LineBreak::Mandatory;                                              // LB4
    if (prev == C::CR && cur == C::LF) return LineBreak::None;                                   // LB5
    if (prev == C::CR || prev == C::LF || prev == C::NL) return LineBreak::Mandatory;            // LB5
    if (isHardBreak(cur)) return LineBreak::None;                                                // LB6
    if (cur == C::SP || cur == C::ZW) return LineBreak::None;                                    // LB7
    if (x.lastNonSpace == C::ZW && (prev == C::ZW || prev == C::SP)) return LineBreak::Allowed;  // LB8
    if (x.afterZwj) return LineBreak::None;                                                      // LB8a
    // LB9 and LB10 are applied by the caller: cur is never CM or ZWJ here.
    if (cur == C::WJ || prev == C::WJ) return LineBreak::None;                                    // LB11
    if (prev == C::GL) return LineBreak::None;                                                    // LB12
    if (cur == C::GL && prev != C::SP && prev != C::BA && prev != C::HY) return LineBreak::None;  // LB12a
    if (cur == C::EX) return LineBreak::None;                                                     // LB13
    // LB13 as the number tailoring has it: after a digit, LB25 decides.
    if ((in(cur, C::CL, C::CP) || in(cur, C::IS, C::SY)) && prev != C::NU) return LineBreak::None;
    const bool afterSpaces = prev == C::SP;
    const C open = afterSpaces ? x.lastNonSpace : prev;                  // the character before any spaces
    if (open == C::OP) return LineBreak::None;                           // LB14
    if (open == C::QU && cur == C::OP) return LineBreak::None;           // LB15
    if (in(open, C::CL, C::CP) && cur == C::NS) return LineBreak::None;  // LB16
    if (open == C::B2 && cur == C::B2) return LineBreak::None;           // LB17
    if (afterSpaces) return LineBreak::Allowed;                          // LB18
    if (cur == C::QU || prev == C::QU) return LineBreak::None;           // LB19
    if (cur == C::CB || prev == C::CB) return LineBreak::Allowed;        // LB20
    if (in(cur, C::BA, C::HY, C::NS) || prev == C::BB) return LineBreak::None;    // LB21
    if (x.beforeThat == C::HL && in(prev, C::HY, C::BA)) return LineBreak::None;  // LB21a
    if (prev == C::SY && cur == C::HL) return LineBreak::None;                    // LB21b
    if (cur == C::IN) return LineBreak::None;                                     // LB22
    if (isLetter(prev) && cur == C::NU) return LineBreak::None;                   // LB23
    if (prev == C::NU && isLetter(cur)) return LineBreak::None;                   // LB23
    if (prev == C::PR && isIdeographic(cur)) return LineBreak::None;              // LB23a
    if (isIdeographic(prev) && cur == C::PO) return LineBreak::None;              // LB23a
    if (in(prev, C::PR, C::PO) && isLetter(cur)) return LineBreak::None;          // LB24
    if (isLetter(prev) && in(cur, C::PR, C::PO)) return LineBreak::None;          // LB24
    // LB25, tailored: (PR | PO) × (OP | HY)? NU; (OP | HY) × NU; NU (NU | SY | IS)* × (NU | SY | IS |
    // CL | CP); NU (NU | SY | IS)* (CL | CP)? × (PO | PR).
    if (in(prev, C::PR, C::PO) &&
        (cur == C::NU || (in(cur, C::OP, C::HY) && digitFollows(text, length, next))))
        return LineBreak::None;
    if (in(prev, C::OP, C::HY) && cur == C::NU) return LineBreak::None;
    if (x.number == Number::Digits && (in(cur, C::NU, C::SY, C::IS) || in(cur, C::CL, C::CP)))
        return LineBreak::None;
    if (x.number != Number::None && in(cur, C::PO, C::PR)) return LineBreak::None;
    if (prev == C::JL && (in(cur, C::JL, C::JV) || in(cur, C::H2, C::H3))) return LineBreak::None;  // LB26
    if (in(prev, C::JV, C::H2) && in(cur, C::JV, C::JT)) return LineBreak::None;                    // LB26
    if (in(prev, C::JT, C::H3) && cur == C::JT) return LineBreak::None;                             // LB26
    if (isHangul(prev) && cur == C::PO) return LineBreak::None;                                     // LB27
    if (prev == C::PR && isHangul(cur)) return LineBreak::None;                                     // LB27
    if (isLetter(prev) && isLetter(cur)) return LineBreak::None;                                    // LB28
    if (prev == C::IS && isLetter(cur)) return LineBreak::None;                                     // LB29
    // LB30: parentheses of East Asian width do not hold on to letters and digits.
    if (in(prev, C::AL, C::HL, C::NU) && cur == C::OP && !(curFlags & kLineBreakEastAsian))
        return LineBreak::None;
    if (prev == C::CP && !(x.beforeFlags & kLineBreakEastAsian) && in(cur, C::AL, C::HL, C::NU))
        return LineBreak::None;
    if (prev == C::RI && cur == C::RI && x.regionalIndicators % 2 == 1) return LineBreak::None;  // LB30a
    if (cur == C::EM && (prev == C::EB || (x.beforeFlags & kLineBreakPictographicUnassigned)))
        return LineBreak::None;  // LB30b
    return LineBreak::Allowed;   // LB31
}

// The context after a character of class c (flags) that the rules see as a character of its own.
void advance(Context& x, C c, uint8_t flags) {
    if (c == C::NU)
        x.number = Number::Digits;
    else if (x.number == Number::Digits && in(c, C::SY, C::IS))
        x.number = Number::Digits;
    else if (x.number == Number::Digits && in(c, C::CL, C::CP))
        x.number = Number::Closed;
    else
        x.number = Number::None;
    x.regionalIndicators = c == C::RI ? x.regionalIndicators + 1 : 0;
    x.beforeThat = x.before;
    x.before = c;
    x.beforeFlags = flags;
    if (c != C::SP) x.lastNonSpace = c;
}

}  // namespace

void findLineBreaks(const uint32_t* text, size_t length, LineBreak* breaks) {
    if (length == 0) return;
    Context x;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t entry = lineBreakProperty(text[i]);
        C cur = C(entry & kLineBreakClassBits);
        const bool joiner = cur == C::ZWJ;
        if (i > 0) {
            LineBreak& place = breaks[i - 1];
            if (cur == C::CM || cur == C::ZWJ) {
                // LB9: a combining sequence stays whole and takes its base's class (no rule before it
                // breaks there once the base is none of these); LB10: without a base it is a letter.
                const C base = x.before;
                if (!isHardBreak(base) && base != C::SP && base != C::ZW) {
                    place = LineBreak::None;
                    x.afterZwj = joiner;
                    continue;
                }
                cur = C::AL;
            }
            place = decide(x, cur, entry, text, length, i + 1);
        } else if (cur == C::CM || cur == C::ZWJ) {
            cur = C::AL;  // LB10
        }
        x.afterZwj = joiner;
        advance(x, cur, entry);
    }
    breaks[length - 1] = LineBreak::Mandatory;  // LB3
}

bool attachesToPrevious(uint32_t codePoint) {
    const C c = lineBreakClass(codePoint);
    return c == C::CM || c == C::ZWJ;
}

bool hangsAtLineEnd(uint32_t codePoint) {
    return lineBreakClass(codePoint) == C::SP;
}

}  // namespace Norvo::Text

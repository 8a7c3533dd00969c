// The classes of Unicode's line breaking property as the breaker sees them, and the flags its table
// keeps beside each class. Depends on nothing; the table's generator (tools/unicode) includes it too.
#pragma once

#include <cstdint>

namespace Norvo::Text {

// Every class the breaker meets, in the table's numbering. The table has already resolved the classes
// that the rules resolve before anything else: AI, SG and XX (unassigned included) are AL; SA is CM
// for a combining mark (general category Mn or Mc) and AL otherwise; CJ is NS.
// clang-format off
#define NORVO_LINEBREAK_CLASSES(X)                                                                 \
    X(BK) X(CR) X(LF) X(NL) X(SP) X(ZW) X(ZWJ) X(CM) X(WJ) X(GL) X(BA) X(HY) X(CB) X(B2) X(BB)    \
    X(CL) X(CP) X(EX) X(IN) X(NS) X(OP) X(QU) X(IS) X(NU) X(PO) X(PR) X(SY) X(AL) X(HL) X(ID)     \
    X(EB) X(EM) X(H2) X(H3) X(JL) X(JV) X(JT) X(RI)
// clang-format on

enum class LineBreakClass : uint8_t {
#define NORVO_LINEBREAK_ENUM(name) name,
    NORVO_LINEBREAK_CLASSES(NORVO_LINEBREAK_ENUM)
#undef NORVO_LINEBREAK_ENUM
};

// A table entry: the class in the low bits, and two flags that single rules ask about.
constexpr uint8_t kLineBreakClassBits = 0x3f;
// East_Asian_Width F, W or H: an opening or closing parenthesis of that width still allows a break
// next to letters and digits.
constexpr uint8_t kLineBreakEastAsian = 0x40;
// An unassigned code point of Extended_Pictographic: it keeps an emoji modifier after it.
constexpr uint8_t kLineBreakPictographicUnassigned = 0x80;

// The table entry of a code point; values past U+10FFFF are AL, as unassigned code points are.
// Defined in the generated linebreakproperties.cpp.
uint8_t lineBreakProperty(uint32_t codePoint);

inline LineBreakClass lineBreakClass(uint32_t codePoint) {
    return LineBreakClass(lineBreakProperty(codePoint) & kLineBreakClassBits);
}

}  // namespace Norvo::Text

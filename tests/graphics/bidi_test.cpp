// Tests of both directions: every case of Unicode's BidiCharacterTest.txt through FriBidi's levels and
// the engine's own line steps (rules L1 and L2), deep nesting of direction controls, and where the
// cursor stands on lines of either direction. Depends on the bidirectional steps (internal to the
// graphics library), Debian's unicode-data and GoogleTest.
#include "font/text/bidi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Norvo::Text::BidiParagraph;
using Norvo::Text::ParagraphDirection;

const std::string kBidiCharacterTest = NORVO_TEST_SYSTEM_FILES "/usr/share/unicode/BidiCharacterTest.txt";

std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

// One line of the file: code points; paragraph direction; resolved paragraph level; levels ("x" for
// characters rule X9 removes); the visual order of the characters that are not removed.
struct Case {
    std::vector<uint32_t> text;
    ParagraphDirection direction;
    int paragraphLevel;
    std::vector<int> levels;  // -1 for "x"
    std::vector<uint32_t> order;
};

bool parseCase(const std::string& line, Case& c) {
    const std::vector<std::string> fields = split(line, ';');
    if (fields.size() != 5) return false;
    std::istringstream codes(fields[0]);
    for (std::string code; codes >> code;) c.text.push_back(uint32_t(std::stoul(code, nullptr, 16)));
    const int direction = std::stoi(fields[1]);
    c.direction = direction == 0   ? ParagraphDirection::LeftToRight
                  : direction == 1 ? ParagraphDirection::RightToLeft
                                   : ParagraphDirection::Auto;
    c.paragraphLevel = std::stoi(fields[2]);
    std::istringstream levels(fields[3]);
    for (std::string level; levels >> level;) c.levels.push_back(level == "x" ? -1 : std::stoi(level));
    std::istringstream order(fields[4]);
    for (std::string index; order >> index;) c.order.push_back(uint32_t(std::stoul(index)));
    return c.levels.size() == c.text.size();
}

// Each case is one paragraph laid out as one line. The visual order comes from the engine's own L1 and
// L2 on FriBidi's levels, with the characters rule X9 removes left out as the file leaves them out.
TEST(BidiCharacterTest, VisualOrderOfUnicodesTestFile) {
    if (!NORVO_TEST_WITH_SHAPING)
        GTEST_SKIP() << "built without shaping: every paragraph reads left to right";
    std::ifstream in(kBidiCharacterTest);
    ASSERT_TRUE(in) << "cannot read " << kBidiCharacterTest << " (Debian's unicode-data)";
    size_t cases = 0, orderAgreed = 0, levelsAgreed = 0, paragraphAgreed = 0;
    std::map<std::string, size_t> failingCharacters;  // code points of the cases whose order differs
    std::vector<std::string> wrong;
    BidiParagraph paragraph;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        Case c;
        ASSERT_TRUE(parseCase(line, c)) << line;
        ++cases;
        Norvo::Text::resolveParagraph(c.text.data(), c.text.size(), c.direction, paragraph);
        std::vector<uint8_t> levels(c.text.size());
        Norvo::Text::lineLevels(paragraph, 0, c.text.size(), levels.data());
        std::vector<uint32_t> order(c.text.size());
        Norvo::Text::visualOrder(levels.data(), levels.size(), order.data());
        std::vector<uint32_t> shown;
        for (uint32_t i : order)
            if (!(paragraph.kinds[i] & Norvo::Text::kBidiRemoved)) shown.push_back(i);
        bool sameLevels = true;
        for (size_t i = 0; i < c.text.size(); ++i)
            if (c.levels[i] >= 0 && c.levels[i] != levels[i]) sameLevels = false;
        levelsAgreed += sameLevels;
        paragraphAgreed += c.paragraphLevel == paragraph.paragraphLevel;
        if (shown == c.order) {
            ++orderAgreed;
        } else {
            if (wrong.size() < 12) wrong.push_back(line);
            std::ostringstream codes;
            for (uint32_t cp : c.text) codes << std::hex << std::uppercase << cp << " ";
            ++failingCharacters[codes.str()];
        }
    }
    ASSERT_GT(cases, 90000u) << "the whole file was read";
    const double share = double(orderAgreed) / double(cases);
    std::cout << "BidiCharacterTest.txt: visual order " << orderAgreed << " of " << cases << " cases ("
              << 100.0 * share << " %), levels " << levelsAgreed << ", paragraph level " << paragraphAgreed
              << "\n";
    for (const std::string& w : wrong) std::cout << "  differs: " << w << "\n";
    EXPECT_GE(share, 0.999) << "first disagreements:\n" << testing::PrintToString(wrong);
}

// Ten thousand nested embeddings and isolates: levels stop at the deepest the algorithm allows, the
// text still resolves, and the line steps handle it.
TEST(BidiParagraph, TenThousandNestedDirectionControls) {
    if (!NORVO_TEST_WITH_SHAPING) GTEST_SKIP() << "built without shaping";
    for (uint32_t opener : {0x202Bu, 0x202Eu, 0x2067u}) {  // RLE, RLO, RLI
        const uint32_t closer = opener == 0x2067 ? 0x2069 : 0x202C;
        std::vector<uint32_t> text(10000, opener);
        text.push_back('a');
        text.push_back(0x05D0);
        text.insert(text.end(), 10000, closer);
        BidiParagraph paragraph;
        ASSERT_TRUE(Norvo::Text::resolveParagraph(text.data(), text.size(), ParagraphDirection::LeftToRight,
                                                  paragraph));
        uint8_t deepest = 0;
        for (uint8_t level : paragraph.levels) deepest = std::max(deepest, level);
        EXPECT_LE(deepest, 126) << std::hex << opener;
        EXPECT_GE(deepest, 124) << std::hex << opener;
        std::vector<uint8_t> levels(text.size());
        Norvo::Text::lineLevels(paragraph, 0, text.size(), levels.data());
        std::vector<uint32_t> order(text.size());
        Norvo::Text::visualOrder(levels.data(), levels.size(), order.data());
        std::vector<bool> seen(text.size());
        for (uint32_t i : order) seen[i] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), long(text.size())) << "a permutation";
    }
}

// Text with nothing right to left costs one look per character and reads left to right, in either
// direction's paragraph for Auto.
TEST(BidiParagraph, LeftToRightTextAndEmptyText) {
    BidiParagraph paragraph;
    const std::vector<uint32_t> latin{'a', ' ', '1', '.'};
    Norvo::Text::resolveParagraph(latin.data(), latin.size(), ParagraphDirection::Auto, paragraph);
    EXPECT_EQ(paragraph.paragraphLevel, 0);
    EXPECT_EQ(paragraph.levels, std::vector<uint8_t>(4, 0));
    Norvo::Text::resolveParagraph(nullptr, 0, ParagraphDirection::Auto, paragraph);
    EXPECT_TRUE(paragraph.levels.empty());
}

// The cursor's place: levels of a line, a logical position, and where it stands (visual index, edge).
struct CaretCase {
    const char* name;
    std::vector<uint8_t> levels;
    size_t position;
    size_t visual;
    bool rightEdge;
};

class CaretPlaceTest : public testing::TestWithParam<CaretCase> {};

TEST_P(CaretPlaceTest, LeadingEdgeOfTheCharacterAtThePosition) {
    const CaretCase& c = GetParam();
    std::vector<uint32_t> order(c.levels.size());
    Norvo::Text::visualOrder(c.levels.data(), c.levels.size(), order.data());
    const Norvo::Text::CaretPlace place =
        Norvo::Text::caretPlace(c.levels.data(), order.data(), c.levels.size(), c.position);
    EXPECT_EQ(place.visual, c.visual);
    EXPECT_EQ(place.rightEdge, c.rightEdge);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaretPlaceTest,
    testing::Values(
        // Left to right: before each character, then after the last.
        CaretCase{"LeftToRightStart", {0, 0}, 0, 0, false},
        CaretCase{"LeftToRightMiddle", {0, 0}, 1, 1, false}, CaretCase{"LeftToRightEnd", {0, 0}, 2, 1, true},
        // Right to left: at each character's right edge, the end at the last one's left edge.
        CaretCase{"RightToLeftStart", {1, 1}, 0, 1, true}, CaretCase{"RightToLeftMiddle", {1, 1}, 1, 0, true},
        CaretCase{"RightToLeftEnd", {1, 1}, 2, 0, false},
        // "ab" then two right-to-left letters: the first of them stands at the line's right end.
        CaretCase{"MixedIntoRightToLeft", {0, 0, 1, 1}, 2, 3, true},
        CaretCase{"MixedEnd", {0, 0, 1, 1}, 4, 2, false},
        // Digits (level 2) inside right-to-left text keep their own direction.
        CaretCase{"DigitsInRightToLeft", {1, 2, 2, 1}, 1, 1, false}, CaretCase{"PastTheEnd", {0}, 7, 0, true},
        CaretCase{"EmptyLine", {}, 0, 0, false}),
    [](const testing::TestParamInfo<CaretCase>& info) { return std::string(info.param.name); });

}  // namespace

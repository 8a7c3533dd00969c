// Tests of line breaking: every break opportunity of Unicode's LineBreakTest.txt through the engine's
// breaker, and the lines fitLines makes of measured text (ideographs, closing punctuation, words longer
// than the line, combining sequences, hanging spaces, mandatory breaks, indents). Depends on the line
// breaker (internal to the graphics library), Debian's unicode-data and GoogleTest.
#include "font/text/linebreak.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Norvo::Text::LineBreak;

// Debian's unicode-data; in a Windows build NORVO_TEST_SYSTEM_FILES names the folder beside the test
// programs that holds a copy.
const std::string kLineBreakTest = NORVO_TEST_SYSTEM_FILES "/usr/share/unicode/auxiliary/LineBreakTest.txt";

std::vector<LineBreak> breaksOf(const std::vector<uint32_t>& text) {
    std::vector<LineBreak> breaks(text.size());
    Norvo::Text::findLineBreaks(text.data(), text.size(), breaks.data());
    return breaks;
}

// Every case of the file: its code points and, after each, whether the line may end there ("÷") or
// not ("×"). The file's first mark, before the first code point, is the start of the text.
TEST(LineBreakTest, EveryOpportunityOfUnicodesTestFile) {
    std::ifstream in(kLineBreakTest);
    ASSERT_TRUE(in) << "cannot read " << kLineBreakTest << " (Debian's unicode-data)";
    size_t cases = 0, places = 0, agreed = 0;
    std::vector<std::string> wrong;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::vector<uint32_t> text;
        std::vector<bool> allowed;
        for (std::string field; fields >> field;) {
            if (field == "\xc3\xb7" || field == "\xc3\x97") {
                if (!text.empty()) allowed.push_back(field == "\xc3\xb7");
            } else {
                text.push_back(uint32_t(std::stoul(field, nullptr, 16)));
            }
        }
        if (text.empty()) continue;
        ASSERT_EQ(allowed.size(), text.size()) << line;
        ++cases;
        const std::vector<LineBreak> breaks = breaksOf(text);
        bool same = true;
        for (size_t i = 0; i < text.size(); ++i) {
            ++places;
            if ((breaks[i] != LineBreak::None) == allowed[i])
                ++agreed;
            else
                same = false;
        }
        if (!same && wrong.size() < 20) wrong.push_back(line);
        EXPECT_EQ(breaks.back(), LineBreak::Mandatory) << "the end of the text: " << line;
    }
    EXPECT_GT(cases, 7000u) << "the whole file was read";
    EXPECT_EQ(agreed, places) << cases << " cases; first disagreements:\n" << testing::PrintToString(wrong);
    std::cout << "LineBreakTest.txt: " << agreed << " of " << places << " places agree, in " << cases
              << " cases\n";
}

// Bad input costs nothing special: surrogates and values past the last code point are letters, and a
// long text with no opportunity but its end is one pass.
TEST(LineBreakTest, SurrogatesAndValuesPastUnicodeAreLetters) {
    const std::vector<LineBreak> breaks = breaksOf({0xD800, 0x41, 0xDFFF, 0x110000, 0xFFFFFFFF, 0x20, 0x41});
    EXPECT_EQ(breaks,
              (std::vector<LineBreak>{LineBreak::None, LineBreak::None, LineBreak::None, LineBreak::None,
                                      LineBreak::None, LineBreak::Allowed, LineBreak::Mandatory}));
    std::vector<uint32_t> word(1 << 20, 'a');
    const std::vector<LineBreak> long_ = breaksOf(word);
    size_t allowed = 0;
    for (LineBreak b : long_) allowed += b != LineBreak::None;
    EXPECT_EQ(allowed, 1u);
}

// fitLines cases: the text with one unit of room per character (combining marks and the zero-width
// characters none), the wrap width, and the lines expected, "|" between them.
struct FitCase {
    const char* name;
    std::u32string text;
    float width;
    const char* lines;
};

std::string utf8(std::u32string s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class FitLinesTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitLinesTest, LinesEndWhereTheRulesAndTheRoomAllow) {
    const FitCase& c = GetParam();
    const std::vector<uint32_t> text(c.text.begin(), c.text.end());
    const std::vector<LineBreak> breaks = breaksOf(text);
    std::vector<float> advances;
    for (uint32_t cp : text)
        advances.push_back(Norvo::Text::attachesToPrevious(cp) || cp == 0x200B ? 0.0f : 1.0f);
    Norvo::Text::LineFitting fitting;
    fitting.wrapWidth = c.width;
    std::vector<size_t> ends;
    Norvo::Text::fitLines(text.data(), breaks.data(), advances.data(), text.size(), fitting, ends);
    std::string got;
    size_t start = 0;
    for (size_t end : ends) {
        if (!got.empty() || start > 0) got += "|";
        got += utf8(c.text.substr(start, end - start));
        start = end;
    }
    EXPECT_EQ(got, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitLinesTest,
    testing::Values(
        // Ideographs break anywhere between them, but a closing mark never starts a line: the ideograph
        // before it goes along.
        FitCase{"Ideographs", U"日本語の文章", 3, "日本語|の文章"},
        FitCase{"ClosingPunctuation", U"日本語。文章", 3, "日本|語。文|章"},
        FitCase{"OpeningPunctuation", U"日本「語文」", 3, "日本|「語|文」"},
        // Spaces hang past the end; the next word starts the next line.
        FitCase{"SpacesHang", U"ab cd ef", 2, "ab |cd |ef"},
        FitCase{"WordsFill", U"ab cd ef", 5, "ab cd |ef"},
        // A word longer than the line breaks where the rules allow it (after a hyphen), else between
        // characters, never inside a combining sequence.
        FitCase{"AfterHyphen", U"ab-cdef", 4, "ab-|cdef"}, FitCase{"LongWord", U"abcdefgh", 3, "abc|def|gh"},
        FitCase{"LongWordCombining", U"a\u0301b\u0301c\u0301d\u0301", 3, "a\u0301b\u0301c\u0301|d\u0301"},
        FitCase{"ZeroWidthSpace", U"abc\u200Bdefg", 4, "abc\u200B|defg"},
        // Mandatory breaks end a line whatever the room; one at the very end leaves an empty line after
        // it, as a line feed does.
        FitCase{"LineSeparator", U"ab\u2028cd", 10, "ab\u2028|cd"},
        FitCase{"TextEndingInSeparator", U"ab\u2028", 10, "ab\u2028|"}, FitCase{"Empty", U"", 10, ""},
        // A line may reach the width exactly.
        FitCase{"ExactFit", U"abc def", 3, "abc |def"}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// The first line and the lines after a wrap and after a mandatory break start where they are told to.
TEST(FitLines, FirstLineWrapIndentAndNewLineStart) {
    const std::u32string s = U"aa bb cc\u2028dd ee";
    const std::vector<uint32_t> text(s.begin(), s.end());
    const std::vector<LineBreak> breaks = breaksOf(text);
    const std::vector<float> advances(text.size(), 1.0f);
    Norvo::Text::LineFitting fitting;
    fitting.wrapWidth = 6;
    fitting.firstLineStart = 3;  // "aa " fits, "aa bb" would reach 8
    fitting.wrapIndent = 2;      // "bb cc" would reach 7
    fitting.newLineStart = 0;    // "dd ee" reaches 5
    std::vector<size_t> ends;
    Norvo::Text::fitLines(text.data(), breaks.data(), advances.data(), text.size(), fitting, ends);
    EXPECT_EQ(ends, (std::vector<size_t>{3, 6, 9, 14}));
}

// A cluster wider than the whole line stands on a line of its own; the text still moves on.
TEST(FitLines, ClusterWiderThanTheLineStandsAlone) {
    const std::vector<uint32_t> text{'a', 0x301, 'b', 'c'};
    const std::vector<LineBreak> breaks = breaksOf(text);
    const std::vector<float> advances{5, 0, 1, 1};
    Norvo::Text::LineFitting fitting;
    fitting.wrapWidth = 2;
    std::vector<size_t> ends;
    Norvo::Text::fitLines(text.data(), breaks.data(), advances.data(), text.size(), fitting, ends);
    EXPECT_EQ(ends, (std::vector<size_t>{2, 4}));
}

// A megabyte of text without a single opportunity is cut into full lines, in one pass.
TEST(FitLines, MegabyteWithoutOpportunity) {
    const std::vector<uint32_t> text(1 << 20, 'x');
    const std::vector<LineBreak> breaks = breaksOf(text);
    const std::vector<float> advances(text.size(), 1.0f);
    Norvo::Text::LineFitting fitting;
    fitting.wrapWidth = 1000;
    std::vector<size_t> ends;
    Norvo::Text::fitLines(text.data(), breaks.data(), advances.data(), text.size(), fitting, ends);
    ASSERT_EQ(ends.size(), (text.size() + 999) / 1000);
    for (size_t i = 0; i + 1 < ends.size(); ++i) ASSERT_EQ(ends[i], (i + 1) * 1000);
}

}  // namespace

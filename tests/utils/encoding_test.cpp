// Tests of the text encodings: hex, XML entities, backslash escapes and lenient UTF-8 both ways.
// Depends on kestrelengine/encoding.h and GoogleTest.
#include "kestrelengine/encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using CodePoints = std::vector<int32_t>;

// --- hex --------------------------------------------------------------------------------------

struct HexEncodeCase {
    std::string bytes;
    // Counts hex digits, not bytes, and is a threshold rather than a maximum: the line feed comes
    // after the pair that takes the line past it. At width 4, two bytes give 4 digits and no
    // break, and the third gives 6 and a break, even when it is the last byte. Width 6 therefore
    // puts four bytes on a line.
    int32_t lineWidth;
    std::string expected;
};

class HexEncode : public ::testing::TestWithParam<HexEncodeCase> {};

TEST_P(HexEncode, WritesLowercasePairsAndLineFeeds) {
    const HexEncodeCase& c = GetParam();
    // Old text in the output shows that the call replaces the string rather than appending to it.
    std::string out = "previous content";
    Norvo::hexEncode(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), out, c.lineWidth);
    EXPECT_EQ(c.expected, out);
}

// A literal that holds a zero byte needs the s suffix, since a std::string made from a plain
// literal ends at the first zero.
INSTANTIATE_TEST_SUITE_P(Cases, HexEncode,
                         ::testing::Values(HexEncodeCase{"", 4, ""}, HexEncodeCase{"\x0a", 1000, "0a"},
                                           HexEncodeCase{"\x01\xab\xff", 4, "01abff\n"},
                                           HexEncodeCase{"\x01\xab\xff", 2, "01ab\nff"},
                                           HexEncodeCase{"\x01\xab\xff", 1, "01\nab\nff\n"},
                                           HexEncodeCase{"\x01\xab\xff\x00\x7f"s, 6, "01abff00\n7f"},
                                           // No width: no line breaks at all.
                                           HexEncodeCase{"\x12\x34\x56", 0, "123456"},
                                           HexEncodeCase{"\x12\x34\x56", -5, "123456"}));

// The input pointer leads into the very string that is written, so the encoder has to finish with
// the bytes before it clears, grows or overwrites the output.
TEST(HexEncodeAliasing, BytesMayBeThoseOfTheOutput) {
    std::string s = "\x01\xfe";
    Norvo::hexEncode(s.data(), 2, s, 100);
    EXPECT_EQ("01fe", s);
}

struct HexDecodeCase {
    std::string text;
    std::string expected;
};

class HexDecode : public ::testing::TestWithParam<HexDecodeCase> {};

TEST_P(HexDecode, ReadsPairsSkippingWhitespace) {
    const HexDecodeCase& c = GetParam();
    // Starts at a value no decode can return, so a call that leaves the count unset cannot pass
    // for an empty result.
    int32_t count = -1;
    unsigned char* bytes = Norvo::hexDecode(c.text, count);
    // Even empty or all-whitespace text must give an array, with a count of 0. The assertion is
    // fatal because the next check reads through the pointer.
    ASSERT_NE(nullptr, bytes);
    // Built from pointer and count, because decoded bytes may include zeros and the array is not
    // taken to be terminated.
    EXPECT_EQ(c.expected, std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(count)));
    // The caller owns the decoded array and frees it with delete[].
    delete[] bytes;
}

// Whitespace may also fall inside a pair: in "a\r\nB\tc d" the digits still join as ab and cd. A
// character that is no hex digit counts as 0, so "zz" is one zero byte, and a last digit without a
// partner is dropped, so "abc" gives only 0xab.
INSTANTIATE_TEST_SUITE_P(Cases, HexDecode,
                         ::testing::Values(HexDecodeCase{"0a 0B ff", "\x0a\x0b\xff"},
                                           HexDecodeCase{"abc", "\xab"}, HexDecodeCase{"zz", "\0"s},
                                           HexDecodeCase{"", ""}, HexDecodeCase{" \t\r\n", ""},
                                           HexDecodeCase{"a", ""}, HexDecodeCase{"a\r\nB\tc d", "\xab\xcd"},
                                           HexDecodeCase{"\vA", "\x0a"},  // a vertical tab is a digit of 0
                                           HexDecodeCase{"0123456789ABCDEFabcdef",
                                                         "\x01\x23\x45\x67\x89\xab\xcd\xef\xab\xcd\xef"}));

// --- XML --------------------------------------------------------------------------------------

struct TextCase {
    // Shared by both XML suites and by the backslash unescaping suite; each reads text as the
    // input of its own direction.
    std::string text, expected;
};

class EscapeXml : public ::testing::TestWithParam<TextCase> {};
TEST_P(EscapeXml, Escapes) {
    EXPECT_EQ(GetParam().expected, Norvo::escapeXml(GetParam().text));
}
// The apostrophe is left as it is, and so are zero and high bytes.
INSTANTIATE_TEST_SUITE_P(Cases, EscapeXml,
                         ::testing::Values(TextCase{"a<b", "a&lt;b"}, TextCase{"\"", "&quot;"},
                                           TextCase{"'", "'"}, TextCase{"&<>\"", "&amp;&lt;&gt;&quot;"},
                                           TextCase{"", ""}, TextCase{"a\0b\xff"s, "a\0b\xff"s}));

class UnescapeXml : public ::testing::TestWithParam<TextCase> {};
TEST_P(UnescapeXml, Unescapes) {
    EXPECT_EQ(GetParam().expected, Norvo::unescapeXml(GetParam().text));
}
// A numeric reference yields one byte: 255 is kept, while 300 or a number too long for an integer
// yields nothing. The closing semicolon may be missing after a number ("&#65" gives A) but not
// after a name. Expected values with a zero byte before digits are split into two literals,
// because "\041" would be read as the single octal escape for '!'.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnescapeXml,
    ::testing::Values(TextCase{"&lt;b&gt; &#65;&#x42;", "<b> AB"}, TextCase{"&amp;&quot;", "&\""},
                      TextCase{"&#300;", ""}, TextCase{"&#255;", "\xff"}, TextCase{"&#;", "\0"s},
                      TextCase{"ab&", "ab"}, TextCase{"&#", ""}, TextCase{"&#65", "A"},
                      TextCase{"&#x", "\0"s}, TextCase{"&#x4a;", "J"}, TextCase{"&#x4A;", "J"},
                      // Uppercase X is not the hex marker: no digits, value 0, and the X is skipped.
                      TextCase{"&#X41;",
                               "\0"
                               "41;"s},
                      // Decimal stops at the first non-decimal digit; the stop byte is skipped.
                      TextCase{"&#6a5;", "\x06"}, TextCase{"&#65 x", "Ax"},
                      TextCase{"&#99999999999999999999999;", ""},
                      TextCase{"&#-1;",
                               "\0"
                               "1;"s},
                      // Unknown or miscased names lose the ampersand and the byte after it.
                      TextCase{"&AMP;", "MP;"}, TextCase{"&apos;", "pos;"}, TextCase{"&lt", "t"},
                      TextCase{"&&amp;", "amp;"}, TextCase{"plain", "plain"}));

// Holds for all 256 byte values because escaping turns each bare ampersand into "&amp;"; one left
// bare would cost the byte after it when unescaped.
TEST(XmlRoundTrip, UnescapeUndoesEscape) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(all, Norvo::unescapeXml(Norvo::escapeXml(all)));
}

// --- backslashes ------------------------------------------------------------------------------

struct EscapeCase {
    // Inserted as given, without being escaped itself: "\\n" keeps its single backslash in the
    // output, and an empty string removes the line feed.
    std::string text, newlineReplacement, expected;
};

class EscapeBackslashes : public ::testing::TestWithParam<EscapeCase> {};
TEST_P(EscapeBackslashes, Escapes) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(c.expected, Norvo::escapeBackslashes(c.text, c.newlineReplacement));
}
// Carriage return, double quote and backslash have fixed escapes whatever the replacement is; a
// tab passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, EscapeBackslashes,
                         ::testing::Values(EscapeCase{"one\ntwo", "\\n", "one\\ntwo"},
                                           EscapeCase{"a\nb", "<br/>", "a<br/>b"},
                                           EscapeCase{"a\nb", "", "ab"},
                                           EscapeCase{"\r\"\\\t", "\\n", "\\r\\\"\\\\\t"},
                                           EscapeCase{"", "\\n", ""}, EscapeCase{"'\0"s, "", "'\0"s}));

class UnescapeBackslashes : public ::testing::TestWithParam<TextCase> {};
TEST_P(UnescapeBackslashes, Unescapes) {
    EXPECT_EQ(GetParam().expected, Norvo::unescapeBackslashes(GetParam().text));
}
// Only n and r stand for control characters; before any other byte the backslash just disappears,
// so "\\t" gives the letter t. Reading goes left to right: in "\\\\n" the first two backslashes
// form one pair, which leaves the n as a plain letter.
INSTANTIATE_TEST_SUITE_P(Cases, UnescapeBackslashes,
                         ::testing::Values(TextCase{"one\\ntwo", "one\ntwo"},
                                           TextCase{"\\r\\\"\\\\", "\r\"\\"}, TextCase{"\\t", "t"},
                                           TextCase{"x\\", "x"}, TextCase{"\\", ""}, TextCase{"\\\\n", "\\n"},
                                           TextCase{"\\\0"s, "\0"s}));

// The round trip depends on "\\n" as the replacement; with "<br/>" or an empty string the line
// feed could not be recovered.
TEST(BackslashRoundTrip, UnescapeUndoesEscapeWithBackslashN) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(all, Norvo::unescapeBackslashes(Norvo::escapeBackslashes(all, "\\n")));
}

// --- UTF-8 ------------------------------------------------------------------------------------

struct Utf8Case {
    // Signed, and not limited to Unicode. A negative value is encoded by its 32 bits: 0xFE, then
    // six bytes of 6 bits each, the first holding just the top two. INT32_MIN has 10 there, hence
    // 0x82, and -1 has 11, hence 0x83.
    int32_t codePoint;
    std::string bytes;
};

class Utf8Encode : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Encode, EncodesAndDecodesBack) {
    const Utf8Case& c = GetParam();
    std::string out = "previous";
    Norvo::utf8Encode({c.codePoint}, out);
    EXPECT_EQ(c.bytes, out);
    CodePoints back{99};
    Norvo::utf8Decode(out, back);
    // Braces make a list of this one value; parentheses would make a vector of that many zeros.
    EXPECT_EQ(CodePoints{c.codePoint}, back);
}

// Every length boundary of the pattern, and the 7-byte form of negative values.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Encode,
    ::testing::Values(
        Utf8Case{0, "\0"s}, Utf8Case{0x41, "A"}, Utf8Case{0x7F, "\x7f"}, Utf8Case{0x80, "\xc2\x80"},
        Utf8Case{0xE9, "\xc3\xa9"}, Utf8Case{0x7FF, "\xdf\xbf"}, Utf8Case{0x800, "\xe0\xa0\x80"},
        Utf8Case{0x20AC, "\xe2\x82\xac"}, Utf8Case{0xD800, "\xed\xa0\x80"}, Utf8Case{0xFFFF, "\xef\xbf\xbf"},
        Utf8Case{0x10000, "\xf0\x90\x80\x80"}, Utf8Case{0x1F600, "\xf0\x9f\x98\x80"},
        Utf8Case{0x10FFFF, "\xf4\x8f\xbf\xbf"}, Utf8Case{0x1FFFFF, "\xf7\xbf\xbf\xbf"},
        Utf8Case{0x200000, "\xf8\x88\x80\x80\x80"}, Utf8Case{0x3FFFFFF, "\xfb\xbf\xbf\xbf\xbf"},
        Utf8Case{0x4000000, "\xfc\x84\x80\x80\x80\x80"}, Utf8Case{0x7FFFFFFF, "\xfd\xbf\xbf\xbf\xbf\xbf"},
        Utf8Case{INT32_MIN, "\xfe\x82\x80\x80\x80\x80\x80"}, Utf8Case{-1, "\xfe\x83\xbf\xbf\xbf\xbf\xbf"}));

TEST(Utf8EncodeList, ConcatenatesAndReplacesOutput) {
    std::string out = "old";
    Norvo::utf8Encode({0x48, 0xE9, 0, 0x1F600}, out);
    EXPECT_EQ("H\xc3\xa9\0\xf0\x9f\x98\x80"s, out);
    // An empty list must still clear what the previous call wrote.
    Norvo::utf8Encode({}, out);
    EXPECT_EQ("", out);
}

struct DecodeCase {
    std::string bytes;
    CodePoints expected;
};

class Utf8Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decode, DecodesLeniently) {
    CodePoints out{1, 2, 3};  // cleared first
    Norvo::utf8Decode(GetParam().bytes, out);
    EXPECT_EQ(GetParam().expected, out);
}

// Each byte after the lead shifts the value left by 6 and adds its low 6 bits, whatever its top
// bits are. "\xc3\x41" gives (3 << 6) | 1 = 0xC1, and "x\xe2\x82" ends with (2 << 6) | 2 = 0x82,
// although a third byte was due.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    ::testing::Values(
        DecodeCase{"", {}}, DecodeCase{"\xf0\x9f\x98\x80", {0x1F600}},
        DecodeCase{"a\xc3\xa9z", {'a', 0xE9, 'z'}},
        // Cut off by the end: the value built so far.
        DecodeCase{"\xe2", {2}}, DecodeCase{"\xc3", {3}}, DecodeCase{"x\xe2\x82", {'x', 0x82}},
        DecodeCase{"\xfd\xbf\xbf", {(1 << 12) | 0xFFF}},
        // A continuation byte on its own gives its low 6 bits.
        DecodeCase{"\x80", {0}}, DecodeCase{"\xbf\x80", {0x3F, 0}},
        // Marker bits of continuation bytes are not checked; overlong forms pass.
        DecodeCase{"\xc3\x41", {0xC1}}, DecodeCase{"\xc0\x80", {0}}, DecodeCase{"\xe0\x81\x81", {0x41}},
        // 0xFF stands alone; 0xFE leads seven bytes.
        DecodeCase{"\xff", {0xFF}}, DecodeCase{"\xff\x41\xff", {0xFF, 0x41, 0xFF}}, DecodeCase{"\xfe", {0}},
        DecodeCase{"\xfe\xbf\xbf\xbf\xbf\xbf\xbf", {-1}}, DecodeCase{"\0a\0"s, {0, 'a', 0}},
        DecodeCase{"0123456789abcdef\xc3\xa9",
                   {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 0xE9}}));

// Encodes the values, decodes the result and expects them back.
void expectRoundTrip(const CodePoints& values) {
    std::string bytes;
    Norvo::utf8Encode(values, bytes);
    CodePoints back;
    Norvo::utf8Decode(bytes, back);
    // Fatal, so that the loop below cannot index past the end of a shorter result.
    ASSERT_EQ(values.size(), back.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // Stops at the first mismatch; otherwise one fault could be reported for over a million
        // values.
        ASSERT_EQ(values[i], back[i]) << "at index " << i;
    }
}

TEST(Utf8RoundTrip, EveryUnicodeCodePoint) {
    CodePoints all;
    // Surrogates, 0xD800 to 0xDFFF, are included: they are encoded like any other three-byte
    // value.
    for (int32_t cp = 0; cp <= 0x10FFFF; ++cp) all.push_back(cp);
    expectRoundTrip(all);
}

TEST(Utf8RoundTrip, SpreadUpToTheTopOfThePatternAndNegatives) {
    CodePoints values;
    // Held in 64 bits because the last boundary does not fit in int32_t. Adding 1 to 3 to it, or
    // nothing, gives values that turn negative in the cast and so take the seven-byte form.
    const int64_t boundaries[] = {0x80, 0x800, 0x10000, 0x110000, 0x200000, 0x4000000, 0x80000000LL};
    for (int64_t b : boundaries) {
        for (int64_t d = -3; d <= 3; ++d)
            values.push_back(static_cast<int32_t>(static_cast<uint32_t>(b + d)));
    }
    // A stride that is prime and not a multiple of 64 reaches every bit pattern of the trailing bytes.
    for (int64_t v = 0x110000; v <= 0x7FFFFFFF; v += 4093) values.push_back(static_cast<int32_t>(v));
    // The stride alone ends 335 short of this value, the largest that takes six bytes.
    values.push_back(0x7FFFFFFF);
    values.push_back(-1);
    // Unlike -1, whose bits are all set, this has zeros among its low bits, so a misplaced
    // trailing byte would show.
    values.push_back(-12345);
    expectRoundTrip(values);
}

}  // namespace

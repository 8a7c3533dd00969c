// Tests of the byte-string helpers and ByteBuffer: affixes, trimming, splitting, URLs, named values.
// Depends on kestrelengine/stringutils.h and GoogleTest.
#include "kestrelengine/stringutils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "test_platform.h"

namespace {

using Strings = std::vector<std::string>;
using namespace std::string_literals;

// --- whitespace -------------------------------------------------------------------------------

TEST(IsWhitespace, ExactlySpaceTabCarriageReturnLineFeed) {
    // The counter is an int so that it can reach 256 and end the loop; a char or unsigned char
    // would wrap round first. The cast then covers the bytes from 128 up, which are negative where
    // char is signed.
    for (int c = 0; c < 256; ++c) {
        bool expected = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        EXPECT_EQ(expected, Norvo::isWhitespace(static_cast<char>(c))) << "byte " << c;
    }
}

// Both fields are std::string, so a case can hold a zero byte, provided it is written with the s
// suffix; a plain literal would end at that byte.
struct TrimCase {
    std::string text, expected;
};

class TrimWhitespace : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimWhitespace, Trims) {
    EXPECT_EQ(GetParam().expected, Norvo::trimWhitespace(GetParam().text));
}

// Only the ends are trimmed: the space inside "a b" stays. A byte outside the set stops the
// trimming, even a zero byte: the three bytes of "a\0 " lose the space and keep the other two.
INSTANTIATE_TEST_SUITE_P(Cases, TrimWhitespace,
                         ::testing::Values(TrimCase{"  a b \t\r\n", "a b"}, TrimCase{" \t\r\n \n", ""},
                                           TrimCase{"", ""}, TrimCase{"x", "x"},
                                           TrimCase{"\va\f", "\va\f"},  // other control bytes stay
                                           TrimCase{"\n\va", "\va"}, TrimCase{"a\0 "s, "a\0"s}));

// --- affixes ----------------------------------------------------------------------------------

struct AffixCase {
    bool suffix;  // stringEndsWith, else stringStartsWith
    // In the order the functions take them: the affix first, then the text it is looked for in.
    std::string affix, text;
    bool expected;
};

class Affix : public ::testing::TestWithParam<AffixCase> {};

TEST_P(Affix, Tests) {
    const AffixCase& c = GetParam();
    // Both functions share one table. The pair "fo" in "font" (true) and "font" in "fo" (false)
    // would fail if the two arguments were swapped.
    bool got = c.suffix ? Norvo::stringEndsWith(c.affix, c.text) : Norvo::stringStartsWith(c.affix, c.text);
    EXPECT_EQ(c.expected, got);
}

// Matching respects case, an empty affix fits every text here, and an affix longer than the text
// does not fit. In the last case the tail compared with "\0x" is "\0y"; both begin with a zero
// byte, so the comparison ends there and x against y is not reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, Affix,
    ::testing::Values(AffixCase{true, ".tga", "font.tga", true}, AffixCase{true, ".tga", "tga", false},
                      AffixCase{true, ".tga", "FONT.TGA", false}, AffixCase{true, ".tga", ".tga", true},
                      AffixCase{true, ".tga", "font.tgax", false}, AffixCase{true, "", "x", true},
                      AffixCase{false, "fo", "font", true}, AffixCase{false, "font", "fo", false},
                      AffixCase{false, "Fo", "font", false}, AffixCase{false, "", "", true},
                      // The comparison ends at a zero byte inside the strings.
                      AffixCase{false, "a\0b"s, "a\0c"s, true}, AffixCase{true, "\0x"s, "a\0y"s, true}));

// --- splitString ------------------------------------------------------------------------------

struct SplitCase {
    // A set of single characters, not one separator string: with ", " a comma and a space each
    // separate, so "tga, png" has an empty piece between them.
    std::string text, delimiters;
    // When true, an empty entry stands for each gap between two neighbouring delimiters. Nothing
    // is added for a delimiter at the very start or end of the text, so ",,," has three delimiters
    // but two empty entries, and ",a" gives just "a".
    bool keepEmpty;
    Strings expected;
};

class SplitString : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitString, Splits) {
    const SplitCase& c = GetParam();
    Strings out;
    Norvo::splitString(c.text, c.delimiters, out, c.keepEmpty);
    EXPECT_EQ(c.expected, out);
}

// With an empty delimiter set the text "abc" comes back whole, and an empty text gives no entry
// even when empty ones are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitString,
    ::testing::Values(SplitCase{"a,,b", ",", true, {"a", "", "b"}}, SplitCase{"a,,b", ",", false, {"a", "b"}},
                      SplitCase{",a", ",", true, {"a"}}, SplitCase{",,a", ",", true, {"", "a"}},
                      SplitCase{"a,,", ",", true, {"a", ""}}, SplitCase{",,,", ",", true, {"", ""}},
                      SplitCase{",,,", ",", false, {}}, SplitCase{"", ",", true, {}},
                      SplitCase{"abc", "", false, {"abc"}},
                      SplitCase{"tga, png,bmp", ", ", false, {"tga", "png", "bmp"}},
                      SplitCase{"a\\b/c//d", "\\/", false, {"a", "b", "c", "d"}},
                      SplitCase{"1;;31;", ";", false, {"1", "31"}},
                      // The zero byte always separates.
                      SplitCase{"a\0b"s, ",", false, {"a", "b"}},
                      SplitCase{"a\0\0b"s, "", true, {"a", "", "b"}},
                      // The delimiter set ends at its first zero byte.
                      SplitCase{"a;b,c", ";\0,"s, false, {"a", "b,c"}}));

// The split appends and does not clear the list, so a caller that wants only the new entries must
// start with an empty one. The second call has nothing to add, although it keeps empty entries.
TEST(SplitStringAppend, KeepsEntriesAlreadyInTheList) {
    Strings out{"old"};
    Norvo::splitString("x y", " ", out, false);
    Norvo::splitString("", " ", out, true);
    EXPECT_EQ((Strings{"old", "x", "y"}), out);
}

TEST(SplitStringAppend, TextMayLiveInTheOutputList) {
    // Appending can make the vector reallocate and move its strings, so the split must not rely on
    // out[0] staying where it was while it adds "p" and "q".
    Strings out{"p,q"};
    Norvo::splitString(out[0], ",", out, false);
    EXPECT_EQ((Strings{"p,q", "p", "q"}), out);
}

// --- splitOnce --------------------------------------------------------------------------------

struct SplitOnceCase {
    std::string text, separator;
    // Chooses the last occurrence of the separator rather than the first: "a/b/c" gives "a/b" and
    // "c" from the end, "a" and "b/c" from the start.
    bool fromEnd;
    std::string before, after;
};

class SplitOnce : public ::testing::TestWithParam<SplitOnceCase> {};

TEST_P(SplitOnce, Splits) {
    const SplitOnceCase& c = GetParam();
    // Both outputs start with old content, so a case also fails if the split leaves one unwritten,
    // as it might when the separator is not found.
    std::string before = "stale", after = "stale";
    Norvo::splitOnce(c.text, c.separator, before, after, c.fromEnd);
    EXPECT_EQ(c.before, before);
    EXPECT_EQ(c.after, after);
}

// If the separator is empty, absent or longer than the text, the whole text goes to before and
// after becomes empty, from whichever end the search runs. Part of a separator does not count:
// "a:" is not split at "::".
INSTANTIATE_TEST_SUITE_P(Cases, SplitOnce,
                         ::testing::Values(SplitOnceCase{"a/b/c", "/", true, "a/b", "c"},
                                           SplitOnceCase{"a/b/c", "/", false, "a", "b/c"},
                                           SplitOnceCase{"abc", "", false, "abc", ""},
                                           SplitOnceCase{"", "/", false, "", ""},
                                           SplitOnceCase{"abc", "/", true, "abc", ""},
                                           SplitOnceCase{"a::b::c", "::", true, "a::b", "c"},
                                           SplitOnceCase{"a::b::c", "::", false, "a", "b::c"},
                                           SplitOnceCase{"/x", "/", false, "", "x"},
                                           SplitOnceCase{"x/", "/", true, "x", ""},
                                           SplitOnceCase{"a:", "::", true, "a:", ""},
                                           SplitOnceCase{"ab", "abc", false, "ab", ""}));

// The input is also the first output here. Overwriting it with "page" before "top" had been taken
// out would lose the fragment.
TEST(SplitOnceAliasing, BeforeMayBeTheText) {
    std::string s = "page#top", fragment;
    Norvo::splitOnce(s, "#", s, fragment, false);
    EXPECT_EQ("page", s);
    EXPECT_EQ("top", fragment);
}

// --- parseUrl ---------------------------------------------------------------------------------

struct UrlCase {
    std::string url, scheme, host, path, query, fragment;
};

class ParseUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ParseUrl, Dissects) {
    const UrlCase& c = GetParam();
    // The outputs start out filled to show which ones are written. Scheme, path, query and
    // fragment are replaced, if only by an empty string, while host keeps its old value when the
    // URL names none; a caller must set host beforehand.
    std::string scheme = "x", host = "untouched", path = "x", query = "x", fragment = "x";
    EXPECT_TRUE(Norvo::parseUrl(c.url, scheme, host, path, query, fragment));
    EXPECT_EQ(c.scheme, scheme);
    EXPECT_EQ(c.host, host);
    EXPECT_EQ(c.path, path);
    EXPECT_EQ(c.query, query);
    EXPECT_EQ(c.fragment, fragment);
}

// A host without a path gets the path "/". The fragment begins at the first #, so a second one
// belongs to it, as in "f#g". Without a scheme, "//h/p" names no host: its leading slashes go and
// "h/p" is all path.
INSTANTIATE_TEST_SUITE_P(Cases, ParseUrl,
                         ::testing::Values(UrlCase{"s://h/a/b?x=1#top", "s", "h", "/a/b", "x=1", "top"},
                                           UrlCase{"file:///tmp/x", "file", "untouched", "/tmp/x", "", ""},
                                           UrlCase{"name.txt", "", "untouched", "name.txt", "", ""},
                                           UrlCase{"s://h", "s", "h", "/", "", ""},
                                           UrlCase{"s://h#f", "s", "h", "/", "", "f"},
                                           UrlCase{"s://h/p?q", "s", "h", "/p", "q", ""},
                                           UrlCase{"s://h/p?q#f#g", "s", "h", "/p", "q", "f#g"},
                                           UrlCase{"//h/p", "", "untouched", "h/p", "", ""},
                                           UrlCase{"a:", "", "untouched", "a", "", ""},
                                           UrlCase{"", "", "untouched", "", "", ""}));

// --- parseEnum --------------------------------------------------------------------------------

const Norvo::EnumValue kColours[] = {{"red", 1}, {"green", 2}, {"", 7}};

struct EnumCase {
    std::string text;
    // When false the parser gets a null stream: an unknown name still yields the default, but
    // nothing is reported.
    bool withStream;
    int32_t expected;
    std::string report;
};

class ParseEnum : public ::testing::TestWithParam<EnumCase> {};

// The default is the value of the table's entry with the empty name, 7 in kColours. That entry is
// left out of the list of possible values, and an empty text yields 7 without a report.
TEST_P(ParseEnum, FindsValueOrReportsAndDefaults) {
    const EnumCase& c = GetParam();
    std::ostringstream err;
    EXPECT_EQ(c.expected, Norvo::parseEnum(c.text, kColours, "colour", c.withStream ? &err : nullptr));
    EXPECT_EQ(c.report, err.str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseEnum,
    ::testing::Values(
        EnumCase{"green", true, 2, ""}, EnumCase{"red", true, 1, ""},
        EnumCase{"blue", true, 7,
                 "Unknown value (blue) for field colour\nPossible values are...\n  red\n  green\n"},
        EnumCase{"Red", true, 7,
                 "Unknown value (Red) for field colour\nPossible values are...\n  red\n  green\n"},
        EnumCase{"", true, 7, ""}, EnumCase{"blue", false, 7, ""}));

// With no named entry the heading is still printed, with nothing below it, and the default comes
// back.
TEST(ParseEnumEmptyTable, ListsNoValues) {
    const Norvo::EnumValue onlyDefault[] = {{"", -3}};
    std::ostringstream err;
    EXPECT_EQ(-3, Norvo::parseEnum("x", onlyDefault, "f", &err));
    EXPECT_EQ("Unknown value (x) for field f\nPossible values are...\n", err.str());
}

// --- ByteBuffer -------------------------------------------------------------------------------

TEST(ByteBuffer, DefaultIsEmptyAndGrowsByAppend) {
    Norvo::ByteBuffer b;
    EXPECT_EQ(nullptr, b.getData());
    EXPECT_EQ(0, b.getSize());
    // With no bytes held, a read returns null, even one that asks for no copy.
    EXPECT_EQ(nullptr, b.read(nullptr, 1));
    b.append("abc", 3);
    // Appending zero bytes is allowed and leaves the content as it was; the next append carries on
    // after "abc".
    b.append("", 0);
    b.append("de", 2);
    ASSERT_EQ(5, b.getSize());
    EXPECT_EQ(0, std::memcmp(b.getData(), "abcde", 5));
}

TEST(ByteBuffer, CopyOwnsItsBytesAndReferenceUsesTheCallers) {
    char source[] = "xyz";
    Norvo::ByteBuffer copy(source, 3, true);
    Norvo::ByteBuffer ref(source, 3, false);
    // Changed after both buffers are built: the copy must still show 'x', while the reference
    // keeps pointing at this array.
    source[0] = 'Q';
    EXPECT_NE(source, copy.getData());
    EXPECT_EQ('x', copy.getData()[0]);
    EXPECT_EQ(source, ref.getData());
    copy.append("!", 1);
    EXPECT_EQ(0, std::memcmp(copy.getData(), "xyz!", 4));
}

TEST(ByteBufferDeathTest, AppendToBorrowedBytesFailsTheAssertion) {
    // In this style the child process starts the test program afresh and runs it up to the death
    // statement, instead of going on from a bare fork, which is risky if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char source[] = "xyz";
    EXPECT_DEATH(
        {
            Norvo::ByteBuffer ref(source, 3, false);
            ref.append("a", 1);
        },
        NorvoTest::standardAssertionReport("myOwnData"));
}

TEST(ByteBuffer, ReadWalksTheBytesAndZeroFillsPastTheEnd) {
    Norvo::ByteBuffer b("0123456", 7, true);
    char four[4];
    // The result is the address in the buffer where the read began, not the destination, so it can
    // be compared with getData() plus the offset.
    EXPECT_EQ(b.getData(), b.read(four, 4));
    EXPECT_EQ(0, std::memcmp(four, "0123", 4));

    char eight[8];
    // Filled with a byte other than zero, so that the five zeros expected after "456" must have
    // been written by the read.
    std::memset(eight, 'x', sizeof eight);
    EXPECT_EQ(b.getData() + 4, b.read(eight, 8));  // 3 remain: copied, the other 5 are zero
    EXPECT_EQ(0, std::memcmp(eight, "456\0\0\0\0\0", 8));
    EXPECT_EQ(nullptr, b.read(eight, 1));  // the cursor went past the end

    b.resetRead();
    EXPECT_EQ(b.getData(), b.read(nullptr, 6));  // no destination: only the cursor moves
    // Six of the seven bytes are passed, so this read takes the last one, at offset 6. The next
    // starts exactly at the end and returns null.
    EXPECT_EQ(b.getData() + 6, b.read(nullptr, 1));
    EXPECT_EQ(nullptr, b.read(nullptr, 1));
}

struct CompareCase {
    std::string mine, theirs;
    // The exact result, -1, 0 or 1, not merely its sign.
    int expected;
};

class ByteBufferCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(ByteBufferCompare, OrdersByLengthThenSignedBytes) {
    const CompareCase& c = GetParam();
    Norvo::ByteBuffer b(c.mine.data(), static_cast<int32_t>(c.mine.size()), true);
    EXPECT_EQ(c.expected, b.compare(c.theirs.data(), static_cast<int32_t>(c.theirs.size())));
}

// Length decides before content: "abc" is above "zz" because it is longer, although 'a' is below
// 'z'. Bytes matter only between equal lengths; there 0xff counts as -1 and so is below 0x01.
INSTANTIATE_TEST_SUITE_P(Cases, ByteBufferCompare,
                         ::testing::Values(CompareCase{"", "", 0}, CompareCase{"abc", "abc", 0},
                                           CompareCase{"abc", "zz", 1}, CompareCase{"zz", "abc", -1},
                                           CompareCase{"abd", "abc", 1}, CompareCase{"abc", "abd", -1},
                                           // Bytes compare as signed: 0x80 is below 0x01.
                                           CompareCase{"\x80", "\x01", -1}, CompareCase{"\x01", "\xff", 1}));

}  // namespace

// Tests of the path functions: normalisation, parent and base name, prefix strip, extension filter.
// Depends on kestrelengine/filesystem.h and GoogleTest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrelengine/filesystem.h"

using namespace Norvo::FileSystem;

namespace {

struct PathCase {
    const char* input;
    const char* expected;
};

class NormalizePathTest : public ::testing::TestWithParam<PathCase> {};

// The input is part of the message because the tests of this table are numbered, not named.
TEST_P(NormalizePathTest, GivesCanonicalRelativeForm) {
    const PathCase& c = GetParam();
    EXPECT_EQ(normalizePath(c.input), c.expected) << "input '" << c.input << "'";
}

// Code may normalise a path twice without changing it. The delicate result is "../", whose slash
// must survive a second pass although the slash of "a//b/" is dropped.
TEST_P(NormalizePathTest, IsIdempotent) {
    const std::string once = normalizePath(GetParam().input);
    EXPECT_EQ(normalizePath(once), once);
}

// A ".." removes the name before it, and one with nothing left to remove stays in front: in
// "x/../../y" the first removes x and the second remains, giving "../y". A result made of ".."
// parts alone ends in a slash. "a..b" and "..." are ordinary names. A leading slash goes, but a
// drive such as "D:" stays.
const PathCase kNormalizeCases[] = {
    {"", ""},
    {".", ""},
    {"/", ""},
    {"a/./b", "a/b"},
    {"a//b/", "a/b"},
    {"/usr/x", "usr/x"},
    {"\\a\\b", "a/b"},
    {"D:\\data\\f.txt", "D:/data/f.txt"},
    {"..", "../"},
    {"../..", "../../"},
    {"../a", "../a"},
    {"a/..", ""},
    {"a/../..", "../"},
    {"x/../../y", "../y"},
    {"a/b/../../c", "c"},
    {"a..b/.../c", "a..b/.../c"},
    {"./fonts\\big.tga", "fonts/big.tga"},
    {"dir\\sub/../a.txt", "dir/a.txt"},
    {"a/./../b/./c/..", "b"},
};
INSTANTIATE_TEST_SUITE_P(Table, NormalizePathTest, ::testing::ValuesIn(kNormalizeCases));

TEST(NormalizePath, ZeroByteSeparatesLikeASlash) {
    // The length is passed because a string built from the literal alone would stop at the zero
    // byte.
    EXPECT_EQ(normalizePath(std::string("a\0b", 3)), "a/b");
    EXPECT_EQ(normalizePath(std::string("\0x/\0", 4)), "x");
}

struct SplitCase {
    const char* path;
    const char* parent;
    const char* base;
};

class ParentAndBaseTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParentAndBaseTest, SplitsAtTheLastSeparator) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(getParentDirectory(c.path), c.parent) << "path '" << c.path << "'";
    EXPECT_EQ(getBaseName(c.path), c.base) << "path '" << c.path << "'";
}

// The split is purely textual: one separator is removed and nothing is normalised, so "a//b" has
// the parent "a/" and "a/b/" has an empty base name. "/a" and "a" both give an empty parent, so
// the result does not tell them apart.
const SplitCase kSplitCases[] = {
    {"a/b/c.txt", "a/b", "c.txt"},
    {"c.txt", "", "c.txt"},
    {"a", "", "a"},
    {"/a", "", "a"},
    {"/x", "", "x"},
    {"a\\b", "a", "b"},
    {"a/b\\c", "a/b", "c"},
    {"a/b/", "a/b", ""},
    {"", "", ""},
    {"a//b", "a/", "b"},
};
INSTANTIATE_TEST_SUITE_P(Table, ParentAndBaseTest, ::testing::ValuesIn(kSplitCases));

TEST(StripPrefix, RemovesOnlyAMatchingPrefix) {
    EXPECT_EQ(stripPrefix("data/a.txt", "data/"), "a.txt");
    EXPECT_EQ(stripPrefix("data/a.txt", "other/"), "data/a.txt");
    // A prefix longer than the path cannot match, even when the path is the start of it.
    EXPECT_EQ(stripPrefix("data", "data/a.txt"), "data");
    EXPECT_EQ(stripPrefix("data/a.txt", ""), "data/a.txt");
    EXPECT_EQ(stripPrefix("data/a.txt", "data/a.txt"), "");
}

TEST(FilterFilesByExtension, KeepsExactSuffixMatchesInInputOrder) {
    std::vector<std::string> out;
    // The dot is required, so "txt" and "atxt" are left out while ".txt" stays, and "a.TXT" fails
    // because case counts.
    filterFilesByExtension("txt", {"a.txt", "a.TXT", "atxt", "txt", "b.txt", ".txt"}, out);
    EXPECT_EQ(out, (std::vector<std::string>{"a.txt", "b.txt", ".txt"}));
}

TEST(FilterFilesByExtension, AcceptsCommaAndSpaceSeparatedLists) {
    const std::vector<std::string> names = {"x.tga", "y.png", "z.jpg", "w.png"};
    // The order of the list has no effect: "png, tga" still gives x.tga first, because the output
    // follows the names. Empty items between separators are skipped.
    for (const char* list : {"png, tga", "png,tga", " tga  png ,", "tga,,png"}) {
        std::vector<std::string> out;
        filterFilesByExtension(list, names, out);
        EXPECT_EQ(out, (std::vector<std::string>{"x.tga", "y.png", "w.png"})) << "list '" << list << "'";
    }
}

TEST(FilterFilesByExtension, AppendsAndSkipsOnlyARepeatOfTheLastElement) {
    // 'a.tar.gz' matches both extensions and is appended once; the 'b.gz' already at the end of
    // the output is not repeated, but an earlier equal name does not stop an append.
    std::vector<std::string> out = {"a.tar.gz", "b.gz"};
    // "b.gz" equals the last element and is skipped. "a.tar.gz" is appended, since the last
    // element is still "b.gz", and its second match then finds itself at the end. "c.zip" matches
    // neither.
    filterFilesByExtension("gz tar.gz", {"b.gz", "a.tar.gz", "c.zip"}, out);
    EXPECT_EQ(out, (std::vector<std::string>{"a.tar.gz", "b.gz", "a.tar.gz"}));
}

TEST(FilterFilesByExtension, EmptyListKeepsNothing) {
    std::vector<std::string> out;
    filterFilesByExtension("", {"a.txt", "b"}, out);
    // A list of separators alone counts as empty, and empty does not mean "everything": even "b",
    // which has no extension, is left out.
    filterFilesByExtension(" , ", {"a.txt", "b"}, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace

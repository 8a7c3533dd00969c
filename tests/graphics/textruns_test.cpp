// Tests of cutting a paragraph into runs: each character's face from a font and its fallbacks (marks
// and joiners stay with their base), the scripts Common and Inherited characters and brackets take, and
// the runs of one level, script and face. Depends on the run splitter and the shaper's script lookup
// (internal to the graphics library) and GoogleTest.
#include "font/text/textruns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "font/text/shaper.h"

namespace {

using Norvo::Text::kNoFace;

// Faces by the characters they have: face 0 has only what is in the first set, and so on.
struct FaceCase {
    const char* name;
    std::vector<std::set<uint32_t>> faces;
    std::u32string text;
    std::vector<int> expected;
};

class ChooseFacesTest : public testing::TestWithParam<FaceCase> {};

TEST_P(ChooseFacesTest, FirstFaceThatHasTheCharacter) {
    const FaceCase& c = GetParam();
    const std::vector<uint32_t> text(c.text.begin(), c.text.end());
    std::vector<int> faces;
    Norvo::Text::chooseFaces(
        text.data(), text.size(), c.faces.size(),
        [&c](size_t face, uint32_t cp) { return c.faces[face].count(cp) > 0; }, faces);
    EXPECT_EQ(faces, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseFacesTest,
    testing::Values(
        FaceCase{"InOrder", {{'a', 'b'}, {'b', 'c'}}, U"abc", {0, 0, 1}},
        FaceCase{"MissingEverywhere", {{'a'}, {'c'}}, U"axc", {0, kNoFace, 1}},
        // A mark stays with its base's face when that face has it, even if an earlier face has it too.
        FaceCase{"MarkStaysWithBase", {{'a', 0x301}, {'c', 0x301}}, U"c\u0301a\u0301", {1, 1, 0, 0}},
        // A mark the base's face lacks goes to the first face that has it.
        FaceCase{"MarkElsewhere", {{'a', 0x301}, {'c'}}, U"c\u0301", {1, 0}},
        // A joiner or a direction mark no face has stays in its base's run.
        FaceCase{"JoinerNoFaceHas", {{'a'}, {'c'}}, U"c\u200Dc\u200Ea", {1, 1, 1, 1, 0}},
        // Nothing to attach to: a mark at the start, or after a missing character.
        FaceCase{"MarkWithoutBase", {{'a'}}, U"\u0301x\u0301a", {kNoFace, kNoFace, kNoFace, 0}},
        FaceCase{"NoFaces", {}, U"ab", {kNoFace, kNoFace}}),
    [](const testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

TEST(SplitRuns, LongestRunsOfOneLevelScriptAndFace) {
    const std::vector<uint8_t> levels{0, 0, 1, 1, 1, 0};
    const std::vector<uint32_t> scripts{1, 1, 2, 2, 2, 2};
    const std::vector<int> faces{0, 0, 0, 1, 1, 1};
    std::vector<Norvo::Text::TextRun> runs;
    Norvo::Text::splitRuns(levels.data(), scripts.data(), faces.data(), levels.size(), runs);
    ASSERT_EQ(runs.size(), 4u);
    const size_t starts[] = {0, 2, 3, 5}, ends[] = {2, 3, 5, 6};
    for (size_t r = 0; r < runs.size(); ++r) {
        EXPECT_EQ(runs[r].start, starts[r]);
        EXPECT_EQ(runs[r].end, ends[r]);
        EXPECT_EQ(runs[r].level, levels[starts[r]]);
        EXPECT_EQ(runs[r].script, scripts[starts[r]]);
        EXPECT_EQ(runs[r].face, faces[starts[r]]);
    }
    Norvo::Text::splitRuns(nullptr, nullptr, nullptr, 0, runs);
    EXPECT_TRUE(runs.empty());
}

// Scripts of Common and Inherited characters, from Unicode's Scripts property as HarfBuzz has it.
struct ScriptCase {
    const char* name;
    std::u32string text;
    std::string scripts;  // one letter per character: L Latin, A Arabic, H Han, C Common
};

class ResolveScriptsTest : public testing::TestWithParam<ScriptCase> {};

TEST_P(ResolveScriptsTest, CommonCharactersTakeTheTextsScript) {
    if (!NORVO_TEST_WITH_SHAPING) GTEST_SKIP() << "built without shaping: every character is Common";
    const ScriptCase& c = GetParam();
    const std::vector<uint32_t> text(c.text.begin(), c.text.end());
    std::vector<uint32_t> scripts;
    Norvo::Text::resolveScripts(text.data(), text.size(), scripts);
    std::string got;
    for (uint32_t s : scripts) {
        got += s == Norvo::Text::scriptTag('L', 'a', 't', 'n')   ? 'L'
               : s == Norvo::Text::scriptTag('A', 'r', 'a', 'b') ? 'A'
               : s == Norvo::Text::scriptTag('H', 'a', 'n', 'i') ? 'H'
               : s == Norvo::Text::kScriptCommon                 ? 'C'
                                                                 : '?';
    }
    EXPECT_EQ(got, c.scripts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveScriptsTest,
    testing::Values(
        // Leading Common characters wait for the first script; later ones take the one before them.
        ScriptCase{"LeadingAndTrailing", U"1. ab, \u0627\u0644 2", "LLLLLLLAAAA"},
        // A mark takes its base's script.
        ScriptCase{"Mark", U"a\u0301\u0627\u064E", "LLAA"},
        // Brackets take the script around them, and a closing one its opening one's.
        ScriptCase{"Brackets", U"ab (\u0627) \u4E2D", "LLLLALLH"}, ScriptCase{"AllCommon", U"12 !", "CCCC"},
        ScriptCase{"Empty", U"", ""}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

}  // namespace

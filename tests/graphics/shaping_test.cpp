// Tests of shaping: words of the world's scripts from Debian's locale data (and Latin words with kerning
// and ligatures from Debian's copy of the GPL) shaped through the engine's paragraph pipeline agree glyph
// for glyph with HarfBuzz's hb-shape at the same size; brackets mirror in right-to-left text; fallback
// faces take the characters a face lacks; lines cut inside a word are shaped again; damaged shaping
// tables and hostile text neither crash nor cost more than linear. Depends on the text pipeline (internal
// to the graphics library), FreeType, HarfBuzz, the console, hb-shape (libharfbuzz-bin), Debian's fonts
// (fonts-noto-core, fonts-noto-cjk, fonts-dejavu-core), locales and base-files, and GoogleTest. hb-shape
// and the data are the host's (test_platform.h): a Windows build's test under Wine checks the engine's
// HarfBuzz for Windows against Debian's own.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "font/text/linebreak.h"
#include "font/text/textparagraph.h"
#include "kestrelengine/console.h"
#include "test_platform.h"
#include "test_support.h"

namespace {

using Norvo::Text::ParagraphShaper;
using Norvo::Text::ShapedGlyph;
using Norvo::Text::ShapedParagraph;
using Norvo::Text::ShapingFace;
using Text = std::vector<uint32_t>;

// The host's paths: hb-shape is given them as they are, this program opens them through hostFile.
const std::string kHbShape = "/usr/bin/hb-shape";
const std::string kNoto = "/usr/share/fonts/truetype/noto/";
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::string utf8(const Text& text) {
    std::string out;
    for (uint32_t c : text) {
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

std::string hex(const Text& text) {
    std::ostringstream out;
    for (size_t i = 0; i < text.size(); ++i) out << (i ? "," : "") << std::hex << std::uppercase << text[i];
    return out.str();
}

std::string scriptName(uint32_t tag) {
    return std::string{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

// FreeType faces sized as the engine sizes TrueType faces: a 16-pixel line from ascender to descender.
class FreeTypeFaces {
public:
    FreeTypeFaces() { FT_Init_FreeType(&library); }
    ~FreeTypeFaces() {
        for (auto& entry : faces) FT_Done_Face(entry.second);
        FT_Done_FreeType(library);
    }
    FT_Face face(const std::string& path, long index = 0) {
        const std::string key = path + "#" + std::to_string(index);
        auto found = faces.find(key);
        if (found != faces.end()) return found->second;
        FT_Face face = nullptr;
        if (FT_New_Face(library, NorvoTest::hostFile(path).c_str(), index, &face)) return nullptr;
        sizeLikeTheEngine(face);
        faces[key] = face;
        return face;
    }
    FT_Face fromMemory(const std::string& bytes) {
        memory.push_back(bytes);
        FT_Face face = nullptr;
        const std::string& kept = memory.back();
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(kept.data()), FT_Long(kept.size()),
                               0, &face))
            return nullptr;
        sizeLikeTheEngine(face);
        faces["memory" + std::to_string(memory.size())] = face;
        return face;
    }

private:
    static void sizeLikeTheEngine(FT_Face face) {
        FT_Size_RequestRec request{};
        request.type = int64_t(face->ascender) - face->descender > 0 ? FT_SIZE_REQUEST_TYPE_REAL_DIM
                                                                     : FT_SIZE_REQUEST_TYPE_NOMINAL;
        request.height = 16 * 64;
        FT_Request_Size(face, &request);
    }
    FT_Library library = nullptr;
    std::map<std::string, FT_Face> faces;
    std::list<std::string> memory;
};

// ---------------------------------------------------------------------------------------------------
// Words from outside data

// Which scripts' words are checked, by the blocks their letters come from, with the face they are
// shaped with.
struct WordSet {
    const char* name;
    uint32_t first, last;  // the block; CJK also takes kana and hangul (below)
    std::string font;
    long faceIndex;
};

bool inSet(const WordSet& set, uint32_t c) {
    if (c >= set.first && c <= set.last) return true;
    if (std::string(set.name) == "CJK") return (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7AF);
    return false;
}

// The quoted strings of the locales' data ("<U0627><U0644>..."): month and day names, countries,
// languages, answers. Read once.
const std::vector<Text>& localeStrings() {
    static const std::vector<Text> strings = [] {
        std::set<Text> found;
        const std::regex quoted("\"((?:<U[0-9A-Fa-f]{4,8}>)+)\"");
        const std::regex code("<U([0-9A-Fa-f]{4,8})>");
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(NorvoTest::hostFile("/usr/share/i18n/locales"), error)) {
            std::ifstream in(entry.path());
            const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::sregex_iterator m(data.begin(), data.end(), quoted), end; m != end; ++m) {
                const std::string s = (*m)[1];
                Text text;
                for (std::sregex_iterator c(s.begin(), s.end(), code); c != end; ++c)
                    text.push_back(uint32_t(std::stoul((*c)[1], nullptr, 16)));
                found.insert(text);
            }
        }
        return std::vector<Text>(found.begin(), found.end());
    }();
    return strings;
}

// Words of a set: at least two letters of it, single spaces between words allowed; `count` of them
// spread evenly over all there are, in code point order, so that the choice is the same on every run.
std::vector<Text> wordsOf(const WordSet& set, size_t count) {
    std::vector<Text> all;
    for (const Text& s : localeStrings()) {
        size_t letters = 0;
        bool fits = !s.empty() && s.front() != ' ' && s.back() != ' ';
        for (size_t i = 0; fits && i < s.size(); ++i) {
            if (s[i] == ' ')
                fits = s[i - 1] != ' ';
            else if (inSet(set, s[i]))
                ++letters;
            else
                fits = false;
        }
        if (fits && letters >= 2) all.push_back(s);
    }
    std::vector<Text> chosen;
    for (size_t k = 0; k < count && k < all.size(); ++k)
        chosen.push_back(all[k * all.size() / std::min(count, all.size())]);
    return chosen;
}

// Latin words that kern or join in most faces: from Debian's copy of the GPL (base-files), the words
// with "ff", "fi" or "fl", and capitalised words (a capital beside a small letter is a kerning pair).
std::vector<Text> latinWords(size_t count) {
    std::ifstream in(NorvoTest::hostFile("/usr/share/common-licenses/GPL-3"));
    std::set<std::string> ligatures, capitals;
    std::string word;
    for (char c; in.get(c);) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word += c;
            continue;
        }
        if (word.size() >= 2) {
            if (word.find("ff") != std::string::npos || word.find("fi") != std::string::npos ||
                word.find("fl") != std::string::npos)
                ligatures.insert(word);
            else if (word[0] >= 'A' && word[0] <= 'Z' && word[1] >= 'a' && word[1] <= 'z')
                capitals.insert(word);
        }
        word.clear();
    }
    std::vector<Text> chosen;
    for (const std::set<std::string>* words : {&ligatures, &capitals}) {
        const std::vector<std::string> all(words->begin(), words->end());
        const size_t take = std::min(count / 2, all.size());
        for (size_t k = 0; k < take; ++k) {
            const std::string& w = all[k * all.size() / take];
            chosen.push_back(Text(w.begin(), w.end()));
        }
    }
    return chosen;
}

// ---------------------------------------------------------------------------------------------------
// hb-shape

struct HbGlyph {
    uint32_t glyph, cluster;
    int32_t ax, ay, dx, dy;
    bool operator==(const HbGlyph& o) const {
        return glyph == o.glyph && cluster == o.cluster && ax == o.ax && ay == o.ay && dx == o.dx &&
               dy == o.dy;
    }
};

std::ostream& operator<<(std::ostream& out, const HbGlyph& g) {
    return out << g.glyph << "=" << g.cluster << "@" << g.dx << "," << g.dy << "+" << g.ax << "," << g.ay;
}

// How one run is shaped, as hb-shape's options say it.
struct HbRun {
    std::string font;
    long faceIndex = 0;
    int32_t scale = 0;
    bool rightToLeft = false;
    uint32_t script = 0;
    bool bot = false, eot = false;
    Text before, after;  // context
};

// hb-shape's glyphs for each text, shaped as `run` says, one process for them all. Its locale is C: the
// engine names no language unless told, and hb-shape would take one from the environment.
std::vector<std::vector<HbGlyph>> hbShape(const HbRun& run, const std::vector<Text>& texts,
                                          const std::string& folder) {
    const std::string input = folder + "/texts.txt";
    {
        std::ofstream out(input, std::ios::binary);
        for (const Text& t : texts) out << utf8(t) << "\n";
    }
    const std::string hostInput = NorvoTest::hostPath(input);
    EXPECT_FALSE(hostInput.empty()) << "the host cannot read " << input;
    std::vector<std::string> argv{kHbShape,
                                  "--font-funcs=ot",
                                  "--font-size=" + std::to_string(run.scale),
                                  "--face-index=" + std::to_string(run.faceIndex),
                                  std::string("--direction=") + (run.rightToLeft ? "rtl" : "ltr"),
                                  "--script=" + scriptName(run.script),
                                  "--no-glyph-names",
                                  "--output-format=json",
                                  "--text-file=" + hostInput};
    if (run.bot) argv.push_back("--bot");
    if (run.eot) argv.push_back("--eot");
    if (!run.before.empty()) argv.push_back("--unicodes-before=" + hex(run.before));
    if (!run.after.empty()) argv.push_back("--unicodes-after=" + hex(run.after));
    argv.push_back(run.font);
    const NorvoTest::ChildResult r = NorvoTest::runHostProgram(argv, {{"LC_ALL", "C"}, {"LANG", "C"}});
    EXPECT_EQ(NorvoTest::exitCode(r), 0) << r.err;
    std::vector<std::vector<HbGlyph>> shaped;
    const std::regex glyph(
        "\\{\"g\":(\\d+),\"cl\":(\\d+),\"dx\":(-?\\d+),\"dy\":(-?\\d+),\"ax\":(-?\\d+),\"ay\":(-?\\d+)\\}");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<HbGlyph> glyphs;
        for (std::sregex_iterator m(line.begin(), line.end(), glyph), end; m != end; ++m)
            glyphs.push_back({uint32_t(std::stoul((*m)[1])), uint32_t(std::stoul((*m)[2])),
                              std::stoi((*m)[5]), std::stoi((*m)[6]), std::stoi((*m)[3]),
                              std::stoi((*m)[4])});
        shaped.push_back(glyphs);
    }
    EXPECT_EQ(shaped.size(), texts.size()) << r.out;
    shaped.resize(texts.size());
    return shaped;
}

// The engine's glyphs of run r of a paragraph, clusters counted from the run's start as hb-shape counts.
std::vector<HbGlyph> engineGlyphs(const ShapedParagraph& p, size_t r) {
    std::vector<HbGlyph> glyphs;
    for (size_t i = p.runGlyphs[r]; i < p.runGlyphs[r + 1]; ++i) {
        const ShapedGlyph& g = p.glyphs[i];
        glyphs.push_back(
            {g.glyph, uint32_t(g.cluster - p.runs[r].start), g.xAdvance, g.yAdvance, g.xOffset, g.yOffset});
    }
    return glyphs;
}

class ShapingTest : public testing::Test {
public:
    void SetUp() override {
        if (!std::filesystem::exists(NorvoTest::hostFile(kHbShape)))
            GTEST_SKIP() << "no hb-shape (libharfbuzz-bin) on the host";
        ASSERT_TRUE(tempDir.create("shaping-"));
        Norvo::Console::setCapture("warning", true);
        std::vector<std::string> lines;
        Norvo::Console::takeCapturedLines(lines);
    }
    void TearDown() override { Norvo::Console::setCapture("warning", false); }

    // The engine's face for a FreeType face, kept for the test.
    const ShapingFace* shapingFace(FT_Face face, const std::string& name = "test face") {
        shapingFaces.emplace_back(ShapingFace::open(face, name));
        return shapingFaces.back().get();
    }

    std::vector<std::string> warnings() {
        std::vector<std::string> lines;
        Norvo::Console::takeCapturedLines(lines);
        return lines;
    }

    FreeTypeFaces freeType;
    std::vector<std::unique_ptr<ShapingFace>> shapingFaces;
    NorvoTest::TempDir tempDir;
    ParagraphShaper shaper;
};

// What a comparison with hb-shape counted.
struct Compared {
    size_t texts = 0, multiRun = 0, ligatures = 0, kerned = 0, missing = 0;
};

// Each text shaped as a paragraph by the engine (levels, scripts, runs, HarfBuzz) with the face of
// `font`, run by run against hb-shape given the same font, size, direction, script and context.
// Texts that are one run go to hb-shape together, per direction and script.
void compareWithHbShape(ShapingTest& test, const std::string& font, long faceIndex,
                        const std::vector<Text>& texts, Compared& counted);

// The outside check: words of each script with a face for it, Latin words with kerning and ligatures in
// two faces, and paragraphs mixing scripts and directions.
TEST_F(ShapingTest, WordsOfTheWorldsScriptsAgreeWithHbShape) {
    const std::vector<WordSet> sets = {
        {"Arabic", 0x0600, 0x06FF, kNoto + "NotoNaskhArabic-Regular.ttf", 0},
        {"Hebrew", 0x0590, 0x05FF, kNoto + "NotoSansHebrew-Regular.ttf", 0},
        {"Devanagari", 0x0900, 0x097F, kNoto + "NotoSansDevanagari-Regular.ttf", 0},
        {"Bengali", 0x0980, 0x09FF, kNoto + "NotoSansBengali-Regular.ttf", 0},
        {"Thai", 0x0E00, 0x0E7F, kNoto + "NotoSansThai-Regular.ttf", 0},
        {"CJK", 0x4E00, 0x9FFF, kNotoCjk, 0},
    };
    constexpr size_t kPerSet = 50;
    Compared counted, latin;
    for (const WordSet& set : sets) {
        SCOPED_TRACE(std::string(set.name) + " with " + set.font);
        const std::vector<Text> words = wordsOf(set, kPerSet);
        ASSERT_EQ(words.size(), kPerSet) << "too few words in the outside data";
        compareWithHbShape(*this, set.font, set.faceIndex, words, counted);
    }
    const std::vector<Text> latinWords_ = latinWords(kPerSet);
    ASSERT_EQ(latinWords_.size(), kPerSet);
    for (const std::string& font : {kDejaVuSans, kNoto + "NotoSans-Regular.ttf"}) {
        SCOPED_TRACE("Latin with " + font);
        compareWithHbShape(*this, font, 0, latinWords_, latin);
    }
    // Mixed paragraphs: a Hebrew, a Latin and an Arabic word, in DejaVu Sans, which has all three.
    const std::vector<Text> hebrew = wordsOf(sets[1], 20), arabic = wordsOf(sets[0], 20);
    std::vector<Text> mixed;
    for (size_t k = 0; k < 20; ++k) {
        Text t = hebrew[k];
        t.push_back(' ');
        t.insert(t.end(), latinWords_[k].begin(), latinWords_[k].end());
        t.push_back(' ');
        t.insert(t.end(), arabic[k].begin(), arabic[k].end());
        mixed.push_back(t);
    }
    {
        SCOPED_TRACE("mixed paragraphs with DejaVu Sans");
        compareWithHbShape(*this, kDejaVuSans, 0, mixed, counted);
    }
    std::cout << counted.texts + latin.texts << " texts agree with hb-shape (" << counted.multiRun
              << " of several runs, " << counted.missing
              << " runs of characters the face lacks); Latin words: " << latin.ligatures
              << " with ligatures, " << latin.kerned << " kerned\n";
    EXPECT_GE(counted.texts + latin.texts, 300u);
    EXPECT_GE(counted.multiRun, 20u);
    EXPECT_GE(latin.ligatures, 20u);
    EXPECT_GE(latin.kerned, 20u);
    EXPECT_TRUE(warnings().empty());
}

void compareWithHbShape(ShapingTest& test, const std::string& font, long faceIndex,
                        const std::vector<Text>& texts, Compared& counted) {
    FT_Face ft = test.freeType.face(font, faceIndex);
    ASSERT_NE(ft, nullptr) << "cannot open " << font;
    const ShapingFace* face = test.shapingFace(ft);
    ASSERT_NE(face, nullptr);
    std::map<std::pair<bool, uint32_t>, std::vector<size_t>> whole;
    std::vector<ShapedParagraph> shaped(texts.size());
    for (size_t w = 0; w < texts.size(); ++w) {
        const Text& text = texts[w];
        test.shaper.shape(text.data(), text.size(), Norvo::Text::ParagraphDirection::Auto, {face}, shaped[w]);
        const ShapedParagraph& p = shaped[w];
        ASSERT_FALSE(p.runs.empty());
        if (p.runs.size() == 1) {
            whole[{p.runs[0].level % 2 == 1, p.runs[0].script}].push_back(w);
            continue;
        }
        ++counted.multiRun;
        ++counted.texts;
        for (size_t r = 0; r < p.runs.size(); ++r) {
            const Norvo::Text::TextRun& run = p.runs[r];
            if (run.face == Norvo::Text::kNoFace) {
                // Characters the face lacks are not drawn (hb-shape shows its glyph 0 for them).
                EXPECT_EQ(p.runGlyphs[r], p.runGlyphs[r + 1]) << utf8(text) << " run " << r;
                ++counted.missing;
                continue;
            }
            const HbRun hb{font,
                           faceIndex,
                           face->scale(),
                           run.level % 2 == 1,
                           run.script,
                           run.start == 0,
                           run.end == text.size(),
                           Text(text.begin(), text.begin() + run.start),
                           Text(text.begin() + run.end, text.end())};
            const std::vector<HbGlyph> expected =
                hbShape(hb, {Text(text.begin() + run.start, text.begin() + run.end)}, test.tempDir.path())[0];
            EXPECT_EQ(engineGlyphs(p, r), expected) << utf8(text) << " run " << r;
        }
    }
    for (const auto& group : whole) {
        std::vector<Text> batch;
        for (size_t w : group.second) batch.push_back(texts[w]);
        const HbRun hb{font, faceIndex, face->scale(), group.first.first, group.first.second, true, true,
                       {},   {}};
        const std::vector<std::vector<HbGlyph>> expected = hbShape(hb, batch, test.tempDir.path());
        for (size_t k = 0; k < batch.size(); ++k) {
            const std::vector<HbGlyph> glyphs = engineGlyphs(shaped[group.second[k]], 0);
            EXPECT_EQ(glyphs, expected[k]) << utf8(batch[k]);
            ++counted.texts;
            if (glyphs.size() < batch[k].size()) ++counted.ligatures;
            for (const HbGlyph& g : glyphs) {
                if (g.ax != hb_font_get_glyph_h_advance(face->font(), g.glyph)) {
                    ++counted.kerned;
                    break;
                }
            }
        }
    }
}

// The glyphs a line shows of a paragraph, as (cluster) in visual order.
std::vector<uint32_t> clustersShown(const Norvo::Text::LineGlyphs& line) {
    std::vector<uint32_t> clusters;
    for (const Norvo::Text::PlacedGlyph& g : line.glyphs) clusters.push_back(g.cluster);
    return clusters;
}

// A bracket in right-to-left text is drawn with its mirror's glyph, and a line of mixed directions shows
// its runs in the visual order of rule L2 with each run's glyphs as HarfBuzz ordered them.
TEST_F(ShapingTest, RightToLeftTextMirrorsBracketsAndReordersRuns) {
    FT_Face ft = freeType.face(kDejaVuSans);
    const ShapingFace* face = shapingFace(ft);
    ASSERT_NE(face, nullptr);
    // "ab (אב) 12" in a right-to-left paragraph: the Hebrew with its brackets is right to left.
    const Text text{'a', 'b', ' ', '(', 0x05D0, 0x05D1, ')', ' ', '1', '2'};
    ShapedParagraph p;
    shaper.shape(text.data(), text.size(), Norvo::Text::ParagraphDirection::RightToLeft, {face}, p);
    Norvo::Text::LineGlyphs line;
    shaper.layOutLine(text.data(), p, {face}, 0, text.size(), line);
    // The paragraph is right to left, so its first word "ab" stands at the right end; visually, left to
    // right: "12", the space, the closing bracket, the Hebrew letters last first, the opening bracket,
    // the space, "ab". Each bracket is drawn with its mirror's glyph.
    EXPECT_EQ(clustersShown(line), (std::vector<uint32_t>{8, 9, 7, 6, 5, 4, 3, 2, 0, 1}));
    for (const Norvo::Text::PlacedGlyph& g : line.glyphs) {
        if (g.cluster == 3) {
            EXPECT_EQ(g.glyph, FT_Get_Char_Index(ft, ')')) << "the opening bracket mirrored";
        }
        if (g.cluster == 6) {
            EXPECT_EQ(g.glyph, FT_Get_Char_Index(ft, '(')) << "the closing bracket mirrored";
        }
    }
    // Glyphs are placed one after the other from the line's left end.
    int32_t pen = 0;
    for (const Norvo::Text::PlacedGlyph& g : line.glyphs) {
        EXPECT_EQ(g.x, pen);
        pen += g.advance;
    }
    EXPECT_EQ(line.width, pen);
    // The cursor before "a" (position 0) is at the left edge of "a"; before the first Hebrew letter, at
    // that letter's right edge; at the end of the text, after "2".
    const int32_t aLeft = line.left[0];
    EXPECT_EQ(ParagraphShaper::caretX(line, 0, 0), aLeft);
    EXPECT_EQ(ParagraphShaper::caretX(line, 0, 4), line.right[4]);
    EXPECT_EQ(ParagraphShaper::caretX(line, 0, 10), line.right[9]);
    EXPECT_GT(line.right[4], line.left[4]);
}

// Per character the first face that has it: Latin from DejaVu Sans, ideographs from Noto Sans CJK,
// and a character neither has gets no glyph and no room.
TEST_F(ShapingTest, FallbackFacesTakeWhatTheFirstFaceLacks) {
    FT_Face latin = freeType.face(kDejaVuSans);
    FT_Face cjk = freeType.face(kNotoCjk, 0);
    const std::vector<const ShapingFace*> faces{shapingFace(latin), shapingFace(cjk)};
    ASSERT_NE(faces[0], nullptr);
    ASSERT_NE(faces[1], nullptr);
    ASSERT_EQ(FT_Get_Char_Index(latin, 0x4E2D), 0u) << "DejaVu Sans has no ideographs";
    const Text text{'A', 'V', 0x4E2D, 0x6587, 0x10FFFD, 'o', 0x301};
    ShapedParagraph p;
    shaper.shape(text.data(), text.size(), Norvo::Text::ParagraphDirection::Auto, faces, p);
    EXPECT_EQ(p.faces, (std::vector<int>{0, 0, 1, 1, Norvo::Text::kNoFace, 0, 0}));
    ASSERT_EQ(p.runs.size(), 4u);
    for (const ShapedGlyph& g : p.glyphs) {
        EXPECT_NE(g.cluster, 4u) << "a character no face has gets no glyph";
        if (g.cluster == 2) {
            EXPECT_EQ(g.glyph, FT_Get_Char_Index(cjk, 0x4E2D));
        }
    }
    std::vector<float> room;
    ParagraphShaper::advances(p, text.size(), room);
    EXPECT_EQ(room[4], 0.0f);
    EXPECT_GT(room[2], 0.0f);
    EXPECT_EQ(room[6], 0.0f) << "the mark is in its base's cluster";
}

// An Arabic word cut by a line is shaped again on each side: the two pieces agree with hb-shape of each
// piece alone, and together they hold every letter once.
TEST_F(ShapingTest, LineCutInsideAWordIsShapedAgain) {
    FT_Face ft = freeType.face(kNoto + "NotoNaskhArabic-Regular.ttf");
    const ShapingFace* face = shapingFace(ft);
    ASSERT_NE(face, nullptr);
    std::vector<Text> words = wordsOf({"Arabic", 0x0621, 0x064A, kNoto, 0}, 200);
    Text word;
    for (const Text& w : words)
        if (w.size() >= 6 && std::find(w.begin(), w.end(), uint32_t(' ')) == w.end()) word = w;
    ASSERT_GE(word.size(), 6u) << "no long Arabic word in the locales' data";
    ShapedParagraph p;
    shaper.shape(word.data(), word.size(), Norvo::Text::ParagraphDirection::Auto, {face}, p);
    const size_t cut = word.size() / 2;
    Norvo::Text::LineGlyphs first, second;
    shaper.layOutLine(word.data(), p, {face}, 0, cut, first);
    shaper.layOutLine(word.data(), p, {face}, cut, word.size(), second);
    HbRun hb{
        kNoto + "NotoNaskhArabic-Regular.ttf", 0, face->scale(), true, p.runs[0].script, true, true, {}, {}};
    const std::vector<std::vector<HbGlyph>> expected = hbShape(
        hb, {Text(word.begin(), word.begin() + cut), Text(word.begin() + cut, word.end())}, tempDir.path());
    const Norvo::Text::LineGlyphs* lines[] = {&first, &second};
    for (int k = 0; k < 2; ++k) {
        std::vector<HbGlyph> glyphs;
        int32_t pen = 0;
        for (const Norvo::Text::PlacedGlyph& g : lines[k]->glyphs) {
            glyphs.push_back({g.glyph, uint32_t(g.cluster - (k ? cut : 0)), g.advance, 0, g.x - pen, g.y});
            pen += g.advance;
        }
        EXPECT_EQ(glyphs, expected[k]) << "piece " << k << " of " << utf8(word);
    }
}

// Glyph positions of a line are the pen plus HarfBuzz's offsets: marks above an Arabic letter and a
// Devanagari conjunct keep them.
TEST_F(ShapingTest, PlacedGlyphsKeepTheShapersOffsets) {
    FT_Face ft = freeType.face(kNoto + "NotoSansDevanagari-Regular.ttf");
    const ShapingFace* face = shapingFace(ft);
    ASSERT_NE(face, nullptr);
    const std::vector<Text> words = wordsOf({"Devanagari", 0x0900, 0x097F, kNoto, 0}, 40);
    ASSERT_FALSE(words.empty());
    for (const Text& word : words) {
        ShapedParagraph p;
        shaper.shape(word.data(), word.size(), Norvo::Text::ParagraphDirection::Auto, {face}, p);
        Norvo::Text::LineGlyphs line;
        shaper.layOutLine(word.data(), p, {face}, 0, word.size(), line);
        ASSERT_EQ(line.glyphs.size(), p.glyphs.size()) << utf8(word);
        int32_t pen = 0;
        for (size_t i = 0; i < line.glyphs.size(); ++i) {
            EXPECT_EQ(line.glyphs[i].glyph, p.glyphs[i].glyph);
            EXPECT_EQ(line.glyphs[i].x, pen + p.glyphs[i].xOffset);
            EXPECT_EQ(line.glyphs[i].y, p.glyphs[i].yOffset);
            pen += p.glyphs[i].xAdvance;
        }
    }
}

// DejaVu Sans with its shaping tables damaged: one warning line when the face is opened, and text is
// still shaped, one glyph per letter ("ffi" no longer joins). The damage: every byte of both tables
// overwritten (a version no one knows), or the version kept and the lists' offsets past the end.
struct Damage {
    const char* name;
    size_t from, to;  // the bytes of each table overwritten, with 0xEE
};

class DamagedTablesTest : public ShapingTest, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedTablesTest, OneWarningAndPlainGlyphs) {
    std::ifstream in(NorvoTest::hostFile(kDejaVuSans), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 12u);
    // The table directory: after 12 bytes, 16 bytes per table (tag, checksum, offset, length).
    const auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]); };
    const auto u32 = [&](size_t at) { return uint32_t(u16(at)) << 16 | u16(at + 2); };
    int damaged = 0;
    for (unsigned t = 0; t < u16(4); ++t) {
        const size_t entry = 12 + 16 * size_t(t);
        const std::string tag = bytes.substr(entry, 4);
        if (tag != "GSUB" && tag != "GPOS") continue;
        const size_t offset = u32(entry + 8), length = u32(entry + 12);
        ASSERT_LE(offset + length, bytes.size());
        for (size_t i = GetParam().from; i < std::min<size_t>(GetParam().to, length); ++i)
            bytes[offset + i] = char(0xEE);
        ++damaged;
    }
    ASSERT_EQ(damaged, 2);
    FT_Face ft = freeType.fromMemory(bytes);
    ASSERT_NE(ft, nullptr);
    const ShapingFace* face = shapingFace(ft, "DejaVuSans-damaged.ttf");
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{"The font DejaVuSans-damaged.ttf has damaged shaping tables "
                                        "(GSUB, GPOS): its text is shaped without them."}));
    const Text text{'o', 'f', 'f', 'i', 'c', 'e'};
    ShapedParagraph p;
    shaper.shape(text.data(), text.size(), Norvo::Text::ParagraphDirection::Auto, {face}, p);
    ASSERT_EQ(p.glyphs.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(p.glyphs[i].glyph, FT_Get_Char_Index(ft, text[i]));
    EXPECT_TRUE(warnings().empty()) << "the warning is given once, when the face is opened";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTablesTest,
                         testing::Values(Damage{"UnknownVersion", 0, size_t(-1)},
                                         Damage{"ListsPastTheEnd", 4, 10}),
                         [](const testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.name);
                         });

// The same face undamaged gives no warning, and joins "ffi".
TEST_F(ShapingTest, SoundShapingTablesGiveNoWarning) {
    FT_Face ft = freeType.face(kDejaVuSans);
    const ShapingFace* face = shapingFace(ft, "DejaVuSans.ttf");
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(warnings().empty());
    const Text text{'o', 'f', 'f', 'i', 'c', 'e'};
    ShapedParagraph p;
    shaper.shape(text.data(), text.size(), Norvo::Text::ParagraphDirection::Auto, {face}, p);
    EXPECT_EQ(p.glyphs.size(), 4u);
}

// Hostile text: unpaired surrogates and values past Unicode, a mark with no base at the paragraph's
// start, ten thousand nested direction controls, a megabyte without a break opportunity and a
// direction change at every character all shape, break and lay out, with no warning.
TEST_F(ShapingTest, HostileTextShapesBreaksAndLaysOut) {
    FT_Face ft = freeType.face(kDejaVuSans);
    const ShapingFace* face = shapingFace(ft);
    ASSERT_NE(face, nullptr);
    std::vector<Text> texts;
    texts.push_back({0xD800, 'a', 0xDFFF, 0x110000, 0xFFFFFFFF, 0x05D0});
    texts.push_back({0x301, 0x302, 'a'});
    Text nested(10000, 0x202E);
    nested.push_back(0x0627);
    nested.insert(nested.end(), 10000, 0x2067);
    texts.push_back(nested);
    texts.push_back(Text(1 << 20, 'x'));
    Text alternating;  // a run per character, and thousands of lines
    for (int i = 0; i < 50000; ++i) alternating.insert(alternating.end(), {'a', 0x05D0});
    texts.push_back(alternating);
    for (const Text& text : texts) {
        ShapedParagraph p;
        shaper.shape(text.data(), text.size(), Norvo::Text::ParagraphDirection::Auto, {face}, p);
        EXPECT_FALSE(p.glyphs.empty());
        std::vector<float> room;
        ParagraphShaper::advances(p, text.size(), room);
        Norvo::Text::LineFitting fitting;
        fitting.wrapWidth = 300;
        std::vector<size_t> ends;
        Norvo::Text::fitLines(text.data(), p.breaks.data(), room.data(), text.size(), fitting, ends);
        ASSERT_FALSE(ends.empty());
        size_t start = 0, glyphs = 0;
        for (size_t end : ends) {
            Norvo::Text::LineGlyphs line;
            shaper.layOutLine(text.data(), p, {face}, start, end, line);
            EXPECT_LE(line.width, 300 * 64 + 64 * 64) << "a line stays within its width but for one cluster";
            glyphs += line.glyphs.size();
            start = end;
        }
        EXPECT_EQ(glyphs, p.glyphs.size()) << "every glyph is on some line";
    }
    // A mark with no base at the start is shown on a dotted circle.
    ShapedParagraph p;
    shaper.shape(texts[1].data(), texts[1].size(), Norvo::Text::ParagraphDirection::Auto, {face}, p);
    EXPECT_EQ(p.glyphs[0].glyph, FT_Get_Char_Index(ft, 0x25CC));
    EXPECT_TRUE(warnings().empty());
}

}  // namespace

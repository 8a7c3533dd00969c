// Shaping with HarfBuzz: a FreeType face seen by HarfBuzz at the face's size, runs of one face, script
// and direction turned into positioned glyphs (kerning, ligatures, marks, reordering), and each
// character's script for cutting a paragraph into runs. shaper.cpp and shaperscripts.cpp with HarfBuzz;
// shaper_off.cpp in a build without shaping. Depends on HarfBuzz and FreeType when shaping is built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FT_FaceRec_;
struct hb_font_t;
struct hb_buffer_t;

namespace Norvo::Text {

// Scripts are ISO 15924 tags, four letters in one number, first letter highest ('Arab', 'Latn', ...),
// the numbers HarfBuzz uses.
constexpr uint32_t scriptTag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}
// Characters of every script (digits, punctuation, spaces), and marks that take their base's script.
constexpr uint32_t kScriptCommon = scriptTag('Z', 'y', 'y', 'y');
constexpr uint32_t kScriptInherited = scriptTag('Z', 'i', 'n', 'h');
constexpr uint32_t kScriptUnknown = scriptTag('Z', 'z', 'z', 'z');

// One glyph of shaped text. Positions are in 64ths of a pixel, x to the right and y up, as HarfBuzz
// gives them: the glyph's origin is the pen plus its offset, and the pen then moves by its advance.
struct ShapedGlyph {
    uint32_t glyph = 0;    // glyph index in the run's face
    uint32_t cluster = 0;  // index in the paragraph of the first character of the glyph's cluster
    int32_t xAdvance = 0;
    int32_t yAdvance = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    // The text may not be cut before this glyph's cluster without shaping both sides again.
    bool unsafeToBreak = false;
};

// A face for shaping: HarfBuzz's view of a FreeType face (its tables, read through FreeType, so a face
// read from a file in pieces works too) at the size the FreeType face is set to, with HarfBuzz's own
// font functions (advances unhinted, in 64ths of a pixel). The FreeType face must outlive it and keep
// its size. Made once per face; a face whose shaping tables are damaged is shaped without them, after
// one line on "warning".
class ShapingFace {
public:
    // Null when shaping is not built in or HarfBuzz cannot take the face; `name` names the font in the
    // warning line.
    static ShapingFace* open(FT_FaceRec_* face, const std::string& name);
    ~ShapingFace();
    ShapingFace(const ShapingFace&) = delete;
    ShapingFace& operator=(const ShapingFace&) = delete;

    // Whether the face has a glyph for the character.
    bool hasCharacter(uint32_t codePoint) const {
        if (codePoint < kKnownCoverage) return (knownCoverage[codePoint >> 6] >> (codePoint & 63)) & 1;
        return lookUpCharacter(codePoint);
    }
    // The size the face is shaped at: 64ths of a pixel per em, what hb-shape calls the font size.
    int32_t scale() const { return shapingScale; }
    hb_font_t* font() const { return hbFont; }

private:
    // The characters below this are looked up once, when the face is opened: most text is made of them.
    static constexpr uint32_t kKnownCoverage = 0x2000;

    ShapingFace() = default;
    bool lookUpCharacter(uint32_t codePoint) const;

    hb_font_t* hbFont = nullptr;
    int32_t shapingScale = 0;
    uint64_t knownCoverage[kKnownCoverage / 64] = {};
};

// What a run is shaped as.
struct RunShaping {
    size_t start = 0;  // the run is text[start, end) of the paragraph
    size_t end = 0;
    bool rightToLeft = false;
    uint32_t script = kScriptCommon;
};

// Shapes runs, keeping HarfBuzz's buffer from one run to the next. One per thread.
class Shaper {
public:
    Shaper();
    ~Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    // The language the text is shaped for (a BCP 47 tag such as "sr" or "ja", which picks a face's
    // local letter forms); empty, the default, for the face's default forms.
    void setLanguage(const std::string& tag);

    // Appends to `glyphs` the run's glyphs in visual order (left to right: a right-to-left run's last
    // character first), their clusters counted from the start of the paragraph text[0, length), the
    // rest of which is the context that shaping looks at (Arabic joining across a change of face).
    // The paragraph's start and end count as the text's. Characters a face lacks give its glyph 0.
    // False, appending nothing, when shaping is not built in or HarfBuzz fails.
    bool shape(const ShapingFace& face, const uint32_t* text, size_t length, const RunShaping& run,
               std::vector<ShapedGlyph>& glyphs);

private:
    hb_buffer_t* buffer = nullptr;
    std::string language;
};

// The script of a character by Unicode's Scripts property (kScriptCommon for everything when shaping
// is not built in).
uint32_t characterScript(uint32_t codePoint);

// The scripts a paragraph's runs take, per character: a character of the Common or Inherited script,
// or of none, takes the script of the text it stands in (the one before it, or at the start the first
// one after it); a closing bracket takes its opening bracket's. All Common when shaping is not built in.
void resolveScripts(const uint32_t* text, size_t length, std::vector<uint32_t>& scripts);

}  // namespace Norvo::Text

// Shaping with HarfBuzz: a FreeType face's tables read by HarfBuzz, shaped at the FreeType face's size
// with HarfBuzz's own font functions, and runs turned into glyphs. Depends on HarfBuzz (and its FreeType
// part), FreeType and the console.
#include "font/text/shaper.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <ostream>

#include "kestrelengine/console.h"

namespace Norvo::Text {

namespace {

// FreeType's scale (16.16, font units to 64ths of a pixel) times the em, rounded: the size in 64ths of
// a pixel per em, as HarfBuzz's own FreeType font functions take it.
int32_t emScale(FT_Fixed scale, FT_UShort unitsPerEm) {
    return int32_t((uint64_t(scale) * unitsPerEm + (1u << 15)) >> 16);
}

// Whether a GSUB or GPOS table's bytes are there but HarfBuzz cannot use them: too short for its header,
// of a version it does not know (it then ignores the table), with a list that lies past the table's end,
// or with lookups of which HarfBuzz kept none (it drops a table that fails its checks).
bool damagedTable(hb_face_t* face, hb_tag_t tag) {
    hb_blob_t* blob = hb_face_reference_table(face, tag);
    unsigned length = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(hb_blob_get_data(blob, &length));
    bool damaged = false;
    if (length > 0) {
        const auto u16 = [bytes](unsigned at) { return unsigned(bytes[at]) << 8 | bytes[at + 1]; };
        // Major version, minor version, then the offsets of the script, feature and lookup lists.
        constexpr unsigned kHeader = 10;
        damaged = length < kHeader || u16(0) != 1 || u16(4) + 2 > length || u16(6) + 2 > length ||
                  u16(8) + 2 > length;
        if (!damaged && u16(8) != 0 && u16(u16(8)) > 0 && hb_ot_layout_table_get_lookup_count(face, tag) == 0)
            damaged = true;
    }
    hb_blob_destroy(blob);
    return damaged;
}

// The shaping tables of the face that are damaged: "GSUB", "GPOS", both, or nothing.
std::string damagedTables(hb_face_t* face) {
    std::string damaged;
    if (damagedTable(face, HB_OT_TAG_GSUB)) damaged = "GSUB";
    if (damagedTable(face, HB_OT_TAG_GPOS)) damaged += damaged.empty() ? "GPOS" : ", GPOS";
    return damaged;
}

}  // namespace

ShapingFace* ShapingFace::open(FT_FaceRec_* ftFace, const std::string& name) {
    if (!ftFace || !ftFace->size || ftFace->units_per_EM == 0) return nullptr;
    const int32_t xScale = emScale(ftFace->size->metrics.x_scale, ftFace->units_per_EM);
    const int32_t yScale = emScale(ftFace->size->metrics.y_scale, ftFace->units_per_EM);
    if (xScale <= 0 || yScale <= 0) return nullptr;
    // HarfBuzz reads the tables through FreeType and does not own the FreeType face.
    hb_face_t* face = hb_ft_face_create(ftFace, nullptr);
    if (face == hb_face_get_empty()) return nullptr;
    const std::string damaged = damagedTables(face);
    if (!damaged.empty())
        Console::out("warning") << "The font " << name << " has damaged shaping tables (" << damaged
                                << "): its text is shaped without them." << std::endl;
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);  // the font keeps it
    if (font == hb_font_get_empty()) return nullptr;
    hb_ot_font_set_funcs(font);
    hb_font_set_scale(font, xScale, yScale);
    ShapingFace* shapingFace = new ShapingFace();
    shapingFace->hbFont = font;
    shapingFace->shapingScale = xScale;
    for (uint32_t c = 0; c < kKnownCoverage; ++c)
        if (shapingFace->lookUpCharacter(c)) shapingFace->knownCoverage[c >> 6] |= uint64_t(1) << (c & 63);
    return shapingFace;
}

ShapingFace::~ShapingFace() {
    hb_font_destroy(hbFont);
}

bool ShapingFace::lookUpCharacter(uint32_t codePoint) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(hbFont, codePoint, &glyph) && glyph != 0;
}

Shaper::Shaper() : buffer(hb_buffer_create()) {}

Shaper::~Shaper() {
    hb_buffer_destroy(buffer);
}

void Shaper::setLanguage(const std::string& tag) {
    language = tag;
}

bool Shaper::shape(const ShapingFace& face, const uint32_t* text, size_t length, const RunShaping& run,
                   std::vector<ShapedGlyph>& glyphs) {
    if (run.start >= run.end || run.end > length || length > size_t(INT32_MAX)) return false;
    hb_buffer_clear_contents(buffer);
    // The UTF-32 entry checks the text: a surrogate or a value past U+10FFFF becomes U+FFFD.
    hb_buffer_add_utf32(buffer, text, int(length), unsigned(run.start), int(run.end - run.start));
    if (!hb_buffer_allocation_successful(buffer)) return false;
    hb_buffer_set_direction(buffer, run.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_t(run.script));
    if (!language.empty()) hb_buffer_set_language(buffer, hb_language_from_string(language.c_str(), -1));
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    if (run.start == 0) flags |= HB_BUFFER_FLAG_BOT;
    if (run.end == length) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(buffer, hb_buffer_flags_t(flags));
    hb_shape(face.font(), buffer, nullptr, 0);
    if (!hb_buffer_allocation_successful(buffer)) return false;

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    // Room grows by doubling, not by each run's count: a paragraph of many runs would copy its glyphs
    // once per run.
    if (glyphs.capacity() < glyphs.size() + count)
        glyphs.reserve(std::max(2 * glyphs.capacity(), glyphs.size() + count));
    for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph g;
        g.glyph = infos[i].codepoint;
        g.cluster = infos[i].cluster;
        g.xAdvance = positions[i].x_advance;
        g.yAdvance = positions[i].y_advance;
        g.xOffset = positions[i].x_offset;
        g.yOffset = positions[i].y_offset;
        g.unsafeToBreak = hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK;
        glyphs.push_back(g);
    }
    return true;
}

uint32_t characterScript(uint32_t codePoint) {
    return uint32_t(hb_unicode_script(hb_unicode_funcs_get_default(), codePoint));
}

}  // namespace Norvo::Text

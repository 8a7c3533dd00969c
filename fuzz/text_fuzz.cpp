// Fuzz target for the text pipeline: breaking, both directions, shaping and lines. The first byte says
// what the rest is. Bit 0 clear: text, shaped with DejaVu Sans (fonts-dejavu-core) as a paragraph whose
// direction bits 2-3 pick, wrapped at a width from bits 4-7; bit 1 set takes the text as little-endian
// 32-bit values (surrogates, values past Unicode), clear as UTF-8. Bit 0 set: bytes written over DejaVu
// Sans's shaping tables (GSUB when bit 1 is clear, GPOS when set) from the offset in the next two bytes,
// and a fixed mixed paragraph shaped with the damaged face. Whatever comes, the breaks, levels, visual
// orders, lines and glyphs must be consistent. Depends on the text pipeline, FreeType, the console and
// libFuzzer.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "font/text/textparagraph.h"
#include "kestrelengine/console.h"
#include "kestrelengine/encoding.h"

namespace {

using namespace Norvo::Text;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr size_t kMaxText = 1 << 16;

void check(bool condition) {
    if (!condition) std::abort();
}

struct Setup {
    FT_Library library = nullptr;
    std::string fontBytes;
    FT_Face face = nullptr;
    std::unique_ptr<ShapingFace> shapingFace;
    ParagraphShaper shaper;

    Setup() {
        // The damaged faces' warning lines would drown the fuzzer's own.
        Norvo::Console::setShowOutput("warning", false);
        std::ifstream in(kFont, std::ios::binary);
        fontBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        FT_Init_FreeType(&library);
        face = open(fontBytes);
        if (face) shapingFace.reset(ShapingFace::open(face, "DejaVuSans.ttf"));
    }

    FT_Face open(const std::string& bytes) {
        FT_Face opened = nullptr;
        if (bytes.empty() || FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                                FT_Long(bytes.size()), 0, &opened))
            return nullptr;
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        request.height = 16 * 64;
        FT_Request_Size(opened, &request);
        return opened;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// The whole pipeline on one paragraph, with every result checked against the others.
void run(const std::vector<uint32_t>& text, ParagraphDirection direction, float width,
         const ShapingFace* face) {
    const size_t length = text.size();
    std::vector<const ShapingFace*> faces{face};
    ShapedParagraph p;
    setup().shaper.shape(text.data(), length, direction, faces, p);
    check(p.breaks.size() == length && p.bidi.levels.size() == length);
    if (length > 0) check(p.breaks.back() == LineBreak::Mandatory);
    size_t covered = 0;
    for (const TextRun& run : p.runs) {
        check(run.start == covered && run.end > run.start);
        covered = run.end;
    }
    check(covered == length && p.runGlyphs.size() == p.runs.size() + 1);
    for (size_t r = 0; r < p.runs.size(); ++r)
        for (size_t g = p.runGlyphs[r]; g < p.runGlyphs[r + 1]; ++g)
            check(p.glyphs[g].cluster >= p.runs[r].start && p.glyphs[g].cluster < p.runs[r].end);

    std::vector<float> room;
    ParagraphShaper::advances(p, length, room);
    LineFitting fitting;
    fitting.wrapWidth = width;
    std::vector<size_t> ends;
    fitLines(text.data(), p.breaks.data(), room.data(), length, fitting, ends);
    check(!ends.empty() && ends.back() == length);
    size_t start = 0;
    LineGlyphs line;
    for (size_t end : ends) {
        check(end >= start);
        setup().shaper.layOutLine(text.data(), p, faces, start, end, line);
        const size_t count = end - start;
        std::vector<bool> seen(count);
        for (uint32_t i : line.order) {
            check(i < count && !seen[i]);
            seen[i] = true;
        }
        int32_t pen = 0;
        for (const PlacedGlyph& g : line.glyphs) {
            check(g.cluster >= start && g.cluster < end);
            pen += g.advance;
        }
        check(pen == line.width);
        // The cursor stands within the line, at its ends and in its middle.
        for (size_t pos : {start, start + count / 2, end}) {
            const int32_t x = ParagraphShaper::caretX(line, start, pos);
            check(x >= std::min(0, line.width) && x <= std::max(0, line.width));
        }
        start = end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Setup& s = setup();
    const uint8_t control = data[0];
    ++data;
    --size;
    if (!(control & 1)) {
        std::vector<uint32_t> text;
        if (control & 2) {
            for (size_t i = 0; i + 4 <= size && text.size() < kMaxText; i += 4) {
                uint32_t c;
                std::memcpy(&c, data + i, 4);
                text.push_back(c);
            }
        } else {
            std::vector<int32_t> decoded;
            Norvo::utf8Decode(std::string(reinterpret_cast<const char*>(data), std::min(size, kMaxText)),
                              decoded);
            text.assign(decoded.begin(), decoded.end());
        }
        const int d = (control >> 2) & 3;
        const ParagraphDirection direction = d == 1   ? ParagraphDirection::LeftToRight
                                             : d == 2 ? ParagraphDirection::RightToLeft
                                                      : ParagraphDirection::Auto;
        run(text, direction, float(((control >> 4) + 1) * 40), s.shapingFace.get());
        return 0;
    }
    if (size < 2 || s.fontBytes.size() < 12) return 0;
    // The table directory: 16 bytes per table after 12 (tag, checksum, offset, length).
    std::string bytes = s.fontBytes;
    const auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]); };
    const auto u32 = [&](size_t at) { return uint32_t(u16(at)) << 16 | u16(at + 2); };
    const std::string wanted = control & 2 ? "GPOS" : "GSUB";
    for (unsigned t = 0; t < u16(4); ++t) {
        const size_t entry = 12 + 16 * size_t(t);
        if (bytes.compare(entry, 4, wanted) != 0) continue;
        const size_t offset = u32(entry + 8), length = u32(entry + 12);
        const size_t at = (size_t(data[0]) << 8 | data[1]) % std::max<size_t>(length, 1);
        for (size_t i = 2; i < size && at + i - 2 < length; ++i) bytes[offset + at + i - 2] = char(data[i]);
    }
    FT_Face face = s.open(bytes);
    if (!face) return 0;
    {
        std::unique_ptr<ShapingFace> damaged(ShapingFace::open(face, "damaged"));
        // Ligatures, kerning, Arabic joining and marks, Hebrew, digits and brackets in both directions.
        const std::u32string mixed =
            U"office AVATAR \u0627\u0644\u0639\u0631\u0628\u064A\u0651\u0629 (\u05E9\u05DC\u05D5\u05DD) 123";
        if (damaged)
            run(std::vector<uint32_t>(mixed.begin(), mixed.end()), ParagraphDirection::Auto, 120,
                damaged.get());
    }
    FT_Done_Face(face);
    return 0;
}

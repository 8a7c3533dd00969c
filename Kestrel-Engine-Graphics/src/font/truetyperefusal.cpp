// The refusal words: a font file FreeType refused, read just far enough (its first bytes, its table
// directory) to say what is wrong with it in a user's words. Depends on FreeType, the memory budget
// and the cache of file pieces.
#include "font/truetyperefusal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "font/truetypememory.h"

namespace Norvo {

namespace {

// Big-endian numbers of a font file's headers, read only within its bytes.
uint32_t readBig(FaceBytes& bytes, uint64_t at, int size, bool& inside) {
    unsigned char b[4];
    if (!inside || !bytes.read(at, size_t(size), b)) {
        inside = false;
        return 0;
    }
    uint32_t v = 0;
    for (int k = 0; k < size; ++k) v = (v << 8) | b[k];
    return v;
}

std::string tagText(uint32_t tag) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((tag >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

constexpr uint32_t tagOf(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// Where a font file that FreeType could not read is damaged, as far as its table directory tells:
// a cut directory, a table past the end of the file or a table every face needs that is missing.
// Empty when the directory looks whole (or the file is no font file FreeType knows).
std::string whereDamaged(FaceBytes& bytes, long faceIndex) {
    const uint64_t length = bytes.size;
    bool inside = true;
    uint64_t sfnt = 0;
    const uint32_t kind = readBig(bytes, 0, 4, inside);
    if (!inside) return "";
    if (kind == tagOf("ttcf")) {
        const uint32_t faces = readBig(bytes, 8, 4, inside);
        if (inside && uint64_t(faceIndex) < faces)
            sfnt = readBig(bytes, 12 + 4 * uint64_t(faceIndex), 4, inside);
        if (!inside) return "the collection's header is cut short";
    }
    const bool woff = kind == tagOf("wOFF");
    const uint32_t version = readBig(bytes, sfnt, 4, inside);
    if (!woff && version != 0x00010000u && version != tagOf("OTTO") && version != tagOf("true")) return "";
    const uint32_t tables = readBig(bytes, sfnt + (woff ? 12 : 4), 2, inside);
    const uint64_t directory = sfnt + (woff ? 44 : 12), record = woff ? 20 : 16;
    if (!inside || directory + record * tables > length) return "the table directory is cut short";
    bool outlines = false;
    std::vector<uint32_t> present;
    for (uint32_t t = 0; t < tables; ++t) {
        const uint64_t at = directory + record * t;
        const uint32_t tag = readBig(bytes, at, 4, inside);
        const uint64_t offset = readBig(bytes, at + (woff ? 4 : 8), 4, inside);
        const uint64_t size = readBig(bytes, at + (woff ? 8 : 12), 4, inside);
        if (!inside) return "";  // the file could not be read after all
        if (offset + size > length) return "the '" + tagText(tag) + "' table runs past the end of the file";
        present.push_back(tag);
        outlines |= tag == tagOf("glyf") || tag == tagOf("CFF ") || tag == tagOf("CFF2");
    }
    for (uint32_t needed : {tagOf("head"), tagOf("hhea"), tagOf("maxp"), tagOf("cmap")}) {
        if (std::find(present.begin(), present.end(), needed) == present.end())
            return "the '" + tagText(needed) + "' table is missing";
    }
    if (!outlines) return "it has no outline table";
    return "";
}

}  // namespace

std::string trueTypeRefusal(FT_Error status, FaceBytes& bytes, long faceIndex) {
    // FreeType tells a file it cannot read from one it does not know by which of its drivers gave up
    // last; the first four bytes tell them apart plainly.
    bool inside = true;
    const uint32_t kind = readBig(bytes, 0, 4, inside);
    bool known = false;
    for (uint32_t signature : {0x00010000u, tagOf("OTTO"), tagOf("true"), tagOf("typ1"), tagOf("ttcf"),
                               tagOf("wOFF"), tagOf("wOF2")})
        known |= inside && kind == signature;
    if (!known) return "not a font file";
    if (status == FT_Err_Out_Of_Memory)
        return "the font needs more than " + std::to_string(kTrueTypeMemoryBudget >> 20) +
               " MB of working memory";
    const std::string where = whereDamaged(bytes, faceIndex);
    return "damaged font file (" +
           (where.empty() ? std::string("its tables do not agree with each other") : where) + ")";
}

}  // namespace Norvo

// The TrueType rasteriser, through FreeType: a face opened from the file's bytes, and the glyphs of one
// block of code points gathered, packed into one picture and painted, with their metrics. Depends on
// FreeType, the image and the font model; no OpenGL.
#include "font/truetyperasteriser.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kestrelengine/detail/imagememory.h"
#include "kestrelengine/image.h"

namespace Norvo {

namespace {

// FreeType's own memory goes through this budget, so that no face, however made, takes more than
// kTrueTypeMemoryBudget. Each block carries its size in front: FreeType frees without telling it.
struct MemoryBudget {
    size_t used = 0;
};

constexpr size_t kBlockHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                           : sizeof(size_t);

void* budgetAlloc(FT_Memory memory, long size) {
    MemoryBudget* budget = static_cast<MemoryBudget*>(memory->user);
    if (size <= 0 || size_t(size) > kTrueTypeMemoryBudget - budget->used) return nullptr;
    unsigned char* block = static_cast<unsigned char*>(std::malloc(kBlockHeader + size_t(size)));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size_t(size);
    return block + kBlockHeader;
}

void budgetFree(FT_Memory memory, void* pointer) {
    if (!pointer) return;
    MemoryBudget* budget = static_cast<MemoryBudget*>(memory->user);
    unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    long size;
    std::memcpy(&size, block, sizeof size);
    budget->used -= size_t(size);
    std::free(block);
}

void* budgetRealloc(FT_Memory memory, long, long newSize, void* pointer) {
    if (!pointer) return budgetAlloc(memory, newSize);
    MemoryBudget* budget = static_cast<MemoryBudget*>(memory->user);
    unsigned char* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    long oldSize;
    std::memcpy(&oldSize, block, sizeof oldSize);
    if (newSize <= 0 || size_t(newSize) > kTrueTypeMemoryBudget - (budget->used - size_t(oldSize)))
        return nullptr;
    unsigned char* grown = static_cast<unsigned char*>(std::realloc(block, kBlockHeader + size_t(newSize)));
    if (!grown) return nullptr;
    std::memcpy(grown, &newSize, sizeof newSize);
    budget->used = budget->used - size_t(oldSize) + size_t(newSize);
    return grown + kBlockHeader;
}

// Hinted, from the outlines even where the face has bitmaps of its own: they are measured before they
// are rendered.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

constexpr uint32_t kBlocks = kTrueTypeLastPage + 1;

// 26.6 fixed point to whole pixels.
inline int64_t floorPixels(int64_t v) {
    return v >= 0 ? v / 64 : -((-v + 63) / 64);
}
inline int64_t ceilPixels(int64_t v) {
    return -floorPixels(-v);
}

// One glyph on its way into the picture: its coverage, and where it goes.
struct Cell {
    int index;  // in the block
    int width, height;
    int inkLeft;                          // column of the bitmap's left edge within the cell
    std::vector<unsigned char> coverage;  // bitmap width x height, rows from the top
    int bitmapWidth;
    int x = 0, y = 0;  // top-left in the picture
};


// Big-endian numbers of a font file's headers, read only within its bytes.
uint32_t readBig(const unsigned char* bytes, size_t length, uint64_t at, int size, bool& inside) {
    if (at + uint64_t(size) > length) {
        inside = false;
        return 0;
    }
    uint32_t v = 0;
    for (int k = 0; k < size; ++k) v = (v << 8) | bytes[at + uint64_t(k)];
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
std::string whereDamaged(const unsigned char* bytes, size_t length, long faceIndex) {
    bool inside = true;
    uint64_t sfnt = 0;
    const uint32_t kind = readBig(bytes, length, 0, 4, inside);
    if (!inside) return "";
    if (kind == tagOf("ttcf")) {
        const uint32_t faces = readBig(bytes, length, 8, 4, inside);
        if (inside && uint64_t(faceIndex) < faces)
            sfnt = readBig(bytes, length, 12 + 4 * uint64_t(faceIndex), 4, inside);
        if (!inside) return "the collection's header is cut short";
    }
    const bool woff = kind == tagOf("wOFF");
    const uint32_t version = readBig(bytes, length, sfnt, 4, inside);
    if (!woff && version != 0x00010000u && version != tagOf("OTTO") && version != tagOf("true")) return "";
    const uint32_t tables = readBig(bytes, length, sfnt + (woff ? 12 : 4), 2, inside);
    const uint64_t directory = sfnt + (woff ? 44 : 12), record = woff ? 20 : 16;
    if (!inside || directory + record * tables > length) return "the table directory is cut short";
    bool outlines = false;
    std::vector<uint32_t> present;
    for (uint32_t t = 0; t < tables; ++t) {
        const uint64_t at = directory + record * t;
        const uint32_t tag = readBig(bytes, length, at, 4, inside);
        const uint64_t offset = readBig(bytes, length, at + (woff ? 4 : 8), 4, inside);
        const uint64_t size = readBig(bytes, length, at + (woff ? 8 : 12), 4, inside);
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

// What is wrong with a font file FreeType refused, in a user's words.
std::string refusal(FT_Error status, const unsigned char* bytes, size_t length, long faceIndex) {
    // FreeType tells a file it cannot read from one it does not know by which of its drivers gave up
    // last; the first four bytes tell them apart plainly.
    bool inside = true;
    const uint32_t kind = readBig(bytes, length, 0, 4, inside);
    bool known = false;
    for (uint32_t signature :
         {0x00010000u, tagOf("OTTO"), tagOf("true"), tagOf("typ1"), tagOf("ttcf"), tagOf("wOFF"), tagOf("wOF2")})
        known |= inside && kind == signature;
    if (!known) return "not a font file";
    if (status == FT_Err_Out_Of_Memory)
        return "the font needs more than " + std::to_string(kTrueTypeMemoryBudget >> 20) +
               " MB of working memory";
    const std::string where = whereDamaged(bytes, length, faceIndex);
    return "damaged font file (" + (where.empty() ? std::string("its tables do not agree with each other") : where) +
           ")";
}

// The character map of a face that has one with Unicode, else one of the classic symbol fonts' kind.
bool selectCharacterMap(FT_Face ft, bool& symbol) {
    symbol = false;
    if (!FT_Select_Charmap(ft, FT_ENCODING_UNICODE)) return true;
    if (FT_Select_Charmap(ft, FT_ENCODING_MS_SYMBOL)) return false;
    symbol = true;
    return true;
}

// A symbol font's codes: U+F020 to U+F0FF, which desktop systems also answer for U+0020 to U+00FF.
constexpr uint32_t kSymbolFirst = 0xF020, kSymbolLast = 0xF0FF, kSymbolShift = 0xF000;

}  // namespace

struct TrueTypeFace {
    FT_MemoryRec_ memory{};
    MemoryBudget budget;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    unsigned char* bytes = nullptr;  // FreeType reads the face from here as long as it is open
    bool symbol = false;             // the character map is a symbol font's
    int descent = 0;                 // pixels from the face's baseline down to the line's bottom
    std::bitset<kBlocks> blocks;     // blocks that may have glyphs
    int64_t picturePixels = 0;       // of every picture made so far
};

namespace {

// The face's glyph for a code point, 0 when it has none.
FT_UInt glyphIndexOf(const TrueTypeFace* face, uint32_t code) {
    FT_Face ft = face->face;
    if (!face->symbol) return FT_Get_Char_Index(ft, code);
    if (code >= kSymbolFirst - kSymbolShift && code <= kSymbolLast - kSymbolShift) {
        const FT_UInt index = FT_Get_Char_Index(ft, code + kSymbolShift);
        return index ? index : FT_Get_Char_Index(ft, code);
    }
    if (code >= kSymbolFirst && code <= kSymbolLast) {
        const FT_UInt index = FT_Get_Char_Index(ft, code);
        return index ? index : FT_Get_Char_Index(ft, code - kSymbolShift);
    }
    return 0;
}

}  // namespace

TrueTypeFace* openTrueTypeFace(const unsigned char* data, size_t length, std::string& error) {
    unsigned char* bytes = length ? new (std::nothrow) unsigned char[length] : nullptr;
    if (length && !bytes) {
        error = "out of memory";
        return nullptr;
    }
    if (length) std::memcpy(bytes, data, length);
    return adoptTrueTypeFace(bytes, length, 0, error);
}

TrueTypeFace* adoptTrueTypeFace(unsigned char* bytes, size_t length, long faceIndex, std::string& error) {
    TrueTypeFace* face = new (std::nothrow) TrueTypeFace();
    if (!face) {
        delete[] bytes;
        error = "out of memory";
        return nullptr;
    }
    face->bytes = bytes;
    face->memory.user = &face->budget;
    face->memory.alloc = budgetAlloc;
    face->memory.free = budgetFree;
    face->memory.realloc = budgetRealloc;

    // The library's defaults, not FREETYPE_PROPERTIES: the engine reads no environment variable.
    FT_Error status = FT_New_Library(&face->memory, &face->library);
    if (!status) {
        FT_Add_Default_Modules(face->library);
        status = FT_New_Memory_Face(face->library, face->bytes, FT_Long(length), 0, &face->face);
    }
    if (!status && faceIndex != 0) {
        // The first face tells how many the file has.
        const long faces = face->face->num_faces;
        FT_Done_Face(face->face);
        face->face = nullptr;
        if (faceIndex < 0 || faceIndex >= faces) {
            error = "face index " + std::to_string(faceIndex) + " out of range: the file has " +
                    std::to_string(faces) + (faces == 1 ? " face" : " faces") + ", numbered from 0";
            closeTrueTypeFace(face);
            return nullptr;
        }
        status = FT_New_Memory_Face(face->library, face->bytes, FT_Long(length), faceIndex, &face->face);
    }
    if (status) {
        error = face->library ? refusal(status, bytes, length, faceIndex) : "out of memory";
        closeTrueTypeFace(face);
        return nullptr;
    }
    FT_Face ft = face->face;
    if (!FT_IS_SCALABLE(ft)) {
        error = "unsupported font type (a bitmap font without outlines)";
    } else if (!selectCharacterMap(ft, face->symbol)) {
        error = "unsupported font type (no Unicode or symbol character map)";
    } else {
        // Ascender to descender on one line; a face that gives no such span is sized by its em.
        FT_Size_RequestRec request{};
        const bool span = int64_t(ft->ascender) - ft->descender > 0;
        request.type = span ? FT_SIZE_REQUEST_TYPE_REAL_DIM : FT_SIZE_REQUEST_TYPE_NOMINAL;
        request.height = kTrueTypeLinePixels * 64;
        status = FT_Request_Size(ft, &request);
        if (status) error = refusal(status, bytes, length, faceIndex);
    }
    if (!error.empty()) {
        closeTrueTypeFace(face);
        return nullptr;
    }
    face->descent =
        int(std::clamp<int64_t>(ceilPixels(-int64_t(ft->size->metrics.descender)), 0, kTrueTypeLinePixels));

    if (face->symbol) {
        // The two blocks a symbol font answers.
        for (uint32_t code = kSymbolFirst; code <= kSymbolLast; ++code) {
            if (glyphIndexOf(face, code)) {
                face->blocks.set(0);
                face->blocks.set(kSymbolFirst >> 8);
                break;
            }
        }
        return face;
    }
    // Which blocks the character map reaches: one step per block, however large its ranges.
    FT_UInt glyphIndex = 0;
    FT_ULong code = FT_Get_First_Char(ft, &glyphIndex);
    while (glyphIndex != 0 && code <= 0x10FFFF) {
        face->blocks.set(code >> 8);
        const FT_ULong next = FT_Get_Next_Char(ft, ((code >> 8) + 1) * 256 - 1, &glyphIndex);
        if (next <= code) break;  // a map that does not move forward ends the walk
        code = next;
    }
    return face;
}

void closeTrueTypeFace(TrueTypeFace* face) {
    if (!face) return;
    if (face->face) FT_Done_Face(face->face);
    if (face->library) FT_Done_Library(face->library);
    delete[] face->bytes;
    delete face;
}

bool trueTypeBlockHasGlyphs(const TrueTypeFace* face, uint32_t pageNumber) {
    return pageNumber <= kTrueTypeLastPage && face->blocks.test(pageNumber);
}

namespace {

// Gather: every glyph of the block the face has, measured and rendered, into `found`, and a cell with
// its coverage for each glyph with ink. False when no glyph of the block exists.
bool gatherGlyphs(TrueTypeFace* face, uint32_t pageNumber, Glyph* found, std::vector<Cell>& cells) {
    FT_Face ft = face->face;
    bool any = false;
    for (uint32_t i = 0; i < kGlyphsPerPage; ++i) {
        const FT_UInt index = glyphIndexOf(face, pageNumber * kGlyphsPerPage + i);
        if (index == 0 || FT_Load_Glyph(ft, index, kLoadFlags)) continue;
        FT_GlyphSlot slot = ft->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) continue;

        // Measure before rendering: FreeType would allocate whatever bitmap the outline asks for.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        if (ceilPixels(box.xMax) - floorPixels(box.xMin) > kMaxTrueTypeGlyphSide ||
            ceilPixels(box.yMax) - floorPixels(box.yMin) > kMaxTrueTypeGlyphSide)
            continue;
        const int64_t advance = floorPixels(int64_t(slot->advance.x) + 32);
        if (advance < 0 || advance > kMaxTrueTypeGlyphSide) continue;
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) continue;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < int(bitmap.width)) continue;
        if (bitmap.width > unsigned(kMaxTrueTypeGlyphSide) || bitmap.rows > unsigned(kMaxTrueTypeGlyphSide))
            continue;

        Glyph& glyph = found[i];
        glyph.advance = float(advance);
        glyph.exists = true;
        any = true;
        if (bitmap.width == 0 || bitmap.rows == 0) continue;  // a space: no ink, no quad

        // The layout centres the quad in the advance: widen the cell evenly on both sides until the
        // bitmap sits at its bearing.
        const int64_t bearing = slot->bitmap_left;
        const int64_t margin = std::min(bearing, advance - bearing - int64_t(bitmap.width));
        const int64_t width = advance - 2 * margin;
        if (width > kMaxTrueTypeGlyphSide) {
            glyph = Glyph();
            continue;
        }
        Cell cell;
        cell.index = int(i);
        cell.width = int(width);
        cell.height = int(bitmap.rows);
        cell.inkLeft = int(bearing - margin);
        cell.bitmapWidth = int(bitmap.width);
        cell.coverage.resize(size_t(bitmap.width) * bitmap.rows);
        for (unsigned row = 0; row < bitmap.rows; ++row)
            std::memcpy(&cell.coverage[size_t(row) * bitmap.width],
                        bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, bitmap.width);
        glyph.width = float(cell.width);
        glyph.height = float(cell.height);
        glyph.ascent = float(int64_t(slot->bitmap_top) + face->descent);
        cells.push_back(std::move(cell));
    }
    return any;
}

// The sides of a page's picture.
struct PictureSize {
    int64_t width, height;
};

// Pack: rows of cells, each cell with one transparent texel after it and below it, the picture with
// one before the first; its sides are powers of two, the width near the square root of the area.
PictureSize packCells(std::vector<Cell>& cells) {
    int64_t area = 0, widest = 0;
    for (const Cell& cell : cells) {
        area += int64_t(cell.width + 1) * (cell.height + 1);
        widest = std::max<int64_t>(widest, cell.width + 2);
    }
    int64_t side = 1;
    while (side * side < area || side < widest) side *= 2;
    int64_t x = 1, y = 1, rowHeight = 0;
    for (Cell& cell : cells) {
        if (x + cell.width + 1 > side) {
            x = 1;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        cell.x = int(x);
        cell.y = int(y);
        x += cell.width + 1;
        rowHeight = std::max<int64_t>(rowHeight, cell.height);
    }
    int64_t height = 1;
    while (height < y + rowHeight + 1) height *= 2;
    return PictureSize{side, height};
}

// Paint: the picture, transparent but for each cell's coverage in all four channels, and each glyph's
// texture rectangle. Null when the picture cannot be allocated.
Image* paintPicture(const std::vector<Cell>& cells, PictureSize size, Glyph* found) {
    Image* image = detail::createImage(size.width, size.height, kMaxImagePixels);
    if (!image) return nullptr;
    std::memset(image->pixels, 0, sizeof(Pixel) * size_t(size.width * size.height));
    for (const Cell& cell : cells) {
        for (int row = 0; row < cell.height; ++row) {
            Pixel* out = image->getPixel(cell.x + cell.inkLeft, cell.y + row);
            const unsigned char* in = &cell.coverage[size_t(row) * cell.bitmapWidth];
            for (int k = 0; k < cell.bitmapWidth; ++k) out[k] = Pixel{in[k], in[k], in[k], in[k]};
        }
        Glyph& glyph = found[cell.index];
        glyph.texLeft = float(cell.x) / float(size.width);
        glyph.texRight = float(cell.x + cell.width) / float(size.width);
        glyph.texTop = float(cell.y) / float(size.height);
        glyph.texBottom = float(cell.y + cell.height) / float(size.height);
    }
    return image;
}

}  // namespace

bool rasteriseTrueTypePage(TrueTypeFace* face, uint32_t pageNumber, Glyph* glyphs, Image*& picture) {
    picture = nullptr;
    if (!trueTypeBlockHasGlyphs(face, pageNumber)) return false;

    Glyph found[kGlyphsPerPage];
    std::vector<Cell> cells;
    if (!gatherGlyphs(face, pageNumber, found, cells)) {
        face->blocks.reset(pageNumber);
        return false;
    }
    if (!cells.empty()) {
        const PictureSize size = packCells(cells);
        if (face->picturePixels + size.width * size.height > getImagePixelLimit()) {
            face->blocks.reset(pageNumber);
            return false;
        }
        picture = paintPicture(cells, size, found);
        if (!picture) return false;
        face->picturePixels += size.width * size.height;
    }
    std::copy(found, found + kGlyphsPerPage, glyphs);
    return true;
}

}  // namespace Norvo

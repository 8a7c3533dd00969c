// The TrueType rasteriser, through FreeType: a face opened from the file's bytes in memory or read in
// pieces as needed, each glyph measured and later rendered into its cell, and whole blocks of code
// points packed into one picture. Depends on FreeType, the glyph atlas, picture memory and the font
// model; no OpenGL.
#include "font/truetyperasteriser.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "font/glyphatlas.h"
#include "kestrelengine/detail/imagememory.h"
#include "kestrelengine/image.h"

// A glyph's bitmap is measured before it is rendered: FreeType tells its size when it loads the glyph
// since 2.10.
static_assert(FREETYPE_MAJOR > 2 || (FREETYPE_MAJOR == 2 && FREETYPE_MINOR >= 10),
              "FreeType 2.10 or later is needed");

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

// No code point: the glyph slot holds no measured outline.
constexpr uint32_t kNoCode = 0xFFFFFFFFu;

// 26.6 fixed point to whole pixels.
inline int64_t floorPixels(int64_t v) {
    return v >= 0 ? v / 64 : -((-v + 63) / 64);
}
inline int64_t ceilPixels(int64_t v) {
    return -floorPixels(-v);
}

// The bytes of a face's file: all in memory, or read in pieces as they are needed, the most recently
// used pieces kept.
class FaceBytes {
public:
    FaceBytes() = default;
    FaceBytes(const FaceBytes&) = delete;
    FaceBytes& operator=(const FaceBytes&) = delete;
    ~FaceBytes() { delete[] memory; }

    void adopt(unsigned char* bytes, size_t length) {
        memory = bytes;
        size = length;
    }
    void open(TrueTypeFile source) {
        size = source.size;
        file = std::move(source);
        pieces.reserve(kTrueTypeFilePieces);
        // Which slot holds each piece: 2 bytes per piece of the file, fewer than its bytes by far.
        slotOf.reset(new (std::nothrow) uint16_t[size_t(size / kTrueTypeFilePiece + 1)]());
    }

    bool inMemory() const { return file.readPart == nullptr; }
    const unsigned char* data() const { return memory; }

    // count bytes from offset into out; false when they are not all inside the file or cannot be read.
    bool read(uint64_t offset, size_t count, unsigned char* out) {
        if (offset > size || count > size - offset) return false;
        if (inMemory()) {
            if (count) std::memcpy(out, memory + offset, count);
            return true;
        }
        // A long stretch (a table FreeType keeps) is read at once, not piece by piece.
        if (count >= 2 * kTrueTypeFilePiece) {
            std::unique_ptr<unsigned char[]> part(readPart(offset, count));
            if (!part) return false;
            std::memcpy(out, part.get(), count);
            return true;
        }
        while (count > 0) {
            const uint64_t index = offset / kTrueTypeFilePiece;
            const unsigned char* piece = pieceAt(index);
            if (!piece) return false;
            const size_t within = size_t(offset - index * kTrueTypeFilePiece);
            const size_t take = std::min(count, kTrueTypeFilePiece - within);
            std::memcpy(out, piece + within, take);
            out += take;
            offset += take;
            count -= take;
        }
        return true;
    }

    // Whether a read failed since the last call.
    bool takeFailure() {
        const bool was = failed;
        failed = false;
        return was;
    }

    uint64_t size = 0;

private:
    struct Piece {
        uint64_t index;
        uint64_t lastUse;
        std::unique_ptr<unsigned char[]> bytes;
    };

    unsigned char* readPart(uint64_t offset, size_t count) {
        unsigned char* part = file.readPart(offset, count);
        if (!part) failed = true;
        return part;
    }

    const unsigned char* pieceAt(uint64_t index) {
        if (!slotOf) return nullptr;
        ++clock;
        if (const uint16_t slot = slotOf[index]) {
            pieces[slot - 1].lastUse = clock;
            return pieces[slot - 1].bytes.get();
        }
        const uint64_t offset = index * kTrueTypeFilePiece;
        unsigned char* bytes =
            readPart(offset, size_t(std::min<uint64_t>(kTrueTypeFilePiece, size - offset)));
        if (!bytes) return nullptr;
        size_t slot = pieces.size();
        if (slot < kTrueTypeFilePieces) {
            pieces.push_back(Piece{index, clock, nullptr});
        } else {
            // The least recently used piece goes.
            slot = 0;
            for (size_t k = 1; k < pieces.size(); ++k)
                if (pieces[k].lastUse < pieces[slot].lastUse) slot = k;
            slotOf[pieces[slot].index] = 0;
        }
        pieces[slot] = Piece{index, clock, std::unique_ptr<unsigned char[]>(bytes)};
        slotOf[index] = uint16_t(slot + 1);
        return bytes;
    }

    unsigned char* memory = nullptr;  // the whole file, when it is in memory
    TrueTypeFile file;                // else where its pieces come from
    std::vector<Piece> pieces;
    std::unique_ptr<uint16_t[]> slotOf;  // for each piece of the file, its slot in pieces + 1, or 0
    uint64_t clock = 0;
    bool failed = false;
};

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

// What is wrong with a font file FreeType refused, in a user's words.
std::string refusal(FT_Error status, FaceBytes& bytes, long faceIndex) {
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

// FreeType reads a face's file through this when it is read in pieces. A count of 0 is a seek.
unsigned long readFaceStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                             unsigned long count) {
    FaceBytes* bytes = static_cast<FaceBytes*>(stream->descriptor.pointer);
    if (count == 0) return offset <= bytes->size ? 0 : 1;
    return bytes->read(offset, count, buffer) ? count : 0;
}

}  // namespace

struct TrueTypeFace {
    FT_MemoryRec_ memory{};
    MemoryBudget budget;
    FT_Library library = nullptr;
    FT_StreamRec stream{};  // FreeType reads a file read in pieces through it
    FT_Face face = nullptr;
    FaceBytes bytes;              // FreeType reads the face from here as long as it is open
    bool symbol = false;          // the character map is a symbol font's
    int descent = 0;              // pixels from the face's baseline down to the line's bottom
    int maxAdvance = 0;           // the widest advance, in pixels
    std::bitset<kBlocks> blocks;  // blocks that may have glyphs
    int64_t texels = 0;           // of every page texture made so far
    // Memory the pages are rasterised in, kept from page to page: the glyphs' coverage, the picture.
    std::unique_ptr<unsigned char[]> coverage, picture;
    size_t coverageCapacity = 0, pictureCapacity = 0;
    uint32_t slotCode = kNoCode;  // whose outline the glyph slot holds, measured
    int slotInkLeft = 0;          // where that glyph's bitmap goes in its cell
    int slotInkWidth = 0;         // and how wide it is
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

// Opens FreeType's face number index of the face's bytes.
FT_Error newFace(TrueTypeFace* face, long index, FT_Face* ft) {
    if (face->bytes.inMemory())
        return FT_New_Memory_Face(face->library, face->bytes.data(), FT_Long(face->bytes.size), index, ft);
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &face->stream;
    return FT_Open_Face(face->library, &args, index, ft);
}

// Makes the face's FreeType face faceIndex, sized and with its character map: the face, or null
// (closed) with what is wrong in `error`.
TrueTypeFace* finishOpening(TrueTypeFace* face, long faceIndex, std::string& error) {
    face->memory.user = &face->budget;
    face->memory.alloc = budgetAlloc;
    face->memory.free = budgetFree;
    face->memory.realloc = budgetRealloc;

    // The library's defaults, not FREETYPE_PROPERTIES: the engine reads no environment variable.
    FT_Error status = FT_New_Library(&face->memory, &face->library);
    if (!status) {
        FT_Add_Default_Modules(face->library);
        status = newFace(face, 0, &face->face);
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
        status = newFace(face, faceIndex, &face->face);
    }
    if (status) {
        error = face->library ? refusal(status, face->bytes, faceIndex) : "out of memory";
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
        if (status) error = refusal(status, face->bytes, faceIndex);
    }
    if (!error.empty()) {
        closeTrueTypeFace(face);
        return nullptr;
    }
    face->descent =
        int(std::clamp<int64_t>(ceilPixels(-int64_t(ft->size->metrics.descender)), 0, kTrueTypeLinePixels));
    face->maxAdvance = int(
        std::clamp<int64_t>(ceilPixels(int64_t(ft->size->metrics.max_advance)), 1, kMaxTrueTypeGlyphSide));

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

// Measures the outline the glyph slot holds; false when the glyph is refused. The ink's place in the
// cell is left in the face.
bool measureSlot(TrueTypeFace* face, Glyph& glyph) {
    FT_GlyphSlot slot = face->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;

    const int64_t advance = floorPixels(int64_t(slot->advance.x) + 32);
    if (advance < 0 || advance > kMaxTrueTypeGlyphSide) return false;
    // FreeType presets the bitmap's size and place when it loads an outline: those of the rendering,
    // checked before anything is rendered (FreeType would allocate whatever bitmap the outline asks for).
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width > unsigned(kMaxTrueTypeGlyphSide) || bitmap.rows > unsigned(kMaxTrueTypeGlyphSide))
        return false;

    Glyph measured;
    measured.advance = float(advance);
    measured.exists = true;
    face->slotInkLeft = 0;
    face->slotInkWidth = 0;
    if (bitmap.width != 0 && bitmap.rows != 0) {
        // The layout centres the quad in the advance: widen the cell evenly on both sides until the
        // bitmap sits at its bearing.
        const int64_t bearing = slot->bitmap_left;
        const int64_t margin = std::min(bearing, advance - bearing - int64_t(bitmap.width));
        const int64_t width = advance - 2 * margin;
        if (width > kMaxTrueTypeGlyphSide) return false;
        measured.width = float(width);
        measured.height = float(bitmap.rows);
        measured.ascent = float(int64_t(slot->bitmap_top) + face->descent);
        face->slotInkLeft = int(bearing - margin);
        face->slotInkWidth = int(bitmap.width);
    }
    glyph = measured;
    return true;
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
    face->bytes.adopt(bytes, length);
    return finishOpening(face, faceIndex, error);
}

TrueTypeFace* openTrueTypeFaceFile(TrueTypeFile file, long faceIndex, std::string& error) {
    TrueTypeFace* face = new (std::nothrow) TrueTypeFace();
    if (!face) {
        error = "out of memory";
        return nullptr;
    }
    face->bytes.open(std::move(file));
    face->stream.size = static_cast<unsigned long>(face->bytes.size);
    face->stream.descriptor.pointer = &face->bytes;
    face->stream.read = readFaceStream;
    return finishOpening(face, faceIndex, error);
}

void closeTrueTypeFace(TrueTypeFace* face) {
    if (!face) return;
    if (face->face) FT_Done_Face(face->face);
    if (face->library) FT_Done_Library(face->library);
    delete face;
}

bool trueTypeFileFailed(TrueTypeFace* face) {
    return face->bytes.takeFailure();
}

bool trueTypeBlockHasGlyphs(const TrueTypeFace* face, uint32_t pageNumber) {
    return pageNumber <= kTrueTypeLastPage && face->blocks.test(pageNumber);
}

int trueTypeBlockGlyphCount(const TrueTypeFace* face, uint32_t pageNumber) {
    if (!trueTypeBlockHasGlyphs(face, pageNumber)) return 0;
    int count = 0;
    for (uint32_t i = 0; i < kGlyphsPerPage; ++i)
        count += glyphIndexOf(face, pageNumber * kGlyphsPerPage + i) != 0;
    return count;
}

int64_t trueTypeTexelEstimate(const TrueTypeFace* face, int count) {
    // A cell is at most about as wide as the widest advance and a line high; a gutter on two sides.
    return int64_t(count) * (face->maxAdvance + 2) * (kTrueTypeLinePixels + 2);
}

bool takeTrueTypeTexels(TrueTypeFace* face, int64_t texels) {
    if (texels < 0 || texels > getImagePixelLimit() - face->texels) return false;
    face->texels += texels;
    return true;
}

bool measureTrueTypeGlyph(TrueTypeFace* face, uint32_t code, Glyph& glyph) {
    face->slotCode = kNoCode;
    glyph = Glyph();
    const FT_UInt index = glyphIndexOf(face, code);
    if (index == 0 || FT_Load_Glyph(face->face, index, kLoadFlags)) return false;
    if (!measureSlot(face, glyph)) return false;
    face->slotCode = code;
    return true;
}

bool renderTrueTypeGlyph(TrueTypeFace* face, uint32_t code, const Glyph& glyph, unsigned char* cell,
                         size_t stride) {
    const int width = int(glyph.width), height = int(glyph.height);
    for (int row = 0; row < height; ++row) std::memset(cell + size_t(row) * stride, 0, size_t(width));
    if (face->slotCode != code) {
        Glyph again;
        if (!measureTrueTypeGlyph(face, code, again)) return false;
        if (again.width != glyph.width || again.height != glyph.height || again.ascent != glyph.ascent ||
            again.advance != glyph.advance)
            return false;
    }
    // Rendering turns the slot's outline into a bitmap.
    face->slotCode = kNoCode;
    FT_GlyphSlot slot = face->face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The rendering is the preset bitmap, or it is not drawn at all.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || int(bitmap.width) != face->slotInkWidth ||
        int(bitmap.rows) != height || bitmap.pitch < int(bitmap.width) ||
        face->slotInkLeft + face->slotInkWidth > width)
        return false;
    for (int row = 0; row < height; ++row)
        std::memcpy(cell + size_t(row) * stride + size_t(face->slotInkLeft),
                    bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, bitmap.width);
    return true;
}

bool rasteriseTrueTypePage(TrueTypeFace* face, uint32_t pageNumber, Glyph* glyphs, TrueTypePicture& picture,
                           int maxSide) {
    picture = TrueTypePicture();
    if (!trueTypeBlockHasGlyphs(face, pageNumber)) return false;

    // Gather: each glyph measured, and the coverage of each one with ink, one after the other in one
    // block.
    struct Cell {
        int index;
        size_t at;  // where its coverage starts in the block
    };
    Glyph found[kGlyphsPerPage];
    std::vector<Cell> cells;
    cells.reserve(kGlyphsPerPage);
    std::unique_ptr<unsigned char[]>& coverage = face->coverage;
    size_t& capacity = face->coverageCapacity;
    size_t used = 0;
    bool any = false;
    for (uint32_t i = 0; i < kGlyphsPerPage; ++i) {
        const uint32_t code = pageNumber * kGlyphsPerPage + i;
        if (!measureTrueTypeGlyph(face, code, found[i])) continue;
        any = true;
        const Glyph& glyph = found[i];
        if (glyph.width == 0 || glyph.height == 0) continue;  // a space: no ink, no quad
        const size_t width = size_t(glyph.width), size = width * size_t(glyph.height);
        if (used + size > capacity) {
            const size_t grown = std::max(2 * capacity, used + size + 16 * 1024);
            std::unique_ptr<unsigned char[]> bigger(new (std::nothrow) unsigned char[grown]);
            // A glyph whose coverage cannot be had is drawn from the empty corner.
            if (!bigger) continue;
            if (used) std::memcpy(bigger.get(), coverage.get(), used);
            coverage = std::move(bigger);
            capacity = grown;
        }
        renderTrueTypeGlyph(face, code, glyph, coverage.get() + used, width);
        cells.push_back(Cell{int(i), used});
        used += size;
    }
    if (!any) {
        face->blocks.reset(pageNumber);
        return false;
    }

    if (!cells.empty()) {
        // Pack: tallest first, which fills the shelves best, into the smallest picture that holds all.
        std::stable_sort(cells.begin(), cells.end(), [&found](const Cell& a, const Cell& b) {
            return found[a.index].height > found[b.index].height;
        });
        std::vector<std::pair<int, int>> sizes;
        for (const Cell& cell : cells)
            sizes.emplace_back(int(found[cell.index].width), int(found[cell.index].height));
        int width = 0, height = 0;
        if (!GlyphAtlas::smallestFor(sizes, maxSide, width, height)) {
            // Then as many as the largest picture holds.
            width = 1;
            while (int64_t(width) * 2 <= maxSide) width *= 2;
            height = width;
        }
        unsigned char* texels = nullptr;
        const size_t count = size_t(width) * size_t(height);
        if (takeTrueTypeTexels(face, int64_t(count))) {
            if (count > face->pictureCapacity) {
                face->picture.reset(detail::allocatePixels<unsigned char>(width, height, kMaxImagePixels));
                face->pictureCapacity = face->picture ? count : 0;
            }
            texels = face->picture.get();
            if (!texels) face->texels -= int64_t(count);
        }
        if (texels) {
            // Paint: each cell's coverage at its place, and its texture rectangle.
            std::memset(texels, 0, count);
            GlyphAtlas atlas(width, height);
            for (const Cell& cell : cells) {
                Glyph& glyph = found[cell.index];
                const int w = int(glyph.width), h = int(glyph.height);
                int x, y;
                if (!atlas.place(w, h, x, y)) {
                    // No room: the middle of the corner texel, which never holds ink.
                    glyph.texLeft = glyph.texRight = 0.5f / float(width);
                    glyph.texTop = glyph.texBottom = 0.5f / float(height);
                    continue;
                }
                for (int row = 0; row < h; ++row)
                    std::memcpy(&texels[size_t(y + row) * size_t(width) + size_t(x)],
                                &coverage[cell.at + size_t(row) * size_t(w)], size_t(w));
                glyph.texLeft = float(x) / float(width);
                glyph.texRight = float(x + w) / float(width);
                glyph.texTop = float(y) / float(height);
                glyph.texBottom = float(y + h) / float(height);
            }
            picture.width = width;
            picture.height = height;
            picture.texels = texels;
        }
    }
    std::copy(found, found + kGlyphsPerPage, glyphs);
    return true;
}

}  // namespace Norvo

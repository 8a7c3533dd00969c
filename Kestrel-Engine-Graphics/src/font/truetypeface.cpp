// TrueType faces, opening: FreeType's library and face over the file's bytes (in memory, or read in
// pieces through a stream), the face picked from a collection, the character map (Unicode, else a
// symbol font's), the size, and which blocks of code points the map reaches. Depends on FreeType, the
// memory budget, the cache of file pieces and the refusal words.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "font/truetypeface.h"
#include "font/truetypefacestate.h"
#include "font/truetyperefusal.h"

// A glyph's bitmap is measured before it is rendered: FreeType tells its size when it loads the glyph
// since 2.10.
static_assert(FREETYPE_MAJOR > 2 || (FREETYPE_MAJOR == 2 && FREETYPE_MINOR >= 10),
              "FreeType 2.10 or later is needed");

namespace Norvo {

namespace {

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

// Opens FreeType's face number index of the face's bytes.
FT_Error newFace(TrueTypeFace* face, long index, FT_Face* ft) {
    if (face->bytes.inMemory())
        return FT_New_Memory_Face(face->library, face->bytes.data(), FT_Long(face->bytes.size), index, ft);
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &face->stream;
    return FT_Open_Face(face->library, &args, index, ft);
}

// Sizes the opened face and finds the blocks its character map reaches; what is wrong, or empty.
std::string prepareFace(TrueTypeFace* face, long faceIndex) {
    FT_Face ft = face->face;
    if (!FT_IS_SCALABLE(ft)) return "unsupported font type (a bitmap font without outlines)";
    if (!selectCharacterMap(ft, face->symbol))
        return "unsupported font type (no Unicode or symbol character map)";
    // Ascender to descender on one line; a face that gives no such span is sized by its em.
    FT_Size_RequestRec request{};
    const bool span = int64_t(ft->ascender) - ft->descender > 0;
    request.type = span ? FT_SIZE_REQUEST_TYPE_REAL_DIM : FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.height = kTrueTypeLinePixels * 64;
    if (const FT_Error status = FT_Request_Size(ft, &request))
        return trueTypeRefusal(status, face->bytes, faceIndex);
    face->descent =
        int(std::clamp<int64_t>(ceilPixels(-int64_t(ft->size->metrics.descender)), 0, kTrueTypeLinePixels));

    if (face->symbol) {
        // The two blocks a symbol font answers.
        for (uint32_t code = kSymbolFirst; code <= kSymbolLast; ++code) {
            if (trueTypeGlyphIndex(face, code)) {
                face->blocks.set(0);
                face->blocks.set(kSymbolFirst >> 8);
                break;
            }
        }
        return "";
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
    return "";
}

// Makes the face's FreeType face faceIndex, sized and with its character map: the face, or null
// (closed) with what is wrong in `error`.
TrueTypeFace* finishOpening(TrueTypeFace* face, long faceIndex, std::string& error) {
    startTrueTypeMemory(face->memory);
    // The library's defaults, not FREETYPE_PROPERTIES: the engine reads no environment variable.
    FT_Error status = FT_New_Library(&face->memory.memory, &face->library);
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
        error = face->library ? trueTypeRefusal(status, face->bytes, faceIndex) : "out of memory";
        closeTrueTypeFace(face);
        return nullptr;
    }
    error = prepareFace(face, faceIndex);
    if (!error.empty()) {
        closeTrueTypeFace(face);
        return nullptr;
    }
    return face;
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

uint32_t trueTypeGlyphIndex(const TrueTypeFace* face, uint32_t code) {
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

uint32_t trueTypeGlyphCount(const TrueTypeFace* face) {
    return uint32_t(std::max<FT_Long>(face->face->num_glyphs, 0));
}

}  // namespace Norvo

// What the TrueType tests share: Debian's fonts they read and what FreeType itself makes of a glyph,
// to hold the engine's glyphs to. Depends on FreeType, GoogleTest and the tests' data folder.
#pragma once

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace NorvoTest {

// Debian's fonts by their system paths; in a Windows build, NORVO_TEST_SYSTEM_FILES names the folder
// beside the test programs that holds their copies.
constexpr const char* kDejaVuSans = NORVO_TEST_SYSTEM_FILES "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kMicroHei =
    NORVO_TEST_SYSTEM_FILES "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";  // two faces, 5 MB

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string testData(const std::string& name) {
    return std::string(NORVO_TEST_DATA_DIR) + "/truetype/" + name;
}

// What FreeType itself makes of a code point at the engine's size: the face scaled so that ascender
// to descender is 16 pixels, hinted, from the outlines.
struct Reference {
    bool found = false;
    int advance = 0;
    int left = 0, top = 0;  // the bitmap's bearing and its top above the baseline
    int width = 0, rows = 0;
    std::vector<unsigned char> coverage;
};

class FreeTypeReference {
public:
    // Face faceIndex of the file; symbol: through its symbol character map.
    explicit FreeTypeReference(const std::string& bytes, long faceIndex = 0, bool symbol = false)
        : bytes(bytes) {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(this->bytes.data()),
                                     FT_Long(this->bytes.size()), faceIndex, &face),
                  0);
        if (symbol) {
            EXPECT_EQ(FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL), 0);
        }
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        request.height = 16 * 64;
        EXPECT_EQ(FT_Request_Size(face, &request), 0);
        descent = int(std::ceil(-face->size->metrics.descender / 64.0));
    }
    ~FreeTypeReference() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    Reference glyph(uint32_t codePoint) const {
        Reference r;
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
            return r;
        const FT_GlyphSlot slot = face->glyph;
        r.found = true;
        r.advance = int(std::lround(slot->advance.x / 64.0));
        r.left = slot->bitmap_left;
        r.top = slot->bitmap_top;
        r.width = int(slot->bitmap.width);
        r.rows = int(slot->bitmap.rows);
        for (int y = 0; y < r.rows; ++y)
            for (int x = 0; x < r.width; ++x)
                r.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
        return r;
    }

    // Whether the face has a glyph for the code point.
    bool has(uint32_t codePoint) const { return FT_Get_Char_Index(face, codePoint) != 0; }

    int descent = 0;  // pixels from the baseline down to the bottom of the line

private:
    std::string bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

}  // namespace NorvoTest

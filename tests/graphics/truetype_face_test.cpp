// Tests of the TrueType face without GL: its glyphs against FreeType's own, the faces it refuses, and
// faces read from their files in pieces. Depends on the TrueType face, the tests' page reference,
// FreeType and GoogleTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "font/truetypeface.h"
#include "truetype_page_reference.h"
#include "truetype_reference.h"

namespace {

using Norvo::Glyph;
using NorvoTest::FreeTypeReference;
using NorvoTest::kDejaVuSans;
using NorvoTest::kMicroHei;
using NorvoTest::readFile;
using NorvoTest::Reference;
using NorvoTest::testData;

// The face's glyph of a code point measured, and rendered, as the engine does by glyph index.
bool measureCode(Norvo::TrueTypeFace* face, uint32_t code, Glyph& glyph) {
    return Norvo::measureTrueTypeGlyph(face, Norvo::trueTypeGlyphIndex(face, code), glyph);
}
bool renderCode(Norvo::TrueTypeFace* face, uint32_t code, const Glyph& glyph, unsigned char* cell,
                size_t stride) {
    return Norvo::renderTrueTypeGlyph(face, Norvo::trueTypeGlyphIndex(face, code), glyph, cell, stride);
}

Norvo::TrueTypeFace* openFace(const std::string& bytes, std::string& error) {
    return Norvo::openTrueTypeFace(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), error);
}

// The largest page picture the rasteriser may make in these tests.
constexpr int kMaxSide = 4096;

// The coverage of a picture's texel.
int texel(const NorvoTest::TrueTypePicture& picture, int x, int y) {
    return picture.texels[size_t(y) * size_t(picture.width) + size_t(x)];
}

// ---------------------------------------------------------------------------------------------------
// The rasteriser, without GL

class Rasteriser : public testing::Test {
protected:
    void SetUp() override {
        bytes = readFile(kDejaVuSans);
        ASSERT_FALSE(bytes.empty()) << kDejaVuSans << " (Debian's fonts-dejavu-core) is not there";
        std::string error;
        face = openFace(bytes, error);
        ASSERT_NE(face, nullptr) << error;
    }
    void TearDown() override { Norvo::closeTrueTypeFace(face); }

    // Rasterises the page of a code point into glyphs and picture; false when it has no glyph.
    bool page(uint32_t pageNumber) {
        return NorvoTest::rasteriseTrueTypePage(face, pageNumber, glyphs, picture, kMaxSide);
    }

    std::string bytes;
    Norvo::TrueTypeFace* face = nullptr;
    Glyph glyphs[Norvo::kGlyphsPerPage];
    NorvoTest::TrueTypePicture picture;
};

// Latin, accented Latin, Greek and Cyrillic letters, a descender, a space and a combining mark (no
// advance, ink left of the pen).
const uint32_t kCodePoints[] = {'A', 'g', 'W', ' ', 0xE9, 0x3A9, 0x3BB, 0x416, 0x44F, 0x301, 0x2014};

// Rasterises the block of the code point in the face and compares its glyph and cell with what
// FreeType itself makes of it.
void expectFreeTypesGlyph(const std::string& bytes, uint32_t code) {
    std::string error;
    Norvo::TrueTypeFace* face = openFace(bytes, error);
    ASSERT_NE(face, nullptr) << error;
    Glyph glyphs[Norvo::kGlyphsPerPage];
    NorvoTest::TrueTypePicture picture;
    const bool filled = NorvoTest::rasteriseTrueTypePage(face, code >> 8, glyphs, picture, kMaxSide);
    // The picture is the face's.
    std::unique_ptr<Norvo::TrueTypeFace, void (*)(Norvo::TrueTypeFace*)> owner(face,
                                                                               Norvo::closeTrueTypeFace);
    ASSERT_TRUE(filled);

    const FreeTypeReference freeType(bytes);
    const Reference want = freeType.glyph(code);
    ASSERT_TRUE(want.found);
    const Glyph& glyph = glyphs[code & 0xFF];
    ASSERT_TRUE(glyph.exists);
    EXPECT_FLOAT_EQ(glyph.advance, float(want.advance));
    if (want.width == 0 || want.rows == 0) {
        EXPECT_FLOAT_EQ(glyph.width, 0.0f);
        EXPECT_FLOAT_EQ(glyph.height, 0.0f);
        return;
    }
    // The layout's baseline is the line's bottom, `descent` below the face's.
    EXPECT_FLOAT_EQ(glyph.ascent, float(want.top + freeType.descent));
    EXPECT_FLOAT_EQ(glyph.height, float(want.rows));
    ASSERT_NE(picture.texels, nullptr);
    const int pictureWidth = picture.width, pictureHeight = picture.height;
    ASSERT_TRUE((pictureWidth & (pictureWidth - 1)) == 0 && (pictureHeight & (pictureHeight - 1)) == 0);
    const int cellLeft = int(std::lround(glyph.texLeft * pictureWidth));
    const int cellTop = int(std::lround(glyph.texTop * pictureHeight));
    EXPECT_FLOAT_EQ(glyph.texRight * pictureWidth, float(cellLeft) + glyph.width);
    EXPECT_FLOAT_EQ(glyph.texBottom * pictureHeight, float(cellTop) + glyph.height);

    // The layout centres the quad in the advance: FreeType's bitmap must then sit at its bearing.
    const float quadLeft = (glyph.advance - glyph.width) / 2.0f;
    ASSERT_EQ(quadLeft, std::floor(quadLeft)) << "quads stay on whole pixels";
    const int inkLeft = want.left - int(quadLeft);
    for (int y = 0; y < int(glyph.height); ++y) {
        for (int x = 0; x < int(glyph.width); ++x) {
            const int bx = x - inkLeft;
            const int c = bx >= 0 && bx < want.width ? want.coverage[y * want.width + bx] : 0;
            ASSERT_TRUE(cellLeft + x < pictureWidth && cellTop + y < pictureHeight);
            ASSERT_EQ(texel(picture, cellLeft + x, cellTop + y), c)
                << "cell pixel (" << x << ", " << y << ")";
        }
    }
}

class RasteriserGlyphs : public testing::TestWithParam<uint32_t> {};

TEST_P(RasteriserGlyphs, MetricsAndCellMatchFreeTypesOwnGlyph) {
    const std::string bytes = readFile(kDejaVuSans);
    ASSERT_FALSE(bytes.empty()) << kDejaVuSans << " (Debian's fonts-dejavu-core) is not there";
    expectFreeTypesGlyph(bytes, GetParam());
}

INSTANTIATE_TEST_SUITE_P(DejaVuSans, RasteriserGlyphs, testing::ValuesIn(kCodePoints),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "U" + std::to_string(info.param);
                         });

TEST_F(Rasteriser, CellsDoNotOverlapAndKeepATransparentBorder) {
    ASSERT_TRUE(page(0));
    ASSERT_NE(picture.texels, nullptr);
    const int w = picture.width, h = picture.height;
    std::vector<int> owner(size_t(w) * h, -1);
    for (int i = 0; i < 256; ++i) {
        const Glyph& g = glyphs[i];
        if (!g.exists || g.width == 0) continue;
        const int left = int(std::lround(g.texLeft * w)), top = int(std::lround(g.texTop * h));
        // One texel of nothing all round, shared with the neighbours.
        ASSERT_GE(left, 1) << i;
        ASSERT_GE(top, 1) << i;
        ASSERT_LE(left + int(g.width) + 1, w) << i;
        ASSERT_LE(top + int(g.height) + 1, h) << i;
        for (int y = top; y < top + int(g.height); ++y)
            for (int x = left; x < left + int(g.width); ++x) {
                ASSERT_EQ(owner[y * w + x], -1) << "glyphs " << owner[y * w + x] << " and " << i;
                owner[y * w + x] = i;
            }
    }
    for (int i = 0; i < w * h; ++i) {
        if (owner[i] == -1) {
            ASSERT_EQ(picture.texels[size_t(i)], 0) << "ink outside any cell at " << i;
        }
    }
}

// Blocks the face does not reach, and code points that are not characters at all, have no page.
TEST_F(Rasteriser, BlocksWithoutGlyphsGiveNothing) {
    for (uint32_t pageNumber : {0x4Eu, 0xD8u, 0x10FFu, 0x1100u, 0xFFFFFFu}) {
        Glyph before;
        before.advance = 123;
        std::fill(std::begin(glyphs), std::end(glyphs), before);
        EXPECT_FALSE(Norvo::trueTypeBlockHasGlyphs(face, pageNumber)) << pageNumber;
        EXPECT_FALSE(page(pageNumber)) << pageNumber;
        EXPECT_EQ(picture.texels, nullptr);
        EXPECT_EQ(glyphs[7].advance, 123.0f) << "glyphs are left alone";
    }
    EXPECT_TRUE(Norvo::trueTypeBlockHasGlyphs(face, 0x04));
    ASSERT_TRUE(page(0x04));  // Cyrillic
    EXPECT_TRUE(glyphs[0x16].exists);
}

// A face made byte by byte (tests/data/truetype/generate.py): em of 1000 units, ascender 800.
TEST(RasteriserTinyFace, ZeroSizedAndHugeGlyphs) {
    const std::string bytes = readFile(testData("tiny.ttf"));
    std::string error;
    Norvo::TrueTypeFace* face = openFace(bytes, error);
    ASSERT_NE(face, nullptr) << error;
    Glyph glyphs[256];
    NorvoTest::TrueTypePicture picture;

    ASSERT_TRUE(NorvoTest::rasteriseTrueTypePage(face, 1, glyphs, picture, kMaxSide));
    EXPECT_FALSE(glyphs[0x00].exists) << "U+0100 is not in the face";
    EXPECT_TRUE(glyphs[0x01].exists) << "zero-sized: there, with its advance";
    EXPECT_FLOAT_EQ(glyphs[0x01].advance, 8.0f);
    EXPECT_FALSE(glyphs[0x02].exists) << "32000 units across: far past any cell";
    EXPECT_FALSE(glyphs[0x03].exists) << "ink 320 pixels right of its advance";

    ASSERT_TRUE(NorvoTest::rasteriseTrueTypePage(face, 0x1F6, glyphs, picture, kMaxSide));
    EXPECT_TRUE(glyphs[0x00].exists) << "U+1F600, beyond the 16-bit range";
    EXPECT_NE(picture.texels, nullptr);
    Norvo::closeTrueTypeFace(face);

    // The glyphs that are drawn are FreeType's, the descender and the one beyond 16 bits included.
    for (uint32_t code : {0x41u, 0x67u, 0x3A9u, 0x416u, 0x1F600u, 0x101u}) {
        SCOPED_TRACE(code);
        expectFreeTypesGlyph(bytes, code);
    }
}

TEST(RasteriserTinyFace, FaceWithoutAscenderToDescenderIsSizedByItsEm) {
    const std::string bytes = readFile(testData("no_span.ttf"));
    std::string error;
    Norvo::TrueTypeFace* face = openFace(bytes, error);
    ASSERT_NE(face, nullptr) << error;
    Glyph glyphs[256];
    NorvoTest::TrueTypePicture picture;
    ASSERT_TRUE(NorvoTest::rasteriseTrueTypePage(face, 0, glyphs, picture, kMaxSide));
    EXPECT_FLOAT_EQ(glyphs[unsigned('A')].advance, std::round(600 * 16 / 1000.0f));
    Norvo::closeTrueTypeFace(face);
}

struct BadFace {
    const char* file;    // in tests/data/truetype/bad
    const char* reason;  // the error line; "" when the face opens (FreeType reads glyphs lazily) but
                         // block 0 has no ink
};

std::ostream& operator<<(std::ostream& os, const BadFace& c) {
    return os << c.file;
}

const BadFace kBadFaces[] = {
    {"empty.ttf", "not a font file"},
    {"not_a_font.ttf", "not a font file"},
    {"directory_only.ttf", "damaged font file (the 'cmap' table runs past the end of the file)"},
    {"cut_in_half.ttf", "damaged font file (the 'glyf' table runs past the end of the file)"},
    {"glyf_past_end.ttf", ""},
    {"head_past_end.ttf", "damaged font file (the 'head' table runs past the end of the file)"},
    {"no_cmap.ttf", "unsupported font type (no Unicode or symbol character map)"},
    {"zero_units_per_em.ttf", "damaged font file (its tables do not agree with each other)"},
};

class RasteriserBadFace : public testing::TestWithParam<BadFace> {};

TEST_P(RasteriserBadFace, IsRefusedWithOneLineOfReasonOrGivesNoGlyph) {
    const BadFace& c = GetParam();
    const std::string bytes = readFile(testData(std::string("bad/") + c.file));
    std::string error;
    Norvo::TrueTypeFace* face = openFace(bytes, error);
    if (!*c.reason) {
        ASSERT_NE(face, nullptr) << error;
        Glyph glyphs[256];
        NorvoTest::TrueTypePicture picture;
        NorvoTest::rasteriseTrueTypePage(face, 0, glyphs, picture, kMaxSide);
        EXPECT_EQ(picture.texels, nullptr) << "ink from past the end of the file";
    } else {
        EXPECT_EQ(face, nullptr);
        EXPECT_EQ(error, c.reason);
    }
    Norvo::closeTrueTypeFace(face);
}

INSTANTIATE_TEST_SUITE_P(Table, RasteriserBadFace, testing::ValuesIn(kBadFaces),
                         [](const testing::TestParamInfo<BadFace>& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

// Every truncation of a valid face is refused or opens; either way nothing breaks, and what opens
// rasterises.
TEST(RasteriserTruncation, EveryPrefixOfAFaceIsHandled) {
    const std::string bytes = readFile(testData("tiny.ttf"));
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::string cut = bytes.substr(0, length);
        std::string error;
        Norvo::TrueTypeFace* face = openFace(cut, error);
        if (!face) {
            EXPECT_NE(error, "") << length;
            continue;
        }
        Glyph glyphs[256];
        NorvoTest::TrueTypePicture picture;
        NorvoTest::rasteriseTrueTypePage(face, 0, glyphs, picture, kMaxSide);
        Norvo::closeTrueTypeFace(face);
    }
}

// Measuring a glyph alone, and rendering it later into its cell, gives exactly what the whole page
// gives: the metrics, and the cell's pixels. Rendered straight after measuring, or after other glyphs
// were measured (the glyph is loaded again).
TEST_F(Rasteriser, GlyphByGlyphEqualsTheWholePage) {
    for (uint32_t pageNumber : {0x00u, 0x03u, 0x04u, 0x20u}) {
        SCOPED_TRACE(pageNumber);
        ASSERT_TRUE(page(pageNumber));
        Glyph single[Norvo::kGlyphsPerPage];
        for (uint32_t i = 0; i < Norvo::kGlyphsPerPage; ++i) {
            const uint32_t code = pageNumber * 256 + i;
            EXPECT_EQ(measureCode(face, code, single[i]), glyphs[i].exists) << i;
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (uint32_t i = 0; i < Norvo::kGlyphsPerPage; ++i) {
                const Glyph& whole = glyphs[i];
                const Glyph& alone = single[i];
                ASSERT_EQ(alone.exists, whole.exists) << i;
                EXPECT_EQ(alone.advance, whole.advance) << i;
                EXPECT_EQ(alone.width, whole.width) << i;
                EXPECT_EQ(alone.height, whole.height) << i;
                EXPECT_EQ(alone.ascent, whole.ascent) << i;
                if (!whole.exists || whole.width == 0) continue;
                const uint32_t code = pageNumber * 256 + i;
                Glyph measured;
                if (pass == 1) {
                    ASSERT_TRUE(measureCode(face, code, measured));
                }
                const int w = int(whole.width), h = int(whole.height);
                std::vector<unsigned char> cell(size_t(w + 3) * h, 0xEE);  // three columns past the cell
                ASSERT_TRUE(renderCode(face, code, alone, cell.data(), size_t(w + 3))) << i;
                const int left = int(std::lround(whole.texLeft * picture.width));
                const int top = int(std::lround(whole.texTop * picture.height));
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(cell[size_t(y) * (w + 3) + x], texel(picture, left + x, top + y))
                            << "glyph " << i << " at (" << x << ", " << y << ")";
                    ASSERT_EQ(cell[size_t(y) * (w + 3) + w], 0xEE) << "written past the cell";
                }
            }
        }
    }
}

// A face read from its file in pieces, as it needs them: the same glyphs and pictures as the face in
// memory, without reading the whole file, past the pieces it keeps, and a file that can no longer be
// read makes the glyphs that need it missing.
struct PieceReader {
    std::string bytes;
    size_t read = 0;       // bytes given so far
    bool failing = false;  // every read fails: the file went away

    Norvo::TrueTypeFile file() {
        Norvo::TrueTypeFile f;
        f.size = bytes.size();
        f.readPart = [this](uint64_t offset, size_t length) -> unsigned char* {
            if (failing) return nullptr;
            unsigned char* part = new unsigned char[length]();
            if (offset < bytes.size())
                std::memcpy(part, bytes.data() + offset,
                            std::min<size_t>(length, bytes.size() - size_t(offset)));
            read += length;
            return part;
        };
        return f;
    }
};

TEST(RasteriserFile, PiecesGiveTheSameGlyphsAsMemory) {
    PieceReader reader{readFile(kMicroHei)};
    ASSERT_FALSE(reader.bytes.empty()) << kMicroHei << " is not there (test.sh installs fonts-wqy-microhei)";
    std::string error;
    Norvo::TrueTypeFace* inPieces = Norvo::openTrueTypeFaceFile(reader.file(), 0, error);
    ASSERT_NE(inPieces, nullptr) << error;
    Norvo::TrueTypeFace* inMemory = openFace(reader.bytes, error);
    ASSERT_NE(inMemory, nullptr) << error;

    // Twenty glyphs of a line cost a small part of the file.
    const std::vector<uint32_t> line = {0x6211, 0x4EEC, 0x4ECA, 0x5929, 0x5728, 0x5317, 0x4EAC,
                                        0x5B66, 0x4E60, 0x6C49, 0x8BED, 0xFF0C, 0x8FD9, 0x662F,
                                        0x5F88, 0x597D, 0x7684, 0x5F00, 0x59CB, 0x3002};
    for (uint32_t code : line) {
        Glyph a, b;
        ASSERT_TRUE(measureCode(inPieces, code, a)) << code;
        ASSERT_TRUE(measureCode(inMemory, code, b)) << code;
        EXPECT_EQ(a.advance, b.advance);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.ascent, b.ascent);
    }
    EXPECT_LT(reader.read, reader.bytes.size() / 4) << "a line reads a small part of the file";

    // Whole pages from all over the file, far more than the pieces kept: the same as in memory.
    for (uint32_t pageNumber : {0x4Eu, 0x9Fu, 0x00u, 0x6Au, 0x4Eu, 0x80u}) {
        SCOPED_TRACE(pageNumber);
        Glyph a[256], b[256];
        NorvoTest::TrueTypePicture pa, pb;
        ASSERT_TRUE(NorvoTest::rasteriseTrueTypePage(inPieces, pageNumber, a, pa, kMaxSide));
        ASSERT_TRUE(NorvoTest::rasteriseTrueTypePage(inMemory, pageNumber, b, pb, kMaxSide));
        ASSERT_EQ(pa.width, pb.width);
        ASSERT_EQ(pa.height, pb.height);
        EXPECT_EQ(std::memcmp(pa.texels, pb.texels, size_t(pa.width) * pa.height), 0);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(a[i].exists, b[i].exists) << i;
            EXPECT_EQ(a[i].advance, b[i].advance) << i;
            EXPECT_EQ(a[i].texLeft, b[i].texLeft) << i;
        }
    }
    Norvo::closeTrueTypeFace(inMemory);

    // The file goes: glyphs already measured are kept by the caller, new ones far away are missing.
    reader.failing = true;
    Glyph gone;
    EXPECT_FALSE(measureCode(inPieces, 0x7A7A, gone));
    EXPECT_FALSE(gone.exists);
    Norvo::closeTrueTypeFace(inPieces);
}

TEST(RasteriserFile, UnreadableOrCutFilesAreRefused) {
    PieceReader reader{readFile(testData("tiny.ttf"))};
    reader.failing = true;
    std::string error;
    EXPECT_EQ(Norvo::openTrueTypeFaceFile(reader.file(), 0, error), nullptr);
    EXPECT_EQ(error, "not a font file") << "nothing could be read";

    PieceReader cut{readFile(testData("bad/cut_in_half.ttf"))};
    error.clear();
    EXPECT_EQ(Norvo::openTrueTypeFaceFile(cut.file(), 0, error), nullptr);
    EXPECT_EQ(error, "damaged font file (the 'glyf' table runs past the end of the file)");
}

}  // namespace

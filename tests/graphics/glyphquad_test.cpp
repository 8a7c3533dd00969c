// Tests of the layout's glyph quads: the vertex writer run with the SSE2 rows and with the portable
// rows gives the same bits, which are the quad the layout defines, and the two kinds of quad indices
// agree. No GL. Depends on the layout's internal headers and GoogleTest.
#include "font/layout/glyphquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "font/layout/row.h"

namespace {

using Norvo::Glyph;
using Norvo::layout::GlyphQuad;

// Bit patterns, so that the sign of zero and of infinity count; any NaN stands for any other (which
// NaN an addition of two gives depends on the order the compiler put the operands in).
uint32_t bits(float f) {
    if (f != f) return 0x7fc00000u;
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The 52 floats of a glyph's quad at the pen, written with one kind of rows.
template <typename Rows>
std::vector<uint32_t> quadBits(const Glyph& glyph, float scale, const Norvo::Vector3& color, float penX,
                               float penY, bool& exists) {
    GlyphQuad<Rows> quad;
    exists = Norvo::layout::makeGlyphQuad<Rows>(glyph, scale, color, quad);
    float v[52];
    std::memset(v, 0xAB, sizeof v);  // every float must be written
    Norvo::layout::writeQuad<Rows>(v, quad, Rows::make(penX, penY, penX, penY));
    std::vector<uint32_t> all;
    for (float f : v) all.push_back(bits(f));
    return all;
}

// The quad as the layout defines it, corner by corner: TL, TR, BR, BL, each position, colour, uv and
// the vertical offset from the baseline, unused floats +0.
std::vector<uint32_t> definedQuadBits(const Glyph& g, float s, const Norvo::Vector3& color, float penX,
                                      float penY) {
    const float yoff = -(g.ascent * s);
    const float xoff = (g.advance - g.width) * s / 2.0f;
    const float x0 = penX + xoff, x1 = x0 + g.width * s;
    const float y0 = penY + yoff, y1 = y0 + g.height * s;
    const float bottom = yoff + g.height * s;
    const float corners[4][5] = {{x0, y0, g.texLeft, g.texTop, yoff},
                                 {x1, y0, g.texRight, g.texTop, yoff},
                                 {x1, y1, g.texRight, g.texBottom, bottom},
                                 {x0, y1, g.texLeft, g.texBottom, bottom}};
    std::vector<uint32_t> all;
    for (const auto& c : corners) {
        const float vertex[13] = {c[0], c[1], 0,    0, color(0, 0), color(1, 0), color(2, 0),
                                  0,    c[2], c[3], 0, 0,           c[4]};
        for (float f : vertex) all.push_back(bits(f));
    }
    return all;
}

struct QuadCase {
    const char* name;
    Glyph glyph;
    float scale;
    float r, g, b;
    float penX, penY;
};

std::ostream& operator<<(std::ostream& os, const QuadCase& c) {
    return os << c.name;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Glyph fields: texLeft, texRight, texTop, texBottom, ascent, width, height, advance, exists.
const QuadCase kQuadCases[] = {
    {"BuiltInCell", {0.0625f, 0.125f, 0.25f, 0.3125f, 16, 8, 16, 8, true}, 1, 1, 1, 1, 0, 16},
    {"TrueTypeCellAtFractionalPen",
     {0.1f, 0.2f, 0.3f, 0.4f, 13, 9, 17, 11, true},
     1,
     0.5f,
     0.25f,
     0,
     37.25f,
     48},
    {"ScaleBelowOne", {0.5f, 0.75f, 0.5f, 0.75f, 16, 8, 16, 8, true}, 0.3f, 0.2f, 0.4f, 0.6f, 1e-3f, 7.5f},
    {"NegativeScale", {0, 1, 0, 1, 12, 10, 14, 6, true}, -1, 1, 0, 0.5f, 300, -5},
    {"MinusZeroScaleAndPen", {0, 1, 0, 1, 16, 8, 16, 8, true}, -0.0f, 0, 0, 0, -0.0f, -0.0f},
    {"ZeroSizedGlyph", {0, 0, 0, 0, 0, 0, 0, 8, true}, 1, 1, 1, 1, 8, 16},
    {"QuadWiderThanItsAdvance", {0, 1, 0, 1, 20, 30, 40, 10, true}, 2, 0.1f, 0.2f, 0.3f, 100, 200},
    {"HugeNumbersOverflow", {0, 1, 0, 1, 3e38f, 3e38f, 3e38f, -3e38f, true}, 1e30f, 1, 1, 1, 1e38f, 1e38f},
    {"InfiniteAndNaNInputsStayInTheirLanes",
     {kNaN, kInf, -kInf, 0.5f, kInf, kNaN, 4, kInf, true},
     1,
     kNaN,
     1,
     -kInf,
     kInf,
     kNaN},
    {"DenormalMetrics",
     {1e-40f, 2e-40f, 3e-40f, 4e-40f, 1e-39f, 2e-39f, 3e-39f, 5e-39f, true},
     1,
     1e-40f,
     0,
     0,
     1e-40f,
     -1e-40f},
    {"MissingGlyph", {0.5f, 0.6f, 0.7f, 0.8f, 16, 8, 16, 8, false}, 1, 1, 1, 1, 24, 32},
};

class GlyphQuadTable : public testing::TestWithParam<QuadCase> {};

TEST_P(GlyphQuadTable, BothRowKindsWriteTheDefinedQuadToTheBit) {
    const QuadCase& c = GetParam();
    const Norvo::Vector3 color = Norvo::makeVector3(c.r, c.g, c.b);
    bool portableExists = false;
    const std::vector<uint32_t> portable =
        quadBits<Norvo::layout::PortableRows>(c.glyph, c.scale, color, c.penX, c.penY, portableExists);
    EXPECT_EQ(portableExists, c.glyph.exists);
    EXPECT_EQ(portable, definedQuadBits(c.glyph, c.scale, color, c.penX, c.penY));
#if defined(__SSE2__)
    bool sse2Exists = false;
    const std::vector<uint32_t> sse2 =
        quadBits<Norvo::layout::Sse2Rows>(c.glyph, c.scale, color, c.penX, c.penY, sse2Exists);
    EXPECT_EQ(sse2Exists, c.glyph.exists);
    EXPECT_EQ(sse2, portable);
#else
    GTEST_SKIP() << "this compiler targets no SSE2: only the portable rows exist";
#endif
}

INSTANTIATE_TEST_SUITE_P(Table, GlyphQuadTable, testing::ValuesIn(kQuadCases),
                         [](const testing::TestParamInfo<QuadCase>& info) { return info.param.name; });

// The pen moves by the advance in lane 0 and leaves lane 1, for both kinds of rows.
template <typename Rows>
void expectPenStep(float penX, float penY, float advance, float scale) {
    Glyph glyph;
    glyph.advance = advance;
    glyph.exists = true;
    GlyphQuad<Rows> quad;
    Norvo::layout::makeGlyphQuad<Rows>(glyph, scale, Norvo::makeVector3(0, 0, 0), quad);
    const auto pen = Rows::add(Rows::make(penX, penY, penX, penY), quad.advance);
    EXPECT_EQ(bits(Rows::lane0(pen)), bits(penX + advance * scale));
    EXPECT_EQ(bits(Rows::lane1(pen)), bits(penY));
}

TEST(GlyphQuadPen, AdvanceMovesPenXOnly) {
    for (float penY : {16.0f, -0.0f, 0.0f, -3.5f}) {
        expectPenStep<Norvo::layout::PortableRows>(8, penY, 8, 1);
        expectPenStep<Norvo::layout::PortableRows>(-0.0f, penY, -0.0f, 1);
#if defined(__SSE2__)
        expectPenStep<Norvo::layout::Sse2Rows>(8, penY, 8, 1);
        expectPenStep<Norvo::layout::Sse2Rows>(-0.0f, penY, -0.0f, 1);
#endif
    }
}

// Both kinds of indices give TL, TR, BR, BR, BL, TL of each quad, up to the last one 16 bits address.
template <typename Indices>
std::vector<uint16_t> indicesFrom(size_t first, int quads) {
    std::vector<uint16_t> all(6 * size_t(quads));
    Indices indices(first);
    for (int q = 0; q < quads; ++q) {
        indices.write(&all[6 * size_t(q)]);
        indices.next();
    }
    return all;
}

TEST(QuadIndices, PackedAndPlainGiveTheTwoTrianglesOfEachQuad) {
    for (size_t first : {size_t(0), size_t(4), size_t(65520)}) {
        const int quads = int((65536 - first) / 4);
        std::vector<uint16_t> want;
        for (int q = 0; q < quads; ++q) {
            const uint16_t tl = uint16_t(first + 4 * size_t(q));
            for (uint16_t k : {0, 1, 2, 2, 3, 0}) want.push_back(uint16_t(tl + k));
        }
        EXPECT_EQ(indicesFrom<Norvo::layout::PlainQuadIndices>(first, quads), want) << first;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        EXPECT_EQ(indicesFrom<Norvo::layout::PackedQuadIndices>(first, quads), want) << first;
#endif
    }
}

}  // namespace

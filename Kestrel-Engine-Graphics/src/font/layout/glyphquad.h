// Glyph quads as the layout writes them: the four vertices of a glyph made from a template per glyph,
// scale and colour, placed at the pen with a few row operations, and the six indices of each quad.
// Templates on the kind of row (row.h), so that the vertices of every kind can be compared. Depends on
// the font model and the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "font/layout/row.h"
#include "kestrelengine/font.h"

namespace Norvo {
namespace layout {

// The four vertices of a quad are 52 floats, written as 13 rows of four:
//
//   row  0: x0   y0   0    0        row  7: 0    0    r    g
//   row  1: r    g    b    0        row  8: b    0    uR   vB
//   row  2: uL   vT   0    0        row  9: 0    0    bot  x0
//   row  3: yoff x1   y0   0        row 10: y1   0    0    r
//   row  4: 0    r    g    b        row 11: g    b    0    uL
//   row  5: 0    uR   vT   0        row 12: vB   0    0    bot
//   row  6: 0    yoff x1   y1
//
// (top-left, top-right, bottom-right and bottom-left corners, each x, y, 0, unused, r, g, b, unused,
// u, v, unused, unused, vpos). Only the corners depend on the pen: everything else depends on the
// glyph, the scale and the colour, and is made once into a template whose corner lanes are +0, which
// the corners are merged into by bitwise OR.
static_assert(sizeof(FontVertex) == 13 * sizeof(float), "vertices are 13 packed floats");

// What a glyph's quad needs, made once per walk, page and colour: the numbers that place the corners
// and move the pen, and rows 1 to 12 without the corners.
template <typename Rows>
struct GlyphQuad {
    using Row = typename Rows::Row;
    Row offset;   // (xoff, yoff, xoff, yoff): pen to the top-left corner, twice
    Row size;     // (-0, -0, width, height): top-left to bottom-right corner; -0 adds exactly nothing
    Row advance;  // (advance, -0, advance, -0): the pen's step
    Row rows[12];
    Row unused;  // 256 bytes in all: a glyph's quad is found with a shift
};

// Makes the quad template of a glyph; false when the glyph does not exist. Every number is computed
// exactly as the layout defines it, in the same order, so that the vertices come out the same to the
// bit.
template <typename Rows>
bool makeGlyphQuad(const Glyph& glyph, float scale, const Vector3& color, GlyphQuad<Rows>& quad) {
    const float yoff = -(glyph.ascent * scale);
    const float xoff = (glyph.advance - glyph.width) * scale / 2.0f;
    const float width = glyph.width * scale;
    const float height = glyph.height * scale;
    const float bottom = yoff + height;
    const float advance = glyph.advance * scale;
    const float r = color(0, 0), g = color(1, 0), b = color(2, 0);
    const float uL = glyph.texLeft, uR = glyph.texRight, vT = glyph.texTop, vB = glyph.texBottom;
    quad.offset = Rows::make(xoff, yoff, xoff, yoff);
    quad.size = Rows::make(-0.0f, -0.0f, width, height);
    quad.advance = Rows::make(advance, -0.0f, advance, -0.0f);
    quad.rows[0] = Rows::make(r, g, b, 0.0f);
    quad.rows[1] = Rows::make(uL, vT, 0.0f, 0.0f);
    quad.rows[2] = Rows::make(yoff, 0.0f, 0.0f, 0.0f);
    quad.rows[3] = Rows::make(0.0f, r, g, b);
    quad.rows[4] = Rows::make(0.0f, uR, vT, 0.0f);
    quad.rows[5] = Rows::make(0.0f, yoff, 0.0f, 0.0f);
    quad.rows[6] = Rows::make(0.0f, 0.0f, r, g);
    quad.rows[7] = Rows::make(b, 0.0f, uR, vB);
    quad.rows[8] = Rows::make(0.0f, 0.0f, bottom, 0.0f);
    quad.rows[9] = Rows::make(0.0f, 0.0f, 0.0f, r);
    quad.rows[10] = Rows::make(g, b, 0.0f, uL);
    quad.rows[11] = Rows::make(vB, 0.0f, 0.0f, bottom);
    return glyph.exists;
}

// Writes one quad's 52 floats at v. pen is (pen x, pen y, pen x, pen y).
template <typename Rows>
inline void writeQuad(float* v, const GlyphQuad<Rows>& quad, typename Rows::Row pen) {
    using R = Rows;
    const auto corners = R::add(R::add(pen, quad.offset), quad.size);  // x0, y0, x1, y1
    const auto backwards = R::reversed(corners);                       // y1, x1, y0, x0
    R::store(v, R::keep(corners, R::laneMask(1, 1, 0, 0)));
    R::store(v + 4, quad.rows[0]);
    R::store(v + 8, quad.rows[1]);
    R::store(v + 12, R::merge(quad.rows[2], R::keep(backwards, R::laneMask(0, 1, 1, 0))));
    R::store(v + 16, quad.rows[3]);
    R::store(v + 20, quad.rows[4]);
    R::store(v + 24, R::merge(quad.rows[5], R::keep(corners, R::laneMask(0, 0, 1, 1))));
    R::store(v + 28, quad.rows[6]);
    R::store(v + 32, quad.rows[7]);
    R::store(v + 36, R::merge(quad.rows[8], R::keep(backwards, R::laneMask(0, 0, 0, 1))));
    R::store(v + 40, R::merge(quad.rows[9], R::keep(backwards, R::laneMask(1, 0, 0, 0))));
    R::store(v + 44, quad.rows[10]);
    R::store(v + 48, quad.rows[11]);
}

// The six indices of consecutive quads: two triangles, TL, TR, BR and BR, BL, TL, each. Two kinds
// with one interface: constructed for the quad whose top-left vertex is number `first` (at most
// 65532), write() stores its six indices, next() moves on to the next quad, four vertices further.

// Six stores; any byte order.
class PlainQuadIndices {
public:
    explicit PlainQuadIndices(size_t first) : first(first) {}
    void write(uint16_t* index) const {
        const uint16_t tl = static_cast<uint16_t>(first);
        const uint16_t quad[6] = {tl, uint16_t(tl + 1), uint16_t(tl + 2), uint16_t(tl + 2), uint16_t(tl + 3),
                                  tl};
        std::memcpy(index, quad, sizeof quad);
    }
    void next() { first += 4; }

private:
    size_t first;
};

// Two stores of lanes packed in integers, which only a little-endian processor lays out in index
// order. No lane carries into the next, the largest index being 65535.
class PackedQuadIndices {
public:
    explicit PackedQuadIndices(size_t first)
        : head(uint64_t(first) * 0x0001000100010001ull + 0x0002000200010000ull),
          tail(uint32_t(first) * 0x00010001u + 3u) {}
    void write(uint16_t* index) const {
        std::memcpy(index, &head, sizeof head);
        std::memcpy(index + 4, &tail, sizeof tail);
    }
    void next() {
        head += 0x0004000400040004ull;
        tail += 0x00040004u;
    }

private:
    uint64_t head;  // TL, TR, BR, BR
    uint32_t tail;  // BL, TL
};

// The kind the layout uses.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
using QuadIndices = PackedQuadIndices;
#else
using QuadIndices = PlainQuadIndices;
#endif

}  // namespace layout
}  // namespace Norvo

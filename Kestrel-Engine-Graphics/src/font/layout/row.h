// Rows of four floats for the layout's vertex writer: SSE2 registers where the compiler targets SSE2,
// and plain arrays that give the same bits everywhere. Both kinds are compiled wherever they can be,
// so that tests run the writer through each. Depends on nothing.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace Norvo {
namespace layout {

// Every kind of row offers the same operations, as static functions of its struct, so that code
// written once as a template on the kind runs with either.

// Plain arrays of four floats: any processor, the same bits as SSE2's lane by lane.
struct PortableRows {
    struct Row {
        float v[4];
    };
    static Row make(float a, float b, float c, float d) { return Row{{a, b, c, d}}; }
    // All bits set in the lanes marked 1, clear in the others.
    static Row laneMask(int a, int b, int c, int d) {
        const uint32_t bits[4] = {a ? ~0u : 0u, b ? ~0u : 0u, c ? ~0u : 0u, d ? ~0u : 0u};
        Row r;
        std::memcpy(r.v, bits, sizeof bits);
        return r;
    }
    static Row add(Row a, Row b) {
        return Row{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    // The lanes of a where mask has its bits set, +0 elsewhere.
    static Row keep(Row a, Row mask) {
        return bitwise(a, mask, [](uint32_t x, uint32_t y) { return x & y; });
    }
    // The bits of both.
    static Row merge(Row a, Row b) {
        return bitwise(a, b, [](uint32_t x, uint32_t y) { return x | y; });
    }
    // Lanes 3, 2, 1, 0.
    static Row reversed(Row a) { return Row{{a.v[3], a.v[2], a.v[1], a.v[0]}}; }
    static float lane0(Row a) { return a.v[0]; }
    static float lane1(Row a) { return a.v[1]; }
    static void store(float* p, Row a) { std::memcpy(p, a.v, sizeof a.v); }

private:
    template <typename Op>
    static Row bitwise(Row a, Row b, Op op) {
        uint32_t x[4], y[4];
        std::memcpy(x, a.v, sizeof x);
        std::memcpy(y, b.v, sizeof y);
        for (int k = 0; k < 4; ++k) x[k] = op(x[k], y[k]);
        Row r;
        std::memcpy(r.v, x, sizeof x);
        return r;
    }
};

#if defined(__SSE2__)
// SSE2 registers.
struct Sse2Rows {
    using Row = __m128;
    static Row make(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }
    static Row laneMask(int a, int b, int c, int d) {
        return _mm_castsi128_ps(_mm_setr_epi32(-a, -b, -c, -d));
    }
    static Row add(Row a, Row b) { return _mm_add_ps(a, b); }
    static Row keep(Row a, Row mask) { return _mm_and_ps(a, mask); }
    static Row merge(Row a, Row b) { return _mm_or_ps(a, b); }
    static Row reversed(Row a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }
    static float lane0(Row a) { return _mm_cvtss_f32(a); }
    static float lane1(Row a) { return _mm_cvtss_f32(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1))); }
    static void store(float* p, Row a) { _mm_storeu_ps(p, a); }
};
// The kind the layout uses.
using Rows = Sse2Rows;
#else
using Rows = PortableRows;
#endif

}  // namespace layout
}  // namespace Norvo

// TGA pixel conversion with vector instructions: SSE2 loops (every x86-64 processor has SSE2) and SSSE3
// loops (byte shuffles) picked at run time; elsewhere nothing, and tga.cpp's plain loops do the work.
// Depends on the image header and the compiler's x86 intrinsics.
#include "image/tgapixels.h"

#include <algorithm>
#include <atomic>

#if defined(__x86_64__) && defined(__GNUC__)
#define NORVO_TGA_X86 1
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace Norvo {
namespace TGAPixels {

namespace {

std::atomic<int> levelLimit{int(VectorLevel::SSSE3)};

VectorLevel detectLevel() {
#if NORVO_TGA_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) return VectorLevel::SSSE3;
    return VectorLevel::SSE2;
#else
    return VectorLevel::Plain;
#endif
}

#if NORVO_TGA_X86

// Pixels are 32-bit lanes whose bytes in memory are r, g, b, a.
inline __m128i load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store(Pixel* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// With the colour key, lanes whose r, g, b are 255, 0, 255 lose their alpha.
template <bool Key>
inline __m128i applyColorKey(__m128i v) {
    if (!Key) return v;
    const __m128i rgb = _mm_and_si128(v, _mm_set1_epi32(0x00ffffff));
    const __m128i keyed = _mm_cmpeq_epi32(rgb, _mm_set1_epi32(0x00ff00ff));
    return _mm_andnot_si128(_mm_and_si128(keyed, _mm_set1_epi32(int32_t(0xff000000u))), v);
}

// Grey and alpha bytes (v, a) to (v, v, v, a).
inline __m128i greyAlphaToRGBA(__m128i lanes) {  // v | a << 8 in each 32-bit lane
    const __m128i v = _mm_and_si128(lanes, _mm_set1_epi32(0xff));
    return _mm_or_si128(_mm_slli_epi32(lanes, 16), _mm_or_si128(v, _mm_slli_epi32(v, 8)));
}

int64_t convertGreyAlpha16SSE2(const unsigned char* src, Pixel* dst, int64_t count) {
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i values = load(src + 2 * i);
        store(dst + i, greyAlphaToRGBA(_mm_unpacklo_epi16(values, zero)));
        store(dst + i + 4, greyAlphaToRGBA(_mm_unpackhi_epi16(values, zero)));
    }
    return i;
}

// Sixteen grey bytes to sixteen pixels (v, v, v, 255).
inline void storeGrey16(Pixel* dst, __m128i grey) {
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i lowPairs = _mm_unpacklo_epi8(grey, grey);  // v v of pixels 0 to 7
    const __m128i lowAlpha = _mm_unpacklo_epi8(grey, ones);  // v 255 of pixels 0 to 7
    const __m128i highPairs = _mm_unpackhi_epi8(grey, grey);
    const __m128i highAlpha = _mm_unpackhi_epi8(grey, ones);
    store(dst, _mm_unpacklo_epi16(lowPairs, lowAlpha));
    store(dst + 4, _mm_unpackhi_epi16(lowPairs, lowAlpha));
    store(dst + 8, _mm_unpacklo_epi16(highPairs, highAlpha));
    store(dst + 12, _mm_unpackhi_epi16(highPairs, highAlpha));
}

// Sixteen 24-bit values are exactly three vectors; each quarter is spread to four pixels by one
// shuffle, the missing alpha byte coming out as 0 and then set.
template <bool Key>
__attribute__((target("ssse3"))) int64_t convertBGR24SSSE3(const unsigned char* src, Pixel* dst,
                                                           int64_t count) {
    const __m128i spread = _mm_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xff000000u));
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const unsigned char* s = src + 3 * i;
        const __m128i a = load(s), b = load(s + 16), c = load(s + 32);
        const __m128i quarters[4] = {a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8),
                                     _mm_srli_si128(c, 4)};
        for (int q = 0; q < 4; ++q) {
            const __m128i rgba = _mm_or_si128(_mm_shuffle_epi8(quarters[q], spread), alpha);
            store(dst + i + 4 * q, applyColorKey<Key>(rgba));
        }
    }
    return i;
}

// Run-length grey packets of up to 16 values take one path whatever their kind: a run's value is
// broadcast by the same shuffle that leaves a raw packet's values in place, and sixteen pixels are
// written either way. Longer packets go sixteen pixels at a time.
__attribute__((target("ssse3"))) int64_t decodeGreyRunLengthSSSE3(const unsigned char* data, int64_t& pos,
                                                                  int64_t length, Pixel* dst, int64_t room) {
    const __m128i select[2] = {_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                               _mm_setzero_si128()};
    int64_t p = pos;
    int64_t done = 0;
    // A packet header and sixteen value bytes.
    while (length - p >= 17) {
        const unsigned header = data[p];
        const int64_t n = int64_t(header & 0x7f) + 1;
        const unsigned run = header >> 7;
        const unsigned char* values = data + p + 1;
        if (n <= 16) {
            if (room - done < 16) break;
            storeGrey16(dst + done, _mm_shuffle_epi8(load(values), select[run]));
            p += run ? 2 : 1 + n;
            done += n;
            continue;
        }
        const int64_t span = (n + 15) & ~int64_t(15);
        if (room - done < span || (!run && length - p - 1 < span)) break;
        if (run) {
            const __m128i value = _mm_shuffle_epi8(load(values), select[1]);
            for (int64_t k = 0; k < span; k += 16) storeGrey16(dst + done + k, value);
            p += 2;
        } else {
            for (int64_t k = 0; k < span; k += 16) storeGrey16(dst + done + k, load(values + k));
            p += 1 + n;
        }
        done += n;
    }
    pos = p;
    return done;
}

#endif  // NORVO_TGA_X86

}  // namespace

VectorLevel supportedLevel() {
    static const VectorLevel level = detectLevel();
    return level;
}

VectorLevel activeLevel() {
    return VectorLevel(std::min(int(supportedLevel()), levelLimit.load(std::memory_order_relaxed)));
}

void limitLevel(VectorLevel level) {
    levelLimit.store(int(level), std::memory_order_relaxed);
}

int64_t convertBlocks(StoredFormat format, bool colorKey, const unsigned char* src, Pixel* dst,
                      int64_t count) {
#if NORVO_TGA_X86
    const VectorLevel level = activeLevel();
    if (level == VectorLevel::Plain) return 0;
    switch (format) {
        case StoredFormat::BGR24:
            if (level < VectorLevel::SSSE3) return 0;
            return colorKey ? convertBGR24SSSE3<true>(src, dst, count)
                            : convertBGR24SSSE3<false>(src, dst, count);
        case StoredFormat::GreyAlpha16:
            return convertGreyAlpha16SSE2(src, dst, count);
    }
#else
    (void)format;
    (void)colorKey;
    (void)src;
    (void)dst;
    (void)count;
#endif
    return 0;
}

int64_t decodeGreyRunLength(const unsigned char* data, int64_t& pos, int64_t length, Pixel* dst,
                            int64_t room) {
#if NORVO_TGA_X86
    if (activeLevel() >= VectorLevel::SSSE3) return decodeGreyRunLengthSSSE3(data, pos, length, dst, room);
#else
    (void)data;
    (void)pos;
    (void)length;
    (void)dst;
    (void)room;
#endif
    return 0;
}

}  // namespace TGAPixels
}  // namespace Norvo

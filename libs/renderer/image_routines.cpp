// The image and float routines the bitmap code binds by name. Each computes exactly what the
// bitmap's own fallback computes (see renderer_abi.h), with SSE2 where the rows are long.
#include "libs/renderer/renderer_abi.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

// Fills, copies, ORs, premultiplies and blends 32-bit pixels, and maps square root, exponential
// and arctangent over float arrays. The vectorised routines run a register-wide loop with
// unaligned loads and stores, then a scalar loop finishes the leftover elements; both loops must
// agree for equal input, or results would depend on a pixel's position in the row. No state is
// kept between calls, a length or size of zero or less touches nothing, and the return value is
// always 0.
DSP_EXPORT int DSP_CALL ippsSet_32s(std::int32_t value, std::int32_t* dst, int length) {
    int i = 0;
    __m128i v = _mm_set1_epi32(value);
    for (; i + 4 <= length; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    for (; i < length; ++i)
        dst[i] = value;
    return 0;
}

// The length counts bytes. Testing it first keeps a negative value from becoming a huge size_t,
// and memmove allows the two ranges to overlap.
DSP_EXPORT int DSP_CALL ippsCopy_8u(const std::uint8_t* src, std::uint8_t* dst, int length) {
    if (length > 0) std::memmove(dst, src, std::size_t(length));
    return 0;
}

DSP_EXPORT int DSP_CALL ippsOrC_32u_I(std::uint32_t value, std::uint32_t* srcDst, int length) {
    int i = 0;
    __m128i v = _mm_set1_epi32(int(value));
    for (; i + 4 <= length; i += 4) {
        auto* p = reinterpret_cast<__m128i*>(srcDst + i);
        _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), v));
    }
    for (; i < length; ++i)
        srcDst[i] |= value;
    return 0;
}

DSP_EXPORT int DSP_CALL ippiAlphaPremul_8u_AC4IR(std::uint8_t* srcDst, int step, int width,
                                                 int height) {
    for (int y = 0; y < height; ++y) {
        // Widening before the multiply avoids int overflow on 64-bit builds, and a negative step
        // walks the rows upwards in memory.
        std::uint8_t* p = srcDst + std::ptrdiff_t(y) * step;
        for (int x = 0; x < width; ++x, p += 4) {
            unsigned a = p[3];
            // Alpha 255 would return the colour bytes unchanged, so skipping it only saves work.
            // For the rest, adding 127 rounds to nearest: colour 200 at alpha 128 gives (25600 +
            // 127) / 255 = 100, and alpha 0 clears the colour.
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t((p[c] * a + 127) / 255);
        }
    }
    return 0;
}

namespace {

// Two pixels per register as 16-bit lanes.
inline __m128i Over2(__m128i s16, __m128i d16) {
    // inv = 255 - A' for each pixel, broadcast over its four lanes.
    __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
    __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    __m128i d1 = _mm_add_epi16(d16, _mm_set1_epi16(1));
    // d + 1 is at most 256 and inv at most 255, so the product peaks at 65280 and fits an unsigned
    // lane, which is why the shift must be logical. With source alpha 0 the term gives d back, as
    // in 101 * 255 >> 8 = 100.
    __m128i prod = _mm_srli_epi16(_mm_mullo_epi16(d1, inv), 8);
    return _mm_add_epi16(s16, prod);
}

} // namespace

DSP_EXPORT int DSP_CALL ippiAlphaCompC_8u_AC4R(const std::uint8_t* src, int srcStep, int opacity,
                                               std::uint8_t* dst, int dstStep, int width,
                                               int height) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i op = _mm_set1_epi16(short(opacity));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* s = src + std::ptrdiff_t(y) * srcStep;
        std::uint8_t* d = dst + std::ptrdiff_t(y) * dstStep;
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4));
            // Four all-zero source pixels would leave the destination as it was. The test covers
            // all 16 bytes because a pixel with zero alpha but nonzero colour still adds to the
            // result.
            if (opacity >= 256 && _mm_movemask_epi8(_mm_cmpeq_epi8(sv, zero)) == 0xFFFF) continue;
            __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x * 4));
            __m128i slo = _mm_unpacklo_epi8(sv, zero), shi = _mm_unpackhi_epi8(sv, zero);
            if (opacity < 256) {
                slo = _mm_srli_epi16(_mm_mullo_epi16(slo, op), 8);
                shi = _mm_srli_epi16(_mm_mullo_epi16(shi, op), 8);
            }
            __m128i lo = Over2(slo, _mm_unpacklo_epi8(dv, zero));
            __m128i hi = Over2(shi, _mm_unpackhi_epi8(dv, zero));
            // Over2 may return sums above 255; the saturating pack clamps them as the scalar loop
            // below does.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 4), _mm_packus_epi16(lo, hi));
        }
        for (; x < width; ++x) {
            unsigned sp[4];
            for (int c = 0; c < 4; ++c)
                sp[c] = opacity >= 256 ? s[x * 4 + c] : (s[x * 4 + c] * unsigned(opacity)) >> 8;
            unsigned inv = 255 - sp[3];
            for (int c = 0; c < 4; ++c) {
                // Source byte 128 with alpha 128 over 200 gives 128 + (201 * 127 >> 8) = 128 + 99
                // = 227.
                unsigned v = sp[c] + (((d[x * 4 + c] + 1u) * inv) >> 8);
                d[x * 4 + c] = std::uint8_t(v > 255 ? 255 : v);
            }
        }
    }
    return 0;
}

DSP_EXPORT int DSP_CALL ippiAlphaBlendCoverage_8u_AC4R(std::uint32_t colour,
                                                       const std::uint16_t* coverage,
                                                       std::uint8_t* dst, int length) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);
    const __m128i k256 = _mm_set1_epi16(256);
    int i = 0;
    for (; i + 2 <= length; i += 2) {
        unsigned c0 = coverage[i], c1 = coverage[i + 1];
        if ((c0 | c1) == 0) continue;
        std::uint8_t* p = dst + i * 4;
        // The low four lanes carry the first pixel's coverage and the high four the second's,
        // matching the unpacked destination.
        __m128i cv = _mm_unpacklo_epi64(_mm_set1_epi16(short(c0)), _mm_set1_epi16(short(c1)));
        __m128i d = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
        // The weights add up to 256, so the sum stays within 255 * 256 = 65280 and fits an
        // unsigned lane. D = 100, S = 200, c = 64 gives (19200 + 12800) >> 8 = 125.
        __m128i v =
            _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(k256, cv)), _mm_mullo_epi16(s16, cv));
        v = _mm_srli_epi16(v, 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
    }
    for (; i < length; ++i) {
        unsigned c = coverage[i];
        if (!c) continue;
        std::uint8_t* p = dst + i * 4;
        for (int k = 0; k < 4; ++k)
            p[k] = std::uint8_t((p[k] * (256 - c) + ((colour >> (8 * k)) & 0xFF) * c) >> 8);
    }
    return 0;
}

DSP_EXPORT int DSP_CALL ippsSqrt_32f_I(float* srcDst, int length) {
    int i = 0;
    for (; i + 4 <= length; i += 4)
        _mm_storeu_ps(srcDst + i, _mm_sqrt_ps(_mm_loadu_ps(srcDst + i)));
    for (; i < length; ++i)
        srcDst[i] = std::sqrt(srcDst[i]);
    return 0;
}

DSP_EXPORT int DSP_CALL ippsExp_32f_I(float* srcDst, int length) {
    for (int i = 0; i < length; ++i)
        srcDst[i] = std::exp(srcDst[i]);
    return 0;
}

DSP_EXPORT int DSP_CALL ippsArctan_32f(const float* src, float* dst, int length) {
    for (int i = 0; i < length; ++i)
        dst[i] = std::atan(src[i]);
    return 0;
}

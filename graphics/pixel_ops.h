// Per-pixel arithmetic of the three pixel modes, shared by the block operations and the
// primitives. Coverage c is 0..256; bytes are blended as
//   blend:    D + floor((S - D) * c / 256)   (computed as (D * (256 - c) + S * c) >> 8)
//   add:      min(D + floor(S * c / 256), 255)
//   subtract: max(D - floor(S * c / 256), 0)
#pragma once

#include "graphics/dib.h"
#include "util/rounding.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tandem {

inline std::uint32_t LoadPixel(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void StorePixel(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

// A double as a 32-bit integer, saturating (NaN gives 0): the float to integer conversion of
// a value outside the range is undefined.
inline std::int32_t SaturateInt(double v) {
    if (!(v == v)) return 0;
    // One short of the limits, so that a neighbour index (v + 1, v - 1) cannot overflow.
    if (v <= -2147483646.0) return -2147483646;
    if (v >= 2147483646.0) return 2147483646;
    return std::int32_t(v);
}

// Mode 0 on a whole pixel at once: two bytes per 16-bit lane, which cannot carry since
// D * (256 - c) + S * c <= 255 * 256.
inline std::uint32_t BlendWord(std::uint32_t d, std::uint32_t s, unsigned c) {
    std::uint32_t k = 256 - c;
    std::uint32_t rb = (((d & 0x00FF00FF) * k + (s & 0x00FF00FF) * c) >> 8) & 0x00FF00FF;
    std::uint32_t ga = (((d >> 8) & 0x00FF00FF) * k + ((s >> 8) & 0x00FF00FF) * c) & 0xFF00FF00;
    return rb | ga;
}

inline std::uint8_t BlendByte(unsigned d, unsigned s, unsigned c, TPixelMode mode) {
    switch (mode) {
    case pmAdd: {
        unsigned v = d + ((s * c) >> 8);
        return std::uint8_t(v > 255 ? 255 : v);
    }
    case pmSubtract: {
        unsigned k = (s * c) >> 8;
        return std::uint8_t(d > k ? d - k : 0);
    }
    default:
        return std::uint8_t((d * (256 - c) + s * c) >> 8);
    }
}

inline void BlendPixelMode(std::uint8_t* p, std::uint32_t colour, unsigned c, TPixelMode mode) {
    for (int k = 0; k < 4; ++k)
        p[k] = BlendByte(p[k], (colour >> (8 * k)) & 0xFF, c, mode);
}

inline void PutPixelMode(std::uint8_t* p, std::uint32_t colour, TPixelMode mode) {
    if (mode == pmBlend)
        StorePixel(p, colour);
    else
        BlendPixelMode(p, colour, 256, mode);
}

inline void BlendPixel24(std::uint8_t* p, std::uint32_t colour, unsigned c, TPixelMode mode) {
    for (int k = 0; k < 3; ++k)
        p[k] = BlendByte(p[k], (colour >> (8 * k)) & 0xFF, c, mode);
}

inline void PutPixel24(std::uint8_t* p, std::uint32_t colour, TPixelMode mode) {
    if (mode == pmBlend) {
        p[0] = std::uint8_t(colour);
        p[1] = std::uint8_t(colour >> 8);
        p[2] = std::uint8_t(colour >> 16);
    } else {
        BlendPixel24(p, colour, 256, mode);
    }
}

// A run of 32-bit pixels at one coverage.
inline void BlendRowConstant(std::uint8_t* p, int count, std::uint32_t colour, unsigned c,
                             TPixelMode mode) {
    std::uint8_t s[4] = {std::uint8_t(colour), std::uint8_t(colour >> 8),
                         std::uint8_t(colour >> 16), std::uint8_t(colour >> 24)};
    if (mode == pmBlend) {
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i sc = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero),
                                           _mm_set1_epi16(short(c)));
        const __m128i k = _mm_set1_epi16(short(256 - c));
        for (; i + 4 <= count; i += 4) {
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i * 4));
            __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), k), sc);
            __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), k), sc);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i * 4),
                             _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
        }
#endif
        for (; i < count; ++i)
            StorePixel(p + i * 4, BlendWord(LoadPixel(p + i * 4), colour, c));
        return;
    }
    for (int i = 0; i < count * 4; ++i)
        p[i] = BlendByte(p[i], s[i & 3], c, mode);
}

} // namespace tandem

// Per-pixel arithmetic of the three pixel modes, shared by the block operations and the
// primitives. Coverage c is 0..256; bytes are blended as
//   blend:    D + floor((S - D) * c / 256)   (computed as (D * (256 - c) + S * c) >> 8)
//   add:      min(D + floor(S * c / 256), 255)
//   subtract: max(D - floor(S * c / 256), 0)
#pragma once

#include "graphics/dib.h"

#include <cstdint>
#include <cstring>

namespace tandem {

inline std::uint32_t LoadPixel(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void StorePixel(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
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
        for (int i = 0; i < count * 4; ++i)
            p[i] = std::uint8_t((p[i] * (256 - c) + s[i & 3] * c) >> 8);
        return;
    }
    for (int i = 0; i < count * 4; ++i)
        p[i] = BlendByte(p[i], s[i & 3], c, mode);
}

} // namespace tandem

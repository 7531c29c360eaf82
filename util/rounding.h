// Rounding to nearest with ties to even, whatever rounding mode the calling thread has set: a
// host may leave the floating-point unit truncating, and the library's results must not
// change with it. std::nearbyint, std::rint, std::lrint and the SSE conversion
// (_mm_cvtsd_si32) all follow the current mode; these use only a truncating conversion,
// floor and exact arithmetic, which no mode changes.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tandem {

inline double RoundHalfEven(double x) {
    if (!std::isfinite(x)) return x;
    const double below = std::floor(x); // floor, unlike rint, ignores the rounding mode
    const double fraction = x - below;  // exact for |x| < 2^52
    if (fraction < 0.5) return below;
    if (fraction > 0.5) return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// As a 32-bit integer, for |x| ≤ 2147483647 (callers clamp): cheap enough for pixel loops.
inline std::int32_t RoundToInt32(double x) {
    const auto t = static_cast<std::int32_t>(x); // truncates in every mode
    const double fraction = x - t;               // exact
    const std::int32_t odd = t & 1;
    // Without branches: pixel loops round values that fall anywhere.
    return t + (fraction > 0.5) - (fraction < -0.5) + ((fraction == 0.5) & odd) -
           ((fraction == -0.5) & odd);
}

// RoundToInt32 for loops that round many values: the processor's own conversion is one
// instruction and rounds ties to even when the SSE unit rounds to nearest, so it is taken
// whenever that is the mode at construction; under another mode the loop falls back to
// RoundToInt32. Make one per call of a drawing routine, not per value.
class TPixelRounder {
public:
#if defined(__SSE2__)
    TPixelRounder() : nearest_((_mm_getcsr() & 0x6000u) == 0) {}
    std::int32_t operator()(double x) const {
        return nearest_ ? _mm_cvtsd_si32(_mm_set_sd(x)) : RoundToInt32(x);
    }

private:
    bool nearest_;
#else
    std::int32_t operator()(double x) const {
        return RoundToInt32(x);
    }
#endif
};

// As a 32-bit integer, saturating at the limits; NaN gives 0.
inline std::int32_t RoundToInt32Saturated(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return RoundToInt32(x);
}

} // namespace tandem

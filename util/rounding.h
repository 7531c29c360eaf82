// Rounding to nearest with ties to even, whatever rounding mode the calling thread has set: a
// host may leave the floating-point unit truncating, and the library's results must not
// change with it. std::nearbyint, std::rint, std::lrint and the SSE conversion
// (_mm_cvtsd_si32) all follow the current mode; these use only a truncating conversion,
// floor and exact arithmetic, which no mode changes.
#pragma once

#include <cmath>
#include <cstdint>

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
    if (fraction > 0.5 || (fraction == 0.5 && (t & 1))) return t + 1;
    if (fraction < -0.5 || (fraction == -0.5 && (t & 1))) return t - 1;
    return t;
}

// As a 32-bit integer, saturating at the limits; NaN gives 0.
inline std::int32_t RoundToInt32Saturated(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return RoundToInt32(x);
}

} // namespace tandem

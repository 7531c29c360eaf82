// Rounding to nearest with ties to even, whatever rounding mode the calling thread has set: a
// host may leave the floating-point unit truncating, and the library's results must not
// change with it.
#pragma once

#include <cmath>

namespace tandem {

inline double RoundHalfEven(double x) {
    if (!std::isfinite(x)) return x;
    const double below = std::floor(x); // floor, unlike rint, ignores the rounding mode
    const double fraction = x - below;  // exact for |x| < 2^52
    if (fraction < 0.5) return below;
    if (fraction > 0.5) return below + 1;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

} // namespace tandem

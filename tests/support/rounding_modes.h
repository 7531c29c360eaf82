// The four rounding modes a host may leave the floating-point unit in, for tests that must
// give the same answers under each.
#pragma once

#include <cfenv>

namespace tandem::test {

struct RoundingMode {
    int mode;
    const char* name;
};
inline constexpr RoundingMode kRoundingModes[] = {
    {FE_TONEAREST, "to nearest"},
    {FE_TOWARDZERO, "toward zero"},
    {FE_DOWNWARD, "downward"},
    {FE_UPWARD, "upward"},
};

// Sets a mode for a scope and restores the one before.
class ScopedRoundingMode {
public:
    explicit ScopedRoundingMode(int mode) : saved_(std::fegetround()) { std::fesetround(mode); }
    ~ScopedRoundingMode() { std::fesetround(saved_); }
    ScopedRoundingMode(const ScopedRoundingMode&) = delete;
    ScopedRoundingMode& operator=(const ScopedRoundingMode&) = delete;

private:
    int saved_;
};

} // namespace tandem::test

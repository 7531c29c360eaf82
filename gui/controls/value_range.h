// The integer range every selector holds its value in, and the arithmetic on it. Products
// and spans are formed in 64 bits: Max − Min + 1 of a full 32-bit range, or a value plus a
// large step, would overflow in 32.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tandem {

// DefaultValue meaning "no default".
inline constexpr std::int32_t kNoDefault = 2147483647;
// CellAt's answer for "no cell".
inline constexpr std::int32_t kNoCell = 2147483647;

struct TSelectorValues {
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    std::int32_t Value = 0;
    std::int32_t DefaultValue = kNoDefault;
    // 1 / (Max − Min) while Max > Min, else 0.
    double RangeFactor = 0;

    bool HasDefault() const { return DefaultValue != kNoDefault; }
    // Max − Min + 1: the number of values; 0 or less when the range is reversed.
    std::int64_t Span() const { return std::int64_t(Max) - Min + 1; }
};

// min(Max, max(Min, v)), as the selectors clamp (a reversed range gives Max).
inline std::int32_t ClampToRange(std::int64_t v, std::int32_t min, std::int32_t max) {
    return std::int32_t(std::min<std::int64_t>(max, std::max<std::int64_t>(min, v)));
}

// Wraps v into Min..Max as ((v − Min) mod span) + Min; a span of 0 or less clamps instead.
inline std::int32_t WrapIntoRange(std::int64_t v, std::int32_t min, std::int32_t max) {
    const std::int64_t span = std::int64_t(max) - min + 1;
    if (span <= 0) return ClampToRange(v, min, max);
    std::int64_t r = (v - min) % span;
    if (r < 0) r += span;
    return std::int32_t(r + min);
}

} // namespace tandem

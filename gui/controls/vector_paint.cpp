/*
 * Supplies the calculations shared by the vector controls' painting: ruler ticks, the values they
 * pause at, colour blends and the painted extent. BuildRulerSteps makes evenly spaced ticks, and
 * RulerPauseSteps then turns chosen ticks into values and moves those ticks to match. Its sorted
 * result suits the binary search in RestingOnPause.
 */
#include "gui/controls/vector_paint.h"

#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

bool TVectorPaintState::RestingOnPause() const {
    // The search needs PauseSteps in ascending order.
    return !FineMode && HasPauseSteps() &&
           std::binary_search(PauseSteps->begin(), PauseSteps->end(), Value);
}

// For big = 2 and small = 5, n is 10: eleven ticks at 0, 0.1 and so on to 1, with ticks 0, 5 and
// 10 big.
std::vector<TRulerStep> BuildRulerSteps(std::int32_t big, std::int32_t small) {
    std::vector<TRulerStep> steps;
    if (big <= 0 && small <= 0) return steps;
    if (small <= 0) small = 1;
    // A ruler is a handful of ticks; a wild count must not take the memory with it.
    const std::int64_t n = std::min<std::int64_t>(std::int64_t(small) * std::max(big, 1), 4096);
    steps.resize(std::size_t(n + 1));
    for (std::int64_t d = 0; d <= n; ++d) {
        TRulerStep& t = steps[std::size_t(d)];
        t.Pos = float(double(d) / double(n));
        t.Size = (big > 0 && d % small == 0) ? -1.0f : 1.0f;
    }
    return steps;
}

std::vector<std::int32_t> RulerPauseSteps(std::vector<TRulerStep>& steps, bool bigOnly,
                                          std::int32_t min, std::int32_t max, bool endless,
                                          double posFactor) {
    std::vector<std::int32_t> pauses;
    // Doubles hold the full 32-bit span without overflow.
    const double range = double(max) - double(min) + (endless ? 1 : 0);
    for (TRulerStep& t : steps) {
        if (bigOnly && t.Size >= 0) continue;
        // For 0..10 with ticks at quarters, 2.5 rounds to 2 and 7.5 to 8, so the pauses are 2, 5
        // and 8.
        const double v = double(min) + RoundHalfEven(range * t.Pos);
        const auto value = std::int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
        if (value < max && (endless || value > min)) pauses.push_back(value);
        // The tick moves even when its value was no pause step, as at the ends of the range.
        t.Pos = float((double(value) - min) * posFactor);
    }
    std::sort(pauses.begin(), pauses.end());
    // Ticks closer together than one value round to the same number; sorting has made such repeats
    // adjacent.
    pauses.erase(std::unique(pauses.begin(), pauses.end()), pauses.end());
    return pauses;
}

std::uint32_t ShiftByLuma(std::uint32_t colour, int amount) {
    // White has luma 16711680; times 80 and shifted by 24 that gives 79, the amount taken off the
    // brightness.
    const std::int64_t luma = Luma16(colour);
    return AddBrightness(colour, -std::int32_t((luma * amount) >> 24));
}

std::uint32_t BlendTowards(std::uint32_t from, std::uint32_t to, float level) {
    const auto t = std::int32_t(RoundHalfEven(double(std::clamp(level, 0.0f, 1.0f)) * 256.0));
    return MixColors(to, from, t);
}

std::uint32_t PressedBlend(TColor colour, TColor pressed, float level) {
    std::uint32_t c = std::uint32_t(colour);
    if (pressed != clNone) c = BlendTowards(c, std::uint32_t(pressed), level);
    return c | 0xFF000000u;
}

void TPaintExtent::AddBox(double left, double top, double right, double bottom) {
    // Written as negations so that NaN coordinates are rejected along with reversed boxes.
    if (!(left <= right) || !(top <= bottom)) return;
    rect_.Left = std::min(rect_.Left, float(left));
    rect_.Top = std::min(rect_.Top, float(top));
    rect_.Right = std::max(rect_.Right, float(right));
    rect_.Bottom = std::max(rect_.Bottom, float(bottom));
}

void TPaintExtent::AddDisc(double cx, double cy, double radius) {
    if (!(radius > 0)) return;
    // Pixel x of the primitives covers x − 0.5 .. x + 0.5 in renderer terms.
    AddBox(cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);
}

TRect TPaintExtent::Rounded() const {
    // Converting a float beyond the integer range is undefined, hence the limit. One side is
    // enough: the left and top start at 0 and can only fall, the right and bottom can only grow.
    auto lo = [](float v) { return std::int32_t(std::floor(std::max(v, -1e6f))); };
    auto hi = [](float v) { return std::int32_t(std::ceil(std::min(v, 1e6f))); };
    return {lo(rect_.Left), lo(rect_.Top), hi(rect_.Right), hi(rect_.Bottom)};
}

} // namespace tandem

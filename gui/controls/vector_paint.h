// What the vector knob and the vector slider draw alike: the ruler and its pause steps, the
// vector option set, the dark rail colour, and the painted-extent accumulator of a measuring
// pass. Painting reads state; nothing here changes a control.
#pragma once

#include "graphics/colors.h"
#include "graphics/dib.h"

#include <cstdint>
#include <vector>

namespace tandem {

// Drawing options of the wheel family (bits 0..10).
using TVectorWheelOptions = std::uint16_t;
inline constexpr TVectorWheelOptions vwPointerOnCap = 1 << 0, vwFillRuler = 1 << 1,
                                     vwReflection = 1 << 2, vwSnapRuler = 1 << 3,
                                     vwSnapHandle = 1 << 4, vwFillRail = 1 << 5,
                                     vwAutoRailColor = 1 << 6, vwAutoGearOutColor = 1 << 7,
                                     vwRaiseCap = 1 << 8, vwAltRulerPan = 1 << 9,
                                     vwPointerWithGearColor = 1 << 10;

// One ruler tick: Pos 0..1 along the range, Size the length factor (negative: a big tick).
struct TRulerStep {
    float Pos = 0;
    float Size = 0;
    bool operator==(const TRulerStep&) const = default;
};

// The ruler of `big` big divisions with `small` small ones each: empty when both are 0 or
// less; otherwise small counts as 1 when it is 0 or less, and n = small × max(big, 1)
// intervals give n + 1 ticks, every small-th one big when big > 0.
std::vector<TRulerStep> BuildRulerSteps(std::int32_t big, std::int32_t small);

// The pause steps that ruler positions give (big ticks only, or all ticks): each chosen
// tick's value is Min + nearest(range × Pos), range = Max − Min (+ 1 when endless); it is a
// pause step below Max and, unless endless, above Min. The chosen ticks' Pos are snapped to
// their values ((value − Min) × posFactor). The result is ascending and without repeats.
std::vector<std::int32_t> RulerPauseSteps(std::vector<TRulerStep>& steps, bool bigOnly,
                                          std::int32_t min, std::int32_t max, bool endless,
                                          double posFactor);

// A platform colour with alpha 255 shifted by −(luminance × amount / 2^24), luminance being
// 19595 R + 38470 G + 7471 B: the dark rail colour for amount 80.
std::uint32_t ShiftByLuma(std::uint32_t colour, int amount);
inline std::uint32_t DarkRailColor(TColor rail) {
    return ShiftByLuma(std::uint32_t(rail) | 0xFF000000u, 80);
}
// The platform colour `c` (alpha in the top byte) as a colour for the bitmap's primitives.
inline std::uint32_t PrimColor(std::uint32_t c) {
    return ToDIBColorKeepAlpha(TColor(c));
}
// A platform colour blended towards `to` by nearest(level × 256) / 256.
std::uint32_t BlendTowards(std::uint32_t from, std::uint32_t to, float level);
// `colour`, or its blend towards `pressed` by the glow level unless that is clNone; alpha 255.
std::uint32_t PressedBlend(TColor colour, TColor pressed, float level);

// What a paint pass of the knob or the slider reads of its control's state.
struct TVectorPaintState {
    std::int32_t Width = 0, Height = 0;
    double DisplayPos = 0; // 0..1
    float FXLevel = 0;     // glow 0..1
    bool Centered = false, Right = false, ShowDisabled = false;
    bool FineMode = false;
    std::int32_t Value = 0, Min = 0;
    double PosFactor = 0;
    const std::vector<std::int32_t>* PauseSteps = nullptr;

    bool HasPauseSteps() const { return PauseSteps && !PauseSteps->empty(); }
    // The value rests on a pause step outside fine mode.
    bool RestingOnPause() const;
};

// The area a paint pass draws into, grown shape by shape; rounded outwards at the end and
// never smaller than the client rectangle.
class TPaintExtent {
public:
    TPaintExtent(int width, int height) : rect_{0, 0, float(width), float(height)} {}
    // A box in the vector renderer's coordinates (pixel x covers x .. x + 1).
    void AddBox(double left, double top, double right, double bottom);
    // A disc of the bitmap's primitives (pixel x sampled at x) around (cx, cy).
    void AddDisc(double cx, double cy, double radius);
    TRect Rounded() const;

private:
    TRectF rect_;
};

} // namespace tandem

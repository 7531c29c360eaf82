#include "gui/menus/scroller_behavior.h"

#include "platform/messages.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

double TScrollerMotion::Clamp(double p) const {
    if (!std::isfinite(p)) p = Min;
    if (Options & nbInteger) p = RoundHalfEven(p);
    const double top = Max - SelLength;
    if (p >= Min) {
        if (p > top) p = (Options & nbEndless) ? Min : top;
    } else {
        p = (Options & nbEndless) ? top : Min;
    }
    return std::max(p, Min);
}

double TScrollerMotion::DisplayPosition() const {
    double v = Smoothing() ? std::clamp(DispPos, Min, Max) : Position;
    if (Options & nbElastic) {
        // Beyond the usable range the overshoot shows compressed, never past π/16 of the
        // elastic margin.
        if (v > MoveMax && Max > MoveMax)
            v = MoveMax + (Max - MoveMax) * std::atan(4 * (v - MoveMax) / (Max - MoveMax)) / 8;
        else if (v < MoveMin && MoveMin > Min)
            v = MoveMin - (MoveMin - Min) * std::atan(4 * (MoveMin - v) / (MoveMin - Min)) / 8;
    }
    return v;
}

double TScrollerMotion::DisplaySelLength() const {
    return (Smoothing() && DispLen != kNotSmoothing) ? DispLen : SelLength;
}

void TScrollerMotion::BeginSmoothing(double oldPos, double oldLen, double frames, bool withLength) {
    if (frames <= 0) {
        FilterK = 0;
    } else if (frames != FilterT) {
        FilterK = std::pow(0.01, 1.0 / std::max(1.0, frames / std::sqrt(3.0)));
    }
    FilterT = frames;
    PosFilter.Reset(oldPos);
    DispPos = oldPos;
    if (withLength) {
        LenFilter.Reset(oldLen);
        DispLen = oldLen;
    }
}

bool TScrollerMotion::SmoothingStep() {
    DispPos = PosFilter.Step(Position, FilterK);
    const bool smoothLength = DispLen != kNotSmoothing;
    if (smoothLength) DispLen = LenFilter.Step(SelLength, FilterK);
    const double eps = StopThreshold();
    if (std::abs(DispPos - Position) < eps &&
        (!smoothLength || std::abs(DispLen - SelLength) < eps)) {
        StopSmoothing();
        return true;
    }
    return false;
}

void TScrollerMotion::Sample(std::int64_t now) {
    if (Samples == 0 || now - LastTime > 23) {
        PrevPos = LastPos;
        PrevTime = LastTime;
        LastPos = Position;
        LastTime = now;
        Samples = std::min(Samples + 1, 2);
    }
}

bool TScrollerMotion::Fling(std::int64_t now, int frameMs) {
    if (Samples >= 2) {
        const double dt = double(now - PrevTime);
        const double c =
            dt <= 50 ? dt - 50 : ((0.1 * (dt - 50) + 1) * (0.1 * (dt - 50) + 1) - 1) * 10;
        if (now - PrevTime > 23) Velocity = (Position - PrevPos) / (c + 50) * frameMs;
    }
    Samples = 0;
    if (std::abs(Velocity) > StopThreshold()) {
        Gliding = true;
        return true;
    }
    Velocity = 0;
    return false;
}

double TScrollerMotion::GlideTime(double inertiaTime) const {
    if ((Options & nbElastic) && (Position < MoveMin || Position > MoveMax))
        return std::min(inertiaTime, 250.0);
    return inertiaTime;
}

double TScrollerMotion::GlideStep(double decay) {
    Velocity *= decay;
    return Position + Velocity;
}

bool TScrollerMotion::GlideSettled() const {
    return std::abs(Velocity) <= StopThreshold() || (Position <= Min && Velocity < 0) ||
           (Position >= Max - SelLength && Velocity > 0);
}

TScrollerKeyMove ScrollerKeyMove(const TScrollerMotion& m, std::uint16_t key, double lineSize,
                                 double pageSize) {
    switch (key) {
    case VK_PRIOR:
        return {true, false, -pageSize};
    case VK_NEXT:
        return {true, false, pageSize};
    case VK_HOME:
        return {true, true, m.Min};
    case VK_END:
        return {true, true, m.Max};
    case VK_LEFT:
    case VK_UP:
        return {true, false, -std::abs(lineSize)};
    case VK_RIGHT:
    case VK_DOWN:
        return {true, false, std::abs(lineSize)};
    case VK_INSERT:
        return {true, true, (m.Min + m.Max - m.SelLength) / 2};
    default:
        return {};
    }
}

double ScrollerWheelLines(const TScrollerMotion& m, double lineSize, int delta, bool horizontal) {
    // The system's lines per wheel notch.
    constexpr int kWheelScrollLines = 3;
    double d;
    if ((m.Options & nbPages) || !(lineSize >= 0 && lineSize < m.Max / 16))
        d = delta > 0 ? 1 : -1;
    else
        d = double(delta) * kWheelScrollLines / 120.0;
    return horizontal ? -d : d;
}

std::int32_t ScrollerGrabOffset(TNumBarOptions options, bool onKnob, bool touch, std::int32_t p,
                                std::int32_t knobAt, std::int32_t knobLength) {
    if (onKnob) return ((options & nbSlideKnob) && !touch) ? p - knobAt : knobLength / 2;
    if ((options & nbSlideKnobOnly) && !touch) return p - knobAt;
    return knobLength / 2;
}

} // namespace tandem

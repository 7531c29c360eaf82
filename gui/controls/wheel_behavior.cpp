#include "gui/controls/wheel_behavior.h"

#include "util/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tandem {

namespace {

// Owner says which behavior is using the record; null means it is free. The other fields mean
// something just while an owner is set.
TRelativeMouse g_relative;

// A frame step never stands for more than this many periods: a host that stalled for
// minutes must not make one step loop for as long.
constexpr int kMaxPeriods = 1000;

// The comparisons are negated so that a NaN is caught too and gives the low limit. The limits are
// halved to leave room for the caller to add values_.Min without overflow.
std::int64_t Nearest(double x) {
    const double r = RoundHalfEven(x);
    if (!(r > -9.0e18)) return std::numeric_limits<std::int64_t>::min() / 2;
    if (!(r < 9.0e18)) return std::numeric_limits<std::int64_t>::max() / 2;
    return std::int64_t(r);
}

int Sign(std::int64_t v) {
    return (v > 0) - (v < 0);
}

bool IsTouchShift(TShiftState s) {
    return (s & (ssTouch | ssPen)) != 0;
}

} // namespace

double WheelSmoothingStep(int factor, int intervalMs) {
    if (factor <= 0) return 1;
    const double f = std::min(factor, kMaxSmoothingFactor);
    const double interval = std::max(intervalMs, 1);
    // The share of the remaining distance covered in one frame. After about 1.07 times the factor
    // in milliseconds 1% of the way is left, whatever the frame interval, because the powers of
    // successive frames multiply. A factor of 0 or less gives 1, which arrives in a single step.
    return 1.0 - std::pow(0.01, interval / (f * 1.07421875));
}

const TRelativeMouse& RelativeMouse() {
    return g_relative;
}

TWheelBehavior::TWheelBehavior(TSelectorValues& values, TWheelPorts& ports)
    : values_(values), ports_(ports) {}

TWheelBehavior::~TWheelBehavior() {
    // The control ends its drag before it goes; this only makes sure no record outlives us.
    if (g_relative.Owner == this) g_relative = {};
}

// ---- settings --------------------------------------------------------------------------

void TWheelBehavior::SetOptions(TWheelOptions o) {
    if (o == options_) return;
    const bool pauseToggled = ((o ^ options_) & wwPause) != 0;
    options_ = o;
    if (pauseToggled) {
        // Switching the pause off removes the detent that the default value put there, but keeps a
        // list with other or more steps.
        if (!(o & wwPause) && pauseSteps_.size() == 1 && values_.HasDefault() &&
            pauseSteps_[0] == values_.DefaultValue)
            pauseSteps_.clear();
        // With the pause switched on this makes the default value the single detent; with it off
        // it changes nothing.
        SetDefaultValue(values_.DefaultValue);
    }
    // Run with the unchanged minimum for its side effect: wwEndless alters the position factor, so
    // factor and display must be worked out again.
    SetRange(0, values_.Min);
}

void TWheelBehavior::SetSlowMotionDiv(int v) {
    // The lower limit of 1 keeps the factor from cancelling all movement in MoveBy.
    slowMotionDiv_ = std::uint16_t(std::clamp(v, 1, 256));
}

void TWheelBehavior::SetMouseButton(TWheelButton b) {
    mouseButton_ = b;
    // The mask names the button that is not dragging, so pressing it during a drag slows the
    // movement, as Ctrl does.
    SlowMotionMask = b == wbLeft ? TShiftState(ssCtrl | ssRight) : TShiftState(ssCtrl | ssLeft);
}

// ---- value model -----------------------------------------------------------------------

void TWheelBehavior::SetRange(int index, std::int32_t v) {
    (index == 0 ? values_.Min : values_.Max) = v;
    // Taken in 64 bits, since the span of a full 32-bit range does not fit in 32. An empty or
    // reversed range gives factors of 0.
    const std::int64_t diff = std::int64_t(values_.Max) - values_.Min;
    values_.RangeFactor = diff > 0 ? 1.0 / double(diff) : 0;
    // On an endless control the step from Max back to Min takes up room as well. For 0..9 the
    // factor is 1/10 and 9 shows at 0.9; with fixed ends it is 1/9 and 9 shows at 1.
    const std::int64_t posSpan = diff + ((options_ & wwEndless) ? 1 : 0);
    posFactor_ = posSpan > 0 ? 1.0 / double(posSpan) : 0;
    SyncDisplay();
}

void TWheelBehavior::SetDefaultValue(std::int32_t v) {
    values_.DefaultValue = v;
    // Replaces the whole pause list, not just the detent of the previous default.
    if ((options_ & wwPause) && values_.HasDefault()) SetPauseSteps({v});
}

void TWheelBehavior::SetPauseSteps(std::vector<std::int32_t> steps) {
    // The drag and step code walks this list in ascending order and stops at the first match, and
    // a duplicate would make the pointer wait twice at the same value.
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    pauseSteps_ = std::move(steps);
}

void TWheelBehavior::SetValueEx(std::int64_t v, bool notify) {
    const std::int32_t clamped = ClampToRange(v, values_.Min, values_.Max);
    if (clamped == values_.Value) {
        // An equal value is not reported, but the display may still be off after a change of
        // range.
        SyncDisplay();
        lastValue_ = values_.Value;
        return;
    }
    values_.Value = clamped;
    lastValue_ = clamped;
    SyncDisplay();
    // SyncDisplay may already have called out, so the control is tested before the change is
    // reported.
    if (notify && !Dead()) FireChanged();
}

void TWheelBehavior::ApplyValue(bool notify, bool smooth, std::int64_t v) {
    if (options_ & wwEndless) v = WrapIntoRange(v, values_.Min, values_.Max);
    const TWheelOptions smoothing = options_ & wwSmoothing;
    // Hides the smoothing option for the length of one SetValueEx, so that SyncDisplay jumps.
    // Passing smooth as true does not switch smoothing on where the option is off.
    if (!smooth) options_ &= ~wwSmoothing;
    SetValueEx(v, notify);
    if (!smooth) options_ |= smoothing;
}

void TWheelBehavior::ResetToDefault() {
    if (!values_.HasDefault()) return;
    SetValueEx(values_.DefaultValue, true);
    // Reported even when the value was at its default already and no change was sent.
    if (!Dead()) FireReleased();
}

void TWheelBehavior::FireChanged() {
    ports_.Changed();
}

void TWheelBehavior::FireReleased() {
    ports_.Released();
}

// ---- display ---------------------------------------------------------------------------

// The display position of Value. After a range change Value may lie outside the range
// (it is not re-clamped), so the target is kept in 0..1: a target the display can never
// reach would keep the smoothing step running for ever.
double TWheelBehavior::Target() const {
    const double t = double(std::int64_t(values_.Value) - values_.Min) * posFactor_;
    return std::clamp(t, 0.0, 1.0);
}

void TWheelBehavior::SetDisplayPos(double p) {
    const double old = displayPos_;
    // Stored before the callbacks, so a handler that reads the position sees the new one.
    displayPos_ = p;
    if (options_ & wwUpdateOnSmooth) {
        FireChanged();
        if (Dead()) return;
    }
    ports_.DisplayPosChanged(old, p);
}

void TWheelBehavior::SyncDisplay() {
    const double target = Target();
    if (target == displayPos_) return;
    if ((options_ & wwSmoothing) && ports_.SmoothingFactor() > 0 && ports_.IsShowing()) {
        // A running animation needs no restart: each step reads the target afresh.
        if (smoothing_) return;
        smoothing_ = true;
        if (ports_.StartAnimation(TWheelAnim::Smoothing)) return;
        smoothing_ = false; // no frames will come
    }
    // A jump ends the animation first, or later frames would go on running with nothing to do.
    if (smoothing_) {
        smoothing_ = false;
        ports_.StopAnimation(TWheelAnim::Smoothing);
    }
    SetDisplayPos(target);
}

void TWheelBehavior::StopSmoothing() {
    if (smoothing_) {
        smoothing_ = false;
        ports_.StopAnimation(TWheelAnim::Smoothing);
    }
    const double target = Target();
    if (displayPos_ != target) SetDisplayPos(target);
}

void TWheelBehavior::SmoothingStep(int periods) {
    if (!smoothing_) return;
    const double s = WheelSmoothingStep(ports_.SmoothingFactor(), ports_.FrameIntervalMs());
    const double target = Target();
    const bool endless = (options_ & wwEndless) != 0;
    double p = displayPos_;
    periods = std::clamp(periods, 1, kMaxPeriods);
    // Each period is a display step of its own, so OnChange (wwUpdateOnSmooth) counts them.
    for (int i = 0; i < periods; ++i) {
        double delta = target - p;
        if (endless) delta -= RoundHalfEven(delta);
        // A factor of 0 or less (or one that is not a number) would never arrive: snap.
        if (std::fabs(delta) < 0.0005 || !(s > 0)) {
            StopSmoothing();
            return;
        }
        p += delta * s;
        p = endless ? p + 1 - std::floor(p + 1) : std::clamp(p, 0.0, 1.0);
        SetDisplayPos(p);
        if (Dead() || !smoothing_) return;
    }
}

// ---- drag ------------------------------------------------------------------------------

std::int64_t TWheelBehavior::PauseLength() const {
    // MoveBy scales normal movement by the same speed and divisor, so a detent holds for 20 units
    // of pointer travel at any speed setting. In slow motion it holds longer by the divisor.
    return std::int64_t(MoveSpeed) * 20 * slowMotionDiv_;
}

void TWheelBehavior::BeginDrag() {
    dragStartValue_ = values_.Value;
    const double start = double((std::int64_t(values_.Value) - values_.Min) * SubSteps());
    dragAccum_ = start;
    atPause_ = false;
    if (fine_) return;
    const std::int64_t length = PauseLength();
    for (std::int32_t p : pauseSteps_) {
        // Measured from where the drag starts: steps closer together than a pause length
        // must not push each other past the start.
        const double q = double((std::int64_t(p) - values_.Min) * SubSteps());
        if (q > start) continue;
        dragAccum_ += double(length);
        if (q == start) atPause_ = true;
    }
}

void TWheelBehavior::MoveBy(TShiftState shift, double delta) {
    // A single NaN or infinity would stay in the accumulator and spoil the rest of the drag.
    if (delta == 0 || !std::isfinite(delta)) return;
    double b = delta * MoveSpeed;
    // The accumulator counts in slow motion units, so normal movement is the one multiplied.
    if (!(shift & SlowMotionMask)) b *= slowMotionDiv_;
    dragAccum_ += b;
    const std::int64_t length = PauseLength();
    if (options_ & wwEndless) {
        // The length of one full turn, detents included. The remainder keeps the sign of the
        // accumulator, hence the correction for negative results.
        double cycle = double(values_.Span()) * double(SubSteps());
        if (!fine_) cycle += double(pauseSteps_.size()) * double(length);
        if (cycle > 0) {
            dragAccum_ = std::fmod(dragAccum_, cycle);
            if (dragAccum_ < 0) dragAccum_ += cycle;
        }
    }
    if (atPause_) {
        // Moving down from a detent skips its length; moving up needs no correction, because
        // BeginDrag began at the upper end.
        if (b < 0) dragAccum_ -= double(length);
        atPause_ = false;
    }
    double c = dragAccum_;
    if (!fine_) {
        for (std::int32_t p : pauseSteps_) {
            const double q = double((std::int64_t(p) - values_.Min) * SubSteps());
            // Inside the stretch from q to q plus the length the value stays on the pause step;
            // beyond it the length is taken off and the next step is tried. The list being sorted
            // allows the early exit.
            if (q + double(length) > c) {
                if (q <= c) c = q;
                break;
            }
            c -= double(length);
        }
    }
    // Clamping happens later and leaves the accumulator alone, so on a control with ends, travel
    // past one has to be undone before the value moves off it.
    const std::int64_t v = Nearest(c / double(SubSteps())) + values_.Min;
    const bool touch =
        touchDrag_ || (g_relative.Owner == this && IsTouchShift(g_relative.PressShift));
    ApplyValue(true, touch || (options_ & wwTweakSmoothing), v);
    if (Dead()) return;
    if (options_ & wwDelayedChange) {
        delayedArmed_ = true;
        ports_.ArmDelayedRelease(60);
    }
}

void TWheelBehavior::DelayedReleaseTick() {
    if (!delayedArmed_) return;
    // Cleared before the callback, so a further tick without a new move reports nothing.
    delayedArmed_ = false;
    FireReleased();
}

void TWheelBehavior::StepBy(std::int64_t d) {
    const std::int64_t n = (d < 0 ? -d : d) * std::int64_t(MoveSpeed);
    const std::int64_t value = values_.Value;
    // One sixteenth of distance times speed, but at least 1. A distance of 8 at speed 10 gives 80
    // / 16 = 5, and at speed 1 it gives 1.
    std::int64_t v = value + Sign(d) * (n > 15 ? n >> 4 : 1);
    if (v > value) {
        // A detent strictly between the old and new value catches the step: from 48 with a step of
        // 5, a pause at 50 gives 50 and not 53. One at the current value does not hold it.
        for (std::int32_t e : pauseSteps_)
            if (e > value && e < v) {
                v = e;
                break;
            }
    } else if (v < value) {
        // Walked backwards so that the nearest detent below is met first.
        for (auto it = pauseSteps_.rbegin(); it != pauseSteps_.rend(); ++it)
            if (*it<value&& * it> v) {
                v = *it;
                break;
            }
    }
    ApplyValue(true, true, v);
}

void TWheelBehavior::StepRaw(std::int64_t d) {
    // Neither move speed nor detents apply here. The sum is made in 64 bits, so it cannot overflow
    // before it is wrapped or clamped.
    ApplyValue(true, true, std::int64_t(values_.Value) + d);
}

void TWheelBehavior::JumpToPause(int dir) {
    if (dir == 0) return;
    const bool endless = (options_ & wwEndless) != 0;
    const std::int32_t value = values_.Value;
    std::int64_t target;
    if (pauseSteps_.empty()) {
        // No detent to go to: an endless control has no end either, so it stays.
        if (endless) return;
        target = dir > 0 ? values_.Max : values_.Min;
    } else if (dir > 0) {
        // The first step strictly above the value. With pauses at 10 and 50 and the value on 50
        // there is none, so the target is Max, or 10 on an endless control.
        auto it = std::upper_bound(pauseSteps_.begin(), pauseSteps_.end(), value);
        target = it != pauseSteps_.end() ? *it : endless ? pauseSteps_.front() : values_.Max;
    } else {
        // The element before the lower bound is strictly below the value, so a control resting on
        // a detent moves on to the previous one.
        auto it = std::lower_bound(pauseSteps_.begin(), pauseSteps_.end(), value);
        target = it != pauseSteps_.begin() ? *(it - 1) : endless ? pauseSteps_.back() : values_.Min;
    }
    ApplyValue(true, true, target);
}

int TWheelBehavior::GetRepeatInterval(int index) const {
    const bool wide = std::int64_t(values_.Max) - values_.Min >= 33;
    if (wide) return 30;
    // Short ranges repeat more slowly, and Press asks with index 1 to get a longer wait before the
    // first repeat.
    return index == 0 ? 60 : 240;
}

void TWheelBehavior::AutoRepeatStep(int& interval) {
    const std::int64_t a = sideDir_;
    const std::int64_t magnitude = a < 0 ? -a : a;
    double b = Sign(a);
    double i = interval;
    if (magnitude > 1) {
        const double scale = std::max(ports_.DisplayMetrics().TrueScaledF(32), 1.0f);
        // The further into the zone, the shorter the interval: it halves for every 32 scaled units
        // of sideDir_ beyond the first.
        i = std::max(i * std::pow(2.0, double(1 - magnitude) / scale), 1.0);
        // Intervals under 6 are doubled together with the step, which keeps the speed. An interval
        // of 30 with a scale of 32 and a direction of 129 gives 1.875, then 7.5 with a step factor
        // of 4.
        while (i < 6) {
            i *= 2;
            b *= 2;
        }
        interval = int(Nearest(i));
    }
    const std::int64_t bm = std::int64_t(std::fabs(b));
    const std::int64_t step = std::max<std::int64_t>(1, (bm * MoveSpeed) >> 4);
    const std::int64_t value = values_.Value;
    std::int64_t v = value + (b > 0 ? step : b < 0 ? -step : 0);
    if (dragStartValue_ != kNoDefault) {
        const std::int64_t s = dragStartValue_;
        // A hold that would carry the value across the place where the drag started stops there
        // once. From 48 with a start of 50 and a step of 5 it gives 50.
        if ((value < s && v > s) || (value > s && v < s)) v = s;
    }
    const bool tweak = (options_ & wwTweakSmoothing) != 0;
    ApplyValue(true, tweak, v);
    if (!tweak && !Dead()) StopSmoothing();
}

int TWheelBehavior::RepeatTick() {
    if (!repeating_) return 0;
    int interval = GetRepeatInterval(0);
    ports_.AutoRepeatStep(interval);
    if (Dead() || !repeating_) return 0;
    return repeatInterval_ = interval;
}

int TWheelBehavior::BaseSideZone(int pos) {
    dragStartValue_ = kNoDefault;
    const bool horizontalAxis =
        ((options_ & wwFlipOrientation) != 0) != (Orientation == trHorizontal);
    if (!(options_ & wwIncMode) || horizontalAxis) return 0;
    const Rect hot = ports_.HotArea();
    return SideZoneIn(pos, hot.top, hot.bottom);
}

int TWheelBehavior::SideZoneIn(int pos, std::int64_t t, std::int64_t b) {
    const TDispMetrics& m = ports_.DisplayMetrics();
    const std::int64_t big = std::max<std::int64_t>((b - t) / 3, m.Scaled(4));
    const std::int64_t small = std::max<std::int64_t>((b - t) / 8, m.Scaled(4));
    if (pos < t + big) {
        const std::int64_t r = Nearest(m.Unscaled(float(t + small - pos)));
        return int(std::clamp<std::int64_t>(r, dragState_ != 0 ? 1 : 0, INT32_MAX));
    }
    if (pos > b - 1 - big) {
        const std::int64_t r = Nearest(m.Unscaled(float(b - 1 - small - pos)));
        return int(std::clamp<std::int64_t>(r, INT32_MIN, dragState_ != 0 ? -1 : 0));
    }
    return 0;
}

void TWheelBehavior::TrackPointer(int pos) {
    sideDir_ = ports_.GetSideZone(pos);
    UpdateZoneCursor();
}

void TWheelBehavior::UpdateZoneCursor() {
    if (sideDir_ != 0) {
        const bool horizontalAxis =
            ((options_ & wwFlipOrientation) != 0) != (Orientation == trHorizontal);
        const int cursor = horizontalAxis ? (sideDir_ < 0 ? kZoneCursorLeft : kZoneCursorRight)
                                          : (sideDir_ < 0 ? kZoneCursorDown : kZoneCursorUp);
        ports_.ShowZoneCursor(cursor);
        // Remembers that the cursor was replaced, so it is restored once and not on every move
        // outside the zones.
        zoneCursor_ = true;
    } else if (zoneCursor_) {
        zoneCursor_ = false;
        ports_.RestoreCursor();
    }
}

void TWheelBehavior::SetFine(bool fine) {
    if (fine == fine_) return;
    fine_ = fine;
    if (ports_.PauseMarkMode() > 0) ports_.RepaintKnob();
}

// ---- pressed state and glow ------------------------------------------------------------

void TWheelBehavior::SetPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    // A glow tied to hovering without blinking is not touched here; Press and EndDrag look after
    // it.
    if (FXWhen != FX_OnDemand && (FXWhen == FX_OnPress || FXBlink != FX_NoBlink)) SetGlow(pressed);
    ports_.PressChanged();
}

void TWheelBehavior::SetGlow(bool on) {
    // A control shown as disabled cannot light up, but a glow already there may still fade.
    if (on && (options_ & wwShowDisabled)) return;
    if (on == glowTarget_ && (glowRunning_ || fxLevel_ == (on ? 1.0f : 0.0f))) return;
    glowTarget_ = on;
    if (ports_.FancyAnimations() <= 0) {
        if (glowRunning_) {
            glowRunning_ = false;
            ports_.StopAnimation(TWheelAnim::Glow);
        }
        fxLevel_ = on ? 1.0f : 0.0f;
        ports_.RepaintKnob();
        return;
    }
    // A running animation turns round by itself, since GlowStep reads glowTarget_ in each period.
    if (glowRunning_) return;
    glowRunning_ = true;
    if (ports_.StartAnimation(TWheelAnim::Glow)) return;
    glowRunning_ = false; // no frames will come: the level jumps
    fxLevel_ = on ? 1.0f : 0.0f;
    ports_.RepaintKnob();
}

void TWheelBehavior::GlowStep(int periods) {
    if (!glowRunning_) return;
    const double interval = std::max(ports_.FrameIntervalMs(), 1);
    // The rise has 1% of its way left after 300 ms, the fall after 900 ms.
    const double rise = std::pow(0.01, interval / 300), fall = std::pow(0.01, interval / 900);
    periods = std::clamp(periods, 1, kMaxPeriods);
    bool done = false;
    for (int i = 0; i < periods && !done; ++i) {
        if (glowTarget_) {
            fxLevel_ = float(rise * (fxLevel_ - 1.0) + 1.0);
            // A blinking glow turns back shortly before full level, so it does not count as
            // finished. Without blinking the level is set to exactly 1 once close enough.
            if (fxLevel_ >= 0.984375f && FXBlink != FX_NoBlink) {
                glowTarget_ = false;
            } else if (fxLevel_ >= 0.99951171875f) {
                fxLevel_ = 1;
                done = true;
            }
        } else {
            fxLevel_ = float(fall * fxLevel_);
            // The next blink needs the pointer or the press to be there still; otherwise the glow
            // fades out to exactly 0 and the animation ends.
            const bool again =
                (FXBlink == FX_BlinkOnOver && mouseOver_) || (FXBlink != FX_NoBlink && pressed_);
            if (fxLevel_ <= 0.015625f && again) {
                glowTarget_ = true;
            } else if (fxLevel_ <= 0.00048828125f) {
                fxLevel_ = 0;
                done = true;
            }
        }
    }
    if (done) {
        glowRunning_ = false;
        ports_.StopAnimation(TWheelAnim::Glow);
    }
    ports_.RepaintKnob();
}

void TWheelBehavior::MouseEnter() {
    mouseOver_ = ports_.IsEnabled();
    // Passing over this control during a drag elsewhere does not light it.
    if (FXWhen == FX_OnOver && !ports_.AnyCapture()) SetGlow(mouseOver_);
}

void TWheelBehavior::MouseLeave() {
    mouseOver_ = false;
    ports_.RepaintKnob();
    // A pressed control keeps its glow when the pointer leaves.
    if (!pressed_) SetGlow(false);
    // With no direction a running repeat keeps ticking but leaves the value where it is.
    sideDir_ = 0;
    if (dragState_ == 0) UpdateZoneCursor();
}

// ---- relative movement -----------------------------------------------------------------

void TWheelBehavior::StartRelative(TShiftState shift, int x, int y) {
    TRelativeMouse& r = g_relative;
    r = {};
    r.Owner = this;
    ports_.ShowPointer(false);
    r.Start = r.Last = ports_.ToScreen({x, y});
    r.PressShift = shift;
    r.Multiplier = IsTouchShift(shift) && !(options_ & wwFixedMoveSpeed) ? 3 : 1;
    Rect area = ports_.MonitorRectAt(r.Start);
    Rect clip;
    if (ports_.CursorClip(clip)) area = Intersect(area, clip);
    // The margin of 32 starts a warp before the pointer is stopped by the screen edge: a monitor
    // 1920 wide gives 32 to 1888.
    r.Work = {area.left + 32, area.top + 32, area.right - 32, area.bottom - 32};
    // A confinement smaller than the margins leaves no room to re-centre into; warping
    // there would only ping-pong between the edges.
    r.Relocate = !r.Work.Empty();
}

namespace {
std::int64_t Distance2(Point a, Point b) {
    const std::int64_t dx = std::int64_t(a.x) - b.x, dy = std::int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}
} // namespace

void TWheelBehavior::ReadRelative(int& dx, int& dy) {
    dx = dy = 0;
    TRelativeMouse& r = g_relative;
    if (r.Owner != this) return;
    Point p;
    if (!ports_.ReadCursor(p)) return;
    // Until a position nearer to the warp target arrives, movement is measured along the old path,
    // so none of the queued motion is lost.
    if (r.WarpPending) {
        // Motion the window system queued before our warp still reports positions near the
        // old edge; measured from the warp target they would be a jump across the screen.
        if (Distance2(p, r.WarpFrom) < Distance2(p, r.WarpTo)) {
            dx = (r.StaleLast.x - p.x) * r.Multiplier;
            dy = (r.StaleLast.y - p.y) * r.Multiplier;
            r.StaleLast = p;
            return;
        }
        r.WarpPending = false;
    }
    // Last minus current, so movement to the left or up comes out positive; Move relies on these
    // signs.
    dx = (r.Last.x - p.x) * r.Multiplier;
    dy = (r.Last.y - p.y) * r.Multiplier;
    r.Last = p;
    if (IsTouchShift(r.PressShift) || !r.Relocate) return;
    const Rect& w = r.Work;
    // Carries the overshoot to the opposite side. With limits 32 and 1888, x = 20 becomes 1876 and
    // x = 1890 becomes 34, clamped to stay inside the area.
    Point to = p;
    if (p.x < w.left)
        to.x = std::max(w.left, w.right - (w.left - p.x));
    else if (p.x >= w.right)
        to.x = std::min(w.right - 1, w.left - 1 + (p.x - w.right + 1));
    if (p.y < w.top)
        to.y = std::max(w.top, w.bottom - (w.top - p.y));
    else if (p.y >= w.bottom)
        to.y = std::min(w.bottom - 1, w.top - 1 + (p.y - w.bottom + 1));
    if (to == p) return;
    if (ports_.PlaceCursor(to)) {
        // Measuring goes on from the target, or the warp itself would count as movement.
        r.Last = to;
        r.WarpPending = true;
        r.WarpFrom = r.StaleLast = p;
        r.WarpTo = to;
    } else {
        dx = dy = 0;
    }
}

void TWheelBehavior::EndRelative() {
    TRelativeMouse& r = g_relative;
    if (r.Owner != this) return;
    const TRelativeMouse ended = r;
    // Released before the cursor is put back, so a move caused by that finds no owner and is not
    // read as drag movement.
    r = {};
    if (!IsTouchShift(ended.PressShift)) ports_.PlaceCursor(ended.Start);
    ports_.ShowPointer(true);
}

// ---- input -----------------------------------------------------------------------------

void TWheelBehavior::Press(TWheelButton button, TShiftState shift, int x, int y) {
    if (dragState_ != 0) return;
    if (button == wbRight && ports_.HasPopupMenu()) return;

    // Reset gestures.
    const bool touchDoubleTap = (shift & ssTouch) && (shift & ssDouble) && button == wbLeft;
    if (button == wbMiddle || (((shift & ssAlt) || touchDoubleTap) && values_.HasDefault())) {
        ResetToDefault();
        if (Dead()) return;
        ports_.SyntheticRelease(button, shift, x, y);
        if (!Dead()) ports_.DropCapture();
        return;
    }

    bool fine = (shift & (ssShift | ssCtrl)) != 0;

    // Click-to-set.
    if (button == wbRight || ((shift & ssCtrl) && (sideDir_ != 0 || ports_.RightCtrlDown()))) {
        std::int32_t v = 0;
        const int answer = ports_.ValueAtPoint(x, y, v);
        if (answer & 1) {
            SetValueEx(v, true);
            if (Dead()) return;
            ports_.SyntheticMove(x, y);
            if (Dead()) return;
            fine = false;
            SetFine(false);
            FireReleased();
            if (Dead() || !(answer & 2)) return;
            SlowMotionMask = 0;
            sideDir_ = 0;
        }
    }

    if (button != wbLeft) ports_.BeginExplicitCapture();
    SetFine(fine);
    SetPressed(true);
    if (Dead()) return;

    if (button == wbX1 || button == wbX2) {
        sideDir_ = button == wbX1 ? -1 : 1;
        if (shift & ssShift)
            sideDir_ += int(Nearest(sideDir_ * 32.0 * ports_.DisplayMetrics().TrueScale));
        dragState_ = 1;
    } else if ((shift & ssShift) || (button == wbRight && IsTouchShift(shift))) {
        // A press-and-hold arrives as a right press from the pen or finger.
        sideDir_ = 0;
    }
    dragButton_ = button;

    if (sideDir_ == 0) {
        // Another drag holds the pointer: this press only shows as pressed.
        if (g_relative.Owner) return;
        StartRelative(shift, x, y);
        dragState_ = 1;
        touchSideSum_ = 0;
        ports_.AcceptDoubleClicks(true);
        BeginDrag();
        if (Linked) Linked->BeginDrag();
    } else {
        SetFine(true);
        dragState_ += 2;
        ports_.AcceptDoubleClicks(false);
        if (dragState_ == 2) {
            UpdateZoneCursor();
        } else if (!g_relative.Owner) {
            StartRelative(shift, x, y);
        }
        int interval = GetRepeatInterval(1);
        ports_.AutoRepeatStep(interval);
        if (Dead()) return;
        repeating_ = true;
        repeatInterval_ = interval;
        ports_.StartRepeatTimer(interval);
    }
    if (FXWhen == FX_OnOver) SetGlow(true);
}

void TWheelBehavior::Move(TShiftState shift, int x, int y) {
    const bool horizontalAxis =
        ((options_ & wwFlipOrientation) != 0) != (Orientation == trHorizontal);
    if (dragState_ == 1) {
        int dx = 0, dy = 0;
        ReadRelative(dx, dy);
        const float f = std::max(ports_.DisplayMetrics().TrueScale, 0.01f);
        const bool touch = g_relative.Owner == this && IsTouchShift(g_relative.PressShift);
        ApplyDrag(shift, dy / f, -dx / f, touch ? -0.01 : 0, touch ? g_relative.Multiplier : 1);
    } else if (dragState_ == 0 || dragState_ == 2) {
        TrackPointer(horizontalAxis ? x : y);
    }
}

void TWheelBehavior::Release(TWheelButton button, TShiftState, int, int) {
    if (dragState_ > 0) {
        // Only the button that began the drag ends it: a second button pressed and let go
        // meanwhile (the right one for slow motion) leaves the drag running.
        if (button == dragButton_) EndDrag(true);
        return;
    }
    // A press that could not drag (another drag held the pointer) still showed as pressed.
    if (dragState_ == 0 && pressed_) SetPressed(false);
}

void TWheelBehavior::EndDrag(bool fireRelease) {
    if (ending_) return;
    const std::int32_t state = dragState_;
    if (state == 1 && sideDir_ == 0 && g_relative.Owner == this &&
        !IsTouchShift(g_relative.PressShift) && !(options_ & wwNoMouseRelocation))
        g_relative.Start = ports_.CursorReturn(g_relative.Start);
    EndRelative();
    if (state >= 2) {
        sideDir_ = 0;
        UpdateZoneCursor();
    }
    if (repeating_) {
        repeating_ = false;
        ports_.StopRepeatTimer();
    }
    if (delayedArmed_) {
        delayedArmed_ = false;
        ports_.CancelDelayedRelease();
    }
    const bool changed = values_.Value != dragStartValue_;
    // OnRelease and the press change still see the drag; a capture loss they cause while
    // it is ending must not end it a second time.
    ending_ = true;
    if (fireRelease && (state >= 2 || (options_ & wwNeedRelease) || changed)) {
        FireReleased();
        if (Dead()) return;
    }
    SetPressed(false);
    if (Dead()) return;
    ending_ = false;
    dragState_ = 0;
    ports_.EndExplicitCapture();
    if (Dead()) return;
    SetFine(false);
    SetMouseButton(mouseButton_);
    if (FXWhen == FX_OnOver && !mouseOver_) SetGlow(false);
}

void TWheelBehavior::CaptureLost() {
    if (ending_) return;
    if (dragState_ > 0) {
        EndDrag(true);
    } else if (dragState_ < 0) {
        TouchEnd();
    } else if (pressed_) {
        SetPressed(false);
    }
    // Whatever path got here, nothing of a drag may stay behind.
    if (g_relative.Owner == this) EndRelative();
    if (repeating_) {
        repeating_ = false;
        ports_.StopRepeatTimer();
    }
}

bool TWheelBehavior::Wheel(TShiftState shift, int delta) {
    // Notches during a drag, here or elsewhere, are swallowed so they do not disturb its
    // accumulator.
    if (dragState_ != 0 || ports_.AnyCapture()) return true;
    // The sign of delta decides, not its size, and 0 counts as up.
    std::int64_t d = delta >= 0 ? 1 : -1;
    if (Orientation == trHorizontal) d = -d;
    if (ports_.WheelEvent(shift, delta)) return true;
    if (Dead()) return true;
    if (shift & ssAlt) {
        JumpToPause(int(d));
    } else {
        // At speed 4 a plain notch gives 32 / 16 = 2, and with Ctrl 16 / 16 = 1.
        d *= 8;
        if (shift & ssCtrl)
            d >>= 1;
        else if (shift & ssShift)
            d *= WheelShiftFactor;
        StepBy(d);
    }
    if (!Dead()) FireReleased();
    return true;
}

// ---- touch -----------------------------------------------------------------------------

void TWheelBehavior::TouchBegin(TShiftState shift) {
    if (dragState_ != 0) return;
    if ((shift & ssAlt) && values_.HasDefault()) {
        ResetToDefault();
        return;
    }
    SetPressed(true);
    if (Dead()) return;
    // Negative, so the mouse paths that test for a positive state leave a touch drag alone.
    dragState_ = -1;
    touchDrag_ = true;
    touchSideSum_ = 0;
    BeginDrag();
    if (Linked) Linked->BeginDrag();
}

// Primary motion drives this control, secondary the linked one. A touch drag of a single
// control (damping ≠ 0) that wanders sideways by more than 12 units damps the primary axis.
void TWheelBehavior::ApplyDrag(TShiftState shift, double primary, double secondary, double damping,
                               int multiplier) {
    const bool horizontalAxis =
        ((options_ & wwFlipOrientation) != 0) != (Orientation == trHorizontal);
    if (horizontalAxis) std::swap(primary, secondary);
    if (damping != 0 && !Linked) {
        touchSideSum_ += secondary;
        // With damping -0.01 and a multiplier of 1, a sideways sum of 112 exceeds the limit by 100
        // and halves the primary movement. Sideways travel in both directions cancels out in the
        // sum.
        const double excess = std::fabs(touchSideSum_) / multiplier - 12;
        if (excess > 0) primary *= std::pow(2.0, damping * excess);
    }
    MoveBy(shift, primary);
    // The change handler of this control runs before the linked one is moved.
    if (Dead()) return;
    if (Linked) Linked->MoveBy(shift, (options_ & wwReversedLink) ? primary : secondary);
}

void TWheelBehavior::TouchMove(double dx, double dy) {
    if (dragState_ != -1) return;
    const double f = std::max(ports_.DisplayMetrics().TrueScale, 0.01f);
    // Screen y grows downwards, so it is negated to make an upward move raise the value.
    ApplyDrag(ssTouch, -dy * 2 / f, dx * 2 / f, -0.005, 1);
}

void TWheelBehavior::TouchEnd() {
    if (dragState_ != -1) return;
    // Cleared before the callbacks, so a nested end of touch returns at once.
    dragState_ = 0;
    touchDrag_ = false;
    if (Dead()) return; // as a mouse drag's end: nobody to tell
    if (values_.Value != dragStartValue_ || (options_ & wwNeedRelease)) {
        FireReleased();
        if (Dead()) return;
    }
    SetPressed(false);
}

void TWheelBehavior::Zoom(double distanceChange) {
    // Pinching and turning feed the same accumulator as sliding, so detents and wrapping apply to
    // them as well.
    if (dragState_ == -1) MoveBy(ssTouch, distanceChange * 0.5);
}

void TWheelBehavior::Rotate(double angleChange) {
    if (dragState_ == -1) MoveBy(ssTouch, angleChange * 64);
}

void TWheelBehavior::TwoFingerTap() {
    ResetToDefault();
}

} // namespace tandem

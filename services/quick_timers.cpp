#include "services/quick_timers.h"

#include "platform/window.h"
#include "services/library_locator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tandem {
namespace {

struct AnimState {
    AcquireSharedAnimTimerFn source = nullptr;
    TAnimTimer* timer = nullptr;
    bool acquired = false;
    int interval = 16;
    int smoothing_factor = 128;
    float smoothing_step = 1;
};

AnimState& A() {
    static AnimState s;
    return s;
}

// A timer object without its table counts as absent, as does a missing slot.
const TAnimTimerOps* Ops(TAnimTimer* t) {
    return t ? t->Ops : nullptr;
}

// With 16 ms and factor 128 the divisor is 137.5 and the step 1 − 0.01^0.116, about 0.415. The
// test for a positive factor also avoids a division by zero.
void RecomputeSmoothing() {
    AnimState& s = A();
    s.smoothing_step =
        s.smoothing_factor > 0
            ? static_cast<float>(1.0 -
                                 std::pow(0.01, s.interval / (s.smoothing_factor * 1.07421875)))
            : 1.0f;
}

} // namespace

void SetAnimTimerSource(AcquireSharedAnimTimerFn acquire) {
    AnimState& s = A();
    s.source = acquire;
    s.timer = nullptr;
    s.acquired = false;
}

TAnimTimer* AnimTimer() {
    AnimState& s = A();
    if (!s.acquired && s.source) {
        // Set before the source is called, so a null answer is remembered and not asked for again
        // until SetAnimTimerSource resets the flag.
        s.acquired = true;
        TAnimTimer* t = s.source();
        s.timer = Ops(t) ? t : nullptr;
        if (s.timer && s.timer->Ops->SetInterval) s.timer->Ops->SetInterval(s.timer, s.interval);
    }
    return s.timer;
}

bool AddAnimStep(bool run_now, TAnimStepFn step, void* object) {
    TAnimTimer* t = AnimTimer();
    if (!t || !t->Ops->Add || !step) return false;
    const int32_t answer = t->Ops->Add(t, step, object);
    if (answer != 0) RunAnimDriver(t);
    if (run_now && answer != 2) step(object);
    return answer != 0;
}

bool RemoveAnimStep(TAnimStepFn step, void* object) {
    // At process exit the timer's library may be detached already.
    TAnimTimer* t = ProcessEnding() ? nullptr : A().timer;
    return t && t->Ops->Remove && t->Ops->Remove(t, step, object) != 0;
}

bool RemoveAnimSteps(void* object) {
    TAnimTimer* t = ProcessEnding() ? nullptr : A().timer;
    return t && t->Ops->RemoveAll && t->Ops->RemoveAll(t, object) != 0;
}

int AnimPeriods() {
    TAnimTimer* t = A().timer;
    if (!t || !t->Ops->Periods) return 1;
    return std::max(t->Ops->Periods(t), 1);
}

double DecayFactor(double t) {
    // Written as a negation so that NaN also gives 0. With a 16 ms period, t = 160 gives 0.01^0.1,
    // about 0.63.
    if (!(t > 0)) return 0;
    TAnimTimer* timer = AnimTimer();
    int period = A().interval;
    if (timer && timer->Ops->Interval) period = timer->Ops->Interval(timer);
    return std::pow(0.01, period / t);
}

void SetAnimInterval(int ms) {
    AnimState& s = A();
    s.interval = std::clamp(ms, 1, 1000);
    if (s.timer && s.timer->Ops->SetInterval) s.timer->Ops->SetInterval(s.timer, s.interval);
    RecomputeSmoothing();
}

int AnimInterval() {
    return A().interval;
}

void SetAnimSmoothingFactor(int factor) {
    A().smoothing_factor = factor;
    RecomputeSmoothing();
}

int AnimSmoothingFactor() {
    return A().smoothing_factor;
}
float SmoothingStep() {
    return A().smoothing_step;
}

std::int32_t FrameInterval(int n, const TFrameTiming& timing) {
    // A million frames is hours; more would only overflow the products below.
    const std::int64_t frames = std::clamp(n, 0, 1000000) + std::int64_t{1};
    if (timing.Composition && timing.RateNumerator != 0) {
        std::int64_t x = std::int64_t{timing.RateDenominator} * frames * 1000 /
                         std::int64_t{timing.RateNumerator};
        // A zero must stay out of the loop, as doubling it would never end. For n = 0, a rate of
        // 144/1 gives 6, then 12, while 30/1 gives 33 and falls through.
        if (x > 0) {
            while (x < 8 * frames)
                x *= 2;
            if (x <= 20 * frames && x <= INT32_MAX) return static_cast<std::int32_t>(x);
        }
    }
    double f = timing.DisplayFrequency;
    if (f > 49) {
        // 144 Hz is halved to 72, which gives −13 for one frame.
        while (f > 119)
            f /= 2;
        return -static_cast<std::int32_t>(std::floor(1000.0 / f * static_cast<double>(frames)));
    }
    return -static_cast<std::int32_t>(std::floor(50.0 / 3.0 * static_cast<double>(frames)));
}

std::int32_t FrameInterval(int n) {
    // No desktop composition timing on this platform: the display mode's rate.
    TFrameTiming timing;
    timing.DisplayFrequency = GetDisplayFrequency();
    if (const char* hz = std::getenv("TANDEM_DISPLAY_HZ")) timing.DisplayFrequency = std::atoi(hz);
    return FrameInterval(n, timing);
}

} // namespace tandem

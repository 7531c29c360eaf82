// Animation timing: the shared animation timer of the font cache library behind a small
// wrapper every animated element uses, the frame interval, and the decay factors derived
// from it. GUI thread only.
//
// The timer object is acquired on first use through the source the text module installs
// (SetAnimTimerSource). Without a source, or when the source answers null, there is no timer:
// registrations do nothing and answer false.
#pragma once

#include <cstdint>

#include "libs/fontcache/fontcache_abi.h"

namespace tandem {

// --- the shared animation timer ----------------------------------------------------------

void SetAnimTimerSource(AcquireSharedAnimTimerFn acquire);
// The timer object, acquired now if needed; null when absent.
TAnimTimer* AnimTimer();

// Registers a step; with `run_now` the step runs once at once unless the timer answered that
// it was registered already. True when the timer registered it (or had it).
bool AddAnimStep(bool run_now, TAnimStepFn step, void* object);
bool RemoveAnimStep(TAnimStepFn step, void* object);
bool RemoveAnimSteps(void* object);
// Frame periods the running step call stands for (1 without a timer).
int AnimPeriods();
// 0.01 ^ (timer period ÷ t): what is left of a distance after one frame, so that 1 % is left
// after t ms; 0 for t ≤ 0.
double DecayFactor(double t);

// The animation frame interval in ms (at least 1); tells the timer and recomputes the
// smoothing step.
void SetAnimInterval(int ms);
int AnimInterval();
// The "Smoothing factor" setting (time constant of value smoothing) and the per-frame step
// derived from it: 1 − 0.01 ^ (interval ÷ (factor × 1.07421875)), or 1 when factor ≤ 0.
void SetAnimSmoothingFactor(int factor);
int AnimSmoothingFactor();
float SmoothingStep();

// --- frame interval ------------------------------------------------------------------------

// The display timing as the platform reports it.
struct TFrameTiming {
    bool Composition = false; // desktop composition enabled and its timing available
    std::uint32_t RateNumerator = 0;
    std::uint32_t RateDenominator = 0;
    int DisplayFrequency = 0; // Hz of the current display mode; 0 unknown
};

// The duration of n + 1 frames in ms: positive from the composition timing, negative from a
// fallback. A composition rate with a zero numerator, or one giving an interval outside
// 8..20 ms per frame after doubling, is rejected and the fallbacks apply.
std::int32_t FrameInterval(int n, const TFrameTiming& timing);
// With the platform's timing. TANDEM_DISPLAY_HZ overrides the display mode's frequency.
std::int32_t FrameInterval(int n);

} // namespace tandem

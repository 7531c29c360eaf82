// Timers and animation timing: the shared animation timer of the font cache library behind
// the small wrapper every animated element uses, the frame interval and the decay factors
// derived from it, and the component timer TQuickTimer. GUI thread only, except where a
// function says otherwise.
//
// Index: [animation] the shared animation timer  [frames] frame interval
//        [timers] TQuickTimer, tick channel, single-client timer, video due time
//
// The timer object is acquired on first use through the source the text module installs
// (SetAnimTimerSource). Without a source, or when the source answers null, there is no timer:
// registrations do nothing and answer false.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "libs/fontcache/fontcache_abi.h"
#include "platform/timer_queue.h"

namespace tandem {

// [animation] -------------------------------------------------------------------------------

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

// [frames] ----------------------------------------------------------------------------------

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

// [timers] ----------------------------------------------------------------------------------
//
// A TQuickTimer ticks on the platform's timer-queue thread and delivers OnTimer on the GUI
// thread as the tick message kTickMessage (first parameter the timer, second the merged
// count) posted to the hidden message window "TTimerWindow", which the first Start creates;
// the GUI thread's message loop delivers it. When no window can be made, ticks wait in a
// built-in queue that PumpTimerTicks empties.

constexpr std::uint32_t kTickMessage = 0x8FFC;

enum TQuickTimerMode { QT_Normal, QT_Video };

class TQuickTimer;

// Where the ticks come from: the platform's timer queue, or a clock of the caller's (tests
// advance a simulated clock and the ticks come on their own thread). A timer is deleted
// through the source that created it.
using TTimerCreateFn = HTIMERQUEUETIMER (*)(TimerQueueCallback callback, void* param,
                                            std::uint32_t dueMs, std::uint32_t periodMs);
using TTimerDeleteFn = bool (*)(HTIMERQUEUETIMER timer, bool wait);
struct TTimerSource {
    TTimerCreateFn Create = nullptr;
    TTimerDeleteFn Delete = nullptr;
};
// Installs a source for the timers started from now on (empty: the platform's timer queue);
// returns the previous one.
TTimerSource SetTimerSource(TTimerSource source);

// Where tick messages go. Post runs on the timer thread; Drop and Deliver on the GUI thread.
class TTickChannel {
public:
    virtual ~TTickChannel() = default;
    virtual void Post(TQuickTimer* timer, int merged) = 0;
    // Removes every waiting tick of `timer`, keeping the others in their order.
    virtual void Drop(TQuickTimer* timer) = 0;
};
// Installs a channel (null: the built-in queue); returns the previous one.
TTickChannel* SetTickChannel(TTickChannel* channel);
// Creates the hidden window on the calling (GUI) thread and makes it the channel, once.
void EnsureTimerWindow();
// At shutdown, after every timer stopped: the window and its class go.
void ShutDownTimerWindow();
// The built-in queue: delivers every waiting tick on the calling thread, in order; returns
// how many were delivered.
int PumpTimerTicks();
// At shutdown, after every timer stopped: the built-in queue goes (a later tick makes it anew).
void FreeTickQueue();
// The GUI thread's side of a tick message: Overflow := merged, OnTimer, then cleared.
void DeliverTimerTick(TQuickTimer* timer, int merged);

class TQuickTimer {
public:
    TQuickTimer();
    virtual ~TQuickTimer();
    TQuickTimer(const TQuickTimer&) = delete;
    TQuickTimer& operator=(const TQuickTimer&) = delete;

    int Interval() const { return interval_; }
    void SetInterval(int ms); // restarts an enabled timer; at least 1 ms
    int Resolution() const { return resolution_; }
    void SetResolution(int ms); // −1: none
    bool NoOverflow = false;    // coalesce ticks while one is undelivered
    TQuickTimerMode Mode = QT_Normal;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Ticks merged into the one being delivered; 0 outside OnTimer.
    int Overflow() const { return overflow_; }
    std::function<void(TQuickTimer&)> OnTimer;

    virtual bool Start();
    virtual void Stop();

private:
    friend void DeliverTimerTick(TQuickTimer* timer, int merged);
    struct Impl;
    void Tick(); // timer thread

    int interval_ = 100;
    int resolution_ = -1;
    int begunResolution_ = -1;
    bool enabled_ = false;
    int overflow_ = 0;
    std::shared_ptr<Impl> impl_; // shared with a tick being delivered, which may outlive us
};

// The single-client timer for repeating actions of one control at a time.
using TSharedTimerHandler = void (*)(void* control, TQuickTimer& timer);
void StartSharedTimer(int interval, TSharedTimerHandler handler, void* control);
bool StopSharedTimer(TSharedTimerHandler handler, void* control);
bool StopSharedTimerFor(void* control);
// At shutdown: the single-client timer and the animation driver (RunAnimDriver) go.
void FreeSharedTimer();

// Keeps a timer ticking `anim` on the GUI thread while it has steps (AddAnimStep calls it).
void RunAnimDriver(TAnimTimer* anim);

// The video tick's next due time in ms: n = (R div 2 + interval − (V − now)) div R, next =
// V + n × R − now, converted to ms plus 2 (1 when negative or huge), at most 1.5 × the
// interval. R, V, now and interval in counter units; 0 for R = 0 (keep the period).
std::int64_t VideoDueTime(std::int64_t refresh, std::int64_t vblank, std::int64_t now,
                          std::int64_t interval_units, std::int64_t frequency, int interval_ms);

} // namespace tandem

// TQuickTimer: the tick routines on the platform's timer-queue thread and the GUI-thread
// delivery.
#include "services/quick_timers.h"

#include "platform/timer_queue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace tandem {
namespace {

using Clock = std::chrono::steady_clock;

// The built-in channel: a queue the GUI thread empties with PumpTimerTicks.
class BuiltInChannel final : public TTickChannel {
public:
    void Post(TQuickTimer* timer, int merged) override {
        std::lock_guard lock(mutex_);
        queue_.push_back({timer, merged});
    }
    void Drop(TQuickTimer* timer) override {
        std::lock_guard lock(mutex_);
        std::erase_if(queue_, [&](const auto& t) { return t.first == timer; });
    }
    int Pump() {
        int delivered = 0;
        for (;;) {
            std::pair<TQuickTimer*, int> tick;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return delivered;
                tick = queue_.front();
                queue_.pop_front();
            }
            DeliverTimerTick(tick.first, tick.second);
            ++delivered;
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::pair<TQuickTimer*, int>> queue_;
};

// Made on first use (by the timer thread as well as the GUI thread), freed only by
// FreeTickQueue at shutdown.
std::atomic<BuiltInChannel*> g_builtIn{nullptr};

BuiltInChannel& BuiltIn() {
    BuiltInChannel* channel = g_builtIn.load(std::memory_order_acquire);
    if (channel) return *channel;
    auto* made = new BuiltInChannel;
    if (g_builtIn.compare_exchange_strong(channel, made, std::memory_order_acq_rel)) return *made;
    delete made; // another thread made it first
    return *channel;
}

std::atomic<TTickChannel*> g_channel{nullptr};

TTickChannel& Channel() {
    TTickChannel* c = g_channel.load();
    return c ? *c : BuiltIn();
}

} // namespace

struct TQuickTimer::Impl {
    std::mutex lock;         // pending flag and merged count, shared with the timer thread
    bool pending = false;    // a tick is on its way to the GUI thread
    int merged = 0;          // ticks merged since the last delivery
    bool coalescing = false; // chosen at start
    HTIMERQUEUETIMER queued = 0;
    TTimerSource source;    // the one that made `queued`
    bool destroyed = false; // the timer was freed by its own OnTimer
};

namespace {

TTimerSource g_timer_source; // GUI thread, like Start and Stop

TTimerSource CurrentTimerSource() {
    if (g_timer_source.Create && g_timer_source.Delete) return g_timer_source;
    return {&CreateTimerQueueTimer, &DeleteTimerQueueTimer};
}

} // namespace

TTimerSource SetTimerSource(TTimerSource source) {
    const TTimerSource previous = g_timer_source;
    g_timer_source = source;
    return previous;
}

TTickChannel* SetTickChannel(TTickChannel* channel) {
    return g_channel.exchange(channel);
}

int PumpTimerTicks() {
    return BuiltIn().Pump();
}

void FreeTickQueue() {
    delete g_builtIn.exchange(nullptr, std::memory_order_acq_rel);
}

void DeliverTimerTick(TQuickTimer* timer, int merged) {
    if (!timer) return;
    // The handler may free the timer, or replace its own OnTimer: hold what outlives both.
    const std::shared_ptr<TQuickTimer::Impl> impl = timer->impl_;
    const auto handler = timer->OnTimer;
    timer->overflow_ = merged;
    if (handler) handler(*timer);
    // OnTimer may have stopped and restarted the timer; a tick after this one starts afresh.
    std::lock_guard lock(impl->lock);
    impl->pending = false;
    if (!impl->destroyed) timer->overflow_ = 0;
}

TQuickTimer::TQuickTimer() : impl_(std::make_shared<Impl>()) {}

TQuickTimer::~TQuickTimer() {
    Stop();
    SetResolution(-1);
    std::lock_guard lock(impl_->lock);
    impl_->destroyed = true;
}

void TQuickTimer::SetInterval(int ms) {
    ms = std::max(ms, 1);
    if (ms == interval_) return;
    Stop();
    interval_ = ms;
    if (enabled_) enabled_ = Start();
}

void TQuickTimer::SetResolution(int ms) {
    if (ms == resolution_) return;
    resolution_ = ms;
    if (begunResolution_ >= 0) timeEndPeriod(static_cast<std::uint32_t>(begunResolution_));
    begunResolution_ = -1;
    if (ms < 0) return;
    int period = ms;
    TIMECAPS caps{};
    // Without device capabilities the period is begun as asked.
    if (timeGetDevCaps(&caps) && caps.wPeriodMin <= caps.wPeriodMax)
        period =
            std::clamp(ms, static_cast<int>(caps.wPeriodMin), static_cast<int>(caps.wPeriodMax));
    if (timeBeginPeriod(static_cast<std::uint32_t>(period))) begunResolution_ = period;
}

void TQuickTimer::SetEnabled(bool on) {
    if (on == enabled_) return;
    if (on) {
        {
            std::lock_guard lock(impl_->lock);
            impl_->pending = false;
        }
        enabled_ = Start();
    } else {
        Stop();
        enabled_ = false;
    }
}

void TQuickTimer::Tick() {
    std::unique_lock lock(impl_->lock);
    if (!impl_->coalescing) {
        lock.unlock();
        Channel().Post(this, 0);
        return;
    }
    if (impl_->pending) {
        ++impl_->merged;
        return;
    }
    const int merged = impl_->merged;
    impl_->merged = 0;
    impl_->pending = true;
    lock.unlock();
    Channel().Post(this, merged);
}

bool TQuickTimer::Start() {
    Stop();
    {
        std::lock_guard lock(impl_->lock);
        impl_->merged = 0;
        impl_->coalescing = NoOverflow;
    }
    // Video mode needs the desktop composition timing, which this platform does not offer
    // (FrameInterval is negative): the plain periodic ticks serve.
    if (Mode == QT_Video && FrameInterval(0) > 0) {
        std::lock_guard lock(impl_->lock);
        impl_->coalescing = true;
    }
    EnsureTimerWindow();
    impl_->source = CurrentTimerSource();
    impl_->queued = impl_->source.Create(
        [](void* self) { static_cast<TQuickTimer*>(self)->Tick(); }, this,
        static_cast<std::uint32_t>(interval_), static_cast<std::uint32_t>(interval_));
    return impl_->queued != 0;
}

void TQuickTimer::Stop() {
    if (impl_->queued) {
        impl_->source.Delete(impl_->queued, true);
        impl_->queued = 0;
    }
    Channel().Drop(this);
    std::lock_guard lock(impl_->lock);
    impl_->pending = false;
    impl_->merged = 0;
}

// --- the single-client timer ---------------------------------------------------------------

namespace {

struct SharedClient {
    std::unique_ptr<TQuickTimer> timer;
    TSharedTimerHandler handler = nullptr;
    void* control = nullptr;
};

// Lives until FreeSharedTimer, never until a static destructor: a timer destroyed by one
// could outlive the platform's timer queue. (A library that is unloaded must free it, or it is
// lost with the library's globals.)
SharedClient* g_shared = nullptr;

SharedClient& Shared() {
    if (!g_shared) g_shared = new SharedClient;
    return *g_shared;
}

// The same for the animation driver.
TQuickTimer* g_animDriver = nullptr;

} // namespace

void StartSharedTimer(int interval, TSharedTimerHandler handler, void* control) {
    SharedClient& s = Shared();
    if (!s.timer) {
        s.timer = std::make_unique<TQuickTimer>();
        s.timer->NoOverflow = true;
    }
    s.handler = handler;
    s.control = control;
    s.timer->SetInterval(interval);
    s.timer->OnTimer = [](TQuickTimer& t) {
        SharedClient& c = Shared();
        if (c.handler) c.handler(c.control, t);
    };
    s.timer->SetEnabled(true);
}

bool StopSharedTimer(TSharedTimerHandler handler, void* control) {
    if (!g_shared) return false;
    SharedClient& s = *g_shared;
    if (!s.timer || s.handler != handler || s.control != control) return false;
    s.timer->SetEnabled(false);
    return true;
}

bool StopSharedTimerFor(void* control) {
    if (!g_shared) return false;
    SharedClient& s = *g_shared;
    if (!s.timer || s.control != control) return false;
    s.timer->SetEnabled(false);
    return true;
}

void FreeSharedTimer() {
    delete g_shared;
    g_shared = nullptr;
    delete g_animDriver;
    g_animDriver = nullptr;
}

// --- the animation driver -------------------------------------------------------------------

// The shared animation timer keeps no clock: this timer ticks it on the GUI thread while steps
// are registered.
void RunAnimDriver(TAnimTimer* anim) {
    if (!anim || !anim->Ops || !anim->Ops->Tick) return;
    if (!g_animDriver) {
        g_animDriver = new TQuickTimer;
        g_animDriver->NoOverflow = true;
        g_animDriver->Mode = QT_Video;
    }
    TQuickTimer* driver = g_animDriver;
    driver->OnTimer = [anim](TQuickTimer& t) {
        const double now =
            std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
        anim->Ops->Tick(anim, now);
        if (anim->Ops->StepCount && anim->Ops->StepCount(anim) == 0) t.SetEnabled(false);
    };
    driver->SetInterval(AnimInterval());
    driver->SetEnabled(true);
}

std::int64_t VideoDueTime(std::int64_t refresh, std::int64_t vblank, std::int64_t now,
                          std::int64_t interval_units, std::int64_t frequency, int interval_ms) {
    if (refresh == 0 || frequency <= 0) return 0;
    const std::int64_t n = (refresh / 2 + interval_units - (vblank - now)) / refresh;
    const std::int64_t next = vblank + n * refresh - now;
    const double ms = static_cast<double>(next) * 1000.0 / static_cast<double>(frequency);
    const double limit = 1.5 * interval_ms;
    std::int64_t due = (ms < 0 || ms > 1e9) ? 1 : static_cast<std::int64_t>(ms) + 2;
    return std::min<std::int64_t>(due, static_cast<std::int64_t>(limit));
}

} // namespace tandem

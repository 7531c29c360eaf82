// TQuickTimer: ticks come from the timer thread and arrive on the thread that pumps them.
// Counts and orders of ticks are checked on a simulated clock, where ticks happen only when
// the test advances it, so they hold on a machine under any load; one test runs the real
// timer thread and only waits for what it checks.
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libs/fontcache/anim_timer.h"
#include "platform/window.h"
#include "services/quick_timers.h"

namespace tandem {
namespace {

using namespace std::chrono_literals;

// The GUI thread's side: its messages, the hidden timer window's among them.
void Pump() {
    ProcessPendingMessages();
    PumpTimerTicks();
}

// Timers on a simulated clock: Advance(ms) runs every callback that comes due, in order of
// due time (then of creation), on the calling thread.
class SimulatedClock {
public:
    struct Timer {
        TimerQueueCallback callback;
        void* param;
        std::int64_t due;
        std::uint32_t period;
    };

    SimulatedClock() : previous_(SetTimerSource({&Create, &Delete})) { Current() = this; }
    ~SimulatedClock() {
        SetTimerSource(previous_);
        Current() = nullptr;
    }
    SimulatedClock(const SimulatedClock&) = delete;
    SimulatedClock& operator=(const SimulatedClock&) = delete;

    void Advance(int ms) {
        for (int i = 0; i < ms; ++i) {
            ++now_;
            for (;;) {
                auto next = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
                    return a.second.due < b.second.due;
                });
                if (next == timers_.end() || next->second.due > now_) break;
                const Timer t = next->second;
                if (t.period == 0)
                    timers_.erase(next);
                else
                    next->second.due += t.period;
                t.callback(t.param);
            }
        }
    }
    // The periods of the timers that exist now.
    std::vector<std::uint32_t> Periods() const {
        std::vector<std::uint32_t> periods;
        for (const auto& [handle, t] : timers_)
            periods.push_back(t.period);
        return periods;
    }

private:
    static SimulatedClock*& Current() {
        static SimulatedClock* current = nullptr;
        return current;
    }
    static HTIMERQUEUETIMER Create(TimerQueueCallback callback, void* param, std::uint32_t due,
                                   std::uint32_t period) {
        SimulatedClock* c = Current();
        if (!c || !callback) return 0;
        const HTIMERQUEUETIMER handle = ++c->next_;
        c->timers_[handle] = {callback, param, c->now_ + due, period};
        return handle;
    }
    static bool Delete(HTIMERQUEUETIMER handle, bool) {
        SimulatedClock* c = Current();
        return c && c->timers_.erase(handle) == 1;
    }

    TTimerSource previous_;
    std::int64_t now_ = 0;
    HTIMERQUEUETIMER next_ = 0;
    std::map<HTIMERQUEUETIMER, Timer> timers_; // by handle: creation order
};

// Pumps until `done` or ten seconds have passed (the real timer thread).
template <typename Pred> bool PumpUntil(Pred done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        Pump();
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(QuickTimer, TicksOfTheTimerThreadArriveOnThePumpingThread) {
    const auto gui = std::this_thread::get_id();
    std::vector<std::thread::id> seen;
    TQuickTimer t;
    t.SetInterval(5);
    t.OnTimer = [&](TQuickTimer&) { seen.push_back(std::this_thread::get_id()); };
    t.SetEnabled(true);
    ASSERT_TRUE(t.Enabled());
    ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 3; }));
    t.SetEnabled(false);
    for (auto id : seen)
        EXPECT_EQ(id, gui);
    // Stopped: nothing more is delivered, even what was on its way.
    const std::size_t count = seen.size();
    std::this_thread::sleep_for(20ms);
    Pump();
    EXPECT_EQ(seen.size(), count);
}

TEST(QuickTimer, ATimerMayFreeItselfOrItsHandlerDuringItsOwnTick) {
    // Each case frees or rewires the timer from inside OnTimer; the sanitizer run shows any
    // use of what was freed.
    struct Case {
        const char* name;
        void (*act)(TQuickTimer*& timer);
    } cases[] = {
        {"frees the timer", [](TQuickTimer*& t) { delete t, t = nullptr; }},
        {"replaces its handler", [](TQuickTimer*& t) { t->OnTimer = [](TQuickTimer&) {}; }},
        {"disables it", [](TQuickTimer*& t) { t->SetEnabled(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedClock clock;
        auto* timer = new TQuickTimer;
        int ticks = 0;
        timer->SetInterval(2);
        timer->OnTimer = [&](TQuickTimer&) {
            ++ticks;
            c.act(timer);
        };
        timer->SetEnabled(true);
        clock.Advance(2);
        Pump();
        EXPECT_EQ(ticks, 1);
        clock.Advance(10);
        Pump();
        EXPECT_EQ(ticks, 1) << "no tick after the first";
        delete timer;
    }
}

TEST(QuickTimer, DisablingDropsItsQueuedTicksAndKeepsOthersInOrder) {
    SimulatedClock clock;
    std::vector<int> order;
    TQuickTimer a, b, c;
    for (auto [timer, id] : {std::pair{&a, 1}, std::pair{&b, 2}, std::pair{&c, 3}}) {
        timer->SetInterval(1);
        timer->OnTimer = [&order, id = id](TQuickTimer&) { order.push_back(id); };
        timer->SetEnabled(true);
    }
    clock.Advance(4); // four ticks of each wait undelivered: 1 2 3 1 2 3 ...
    a.SetEnabled(false);
    Pump();
    EXPECT_EQ(order, (std::vector<int>{2, 3, 2, 3, 2, 3, 2, 3}));
}

TEST(QuickTimer, NoOverflowMergesTicksWhileOneIsUndelivered) {
    SimulatedClock clock;
    TQuickTimer t;
    t.NoOverflow = true;
    t.SetInterval(1);
    std::vector<int> overflow;
    t.OnTimer = [&](TQuickTimer& timer) { overflow.push_back(timer.Overflow()); };
    t.SetEnabled(true);
    clock.Advance(40); // the GUI thread away for 40 ticks
    Pump();
    EXPECT_EQ(overflow, (std::vector<int>{0})); // one outstanding tick, however long
    clock.Advance(1);
    Pump();
    EXPECT_EQ(overflow, (std::vector<int>{0, 39})); // the next carries the 39 merged meanwhile
    EXPECT_EQ(t.Overflow(), 0);
}

TEST(QuickTimer, IntervalChangesRestartOnlyEnabledTimers) {
    SimulatedClock clock;
    TQuickTimer t;
    int ticks = 0;
    t.OnTimer = [&](TQuickTimer&) { ++ticks; };
    t.SetInterval(3);
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.Interval(), 3);
    EXPECT_TRUE(clock.Periods().empty()); // stored only
    clock.Advance(15);
    Pump();
    EXPECT_EQ(ticks, 0);
    t.SetEnabled(true);
    EXPECT_EQ(clock.Periods(), (std::vector<std::uint32_t>{3}));
    t.SetInterval(2);
    EXPECT_TRUE(t.Enabled());
    EXPECT_EQ(clock.Periods(), (std::vector<std::uint32_t>{2})); // restarted with the new one
    clock.Advance(4);
    Pump();
    EXPECT_EQ(ticks, 2);
    t.SetInterval(0); // at least 1 ms
    EXPECT_EQ(t.Interval(), 1);
    t.SetEnabled(false);
    EXPECT_TRUE(clock.Periods().empty());
}

int g_handler_calls[2];
void HandlerA(void* control, TQuickTimer&) {
    ++g_handler_calls[*static_cast<int*>(control)];
}
void HandlerB(void* control, TQuickTimer&) {
    ++g_handler_calls[*static_cast<int*>(control)];
}

TEST(QuickTimer, TheSharedTimerServesOneClientAtATime) {
    SimulatedClock clock;
    int first = 0, second = 1;
    StartSharedTimer(2, HandlerA, &first);
    StartSharedTimer(2, HandlerB, &second); // takes over silently
    EXPECT_FALSE(StopSharedTimer(HandlerA, &first));
    EXPECT_FALSE(StopSharedTimerFor(&first));
    for (int i = 0; i < 2; ++i) {
        clock.Advance(2);
        Pump();
    }
    EXPECT_EQ(g_handler_calls[0], 0);
    EXPECT_EQ(g_handler_calls[1], 2);
    EXPECT_TRUE(StopSharedTimer(HandlerB, &second));
    FreeSharedTimer();
}

// The animation timer is ticked on the GUI thread while steps are registered.
TAnimTimer* g_anim = nullptr;
int g_steps = 0;
void TANDEM_CALL Step(void*) {
    ++g_steps;
}

TEST(QuickTimer, AnimationStepsAreDrivenWhileRegistered) {
    SimulatedClock clock;
    g_anim = fontcache::CreateAnimTimer();
    SetAnimTimerSource([]() TANDEM_CALL { return g_anim; });
    SetAnimInterval(4);
    ASSERT_TRUE(AddAnimStep(false, Step, &g_steps));
    for (int i = 0; i < 3; ++i) {
        clock.Advance(4);
        Pump();
    }
    EXPECT_EQ(g_steps, 3);
    RemoveAnimSteps(&g_steps);
    clock.Advance(4);
    Pump(); // the driver finds no steps and stops
    EXPECT_TRUE(clock.Periods().empty());
    clock.Advance(20);
    Pump();
    EXPECT_EQ(g_steps, 3);
    SetAnimTimerSource(nullptr);
    fontcache::DestroyAnimTimer(g_anim);
}

TEST(VideoDueTime, AimsAtTheNextVerticalBlank) {
    // Counter at 1 MHz, 60 Hz refresh (16667 units), 10 ms interval.
    const struct {
        std::int64_t refresh, vblank, now, interval_units, frequency;
        int interval_ms;
        std::int64_t expect;
    } cases[] = {
        {16667, 1000000, 1000000, 10000, 1000000, 10, 15}, // next blank at +16.7 ms, capped
        {16667, 1000000, 1005000, 10000, 1000000, 10, 13}, // 11.7 ms to the blank, + 2
        {16667, 1000000, 1000000, 20000, 1000000, 20, 18}, // 16.7 + 2
        {0, 1000000, 1000000, 10000, 1000000, 10, 0},      // no refresh period: keep going
        {16667, 4000000000000, 0, 10000, 1000000, 10, 15}, // a blank far ahead: capped
        {16667, 0, 4000000008000, 10000, 1000000, 10, 9},  // an old blank: its phase continues
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(
            VideoDueTime(c.refresh, c.vblank, c.now, c.interval_units, c.frequency, c.interval_ms),
            c.expect);
    }
}

// The ticks travel as the tick message through the hidden window "TTimerWindow", and a
// queued tick of a stopped timer is taken out of that window's queue.
TEST(QuickTimer, TicksTravelThroughTheHiddenTimerWindow) {
    SimulatedClock clock;
    TQuickTimer t;
    t.SetInterval(1);
    int delivered = 0;
    t.OnTimer = [&](TQuickTimer&) { ++delivered; };
    t.SetEnabled(true);
    clock.Advance(3);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, kTickMessage, kTickMessage, PM_NOREMOVE));
    EXPECT_EQ(GetClassName(msg.hwnd), "TTimerWindow");
    EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(&t));
    t.SetEnabled(false);
    EXPECT_FALSE(PeekMessage(&msg, 0, kTickMessage, kTickMessage, PM_NOREMOVE));
    Pump();
    EXPECT_EQ(delivered, 0);
}

} // namespace
} // namespace tandem

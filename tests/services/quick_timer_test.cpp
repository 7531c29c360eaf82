// TQuickTimer in real time: ticks come from the timer thread and arrive on the thread that
// pumps them. Timing is only waited for, never asserted.
#include <atomic>
#include <chrono>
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

// Pumps until `done` or two seconds have passed.
template <typename Pred> bool PumpUntil(Pred done) {
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (!done()) {
        Pump();
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(QuickTimer, TicksArriveOnThePumpingThread) {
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
        auto* timer = new TQuickTimer;
        int ticks = 0;
        timer->SetInterval(2);
        timer->OnTimer = [&](TQuickTimer&) {
            ++ticks;
            c.act(timer);
        };
        timer->SetEnabled(true);
        ASSERT_TRUE(PumpUntil([&] { return ticks >= 1; }));
        std::this_thread::sleep_for(10ms);
        Pump();
        EXPECT_EQ(ticks, 1) << "no tick after the first";
        delete timer;
    }
}

TEST(QuickTimer, DisablingDropsItsQueuedTicksAndKeepsOthersInOrder) {
    std::vector<int> order;
    TQuickTimer a, b;
    a.SetInterval(1);
    b.SetInterval(1);
    a.OnTimer = [&](TQuickTimer&) { order.push_back(1); };
    b.OnTimer = [&](TQuickTimer&) { order.push_back(2); };
    a.SetEnabled(true);
    b.SetEnabled(true);
    std::this_thread::sleep_for(30ms); // ticks of both pile up undelivered
    a.SetEnabled(false);
    Pump();
    b.SetEnabled(false);
    EXPECT_EQ(std::count(order.begin(), order.end(), 1), 0);
    EXPECT_GT(std::count(order.begin(), order.end(), 2), 5);
}

TEST(QuickTimer, NoOverflowMergesTicksWhileOneIsUndelivered) {
    TQuickTimer t;
    t.NoOverflow = true;
    t.SetInterval(1);
    std::vector<int> overflow;
    t.OnTimer = [&](TQuickTimer& timer) { overflow.push_back(timer.Overflow()); };
    t.SetEnabled(true);
    std::this_thread::sleep_for(40ms);
    Pump();
    EXPECT_EQ(overflow.size(), 1u); // one outstanding tick, however long the GUI was away
    ASSERT_TRUE(PumpUntil([&] { return overflow.size() >= 2; }));
    t.SetEnabled(false);
    EXPECT_GT(overflow[1], 0); // the second one carries the ticks merged meanwhile
    EXPECT_EQ(t.Overflow(), 0);
}

TEST(QuickTimer, IntervalChangesRestartOnlyEnabledTimers) {
    TQuickTimer t;
    int ticks = 0;
    t.OnTimer = [&](TQuickTimer&) { ++ticks; };
    t.SetInterval(3);
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.Interval(), 3);
    std::this_thread::sleep_for(15ms);
    Pump();
    EXPECT_EQ(ticks, 0);
    t.SetEnabled(true);
    t.SetInterval(2);
    EXPECT_TRUE(t.Enabled());
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }));
    t.SetInterval(0); // at least 1 ms
    EXPECT_EQ(t.Interval(), 1);
    t.SetEnabled(false);
}

int g_handler_calls[2];
void HandlerA(void* control, TQuickTimer&) {
    ++g_handler_calls[*static_cast<int*>(control)];
}
void HandlerB(void* control, TQuickTimer&) {
    ++g_handler_calls[*static_cast<int*>(control)];
}

TEST(QuickTimer, TheSharedTimerServesOneClientAtATime) {
    int first = 0, second = 1;
    StartSharedTimer(2, HandlerA, &first);
    StartSharedTimer(2, HandlerB, &second); // takes over silently
    EXPECT_FALSE(StopSharedTimer(HandlerA, &first));
    EXPECT_FALSE(StopSharedTimerFor(&first));
    ASSERT_TRUE(PumpUntil([] { return g_handler_calls[1] >= 2; }));
    EXPECT_EQ(g_handler_calls[0], 0);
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
    g_anim = fontcache::CreateAnimTimer();
    SetAnimTimerSource([]() TANDEM_CALL { return g_anim; });
    SetAnimInterval(4);
    ASSERT_TRUE(AddAnimStep(false, Step, &g_steps));
    ASSERT_TRUE(PumpUntil([] { return g_steps >= 3; }));
    RemoveAnimSteps(&g_steps);
    Pump();
    const int steps = g_steps;
    std::this_thread::sleep_for(20ms);
    Pump();
    EXPECT_EQ(g_steps, steps);
    SetAnimTimerSource(nullptr);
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
    TQuickTimer t;
    t.SetInterval(1);
    int delivered = 0;
    t.OnTimer = [&](TQuickTimer&) { ++delivered; };
    t.SetEnabled(true);
    std::this_thread::sleep_for(10ms);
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

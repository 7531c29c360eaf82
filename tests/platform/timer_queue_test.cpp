// Timer-queue timers tick on their own thread and hand ticks to the GUI thread as posted
// messages.
#include "platform/timer_queue.h"

#include "platform/clock.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tandem {
namespace {

// The atomics are shared between the timer thread and the test. The plain fields are set before
// the timer is created and not changed afterwards.
struct Counter {
    std::atomic<int> ticks{0};
    std::atomic<bool> inside{false};
    int sleepMs = 0;
    HWND post = 0;
};

void Tick(void* p) {
    auto* c = static_cast<Counter*>(p);
    // Raised before the sleep and lowered last, so a test can tell that a callback is still
    // running.
    c->inside = true;
    if (c->sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(c->sleepMs));
    ++c->ticks;
    if (c->post) PostMessage(c->post, WM_APP + 1, 0, 0);
    c->inside = false;
}

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    const auto until = TickCount() + ms;
    while (!done() && TickCount() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Asked once more, so a condition met just as time ran out still counts.
    return done();
}

TEST(TimerQueue, PeriodicTimerTicksUntilDeletedAndOneShotOnce) {
    Counter periodic, once;
    auto p = CreateTimerQueueTimer(Tick, &periodic, 5, 5);
    auto o = CreateTimerQueueTimer(Tick, &once, 5, 0);
    ASSERT_NE(p, 0);
    EXPECT_TRUE(WaitFor([&] { return periodic.ticks >= 3 && once.ticks == 1; }));
    EXPECT_TRUE(DeleteTimerQueueTimer(p, true));
    // No callback can be running once the waiting delete has returned, so this count is final.
    const int after = periodic.ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(periodic.ticks, after) << "no tick after a waiting delete";
    EXPECT_EQ(once.ticks, 1);
    EXPECT_FALSE(DeleteTimerQueueTimer(o, true)) << "a one-shot timer is gone after its tick";
    EXPECT_FALSE(ChangeTimerQueueTimer(p, 1, 1));
}

TEST(TimerQueue, WaitingDeleteWaitsForTheRunningCallback) {
    // The 1000 ms period is far longer than the 60 ms callback, so the periodic timer has no
    // second tick before it is deleted.
    for (const std::uint32_t period : {1000u, 0u}) { // periodic, and one-shot
        SCOPED_TRACE(period);
        Counter slow;
        slow.sleepMs = 60;
        auto t = CreateTimerQueueTimer(Tick, &slow, 1, period);
        // Makes sure the delete below arrives during the callback's sleep and not before the first
        // tick.
        ASSERT_TRUE(WaitFor([&] { return slow.inside.load(); }));
        EXPECT_TRUE(DeleteTimerQueueTimer(t, true));
        EXPECT_FALSE(slow.inside) << "the callback had finished when the delete returned";
        EXPECT_EQ(slow.ticks, 1);
    }
}

TEST(TimerQueue, TicksReachTheGuiThreadAsPostedMessages) {
    WNDCLASS wc;
    wc.lpszClassName = "TimerTarget";
    wc.lpfnWndProc = DefWindowProc;
    RegisterClass(wc);
    // A message-only window: it is not shown and exists just to receive the posts.
    HWND target = CreateWindowEx(0, "TimerTarget", "", 0, 0, 0, 0, 0, HWND_MESSAGE);
    ASSERT_NE(target, 0);
    Counter c;
    c.post = target;
    auto t = CreateTimerQueueTimer(Tick, &c, 1, 2);
    int received = 0;
    const auto until = TickCount() + 10000;
    MSG m;
    while (received < 3 && TickCount() < until) {
        if (GetMessage(&m, 0, 0, 0) && m.message == WM_APP + 1 && m.hwnd == target) ++received;
    }
    // Waits for a running callback, because Tick uses the local `c` and posts to `target`, which
    // is destroyed next.
    DeleteTimerQueueTimer(t, true);
    DestroyWindow(target);
    EXPECT_EQ(received, 3);
    // The timer may have posted more than three ticks; the rest are removed so that later tests do
    // not receive them.
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    }
}

} // namespace
} // namespace tandem

// The window tree and the message order of its operations.
#include "test_windows.h"

#include "platform/clock.h"

#include <ctime>
#include <thread>

namespace tandem::test {
namespace {

using Msgs = std::vector<UINT>;

// Checks window operations by their visible traces: the messages windows receive, the tree and
// z-order queries, and the queue's behaviour. Tests make windows with Make, run one operation, and
// compare the shared log through Messages or Log, clearing it first so that creation traffic does
// not count. A handler placed in OnMessage can answer a message by returning true with a result,
// or act in the middle of one and return false to let normal handling go on. The thread queue and
// monitor tests need no window and run without this fixture.
class WindowTree : public WindowTest {};

TEST_F(WindowTree, CreateSizeAndDestroySendTheirMessagesInOrder) {
    HWND top = Make(WS_POPUP, 0, {10, 20, 210, 120});
    ASSERT_NE(top, 0);
    EXPECT_EQ(Messages(top), (Msgs{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));

    Log().clear();
    // SWP_NOMOVE makes the zero position ignored, so the window keeps its place and no WM_MOVE
    // follows, unlike at creation.
    SetWindowPos(top, 0, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Messages(top),
              (Msgs{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}));
    // WM_SIZE is the last message logged, and its lParam packs the client width in the low word
    // and the height in the high word.
    EXPECT_EQ(GetXLParam(Log().back().lParam), 300);
    EXPECT_EQ(GetYLParam(Log().back().lParam), 150);

    HWND child = Make(WS_CHILD | WS_VISIBLE, top, {5, 5, 50, 50});
    // Drops the child's creation messages, leaving just those of the destruction.
    Log().clear();
    DestroyWindow(top);
    // The parent hears WM_DESTROY first, the child's WM_NCDESTROY comes before the parent's.
    std::vector<std::pair<HWND, UINT>> order;
    // The common log is walked directly, because the order between two windows is lost when
    // messages are listed per window.
    for (const Received& r : Log())
        if (r.msg == WM_DESTROY || r.msg == WM_NCDESTROY) order.push_back({r.hwnd, r.msg});
    EXPECT_EQ(
        order,
        (std::vector<std::pair<HWND, UINT>>{
            {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowTree, ShowingAHiddenWindowPaintsItOnce) {
    HWND top = Make(WS_POPUP, 0, {0, 0, 100, 100});
    // Drains the queue while the window is still hidden, so any paint seen later comes from
    // showing it.
    Pump();
    Log().clear();
    ShowWindow(top, SW_SHOWNA);
    // Showing only marks the window for painting; WM_PAINT is delivered once the queue is pumped.
    Pump();
    EXPECT_EQ(
        Messages(top,
                 {WM_GETMINMAXINFO, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED, WM_PAINT, WM_ERASEBKGND}),
        (Msgs{WM_GETMINMAXINFO, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED, WM_PAINT, WM_ERASEBKGND}));
    Log().clear();
    Pump();
    EXPECT_TRUE(Messages(top, {WM_PAINT}).empty()) << "a painted window is valid";
}

TEST_F(WindowTree, RefusedCreationDestroysTheWindowAgain) {
    OnMessage() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        // Other messages go on to normal handling; an answer of -1 to WM_CREATE is what refuses
        // the window.
        if (msg != WM_CREATE) return false;
        *r = -1;
        return true;
    };
    HWND h = Make(WS_POPUP, 0, {0, 0, 10, 10});
    EXPECT_EQ(h, 0);
    // Make returned 0, so there is no handle to ask by and the query passes 0 as the window. The
    // half-made window must still get both messages, so it can release what it set up in
    // WM_NCCREATE.
    EXPECT_EQ(Messages(0, {WM_DESTROY, WM_NCDESTROY}), (Msgs{WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowTree, ReparentingAChildBetweenTwoParentsMovesItAndItsMapping) {
    HWND a = Make(WS_POPUP | WS_VISIBLE, 0, {100, 100, 300, 300});
    HWND b = Make(WS_POPUP | WS_VISIBLE, 0, {500, 100, 700, 300});
    HWND child = Make(WS_CHILD | WS_VISIBLE, a, {10, 20, 60, 70});
    HWND grandChild = Make(WS_CHILD | WS_VISIBLE, child, {1, 2, 11, 12});
    Point p{0, 0};
    ClientToScreen(grandChild, &p);
    // The origins add up along the chain: 100 + 10 + 1 = 111 across and 100 + 20 + 2 = 122 down.
    EXPECT_EQ(p, (Point{111, 122}));

    // A successful call returns the previous parent; 0 stands for refusal.
    EXPECT_EQ(SetParent(child, b), a);
    EXPECT_EQ(GetParent(child), b);
    EXPECT_TRUE(GetChildren(a).empty());
    EXPECT_EQ(GetChildren(b), std::vector<HWND>{child});
    p = {0, 0};
    ClientToScreen(grandChild, &p);
    // The child keeps its offset (10, 20) within the new parent, so only the parent's origin
    // changes: 500 + 10 + 1 = 511.
    EXPECT_EQ(p, (Point{511, 122}));
    EXPECT_TRUE(IsChild(b, grandChild));
    EXPECT_FALSE(IsChild(a, grandChild));

    // Into a window of its own subtree, or into itself, it cannot go.
    EXPECT_EQ(SetParent(child, grandChild), 0);
    EXPECT_EQ(SetParent(child, child), 0);
    EXPECT_EQ(GetParent(child), b);

    // Back to a, then out to the top level.
    EXPECT_EQ(SetParent(child, a), b);
    EXPECT_EQ(SetParent(child, 0), a);
    // With no parent the child is a root itself, and its own child now finds it as the top.
    EXPECT_EQ(GetAncestor(grandChild, GA_ROOT), child);
}

TEST_F(WindowTree, NewChildrenGoOnTopAndZOrderFollowsSetWindowPos) {
    HWND top = Make(WS_POPUP, 0, {0, 0, 100, 100});
    HWND c1 = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 50, 50});
    HWND c2 = Make(WS_CHILD | WS_VISIBLE, top, {25, 25, 75, 75});
    // Children are listed from the top of the z-order down, so the newest comes first.
    EXPECT_EQ(GetChildren(top), (std::vector<HWND>{c2, c1}));
    EXPECT_EQ(GetWindow(top, GW_CHILD), c2);
    EXPECT_EQ(GetWindow(c2, GW_HWNDNEXT), c1);
    SetWindowPos(c2, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetChildren(top), (std::vector<HWND>{c1, c2}));
    // The second argument names the window to go behind. c2 already lies directly below c1, so the
    // order has to stay as it was.
    SetWindowPos(c2, c1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetChildren(top), (std::vector<HWND>{c1, c2}));
    BringWindowToTop(c2);
    EXPECT_EQ(GetChildren(top), (std::vector<HWND>{c2, c1}));
}

TEST_F(WindowTree, NonClientAreaFromNcCalcSize) {
    OnMessage() = [](HWND, UINT msg, WPARAM, LPARAM l, LRESULT* r) {
        if (msg != WM_NCCALCSIZE) return false;
        auto* nc = reinterpret_cast<NCCALCSIZE_PARAMS*>(l);
        // The rectangle arrives as the window's and is returned as the client area: (100, 100,
        // 200, 200) becomes (103, 104, 195, 194), which is 92 wide and 90 high.
        nc->rgrc[0] = {nc->rgrc[0].left + 3, nc->rgrc[0].top + 4, nc->rgrc[0].right - 5,
                       nc->rgrc[0].bottom - 6};
        *r = 0;
        return true;
    };
    HWND top = Make(WS_POPUP, 0, {100, 100, 200, 200});
    Rect client, window;
    GetClientRect(top, &client);
    GetWindowRect(top, &window);
    // Client coordinates start at 0 whatever the frame; the inset shows only in the size here and
    // in the mapping to the screen below.
    EXPECT_EQ(client, (Rect{0, 0, 92, 90}));
    EXPECT_EQ(window, (Rect{100, 100, 200, 200}));
    Point p{0, 0};
    ClientToScreen(top, &p);
    EXPECT_EQ(p, (Point{103, 104}));
}

TEST_F(WindowTree, BadHandlesGetDefinedAnswers) {
    HWND top = Make(WS_POPUP, 0, {0, 0, 100, 100});
    HWND child = Make(WS_CHILD, top, {0, 0, 10, 10});
    // A handle that was valid once is a harder test than a made-up number, since it must not be
    // taken for a live window.
    HWND gone = Make(WS_POPUP, 0, {0, 0, 10, 10});
    DestroyWindow(gone);
    Log().clear();

    EXPECT_EQ(SendMessage(gone, WM_USER, 1, 2), 0);
    EXPECT_FALSE(PostMessage(gone, WM_USER, 1, 2));
    EXPECT_FALSE(DestroyWindow(gone)) << "destroying twice does nothing";
    EXPECT_EQ(SetParent(child, gone), 0) << "no re-parenting into a destroyed window";
    // The refused call must leave the child where it was, not detached halfway.
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(SetParent(gone, top), 0);
    EXPECT_EQ(SetTimer(gone, 1, 10), 0u);
    EXPECT_EQ(SetCapture(gone), 0);
    EXPECT_EQ(SetFocus(gone), 0);
    EXPECT_FALSE(InvalidateRect(gone, nullptr, true));
    EXPECT_EQ(GetDC(gone), 0);
    EXPECT_EQ(CreateWindowEx(0, "Recording", "", WS_CHILD, 0, 0, 1, 1, gone), 0);
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, 0), 0);
    // Covers the whole list above, including the two failed creations: none of them may send a
    // message before noticing the bad argument.
    EXPECT_TRUE(Log().empty()) << "nothing was delivered anywhere";
}

TEST_F(WindowTree, DestroyingAWindowFromItsOwnHandlersIsSafe) {
    HWND top = Make(WS_POPUP, 0, {0, 0, 100, 100});
    HWND child = Make(WS_CHILD, top, {0, 0, 10, 10});
    int destroyCalls = 0;
    OnMessage() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_USER && h == child) {
            DestroyWindow(top); // the parent, and with it the window handling this message
            // Both windows are gone while the child's handler is still running, so a message sent
            // to it returns 0 without reaching a window procedure.
            EXPECT_EQ(SendMessage(child, WM_USER + 1, 0, 0), 0);
        }
        if (msg == WM_DESTROY && h == top) {
            // Counts the WM_DESTROY messages of the parent. The nested call below must find the
            // destruction under way and return, or it would recurse and count again.
            ++destroyCalls;
            DestroyWindow(top); // again from inside its own WM_DESTROY
        }
        // False sends the message on to default handling with a handle that may be dead by now,
        // which has to cope as well.
        return false;
    };
    SendMessage(child, WM_USER, 0, 0);
    EXPECT_EQ(destroyCalls, 1);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(top));
}

TEST_F(WindowTree, WindowsDestroyedWhileAnsweringAHitTestAreNotTouchedAgain) {
    // Which window destroys which while the pointer's target is looked for.
    struct {
        const char* name;
        // True lets the child, which is asked first at (210, 210), take its parent down with it.
        // With false each window destroys itself when asked.
        bool childKillsParent;
    } cases[] = {{"a window destroys itself", false}, {"a child destroys its parent", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {200, 200, 300, 300});
        HWND child = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 50, 50});
        OnMessage() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* result) {
            if (msg != WM_NCHITTEST) return false;
            DestroyWindow(c.childKillsParent ? top : h);
            *result = HTCLIENT;
            return true;
        };
        // The point lies inside both windows, as the child covers (200, 200) to (250, 250).
        InputMouseMove({210, 210});
        InputMouseButton(MouseButton::Left, true, {210, 210});
        // The handler refers to locals of this pass of the loop, so it must go before they do.
        OnMessage() = nullptr;
        EXPECT_FALSE(IsWindow(child));
        EXPECT_FALSE(IsWindow(top)) << "every window asked destroyed itself or its parent";
    }
}

TEST_F(WindowTree, AForeignParentReportedGoneAgainFromAChildsDestroyIsTakenOnce) {
    // Stands for a parent owned by the host: its end is reported from outside and not caused by
    // DestroyWindow.
    HWND foreign = HeadlessCreateForeignWindow({0, 0, 100, 100});
    HWND child = Make(WS_CHILD | WS_VISIBLE, foreign, {0, 0, 10, 10});
    int destroys = 0;
    OnMessage() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_DESTROY && h == child) {
            ++destroys;
            // At this point the first report is still being worked through and the child is
            // halfway destroyed; a second pass over the children would send it WM_DESTROY again.
            HeadlessDestroyForeignWindow(foreign); // the host reports it twice
        }
        return false;
    };
    HeadlessDestroyForeignWindow(foreign);
    OnMessage() = nullptr;
    EXPECT_EQ(destroys, 1);
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowTree, AFilteredGetMessageWaitsWithoutSpinning) {
    HWND a = Make(WS_POPUP, 0, {0, 0, 10, 10});
    HWND b = Make(WS_POPUP, 0, {0, 0, 10, 10});
    // A wait that wakes for any queued message would return at once for this one, find it filtered
    // out, and go round in a busy loop.
    PostMessage(a, WM_APP + 1, 0, 0); // stays queued: the filter below leaves it alone
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PostMessage(b, WM_APP + 2, 0, 0);
    });
    // Measures processor time, which barely advances while the thread sleeps, so spinning and
    // waiting can be told apart although both last 0.3 seconds.
    const std::clock_t cpu = std::clock();
    MSG m;
    EXPECT_TRUE(GetMessage(&m, b, 0, 0));
    const double seconds = double(std::clock() - cpu) / CLOCKS_PER_SEC;
    // Joined before the checks, as the thread refers to locals of this test.
    late.join();
    EXPECT_EQ(m.message, UINT(WM_APP + 2));
#ifndef _WIN32 // there clock() counts wall time, not processor time
    // A busy loop would burn close to 0.3 s; half of that leaves room for slow machines.
    EXPECT_LT(seconds, 0.15) << "processor time spent waiting 0.3 s";
#else
    (void)seconds;
#endif
    // Takes out the message for `a`, which the filter left in the queue.
    Pump();
}

TEST(ThreadQueues, AThreadsQueueEndsWithItAndIsNotInheritedByTheNext) {
    std::uint64_t first = 0;
    std::thread([&] {
        first = GetCurrentThreadId();
        // Posted to the thread itself and never read, so it is still queued when the thread ends,
        // together with the quit request.
        PostThreadMessage(first, WM_APP + 7, 0, 0);
        PostQuitMessage(0);
    }).join();
    bool stale = false;
    std::thread([&] {
        MSG m;
        // Must come back empty for both leftovers: the posted message, and the quit request that
        // would appear as WM_QUIT.
        stale = PeekMessage(&m, 0, 0, 0, PM_REMOVE);
        EXPECT_NE(GetCurrentThreadId(), first);
    }).join();
    EXPECT_FALSE(stale) << "the new thread saw the old thread's messages";
    EXPECT_FALSE(PostThreadMessage(first, WM_APP, 0, 0)) << "a thread that ended has no queue";
}

TEST_F(WindowTree, PostedMessagesArriveInOrderFromAnyThread) {
    HWND top = Make(WS_POPUP, 0, {0, 0, 10, 10});
    std::thread other([&] {
        for (int i = 0; i < 3; ++i)
            PostMessage(top, WM_APP + i, WPARAM(i), 0);
    });
    // Fixes the order between the threads: all three posts are queued before the main thread adds
    // its own.
    other.join();
    PostMessage(top, WM_USER, 0, 0);
    // Posted messages are not logged until they are delivered, so this removes creation messages
    // and loses none of the four.
    Log().clear();
    Pump();
    EXPECT_EQ(Messages(top, {WM_APP, WM_APP + 1, WM_APP + 2, WM_USER}),
              (Msgs{WM_APP, WM_APP + 1, WM_APP + 2, WM_USER}));
}

TEST_F(WindowTree, TimersTickUntilKilledAndEndWithTheirWindow) {
    HWND top = Make(WS_POPUP, 0, {0, 0, 10, 10});
    EXPECT_EQ(SetTimer(top, 7, 10), 7u);
    // An upper limit, so timers that never tick fail the count below and do not hang the run.
    const auto until = TickCount() + 10000;
    int ticks = 0;
    MSG m;
    while (ticks < 2 && TickCount() < until) {
        if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            // Sleeps until something arrives or 50 ms pass, after which the time limit is checked
            // again.
            WaitMessage(50);
            continue;
        }
        if (m.message == WM_TIMER && m.hwnd == top && m.wParam == 7) ++ticks;
        DispatchMessage(&m);
    }
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(KillTimer(top, 7));
    // Killing reports whether there was a timer, so the second call has to say no.
    EXPECT_FALSE(KillTimer(top, 7));

    SetTimer(top, 8, 10);
    DestroyWindow(top);
    EXPECT_FALSE(KillTimer(top, 8)) << "the timer went with its window";
    // Three periods of the 10 ms timer, time enough for a survivor to tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The filter lets only timer messages through, so other traffic left in the queue cannot upset
    // the check.
    EXPECT_FALSE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(WindowTree, QuitEndsGetMessageAfterThePostedMessagesWhateverPaintsRemain) {
    // This window asks to be painted again from every paint: the queue never runs dry.
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 10, 10});
    OnMessage() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (h != top || msg != WM_PAINT) return false;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        // The pair makes the window valid; invalidating it afterwards asks for the next paint at
        // once.
        EndPaint(h, &ps);
        InvalidateRect(h, nullptr, false);
        *r = 0;
        return true;
    };
    PostMessage(top, WM_USER, 0, 0);
    InputMouseMove({5, 5});
    PostQuitMessage(3);
    MSG m;
    std::vector<UINT> taken;
    // The limit ends the loop if paints keep WM_QUIT from arriving, since this window would supply
    // them without end.
    for (int i = 0; i < 100 && GetMessage(&m, 0, 0, 0); ++i) {
        taken.push_back(m.message);
        DispatchMessage(&m);
    }
    // GetMessage returns false for WM_QUIT but still fills in the message, with the exit code 3 in
    // wParam.
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    // No WM_PAINT was taken although one was pending all along: posted messages come first, then
    // input, then the quit, and paints only after that.
    EXPECT_EQ(taken, (std::vector<UINT>{WM_USER, WM_MOUSEMOVE}));
}

TEST_F(WindowTree, HooksSeeSentMessagesAndMayDropMouseMessages) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
    std::vector<UINT> seen;
    // This kind of hook sees messages on their way to a window procedure and cannot stop them; its
    // return value is ignored.
    HHOOK h1 = SetWindowsHookEx(WH_CALLWNDPROC, [&](int, WPARAM, LPARAM l) -> LRESULT {
        seen.push_back(reinterpret_cast<CWPSTRUCT*>(l)->message);
        return 0;
    });
    HHOOK h2 = SetWindowsHookEx(WH_MOUSE, [&](int, WPARAM msg, LPARAM) -> LRESULT {
        // Non-zero drops the message, so the comparison swallows presses and lets moves and
        // releases pass.
        return msg == WM_LBUTTONDOWN; // drop presses
    });
    SendMessage(top, WM_USER + 5, 0, 0);
    // Compared before any input is injected, as messages sent later would be added to the same
    // list.
    EXPECT_EQ(seen, (Msgs{WM_USER + 5}));
    Pump();
    Log().clear();
    InputMouseButton(MouseButton::Left, true, {10, 10});
    InputMouseButton(MouseButton::Left, false, {10, 10});
    Pump();
    // The dropped press leaves no trace in the window, while the release after it arrives as
    // usual.
    EXPECT_EQ(Messages(top, {WM_LBUTTONDOWN, WM_LBUTTONUP}), (Msgs{WM_LBUTTONUP}));
    // The hook refers to `seen`, a local, so it has to be removed before the test returns.
    EXPECT_TRUE(UnhookWindowsHookEx(h1));
    EXPECT_TRUE(UnhookWindowsHookEx(h2));
    EXPECT_FALSE(UnhookWindowsHookEx(h2));
}

TEST(Monitors, HeadlessMonitorsAnswerTheQueries) {
    // For each monitor: bounds, work area, effective DPI, raw DPI, and whether it is the primary
    // one. The second differs in every value, so a mix-up shows.
    HeadlessSetMonitors(
        {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 96, 96, true},
         {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 144, 144, 110, 110, false}});
    EXPECT_EQ(EnumDisplayMonitors().size(), 2u);
    HMONITOR second = MonitorFromPoint({2000, 10}, MONITOR_DEFAULTTONULL);
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfo(second, &mi));
    EXPECT_EQ(mi.rcMonitor, (Rect{1920, 0, 3200, 1024}));
    EXPECT_EQ(mi.dwFlags, 0u);
    std::uint32_t x = 0, y = 0;
    GetDpiForMonitor(second, MDT_RAW_DPI, &x, &y);
    // The raw density is 110, while the scaling density of the same monitor is 144; the query type
    // selects between them.
    EXPECT_EQ(x, 110u);
    EXPECT_EQ(MonitorFromPoint({5000, 5000}, MONITOR_DEFAULTTONULL), 0);
    // From x = 5000 the second monitor's right edge at 3200 is nearer than the first's at 1920.
    EXPECT_EQ(MonitorFromPoint({5000, 10}, MONITOR_DEFAULTTONEAREST), second);
    EXPECT_EQ(MonitorFromPoint({5000, 10}, MONITOR_DEFAULTTOPRIMARY), EnumDisplayMonitors()[0]);
    // With no monitor named, the primary one's work area is meant: 1040 high, not the full 1080.
    EXPECT_EQ(GetWorkArea(), (Rect{0, 0, 1920, 1040}));
    // The virtual screen spans both monitors side by side: 1920 + 1280 = 3200.
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    // Monitors are state of the backend and outlive the test, so a single plain one is left for
    // whatever runs next.
    HeadlessSetMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 96, 96, true}});
}

} // namespace
} // namespace tandem::test

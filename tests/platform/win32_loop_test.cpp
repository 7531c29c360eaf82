// The win32 backend inside a host's own message loop: what the window system has queued
// reaches its windows through that loop alone, also after a modal loop of ours (a menu) ran
// from inside it while the host's windows did their work.
#include "platform/win32/win32.h"

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandem {
namespace {

constexpr UINT kOpenMenu = WM_USER + 1, kFromHost = WM_USER + 2, kChosen = WM_USER + 3;

HWND g_ours = 0;
std::vector<UINT> g_seen;
void (*g_askHostToWork)() = nullptr;

// kOpenMenu runs a modal loop as a popup menu does, during which the host's window does work
// that calls into the plug-in (kFromHost); the entry chosen is posted once the loop ended.
LRESULT OurProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kOpenMenu) {
        g_askHostToWork();
        const std::int64_t until = TickCount() + 2000;
        bool fromHost = false;
        while (!fromHost && TickCount() < until) {
            MSG msg;
            if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
                fromHost = fromHost || msg.message == kFromHost;
                DispatchMessage(&msg);
            } else {
                WaitMessage(20);
            }
        }
        PostMessage(h, kChosen, 0, 0);
    }
    if (m == kOpenMenu || m == kFromHost || m == kChosen) {
        g_seen.push_back(m);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// A loop step with a budget, as the plug-in's: here one message a step, so that what a
// handler posts waits for the next wake.
void OneMessage() {
    MSG msg;
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

bool MakeOurWindow() {
    WNDCLASS wc;
    wc.lpszClassName = "LoopCase";
    wc.lpfnWndProc = OurProc;
    RegisterClass(wc);
    g_ours = CreateWindowEx(0, "LoopCase", "", 0, 0, 0, 10, 10, HWND_MESSAGE);
    SetLoopStep(OneMessage);
    return g_ours != 0;
}

void PostToOurs(UINT m) {
    PostMessage(g_ours, m, 0, 0);
}

void DestroyOurWindow() {
    SetLoopStep(nullptr);
    DestroyWindow(g_ours);
    UseHeadlessBackend();
}

} // namespace
} // namespace tandem

// After the window system's names: <windows.h> defines several of them as macros.
#include "platform/win32/windows_api.h"

namespace tandem {
namespace {

constexpr ::UINT kHostWork = WM_APP + 7;
::HWND g_host = nullptr;

::LRESULT CALLBACK HostProc(::HWND h, ::UINT m, ::WPARAM w, ::LPARAM l) {
    if (m == kHostWork) {
        PostToOurs(kFromHost);
        return 0;
    }
    return ::DefWindowProcW(h, m, w, l);
}

TEST(Win32HostLoop, APostAfterAModalLoopInsideTheHostsLoopStillArrives) {
    ASSERT_TRUE(UseWin32Backend());
    ASSERT_TRUE(MakeOurWindow());
    ::WNDCLASSW hc{};
    hc.lpfnWndProc = HostProc;
    hc.hInstance = ::GetModuleHandleW(nullptr);
    hc.lpszClassName = L"LoopCaseHost";
    ::RegisterClassW(&hc);
    g_host = ::CreateWindowExW(0, L"LoopCaseHost", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               hc.hInstance, nullptr);
    ASSERT_NE(g_host, nullptr);
    g_askHostToWork = [] { ::PostMessageW(g_host, kHostWork, 0, 0); };

    PostToOurs(kOpenMenu);
    // The host's loop, and nothing else, for up to two seconds.
    const std::int64_t until = TickCount() + 2000;
    ::MSG m;
    while (g_seen.size() < 3 && TickCount() < until) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
    }
    EXPECT_EQ(g_seen, (std::vector<UINT>{kFromHost, kOpenMenu, kChosen}));

    ::DestroyWindow(g_host);
    DestroyOurWindow();
}

} // namespace
} // namespace tandem

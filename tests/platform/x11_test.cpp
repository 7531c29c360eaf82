// The X11 backend against a real X server: a foreign parent made with plain Xlib, our
// window embedded in it, real input through XTest.
#include "platform/gdi.h"
#include "platform/window.h"
#include "platform/x11/x11.h"

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/touch.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tandem {
namespace {

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM w;
    LPARAM l;
};
std::vector<Seen> g_seen;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    g_seen.push_back({h, m, w, l});
    if (m == WM_GETMINMAXINFO) {
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {123, 45};
        return 0;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        FillSolidRect(ps.hdc, {0, 0, 1000, 1000}, 0x0000FF);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProc(h, m, w, l);
}

class X11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        host_ = X11OpenDisplay();
        if (!host_) return;
        // The host's own error handler, installed before the plug-in's window system.
        XSetErrorHandler([](Display*, XErrorEvent*) {
            ++hostErrors_;
            return 0;
        });
        ready_ = UseX11Backend();
        WNDCLASS wc;
        wc.lpszClassName = "X11Test";
        wc.lpfnWndProc = Proc;
        RegisterClass(wc);
    }
    static void TearDownTestSuite() {
        if (host_) XCloseDisplay(host_);
        host_ = nullptr;
    }
    void SetUp() override {
        if (!host_ || !ready_) {
            // The test command starts a display and says so; then its absence is a failure.
            if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
            GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
        }
        g_seen.clear();
        parent_ =
            XCreateSimpleWindow(host_, DefaultRootWindow(host_), 50, 60, 400, 300, 0, 0, 0x808080);
        XSetWindowAttributes a;
        a.override_redirect = True; // no window manager moves it under Xvfb or elsewhere
        XChangeWindowAttributes(host_, parent_, CWOverrideRedirect, &a);
        XMapWindow(host_, parent_);
        XSync(host_, False);
    }
    void TearDown() override {
        if (!host_ || !ready_) return;
        if (child_) DestroyWindow(child_);
        if (parent_) XDestroyWindow(host_, parent_);
        XSync(host_, False);
        PumpFor(50);
    }
    // Pumps our loop until `done` holds or the time runs out.
    static bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
        const auto until = TickCount() + ms;
        MSG m;
        while (TickCount() < until) {
            while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
                DispatchMessage(&m);
            if (done()) return true;
            WaitMessage(20);
        }
        return done();
    }
    static void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }
    static bool Got(HWND h, UINT msg) {
        for (auto& s : g_seen)
            if (s.hwnd == h && s.msg == msg) return true;
        return false;
    }
    static const Seen* Last(HWND h, UINT msg) {
        for (auto it = g_seen.rbegin(); it != g_seen.rend(); ++it)
            if (it->hwnd == h && it->msg == msg) return &*it;
        return nullptr;
    }
    void Embed() {
        child_ = CreateWindowEx(0, "X11Test", "", WS_CHILD | WS_VISIBLE, 20, 30, 200, 100,
                                HWND(parent_));
        ASSERT_NE(child_, 0);
        ASSERT_TRUE(PumpUntil([&] { return Got(child_, WM_PAINT); }));
        XSync(host_, False);
    }
    void FakeMotion(int x, int y) {
        XTestFakeMotionEvent(host_, DefaultScreen(host_), x, y, CurrentTime);
        XSync(host_, False);
    }

    static Display* host_;
    static bool ready_;
    static inline int hostErrors_ = 0;
    ::Window parent_ = 0;
    HWND child_ = 0;
};
Display* X11::host_ = nullptr;
bool X11::ready_ = false;

TEST_F(X11, ErrorsOnTheHostsConnectionStillReachTheHostsHandler) {
    const int before = hostErrors_;
    XMapWindow(host_, ::Window(0x7fffff)); // no such window: BadWindow on the host's connection
    XSync(host_, False);
    EXPECT_EQ(hostErrors_, before + 1);
}

TEST_F(X11, EmbeddedWindowIsAChildOfTheForeignParentAndShowsItsPixels) {
    Embed();
    ::Window root, par, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(host_, parent_, &root, &par, &kids, &n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(kids[0], X11WindowId(child_));
    XFree(kids);
    Point p{0, 0};
    ClientToScreen(child_, &p);
    EXPECT_EQ(p, (Point{70, 90}));

    XImage* img = XGetImage(host_, parent_, 30, 40, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(XGetPixel(img, 0, 0) & 0xFFFFFF, 0xFF0000u) << "our red fill, seen by the host";
    XDestroyImage(img);
}

TEST_F(X11, RealPointerAndButtonsArriveInClientCoordinates) {
    Embed();
    FakeMotion(70 + 15, 90 + 25);
    ASSERT_TRUE(PumpUntil([&] { return Got(child_, WM_MOUSEMOVE); }));
    EXPECT_EQ(GetXLParam(Last(child_, WM_MOUSEMOVE)->l), 15);
    EXPECT_EQ(GetYLParam(Last(child_, WM_MOUSEMOVE)->l), 25);
    XTestFakeButtonEvent(host_, 1, True, CurrentTime);
    XTestFakeButtonEvent(host_, 1, False, CurrentTime);
    XTestFakeButtonEvent(host_, 5, True, CurrentTime); // a wheel notch towards the user
    XTestFakeButtonEvent(host_, 5, False, CurrentTime);
    XSync(host_, False);
    ASSERT_TRUE(PumpUntil([&] { return Got(child_, WM_LBUTTONUP) && Got(child_, WM_MOUSEWHEEL); }));
    EXPECT_TRUE(Got(child_, WM_LBUTTONDOWN));
    EXPECT_EQ(GetWheelDelta(Last(child_, WM_MOUSEWHEEL)->w), -WHEEL_DELTA);
}

TEST_F(X11, CaptureGrabsThePointerOutsideTheWindow) {
    Embed();
    FakeMotion(80, 100);
    PumpUntil([&] { return Got(child_, WM_MOUSEMOVE); });
    SetCapture(child_);
    g_seen.clear();
    FakeMotion(600, 500); // far outside the host window
    ASSERT_TRUE(PumpUntil([&] { return Got(child_, WM_MOUSEMOVE); }));
    EXPECT_EQ(GetXLParam(Last(child_, WM_MOUSEMOVE)->l), 600 - 70);
    ReleaseCapture();
}

TEST_F(X11, KeysMapToVirtualKeysAndCharacters) {
    Embed();
    FakeMotion(80, 100);
    SetFocus(child_);
    // Our connection only flushes: wait until the server has given the window the focus.
    ASSERT_TRUE(PumpUntil([&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(host_, &focus, &revert);
        return focus == X11WindowId(child_);
    }));
    g_seen.clear();
    const KeyCode a = XKeysymToKeycode(host_, XK_a), left = XKeysymToKeycode(host_, XK_Left);
    XTestFakeKeyEvent(host_, a, True, CurrentTime);
    XTestFakeKeyEvent(host_, a, False, CurrentTime);
    XTestFakeKeyEvent(host_, left, True, CurrentTime);
    XTestFakeKeyEvent(host_, left, False, CurrentTime);
    XSync(host_, False);
    ASSERT_TRUE(
        PumpUntil([&] { return Last(child_, WM_KEYUP) && Last(child_, WM_KEYUP)->w == VK_LEFT; }));
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (auto& s : g_seen)
        if (s.hwnd == child_ && (s.msg == WM_KEYDOWN || s.msg == WM_KEYUP || s.msg == WM_CHAR))
            keys.push_back({s.msg, s.w});
    EXPECT_EQ(keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, 'A'},
                                                          {WM_CHAR, 'a'},
                                                          {WM_KEYUP, 'A'},
                                                          {WM_KEYDOWN, VK_LEFT},
                                                          {WM_KEYUP, VK_LEFT}}));
}

TEST_F(X11, ForeignParentThatDisappearsTakesTheEmbeddedWindowCleanly) {
    Embed();
    SetFocus(child_);
    XDestroyWindow(host_, parent_);
    XSync(host_, False);
    parent_ = 0;
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(child_); }));
    EXPECT_TRUE(Got(child_, WM_DESTROY));
    EXPECT_EQ(GetFocus(), 0);
    EXPECT_FALSE(DestroyWindow(child_));
    child_ = 0;
}

TEST_F(X11, PopupToolWindowsAreOverrideRedirectAndShapedWindowsUseXShape) {
    HWND popup = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "X11Test", "",
                                WS_POPUP | WS_VISIBLE, 10, 10, 50, 40, 0);
    ASSERT_NE(popup, 0);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(host_, X11WindowId(popup), &a));
    EXPECT_TRUE(a.override_redirect);
    Region shape(Rect{0, 0, 25, 40});
    shape.Add(Rect{25, 0, 50, 10});
    SetWindowRgn(popup, shape, true);
    // The shape goes out on our connection, the question on the host's: asked until the
    // server has taken the shape.
    int count = 0;
    EXPECT_TRUE(PumpUntil([&] {
        int ordering = 0;
        XRectangle* rects =
            XShapeGetRectangles(host_, X11WindowId(popup), ShapeBounding, &count, &ordering);
        if (rects) XFree(rects);
        return count == 2;
    })) << count
        << " rectangles";
    DestroyWindow(popup);

    // Other top-level windows, frameless ones too, are ordinary managed windows.
    for (std::uint32_t style : {WS_OVERLAPPEDWINDOW, WS_POPUP}) {
        HWND top = CreateWindowEx(0, "X11Test", "title", style, 10, 10, 50, 40, 0);
        ASSERT_TRUE(XGetWindowAttributes(host_, X11WindowId(top), &a));
        EXPECT_FALSE(a.override_redirect);
        // The sizing limits the window asked for reach the window manager.
        ShowWindow(top, SW_SHOWNA);
        XSizeHints hints{};
        EXPECT_TRUE(PumpUntil([&] {
            long supplied = 0;
            return XGetWMNormalHints(host_, X11WindowId(top), &hints, &supplied) &&
                   hints.min_width == 123;
        }));
        EXPECT_EQ(hints.min_width, 123);
        EXPECT_EQ(hints.min_height, 45);
        DestroyWindow(top);
    }
}

TEST_F(X11, MonitorsComeFromTheServer) {
    auto monitors = EnumDisplayMonitors();
    ASSERT_FALSE(monitors.empty());
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfo(monitors[0], &mi));
    EXPECT_EQ(mi.rcMonitor.Width(), DisplayWidth(host_, DefaultScreen(host_)));
    EXPECT_FALSE(mi.rcWork.Empty());
}

// Xvfb has no touch screen: the system reports none and nothing can register for touch.
TEST_F(X11, AServerWithoutATouchScreenOffersNoTouch) {
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0);
    EXPECT_EQ(GetSystemMetrics(SM_MAXIMUMTOUCHES), 0);
    HWND w = CreateWindowEx(0, "X11Test", "touch", WS_POPUP, 0, 0, 40, 40, 0);
    ASSERT_NE(w, 0);
    EXPECT_FALSE(RegisterTouchWindow(w, 0));
    EXPECT_EQ(GetTouchProcAddress("RegisterTouchWindow"), nullptr);
    DestroyWindow(w);
}

} // namespace
} // namespace tandem

namespace tandem {
namespace {

// The dialog's window, found among the root's children by its name.
Window FindByName(Display* d, const char* name) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        if (XFetchName(d, children[i], &title) && title) {
            if (std::string(title) == name) found = children[i];
            XFree(title);
        }
    }
    if (children) XFree(children);
    return found;
}

TEST_F(X11, AMessageBoxWaitsForItsOkButton) {
    // The test command keeps boxes off the screen; this test is the one that wants one.
    const bool quiet = std::getenv("TANDEM_NO_DIALOGS") != nullptr;
    ::unsetenv("TANDEM_NO_DIALOGS");
    struct Restore {
        bool quiet;
        ~Restore() {
            if (quiet) ::setenv("TANDEM_NO_DIALOGS", "1", 1);
        }
    } restore{quiet};
    std::atomic<int> result{0};
    std::thread box([&] {
        result = MessageBox(0, "VirivUrovEveri DLL not found!", "Failed to load VirivUrovEveri",
                            MB_OK | MB_ICONERROR);
    });
    using namespace std::chrono_literals;
    // The box appears on its own connection, in its own time: waited for, never slept on.
    const auto until = [](int ms) { return TickCount() + ms; };
    Window dialog = 0;
    XWindowAttributes a{};
    for (const auto end = until(10000); TickCount() < end; std::this_thread::sleep_for(10ms)) {
        if (!dialog) dialog = FindByName(host_, "Failed to load VirivUrovEveri");
        if (dialog && XGetWindowAttributes(host_, dialog, &a) && a.map_state == IsViewable) break;
    }
    ASSERT_NE(dialog, 0u) << "no dialog appeared";
    ASSERT_EQ(a.map_state, IsViewable) << "the dialog was never shown";
    EXPECT_EQ(result.load(), 0) << "the box returned before anyone pressed OK";
    const auto click = [&](int dy) {
        XTestFakeMotionEvent(host_, -1, a.x + a.width / 2, a.y + a.height + dy, 0);
        XTestFakeButtonEvent(host_, 1, True, 0);
        XTestFakeButtonEvent(host_, 1, False, 0);
        XSync(host_, False);
    };
    // A click beside the button does nothing; on the button, it closes the box (clicked again
    // while the box has not yet seen it).
    click(-60);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(result.load(), 0) << "a click beside the button";
    for (auto end = until(10000); result.load() == 0 && TickCount() < end;) {
        click(-33);
        for (const auto next = until(500); result.load() == 0 && TickCount() < next;)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(result.load(), 0) << "the button did not close the box";
    box.join();
    EXPECT_EQ(result.load(), IDOK);
}

} // namespace
} // namespace tandem

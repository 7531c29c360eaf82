// A framework panel embedded into a foreign X11 window, driven with real input.
#include "framework/application.h"
#include "framework/controls.h"
#include "platform/clock.h"
#include "platform/x11/x11.h"
#include "tests/framework/fixture.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace tandem {
namespace {

class EmbeddedPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        host_ = X11OpenDisplay();
        if (host_) ready_ = UseX11Backend();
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
        parent_ = XCreateSimpleWindow(host_, DefaultRootWindow(host_), 200, 150, 300, 200, 0, 0,
                                      0x202020);
        XSetWindowAttributes a;
        a.override_redirect = True;
        XChangeWindowAttributes(host_, parent_, CWOverrideRedirect, &a);
        XMapWindow(host_, parent_);
        XSync(host_, False);
        panel_ = new TCustomControl(nullptr);
        panel_->SetBounds(10, 20, 120, 80);
    }
    void TearDown() override {
        if (!host_ || !ready_) return;
        delete panel_;
        if (parent_) XDestroyWindow(host_, parent_);
        XSync(host_, False);
        PumpUntil([] { return false; }, 50);
    }
    static bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
        const auto until = TickCount() + ms;
        while (TickCount() < until) {
            Application().ProcessMessages();
            if (done()) return true;
            WaitMessage(20);
        }
        return done();
    }
    // Our connection only flushes: input is sent once the server shows the window it is for.
    static bool ShownByTheServer(::Window window) {
        return PumpUntil([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(host_, window, &a) && a.map_state == IsViewable;
        });
    }
    static Display* host_;
    static bool ready_;
    ::Window parent_ = 0;
    TCustomControl* panel_ = nullptr;
};
Display* EmbeddedPanel::host_ = nullptr;
bool EmbeddedPanel::ready_ = false;

TEST_F(EmbeddedPanel, ClicksAndKeysReachTheControlAndTheHostWindowCanGo) {
    std::vector<std::string> events;
    panel_->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        events.push_back("down " + std::to_string(int(b)) + " " + std::to_string(x) + "," +
                         std::to_string(y));
        panel_->SetFocus();
    };
    panel_->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) {
        events.push_back("key " + std::to_string(key));
    };
    panel_->SetParentWindow(HWND(parent_));
    ASSERT_TRUE(panel_->HandleAllocated());
    // The key below waits until the server has given the panel the focus.
    const ::Window panel = X11WindowId(panel_->Handle());
    ASSERT_TRUE(ShownByTheServer(panel));

    XTestFakeMotionEvent(host_, DefaultScreen(host_), 200 + 10 + 30, 150 + 20 + 40, CurrentTime);
    XTestFakeButtonEvent(host_, 3, True, CurrentTime);
    XTestFakeButtonEvent(host_, 3, False, CurrentTime);
    XSync(host_, False);
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0], "down 1 30,40") << "right button, panel coordinates";
    ASSERT_TRUE(PumpUntil([&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(host_, &focus, &revert);
        return panel_->Focused() && focus == panel;
    }));
    const KeyCode b = XKeysymToKeycode(host_, XK_b);
    XTestFakeKeyEvent(host_, b, True, CurrentTime);
    XTestFakeKeyEvent(host_, b, False, CurrentTime);
    XSync(host_, False);
    ASSERT_TRUE(PumpUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events[1], "key " + std::to_string('B'));

    XDestroyWindow(host_, parent_);
    parent_ = 0;
    XSync(host_, False);
    ASSERT_TRUE(PumpUntil([&] { return !panel_->HandleAllocated(); }));
}

// The X server grabs the pointer for a pressed button by itself; the framework's contract
// holds on top of it: the left drag of a windowless child survives a right click and its
// release arrives outside every window; the wheel finds the child under the pointer.
TEST_F(EmbeddedPanel, ALeftDragSurvivesARightClickAndTheWheelFindsTheWindowlessChild) {
    auto* knob = new test::Recording<TGraphicControl>(panel_); // screen 230..270, 190..220
    knob->SetBounds(20, 20, 40, 30);
    knob->SetParent(panel_);
    std::vector<int> wheel;
    knob->OnMouseWheel = [&](TObject*, TShiftState, int delta, Point, bool& handled) {
        wheel.push_back(delta);
        handled = true;
    };
    panel_->SetParentWindow(HWND(parent_));
    ASSERT_TRUE(panel_->HandleAllocated());
    ASSERT_TRUE(ShownByTheServer(X11WindowId(panel_->Handle())));
    auto clicks = [&] {
        std::vector<std::string> e;
        std::copy_if(knob->events.begin(), knob->events.end(), std::back_inserter(e),
                     [](const std::string& s) { return s.rfind("move", 0) != 0; });
        return e;
    };
    const int screen = DefaultScreen(host_);
    // Each step is handled before the next comes, as with a hand on the mouse: the next is
    // sent once the knob has seen the clicks so far.
    auto step = [&](const std::function<void()>& send, std::size_t clicksAfter) {
        send();
        XSync(host_, False);
        return PumpUntil([&] { return clicks().size() >= clicksAfter; });
    };
    XTestFakeMotionEvent(host_, screen, 240, 200, CurrentTime);
    ASSERT_TRUE(step([&] { XTestFakeButtonEvent(host_, 1, True, CurrentTime); }, 1));
    ASSERT_TRUE(step(
        [&] {
            XTestFakeButtonEvent(host_, 3, True, CurrentTime);
            XTestFakeButtonEvent(host_, 3, False, CurrentTime);
        },
        3));
    EXPECT_TRUE(knob->MouseCapture());
    ASSERT_TRUE(step(
        [&] {
            XTestFakeMotionEvent(host_, screen, 600, 500, CurrentTime);
            XTestFakeButtonEvent(host_, 1, False, CurrentTime);
        },
        4));
    EXPECT_EQ(clicks(), (std::vector<std::string>{"down 0 10,10", "down 1 10,10", "up 1 10,10",
                                                  "up 0 370,310"}));
    EXPECT_FALSE(knob->MouseCapture());

    XTestFakeMotionEvent(host_, screen, 240, 200, CurrentTime);
    XTestFakeButtonEvent(host_, 4, True, CurrentTime);
    XTestFakeButtonEvent(host_, 4, False, CurrentTime);
    XTestFakeButtonEvent(host_, 5, True, CurrentTime);
    XTestFakeButtonEvent(host_, 5, False, CurrentTime);
    XSync(host_, False);
    ASSERT_TRUE(PumpUntil([&] { return wheel.size() >= 2; }));
    EXPECT_EQ(wheel, (std::vector<int>{120, -120}));
}

// A quick flick reaches the server as one burst, read in one go: the press must still be
// handled (and the capture taken) before the moves and the release after it are routed, and
// no move may be taken ahead of the press. Otherwise the release outside every window is
// lost and the control stays captured, as a knob would stay dragging.
TEST_F(EmbeddedPanel, AFlickReadInOneBurstKeepsItsOrderAndEndsTheCapture) {
    auto* knob = new test::Recording<TGraphicControl>(panel_); // screen 230..270, 190..220
    knob->SetBounds(20, 20, 40, 30);
    knob->SetParent(panel_);
    panel_->SetParentWindow(HWND(parent_));
    ASSERT_TRUE(panel_->HandleAllocated());
    ASSERT_TRUE(ShownByTheServer(X11WindowId(panel_->Handle())));
    const int screen = DefaultScreen(host_);
    XTestFakeMotionEvent(host_, screen, 240, 200, CurrentTime);
    XSync(host_, False);
    ASSERT_TRUE(PumpUntil([&] { return !knob->events.empty(); }));
    knob->events.clear();

    XTestFakeButtonEvent(host_, 1, True, CurrentTime);
    XTestFakeMotionEvent(host_, screen, 250, 205, CurrentTime);
    XTestFakeMotionEvent(host_, screen, 600, 500, CurrentTime);
    XTestFakeButtonEvent(host_, 1, False, CurrentTime);
    XSync(host_, False);
    ASSERT_TRUE(PumpUntil([&] {
        return !knob->events.empty() && knob->events.back().rfind("up", 0) == 0;
    })) << testing::PrintToString(knob->events);
    ASSERT_FALSE(knob->events.empty());
    EXPECT_EQ(knob->events.front(), "down 0 10,10");
    EXPECT_EQ(knob->events.back(), "up 0 370,310");
    // The moves in between reached the captured control, the last one outside its window.
    EXPECT_NE(std::find(knob->events.begin(), knob->events.end(), "move 370,310"),
              knob->events.end())
        << testing::PrintToString(knob->events);
    EXPECT_FALSE(knob->MouseCapture());
}

} // namespace
} // namespace tandem

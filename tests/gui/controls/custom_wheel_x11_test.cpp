// The editor's four knobs on a panel embedded in a foreign X11 window, driven with XTest:
// a drag moves each value by the expected amount, the server shows no cursor during it and
// has the pointer back at the press point afterwards, and a capture taken away mid-drag
// ends it with the cursor shown.
#include "tests/gui/controls/knob_panel.h"

#include "framework/application.h"
#include "platform/clock.h"
#include "platform/x11/x11.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>

namespace tandem::test {
namespace {

constexpr int kParentX = 200, kParentY = 150;

class X11Knobs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        host_ = XOpenDisplay(nullptr);
        if (!host_) return;
        int event, error;
        fixes_ = XFixesQueryExtension(host_, &event, &error);
        ready_ = UseX11Backend();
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
        parent_ = XCreateSimpleWindow(host_, DefaultRootWindow(host_), kParentX, kParentY, 500, 200,
                                      0, 0, 0x202020);
        XSetWindowAttributes a;
        a.override_redirect = True;
        XChangeWindowAttributes(host_, parent_, CWOverrideRedirect, &a);
        XMapWindow(host_, parent_);
        XSync(host_, False);
        panel_ = new KnobPanel;
        panel_->SetParentWindow(HWND(parent_));
        Settle();
    }
    void TearDown() override {
        if (!host_ || !ready_) return;
        XTestFakeButtonEvent(host_, 1, False, CurrentTime);
        delete panel_;
        if (parent_) XDestroyWindow(host_, parent_);
        XSync(host_, False);
        PumpUntil([] { return false; }, 50);
        EXPECT_EQ(RelativeMouse().Owner, nullptr);
    }
    static bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
        const auto until = TickCount() + ms;
        while (TickCount() < until) {
            XSync(host_, False);
            X11RoundTrip();
            Application().ProcessMessages();
            if (done()) return true;
            WaitMessage(10);
        }
        return done();
    }
    static void Settle() {
        PumpUntil([] { return false; }, 60);
    }

    static Point Centre(TControl* c) {
        return {kParentX + c->Left() + c->Width() / 2, kParentY + c->Top() + c->Height() / 2};
    }
    static void MoveTo(Point p) {
        XTestFakeMotionEvent(host_, DefaultScreen(host_), p.x, p.y, CurrentTime);
        XSync(host_, False);
    }
    static void Button(int button, bool down) {
        XTestFakeButtonEvent(host_, unsigned(button), down, CurrentTime);
        XSync(host_, False);
    }
    static void Ctrl(bool down) {
        XTestFakeKeyEvent(host_, XKeysymToKeycode(host_, XK_Control_L), down, CurrentTime);
        XSync(host_, False);
    }
    static Point Pointer() {
        ::Window root, child;
        int rx = 0, ry = 0, wx, wy;
        unsigned mask;
        XQueryPointer(host_, DefaultRootWindow(host_), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return {rx, ry};
    }
    // Whether the server draws a cursor (any pixel of its image not fully transparent).
    static bool ServerCursorShown() {
        XFixesCursorImage* image = XFixesGetCursorImage(host_);
        if (!image) return true;
        bool shown = false;
        for (int i = 0; i < int(image->width) * int(image->height) && !shown; ++i)
            shown = (image->pixels[i] >> 24) != 0;
        XFree(image);
        return shown;
    }

    static Display* host_;
    static bool ready_, fixes_;
    ::Window parent_ = 0;
    KnobPanel* panel_ = nullptr;
};
Display* X11Knobs::host_ = nullptr;
bool X11Knobs::ready_ = false;
bool X11Knobs::fixes_ = false;

TEST_F(X11Knobs, ADragMovesEachEditorKnobAndHidesTheCursorUntilItEnds) {
    ASSERT_TRUE(fixes_) << "the server has no XFixes to ask about the cursor";
    for (std::size_t i = 0; i < std::size(kEditorKnobs); ++i) {
        const EditorKnob& k = kEditorKnobs[i];
        SCOPED_TRACE(k.name);
        CountingKnob* knob = panel_->knobs[i];
        const Point start = Centre(knob);
        MoveTo(start);
        Settle();
        EXPECT_TRUE(ServerCursorShown());
        Button(1, true);
        ASSERT_TRUE(PumpUntil([&] { return knob->DragState() == 1; }));
        EXPECT_TRUE(PumpUntil([] { return !ServerCursorShown(); })) << "hidden during the drag";
        MoveTo({start.x, start.y - 4});
        MoveTo({start.x, start.y - 10});
        EXPECT_TRUE(PumpUntil([&] { return knob->Value() == k.afterUp10; }));
        EXPECT_EQ(knob->Value(), k.afterUp10);
        Ctrl(true);
        Settle();
        MoveTo({start.x, start.y - 18});
        EXPECT_TRUE(PumpUntil([&] { return knob->Value() == k.afterCtrlUp8; }));
        EXPECT_EQ(knob->Value(), k.afterCtrlUp8);
        Ctrl(false);
        EXPECT_FALSE(ServerCursorShown());
        Button(1, false);
        ASSERT_TRUE(PumpUntil([&] { return knob->DragState() == 0; }));
        EXPECT_TRUE(PumpUntil([&] { return Pointer() == start; }))
            << "back at the press point, not where the drag took it";
        EXPECT_EQ(Pointer(), start);
        EXPECT_TRUE(PumpUntil([] { return ServerCursorShown(); })) << "shown again";
        EXPECT_EQ(knob->releases, 1);
    }
}

TEST_F(X11Knobs, ACaptureTakenAwayMidDragEndsItWithTheCursorShown) {
    CountingKnob* knob = panel_->knobs[1];
    const Point start = Centre(knob);
    MoveTo(start);
    Settle();
    Button(1, true);
    ASSERT_TRUE(PumpUntil([&] { return knob->DragState() == 1; }));
    MoveTo({start.x, start.y - 5});
    ASSERT_TRUE(PumpUntil([&] { return knob->Value() == 517; }));
    ASSERT_FALSE(ServerCursorShown());

    // Another client asking for the pointer is refused while the drag holds it...
    const int grab = XGrabPointer(host_, parent_, False, ButtonPressMask, GrabModeAsync,
                                  GrabModeAsync, None, None, CurrentTime);
    EXPECT_EQ(grab, AlreadyGrabbed);
    Settle();
    EXPECT_EQ(knob->DragState(), 1) << "the drag goes on";

    // ...but the host hiding our window takes the grab away: the drag ends there.
    XUnmapWindow(host_, parent_);
    XSync(host_, False);
    EXPECT_TRUE(PumpUntil([&] { return knob->DragState() == 0; }));
    EXPECT_FALSE(knob->Pressed());
    EXPECT_EQ(knob->releases, 1);
    EXPECT_EQ(RelativeMouse().Owner, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Pointer() == start; }));
    EXPECT_TRUE(PumpUntil([] { return ServerCursorShown(); }));

    // The pointer moving on and the button coming up change nothing any more.
    MoveTo({start.x, start.y - 40});
    Button(1, false);
    Settle();
    EXPECT_EQ(knob->Value(), 517);
    EXPECT_EQ(knob->releases, 1);
    XMapWindow(host_, parent_);
    XSync(host_, False);
    Settle();
}

} // namespace
} // namespace tandem::test

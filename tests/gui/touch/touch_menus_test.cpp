// Touch on a long popup menu: a finger flung sideways over its columns pans them through
// the scroll bar and lets them glide on; a finger going up or down is no pan. Through the
// headless window system, the menu's own loop and the scroller's clock set to the fingers'.
#include "gui/menus/menu_window.h"

#include "framework/application.h"
#include "gui/menus/quick_scroller.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "settings/shared_settings.h"
#include "tests/gui/controls/paint_support.h"
#include "util/utf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tandem {
namespace {

const MonitorRecord kScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 96, 96, true};
const MonitorRecord kSmallScreen{{0, 0, 400, 300}, {0, 0, 400, 300}, 96, 96, 96, 96, true};

std::int64_t g_now = 0;
std::int64_t FingersClock() {
    return g_now;
}

TouchContactInput Finger(TouchPhase phase, Point p) {
    return {1, phase, double(p.x), double(p.y)};
}

class TouchMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::StartFonts(); }
    void SetUp() override {
        SetFancyAnimations(2);
        HeadlessSetMonitors({kSmallScreen});
        SetScrollerClock(FingersClock);
        menu = new TQuickPopupMenu(nullptr);
        for (int i = 0; i < 600; ++i) {
            TMenuItem* item = menu->CreateMenuItem(nullptr);
            item->Caption = u"Item " + Utf8ToUtf16(std::to_string(i));
            menu->Items()->Add(item);
        }
        ASSERT_TRUE(menu->BeginPopup(10, 10, nullptr, nullptr));
        window = menu->Windows(0);
        ASSERT_TRUE(window->ScrollBar->Visible()) << "the columns are wider than the screen";
    }
    void TearDown() override {
        menu->EndPopup();
        DestroyFlyOuts(); // a chosen item's fly-out still shows it
        menu->Free();
        SetScrollerClock(nullptr);
        HeadlessSetMonitors({kScreen});
        Application().ProcessMessages();
    }
    // One frame of the finger at `time`: the gestures and mouse input it made, handed to the
    // menu's loop. Nothing else is taken from the queue, so that no tick of the animation
    // timer steps the scroller behind the test's back.
    void Frame(TouchPhase phase, Point p, std::int64_t time) {
        g_now = time;
        InputTouch({Finger(phase, p)}, std::uint32_t(time));
        MSG m;
        while (menu->Running() && (PeekMessage(&m, 0, WM_GESTURE, WM_GESTURE, PM_REMOVE) ||
                                   PeekMessage(&m, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)))
            menu->HandleMessage(m);
    }
    double Position() const { return window->ScrollBar->Position(); }

    TQuickPopupMenu* menu = nullptr;
    TQuickPopupMenuWindow* window = nullptr;
};

TEST_F(TouchMenu, AFlingPansTheColumnsAndTheyGlideOn) {
    const Point start = window->ClientToScreen({300, 60});
    // The finger moves left 40 pixels every 25 ms: the columns follow it.
    struct Step {
        TouchPhase phase;
        int dx;
        std::int64_t time;
        double position;
    } steps[] = {
        {TouchPhase::Down, 0, 1000, 0},
        {TouchPhase::Move, -40, 1025, 40},
        {TouchPhase::Move, -80, 1050, 80},
        {TouchPhase::Move, -120, 1075, 120},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        Frame(s.phase, {start.x + s.dx, start.y}, s.time);
        EXPECT_EQ(Position(), s.position);
    }

    // It lifts 10 ms after its last move, still moving: (120 - 80) pixels in the 35 ms since
    // the sample before the last, per frame of the animation timer. The glide's first frame
    // follows at once, each frame keeping 0.01 ^ (frame / 1500 ms) of the speed.
    Frame(TouchPhase::Up, {start.x - 120, start.y}, 1085);
    EXPECT_TRUE(menu->Running()) << "a pan is no click: the menu stays open";
    TQuickScroller* bar = window->ScrollBar;
    ASSERT_TRUE(bar->Gliding());
    const double frame = std::max(1, AnimInterval());
    const double v0 = 40.0 / 35.0 * frame, keep = std::pow(0.01, frame / 1500);
    EXPECT_NEAR(bar->Velocity(), v0 * keep, 1e-9);
    EXPECT_EQ(Position(), std::nearbyint(120 + v0 * keep));

    // Each frame it goes on, a little less far; after 750 ms a tenth of the speed is left,
    // and it stops once less than half a pixel a frame would remain, about 1.2 s in.
    double last = Position();
    int frames = 1;
    for (; frames < int(std::lround(750 / frame)); ++frames) {
        const double before = bar->Velocity();
        bar->InertiaStep();
        ASSERT_TRUE(bar->Gliding());
        EXPECT_GE(Position(), last);
        EXPECT_LT(bar->Velocity(), before);
        last = Position();
    }
    EXPECT_NEAR(bar->Velocity() / v0, 0.1, 0.005);
    while (bar->Gliding() && frames < 1000) {
        bar->InertiaStep();
        ++frames;
    }
    EXPECT_FALSE(bar->Gliding());
    EXPECT_NEAR(frames * frame, 1500 * std::log(0.5 / v0) / std::log(0.01), 2 * frame);
    EXPECT_GT(Position(), 120 + 10 * v0) << "it went on well beyond where the finger left";
}

TEST_F(TouchMenu, AFingerGoingDownTheItemsIsNoPan) {
    const Point start = window->ClientToScreen({300, 40});
    Frame(TouchPhase::Down, start, 1000);
    Frame(TouchPhase::Move, {start.x, start.y + 40}, 1025);
    EXPECT_EQ(Position(), 0);
    EXPECT_FALSE(window->ScrollBar->Gliding());
    // It is the mouse's: lifted over an item, it chooses it and the menu closes.
    Frame(TouchPhase::Up, {start.x, start.y + 40}, 1050);
    EXPECT_FALSE(menu->Running());
}

} // namespace
} // namespace tandem

// Touch on a vector form that takes pan and two-finger-tap gestures: a pan moves it, or
// sizes it from a top corner when it begins near a side; two fingers tapping close together
// maximize and restore it, far apart close it; the tablet query on its frame. Through the
// headless window system.
#include "gui/forms/vector_form.h"

#include "framework/application.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "platform/touch.h"
#include "tests/gui/controls/paint_support.h"

#include <gtest/gtest.h>

namespace tandem {
namespace {

void Pump() {
    Application().ProcessMessages();
}

TouchContactInput Contact(std::uint32_t id, TouchPhase phase, int x, int y) {
    return {id, phase, double(x), double(y)};
}

class TouchForm : public ::testing::Test {
protected:
    void SetUp() override {
        testing::StartFonts();
        form = new TVectorForm(nullptr);
        form->BorderStyle = TFormBorderStyle::bsSizeable;
        form->Touch.InteractiveGestures = igPan | igTwoFingerTap;
        form->Touch.InteractiveGestureOptions |=
            igoPanSingleFingerHorizontal | igoPanSingleFingerVertical;
        // Near the top-left: the desktop's work area is read once per process, and an earlier
        // test of this program may have had a small screen then.
        form->SetBounds(100, 100, 300, 200);
        form->Show();
        Pump();
    }
    void TearDown() override {
        delete form;
        Pump();
    }
    // One finger from (x, y) by (dx, dy), in two moves.
    void Pan(int x, int y, int dx, int dy) {
        InputTouch({Contact(1, TouchPhase::Down, x, y)}, time += 1000);
        Pump();
        InputTouch({Contact(1, TouchPhase::Move, x + dx / 2, y + dy / 2)}, time += 16);
        Pump();
        InputTouch({Contact(1, TouchPhase::Move, x + dx, y + dy)}, time += 16);
        Pump();
        InputTouch({Contact(1, TouchPhase::Up, x + dx, y + dy)}, time += 16);
        Pump();
    }
    void TwoFingerTap(int x, int y, int apart) {
        InputTouch({Contact(1, TouchPhase::Down, x, y), Contact(2, TouchPhase::Down, x + apart, y)},
                   time += 1000);
        Pump();
        InputTouch({Contact(1, TouchPhase::Up, x, y), Contact(2, TouchPhase::Up, x + apart, y)},
                   time += 100);
        Pump();
    }
    TVectorForm* form = nullptr;
    std::uint32_t time = 1000;
};

TEST_F(TouchForm, APanMovesTheFormOrSizesItFromATopCorner) {
    // Each case from where the one before left the form (300 x 200 at first).
    struct Case {
        const char* name;
        Point from; // in the form
        Point by;
        Rect edges; // what moved: left, top, right, bottom
    } cases[] = {
        {"from the middle: a move", {150, 100}, {50, 30}, {50, 30, 50, 30}},
        {"near the left side: the top-left corner", {20, 100}, {-20, -30}, {-20, -30, 0, 0}},
        {"near the right side: the top-right corner", {310, 100}, {40, 20}, {0, 20, 40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect b = form->BoundsRect();
        const Point p = form->ClientToScreen(c.from);
        Pan(p.x, p.y, c.by.x, c.by.y);
        EXPECT_EQ(form->BoundsRect(), (Rect{b.left + c.edges.left, b.top + c.edges.top,
                                            b.right + c.edges.right, b.bottom + c.edges.bottom}));
        EXPECT_EQ(form->DragZone(), kZoneNone) << "the pan's end ends the drag";
    }
}

TEST_F(TouchForm, TwoFingersTappingMaximizeRestoreAndClose) {
    const Point p = form->ClientToScreen({100, 100});
    TwoFingerTap(p.x, p.y, 40);
    EXPECT_TRUE(form->Maximized());
    const Point q = form->ClientToScreen({100, 100});
    TwoFingerTap(q.x, q.y, 40);
    EXPECT_FALSE(form->Maximized());
    EXPECT_TRUE(form->Visible());
    const Point r = form->ClientToScreen({20, 100});
    TwoFingerTap(r.x, r.y, 200);
    EXPECT_FALSE(form->Visible()) << "fingers far apart close the form";
}

TEST_F(TouchForm, TheTabletLeavesItsOwnGesturesOffOnTheFrameOnly) {
    const Point p = form->ClientToScreen({150, 100});
    const LPARAM at = MakeLParam(p.x, p.y);
    EXPECT_EQ(SendMessage(form->Handle(), WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, at), 0)
        << "where the form moves: the tablet's options of the form";
    form->Options |= wpNoMoveFromClient;
    EXPECT_EQ(SendMessage(form->Handle(), WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, at), 0x198319);
}

} // namespace
} // namespace tandem

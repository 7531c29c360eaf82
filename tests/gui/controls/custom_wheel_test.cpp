// The knob control as the adapter between real window-system messages and the interaction
// state machine, on the headless backend: pointer input, the hidden and restored cursor,
// capture taken away, the wheel, auto-repeat timers, and a knob freed by its own handler.
#include "tests/gui/controls/knob_panel.h"

#include "gui/controls/quick_label.h"
#include "gui/controls/vector_bevel.h"

#include "framework/application.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/input.h"

#include <gtest/gtest.h>

#include <functional>

namespace tandem::test {
namespace {

// Handles what is queued and returns. The helpers below call it after feeding input, so that a
// test sees the knob's reaction at once.
void Pump() {
    Application().ProcessMessages();
}

// Pumps for `ms` of real time (timers deliver through the message queue).
void PumpFor(int ms) {
    // The wait is kept to 5 ms at a time so that the clock is checked again even when no message
    // arrives, and the last Pump takes whatever came due during the final wait.
    const auto until = TickCount() + std::uint32_t(ms);
    while (TickCount() < until) {
        Pump();
        WaitMessage(5);
    }
    Pump();
}

bool CursorShown() {
    bool visible = false;
    HeadlessShownCursor(&visible);
    return visible;
}

// Asked of the backend each time rather than remembered, because a knob puts the pointer back
// where it was pressed when its gesture ends.
Point CursorPos() {
    Point p;
    GetCursorPos(&p);
    return p;
}

// Gives each test a fresh panel inside a foreign host window, as a plug-in editor would sit in its
// host. The helpers send input in screen coordinates.
class KnobInput : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend has to be chosen before the first window is created.
        UseHeadlessBackend();
        host = HeadlessCreateForeignWindow({100, 100, 700, 300});
        panel = new KnobPanel;
        panel->SetParentWindow(host);
        Pump();
    }
    // The panel goes before the host window that contains it. The cursor and the relative mouse
    // mode outlive the panel, so they are checked after every test, and a leftover is reported by
    // the test that caused it.
    void TearDown() override {
        delete panel;
        HeadlessDestroyForeignWindow(host);
        // Takes the pointer off the place where the panel was, so the next test does not start
        // with it over a knob.
        InputMouseMove({5, 5});
        Pump();
        EXPECT_EQ(RelativeMouse().Owner, nullptr);
        EXPECT_TRUE(CursorShown());
    }
    static Point Centre(TControl* c) {
        return c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    }
    // The pointer is moved first, so that it is already over the control when the button goes
    // down.
    void Press(Point p, MouseButton b = MouseButton::Left) {
        InputMouseMove(p);
        InputMouseButton(b, true, p);
        Pump();
    }
    void Release(MouseButton b = MouseButton::Left) {
        InputMouseButton(b, false, CursorPos());
        Pump();
    }
    // Relative to where the pointer is now, so negative dy is upwards, which raises a knob's
    // value.
    void MoveBy(int dx, int dy) {
        const Point p = CursorPos();
        InputMouseMove({p.x + dx, p.y + dy});
        Pump();
    }
    HWND host = 0;
    KnobPanel* panel = nullptr;
};

TEST_F(KnobInput, EditorKnobsFollowADragAndTheCursorComesBackWhereItWasPressed) {
    for (std::size_t i = 0; i < std::size(kEditorKnobs); ++i) {
        const EditorKnob& k = kEditorKnobs[i];
        SCOPED_TRACE(k.name);
        CountingKnob* knob = panel->knobs[i];
        const Point start = Centre(knob);
        Press(start);
        EXPECT_FALSE(CursorShown()) << "hidden while dragging";
        // The tests see three drag states: 0 at rest, 1 during a drag and 3 while an extra button
        // repeats.
        EXPECT_EQ(knob->DragState(), 1);
        // Two moves, 4 and 6 pixels, have to add up to the value expected for 10.
        MoveBy(0, -4);
        MoveBy(0, -6);
        EXPECT_EQ(knob->Value(), k.afterUp10);
        // Ctrl goes down in the middle of the drag, so the finer movement has to continue from the
        // value already reached.
        InputKey(VK_CONTROL, true);
        MoveBy(0, -8);
        InputKey(VK_CONTROL, false);
        EXPECT_EQ(knob->Value(), k.afterCtrlUp8);
        Release();
        EXPECT_TRUE(CursorShown());
        // The pointer was sent 18 pixels up in all, yet it has to reappear exactly at the press
        // point.
        EXPECT_EQ(CursorPos(), start);
        EXPECT_EQ(knob->releases, 1);
        // Only a lower bound, because a move in Ctrl's fine mode need not change the value.
        EXPECT_GE(knob->changes, 2);
        EXPECT_EQ(knob->DragState(), 0);
    }
}

// Only the knobs show the hand: the panel between them, a caption label (disabled, as the
// editor's are) and a bevel show the arrow, also when the pointer comes from a knob.
TEST_F(KnobInput, TheHandShowsOverTheKnobsAndTheArrowEverywhereElse) {
    auto* caption = new TQuickLabel(nullptr);
    caption->SetParent(panel);
    caption->SetCaption(u"FREQ");
    caption->SetOptions(loNoClicks);
    caption->SetEnabled(false);
    caption->SetBounds(224, 5, 106, 16);
    auto* bevel = new TVectorBevel(nullptr);
    bevel->SetParent(panel);
    bevel->SetBounds(336, 5, 77, 45);
    Pump();
    const auto at = [&](Point p) {
        InputMouseMove(panel->ClientToScreen(p));
        Pump();
        return HeadlessShownCursor();
    };
    const struct {
        const char* where;
        Point p;
        HCURSOR shown;
    } spots[] = {
        {"the Freq knob", {195, 28}, IDC_HAND}, {"the panel", {250, 60}, IDC_ARROW},
        {"the Type knob", {30, 28}, IDC_HAND},  {"the caption", {270, 12}, IDC_ARROW},
        {"the Gain knob", {195, 78}, IDC_HAND}, {"the bevel", {390, 40}, IDC_ARROW},
        {"the Q knob", {30, 78}, IDC_HAND},     {"the panel's corner", {415, 100}, IDC_ARROW},
    };
    for (const auto& s : spots) {
        SCOPED_TRACE(s.where);
        EXPECT_EQ(at(s.p), s.shown);
    }
    delete caption;
    delete bevel;
}

TEST_F(KnobInput, ACaptureTakenAwayMidDragEndsItCleanly) {
    // Created without an owner, so the test deletes it itself at the end.
    auto* other = new TCustomControl(nullptr);
    other->SetBounds(300, 0, 50, 50);
    other->SetParentWindow(host);
    struct Way {
        const char* name;
        std::function<void()> take;
    } ways[] = {
        {"another window takes the capture", [&] { SetCapture(other->Handle()); }},
        {"the system ends the grab", [] { HeadlessBreakGrab(); }},
        {"the host takes the keyboard", [&] { HeadlessFocusForeign(host); }},
        {"the panel is hidden", [&] { panel->Hide(); }},
    };
    for (MouseButton button : {MouseButton::Left, MouseButton::X2})
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(w.name) +
                         (button == MouseButton::Left ? ", drag" : ", repeat"));
            // The last way hides the panel, so it has to be shown again before the next button's
            // round.
            panel->Show();
            Pump();
            CountingKnob* knob = panel->knobs[1];
            knob->releases = 0;
            knob->SetValue(512);
            const Point start = Centre(knob);
            Press(start, button);
            MoveBy(0, -5);
            // Proves that the gesture was under way before it is interrupted. For the repeat
            // button the first step already comes with the press.
            ASSERT_GT(knob->Value(), 512);
            w.take();
            Pump();
            // Taken after the interruption; the checks below compare against it to show that
            // nothing moves the value later.
            const int value = knob->Value();
            EXPECT_EQ(knob->DragState(), 0);
            EXPECT_FALSE(knob->Pressed());
            EXPECT_TRUE(CursorShown());
            EXPECT_EQ(CursorPos(), start);
            EXPECT_EQ(RelativeMouse().Owner, nullptr);
            EXPECT_EQ(knob->releases, 1) << "the gesture is complete";
            // No repeat timer runs on, and the pointer moving on and the button coming up
            // later change nothing.
            PumpFor(80);
            MoveBy(0, -20);
            Release(button);
            EXPECT_EQ(knob->Value(), value);
            EXPECT_EQ(knob->releases, 1);
            // The first way leaves the capture with the other control, which would otherwise
            // receive the next round's press.
            ReleaseCapture();
        }
    delete other;
}

TEST_F(KnobInput, DestroyingAKnobMidDragShowsTheCursorAgain) {
    CountingKnob* knob = panel->knobs[0];
    Press(Centre(knob));
    MoveBy(0, -3);
    ASSERT_FALSE(CursorShown());
    delete knob;
    // The panel's array would otherwise keep the address of a deleted knob.
    panel->knobs[0] = nullptr;
    EXPECT_TRUE(CursorShown());
    EXPECT_EQ(RelativeMouse().Owner, nullptr);
    // The button is still down in the input state, and its release now arrives with no knob to
    // take it. TearDown then checks that nothing was left over.
    Release();
}

TEST_F(KnobInput, WheelNotchesWithModifiers) {
    struct Case {
        const char* name;
        std::uint32_t key;
        int delta;
        std::int32_t expect;
    } cases[] = {
        {"up", 0, 120, 520},
        {"down", 0, -120, 504},
        {"Ctrl", VK_CONTROL, 120, 516},
        {"Shift", VK_SHIFT, 120, 528},
        {"Alt: to the next detent, none: the end", VK_MENU, 120, 1024},
    };
    CountingKnob* knob = panel->knobs[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        knob->SetValue(512);
        knob->releases = 0;
        InputMouseMove(Centre(knob));
        if (c.key) InputKey(c.key, true);
        InputMouseWheel(c.delta, false, Centre(knob));
        if (c.key) InputKey(c.key, false);
        Pump();
        EXPECT_EQ(knob->Value(), c.expect);
        EXPECT_EQ(knob->releases, 1);
    }
    // While a drag of another knob holds the capture the wheel does nothing here.
    Press(Centre(panel->knobs[2]));
    InputMouseWheel(120, false, Centre(knob));
    Pump();
    // 1024 is what the Alt case left behind, so that case has to stay last in the table.
    EXPECT_EQ(knob->Value(), 1024);
    Release();
}

TEST_F(KnobInput, MiddleClickResetsToTheDefault) {
    CountingKnob* knob = panel->knobs[3];
    knob->SetValue(100);
    Press(Centre(knob), MouseButton::Middle);
    Release(MouseButton::Middle);
    EXPECT_EQ(knob->Value(), 676);
    // One change for the reset alone: the SetValue call above must not be reported as a change.
    EXPECT_EQ(knob->changes, 1);
    EXPECT_EQ(knob->releases, 1);
    EXPECT_EQ(GetCapture(), 0);
    EXPECT_TRUE(CursorShown());
}

// A knob whose drawing maps a point to a value (as the rotary knob does): the value is the
// column pressed, and the press goes on as a drag from there.
class PointKnob : public CountingKnob {
public:
    using CountingKnob::CountingKnob;
    // x is counted from the knob's own left edge, so a press at column 10 gives 110.
    int ValueAtPoint(int x, int, std::int32_t& v) override {
        v = 100 + x;
        return 3;
    }
};

TEST_F(KnobInput, RightCtrlClickSetsTheValueAtThePointLeftCtrlDragsSlowly) {
    auto* knob = new PointKnob(panel, kEditorKnobs[1]);
    knob->SetBounds(240, 8, 46, 40);
    Pump();
    const Point at = knob->ClientToScreen({10, 20});
    struct Case {
        const char* name;
        std::uint32_t key;
        // After the press, 8 pixels up add 8 at full speed, 110 to 118, but only 2 at the slow
        // one, 512 to 514.
        std::int32_t afterPress, afterUp8;
    } cases[] = {// set at the point; the drag from there runs at full speed
                 {"right Ctrl", VK_RCONTROL, 110, 118},
                 {"left Ctrl", VK_LCONTROL, 512, 514}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        knob->SetValue(512);
        InputKey(c.key, true);
        Press(at);
        EXPECT_EQ(knob->Value(), c.afterPress);
        MoveBy(0, -8);
        EXPECT_EQ(knob->Value(), c.afterUp8);
        Release();
        // Let go only after the button, so the speed stays the same for the whole drag.
        InputKey(c.key, false);
        Pump();
    }
}

TEST_F(KnobInput, ExtraButtonRepeatsUntilReleased) {
    CountingKnob* knob = panel->knobs[1];
    Press(Centre(knob), MouseButton::X2);
    EXPECT_EQ(knob->Value(), 513) << "one step at once";
    EXPECT_EQ(knob->DragState(), 3);
    EXPECT_FALSE(CursorShown());
    PumpFor(300);
    // Asks for at least two further steps and no exact number, since the timer runs in real time.
    EXPECT_GT(knob->Value(), 514) << "and more from the repeat timer";
    Release(MouseButton::X2);
    // Read after the release; 100 ms more must not change it, which shows that the timer has
    // stopped.
    const int value = knob->Value();
    PumpFor(100);
    EXPECT_EQ(knob->Value(), value);
    EXPECT_TRUE(CursorShown());
    EXPECT_EQ(knob->releases, 1);
}

TEST_F(KnobInput, AKnobFreedByItsOwnChangeHandlerLeavesNothingBehind) {
    struct Case {
        const char* name;
        MouseButton button;
    } cases[] = {{"during a drag", MouseButton::Left}, {"during a repeat", MouseButton::X1}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        CountingKnob* knob = panel->knobs[i];
        // The handler does nothing after Free, because the knob that holds it may be gone by then.
        knob->OnChange = [knob](TObject*) { knob->Free(); };
        panel->knobs[i] = nullptr;
        // Centre is the last use of the pointer. From here on the knob may be freed at any step:
        // with an extra button by the press itself, with a drag by a move. The remaining input
        // must find nothing to act on.
        Press(Centre(knob), cases[i].button);
        MoveBy(0, -5);
        MoveBy(0, -5);
        PumpFor(100);
        Release(cases[i].button);
        // One knob fewer for each case done, so the count falls by one on each pass.
        EXPECT_EQ(panel->ControlCount(), int(std::size(kEditorKnobs) - i - 1));
        EXPECT_TRUE(CursorShown());
        EXPECT_EQ(RelativeMouse().Owner, nullptr);
    }
}

} // namespace
} // namespace tandem::test

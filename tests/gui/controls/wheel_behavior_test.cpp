// The knob's interaction state machine, driven by plain calls and a simulated clock: no
// window, no timer thread, no animation timer.
#include "gui/controls/wheel_behavior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tandem {
namespace {

// A knob at screen (100, 100) on a 1920 × 1080 monitor; time advances only through Advance.
struct SimKnob : TWheelPorts {
    // Declared before the behaviour because b is built from a reference to it and members are
    // initialised in declaration order.
    TSelectorValues values;
    TWheelBehavior b{values, *this};

    int changes = 0, releases = 0, repaints = 0, pressChanges = 0;
    TDispMetrics metrics;
    Rect hot{0, 0, 46, 40};
    bool showing = true, popup = false, anyCapture = false, rightCtrl = false, alive = true;
    bool explicitCapture = false;
    int captureDrops = 0;
    int zoneCursor = 0;
    std::function<int(int, int, std::int32_t&)> valueAtPoint;
    std::function<void()> onChange, onReleased, onPressChanged;

    Point origin{100, 100};
    Point cursor{0, 0};
    // Each hide adds 1 and each show subtracts 1, so a balanced gesture ends at exactly 0. A
    // second show would leave −1 and fail the tests just as a missing one would.
    int hideCount = 0; // > 0 while hidden
    std::vector<Point> warps;
    Rect monitor{0, 0, 1920, 1080};
    // While this is empty, CursorClip answers false and leaves its argument untouched.
    std::optional<Rect> clip;

    // The interval must stay above 0, since Advance takes the clock modulo this value to find the
    // animation frames.
    int now = 0, interval = 16, factor = 128, fancy = 2;
    // Due times are absolute clock values. −1 means not armed: the clock starts at 0 and only
    // counts up, so it can't match.
    int repeatDue = -1, delayedDue = -1;
    bool smoothingAnim = false, glowAnim = false;
    std::vector<int> repeatTimes; // when each repeat tick ran

    // Options, range and default come before the value, so that the value is set under the final
    // rules. In SetRange, index 0 is the lower end and 1 the upper.
    SimKnob(std::int32_t min, std::int32_t max, std::int32_t value, int moveSpeed,
            TWheelOptions options = wwSmoothing, std::int32_t def = kNoDefault) {
        b.SetOptions(options);
        b.SetRange(0, min);
        b.SetRange(1, max);
        b.SetDefaultValue(def);
        b.MoveSpeed = moveSpeed;
        b.SetSlowMotionDiv(4);
        b.SetValueEx(value, false);
        // The knob counts as showing, so setting the value may have begun a smooth run from the
        // old position. Ending it here lets a test start with the display at rest.
        b.StopSmoothing();
        // Cleared last, so that nothing the setup calls report is counted against the test.
        changes = 0;
    }

    // -- input in control coordinates; the cursor follows the press
    void Press(TWheelButton button = wbLeft, TShiftState shift = 0, Point at = {20, 20}) {
        // The simulated pointer has to be at the press point before the behaviour hears of the
        // press, because the behaviour reads it through ReadCursor and returns it there at the end
        // of a drag.
        cursor = {origin.x + at.x, origin.y + at.y};
        // A press carries its own button's flag in the shift state, as a real mouse message does.
        b.Press(button, shift | ButtonShift(button), at.x, at.y);
    }
    // Moves the pointer by (dx, dy) screen pixels, as one merged move message.
    void MoveBy(int dx, int dy, TShiftState shift = ssLeft) {
        // Motion starts from wherever the pointer is now. After a PlaceCursor that is the warped
        // position, so a test can go on moving without knowing about the warp.
        cursor.x += dx;
        cursor.y += dy;
        b.Move(shift, cursor.x - origin.x, cursor.y - origin.y);
    }
    // Screen y grows downwards, so moving up by px is a negative dy. A negative px moves down.
    void Up(int px, TShiftState shift = ssLeft) { MoveBy(0, -px, shift); }
    void Release(TWheelButton button = wbLeft) {
        // Sent with an empty shift state at the pointer's present place, so a release adds no
        // motion of its own.
        b.Release(button, 0, cursor.x - origin.x, cursor.y - origin.y);
    }
    // The extra buttons have no flag here and give 0.
    static TShiftState ButtonShift(TWheelButton button) {
        switch (button) {
        case wbLeft:
            return ssLeft;
        case wbRight:
            return ssRight;
        case wbMiddle:
            return ssMiddle;
        default:
            return 0;
        }
    }

    // -- the simulated clock: timers due at their millisecond, animation frames every
    // `interval` ms
    void Advance(int ms) {
        // Time goes in single milliseconds, so no due time is skipped and a timer re-armed by its
        // own tick can run again within the same call. Within one millisecond the order is repeat,
        // delayed release, then animation frames.
        for (int i = 0; i < ms; ++i) {
            ++now;
            if (repeatDue == now) {
                repeatTimes.push_back(now);
                // The tick returns the delay until the next one, counted from now; 0 or less ends
                // the repeat. With 30, a tick at 30 is followed by one at 60.
                const int next = b.RepeatTick();
                repeatDue = next > 0 ? now + next : -1;
            }
            if (delayedDue == now) {
                // Disarmed before the call, so that a timer armed again from inside the tick is
                // kept.
                delayedDue = -1;
                b.DelayedReleaseTick();
            }
            // Frames fall on multiples of the interval on the clock, not relative to the start of
            // an animation. One started at 40 with an interval of 16 gets its first step at 48.
            if (now % interval == 0) {
                if (smoothingAnim) b.SmoothingStep(1);
                if (glowAnim) b.GlowStep(1);
            }
        }
    }
    int Value() const { return values.Value; }

    // -- ports
    void Changed() override {
        ++changes;
        if (onChange) onChange();
    }
    void Released() override {
        ++releases;
        if (onReleased) onReleased();
    }
    void PressChanged() override {
        ++pressChanges;
        if (onPressChanged) onPressChanged();
    }
    void RepaintKnob() override { ++repaints; }
    void SyntheticMove(int x, int y) override { b.Move(0, x, y); }
    void SyntheticRelease(TWheelButton button, TShiftState shift, int x, int y) override {
        b.Release(button, shift, x, y);
    }
    bool Alive() override { return alive; }
    bool IsShowing() override { return showing; }
    bool HasPopupMenu() override { return popup; }
    const TDispMetrics& DisplayMetrics() override { return metrics; }
    Rect HotArea() override { return hot; }
    int GetSideZone(int pos) override { return b.BaseSideZone(pos); }
    void AutoRepeatStep(int& interval) override { b.AutoRepeatStep(interval); }
    int ValueAtPoint(int x, int y, std::int32_t& v) override {
        return valueAtPoint ? valueAtPoint(x, y, v) : 0;
    }
    bool AnyCapture() override { return anyCapture; }
    bool RightCtrlDown() override { return rightCtrl; }
    void BeginExplicitCapture() override { explicitCapture = true; }
    void EndExplicitCapture() override { explicitCapture = false; }
    void DropCapture() override { ++captureDrops; }
    void AcceptDoubleClicks(bool) override {}
    void ShowZoneCursor(int c) override { zoneCursor = c; }
    void RestoreCursor() override { zoneCursor = 0; }
    Point ToScreen(Point p) override { return {p.x + origin.x, p.y + origin.y}; }
    bool ReadCursor(Point& p) override {
        p = cursor;
        return true;
    }
    bool PlaceCursor(Point p) override {
        cursor = p;
        warps.push_back(p);
        return true;
    }
    void ShowPointer(bool show) override { hideCount += show ? -1 : 1; }
    Rect MonitorRectAt(Point) override { return monitor; }
    bool CursorClip(Rect& r) override {
        if (clip) r = *clip;
        return clip.has_value();
    }
    void StartRepeatTimer(int ms) override { repeatDue = now + ms; }
    void StopRepeatTimer() override { repeatDue = -1; }
    void ArmDelayedRelease(int ms) override { delayedDue = now + ms; }
    void CancelDelayedRelease() override { delayedDue = -1; }
    bool StartAnimation(TWheelAnim a) override {
        (a == TWheelAnim::Smoothing ? smoothingAnim : glowAnim) = true;
        return true;
    }
    void StopAnimation(TWheelAnim a) override {
        (a == TWheelAnim::Smoothing ? smoothingAnim : glowAnim) = false;
    }
    int FancyAnimations() override { return fancy; }
    int SmoothingFactor() override { return factor; }
    int FrameIntervalMs() override { return interval; }
};

// ---- drags, wheel and reset with the editor's four knobs ------------------------------

struct EditorKnob {
    const char* name;
    std::int32_t min, max, def;
    int moveSpeed;
    TWheelOptions options;
};
const EditorKnob kEditorKnobs[] = {
    {"Type", 100, 700, 100, 50, wwSmoothing},
    {"Freq", 0, 1024, 512, 16, wwSmoothing},
    {"Q", 0, 1024, 169, 16, wwSmoothing},
    {"Gain", 0, 1024, 676, 16, wwSmoothing | wwCentered},
};

// For the drag operations the amount is in pixels, for the wheel ones it is the raw delta, 120 to
// a notch. Press, Release and Middle ignore it.
enum class Op { Press, Up, CtrlUp, Down, Release, Wheel, ShiftWheel, CtrlWheel, Middle };
struct Step {
    Op op;
    int amount;
};
// One gesture sequence; the expected value after each step, per knob.
const Step kSequence[] = {{Op::Press, 0},         {Op::Up, 10},         {Op::CtrlUp, 8},
                          {Op::Down, 10},         {Op::Release, 0},     {Op::Wheel, 120},
                          {Op::ShiftWheel, -120}, {Op::CtrlWheel, 120}, {Op::Middle, 0}};
// The drag keeps its fraction between moves. Type goes 100 + 31.25 = 131.25, + 6.25 = 137.5 (shown
// as 138), − 31.25 = 106.25 (106); counting from the rounded 138 would give 107. Its Shift notch
// of −50 from 131 stops at the minimum, 100.
const std::vector<int> kExpected[] = {
    // Type: 3.125 steps a pixel, a quarter of that with Ctrl; a notch is 25 (12 with Ctrl).
    {100, 131, 138, 106, 106, 131, 100, 112, 100},
    {512, 522, 524, 514, 514, 522, 506, 510, 512},
    {169, 179, 181, 171, 171, 179, 163, 167, 169},
    {676, 686, 688, 678, 678, 686, 670, 674, 676},
};

TEST(WheelBehavior, EditorKnobsFollowDragsWheelAndResetStepByStep) {
    for (std::size_t k = 0; k < std::size(kEditorKnobs); ++k) {
        const EditorKnob& e = kEditorKnobs[k];
        SCOPED_TRACE(e.name);
        // One knob runs through the whole sequence, so each expected value builds on the step
        // before. The initial value is also the default, which is why the closing middle click
        // brings back the first number.
        SimKnob knob(e.min, e.max, e.def, e.moveSpeed, e.options, e.def);
        for (std::size_t i = 0; i < std::size(kSequence); ++i) {
            const Step& s = kSequence[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.op) {
            case Op::Press:
                knob.Press();
                break;
            case Op::Up:
                knob.Up(s.amount);
                break;
            case Op::CtrlUp:
                knob.Up(s.amount, ssLeft | ssCtrl);
                break;
            case Op::Down:
                knob.Up(-s.amount);
                break;
            case Op::Release:
                knob.Release();
                break;
            case Op::Wheel:
                knob.b.Wheel(0, s.amount);
                break;
            case Op::ShiftWheel:
                knob.b.Wheel(ssShift, s.amount);
                break;
            case Op::CtrlWheel:
                knob.b.Wheel(ssCtrl, s.amount);
                break;
            case Op::Middle:
                knob.Press(wbMiddle);
                knob.Release(wbMiddle);
                break;
            }
            EXPECT_EQ(knob.Value(), kExpected[k][i]);
        }
        // The drag, three notches and the reset each completed one gesture.
        EXPECT_EQ(knob.releases, 5);
        EXPECT_EQ(knob.hideCount, 0);
    }
}

// 512 + 600 gives an internal 1112, shown as 1024. Coming back, 1111 and then 1024 still show the
// maximum, and 1023 is the first visible change. Clamping the accumulator would make the value
// drop on the first pixel down.
TEST(WheelBehavior, DragAccumulatorIsNotClampedAtTheEnds) {
    SimKnob knob(0, 1024, 512, 16);
    knob.Press();
    knob.Up(600);
    EXPECT_EQ(knob.Value(), 1024);
    knob.Up(-1);
    EXPECT_EQ(knob.Value(), 1024) << "the excess of 88 steps is undone first";
    knob.Up(-87);
    EXPECT_EQ(knob.Value(), 1024);
    knob.Up(-1);
    EXPECT_EQ(knob.Value(), 1023);
}

TEST(WheelBehavior, PressAndReleaseWithoutMotionFiresNoReleaseUnlessAsked) {
    for (bool needRelease : {false, true}) {
        SCOPED_TRACE(needRelease);
        SimKnob knob(0, 1024, 512, 16, wwSmoothing | (needRelease ? wwNeedRelease : 0));
        knob.Press();
        EXPECT_TRUE(knob.b.Pressed());
        EXPECT_EQ(knob.hideCount, 1) << "hidden while pressed";
        knob.Release();
        // A plain click has changed nothing, so the completed-gesture notification is sent only
        // with wwNeedRelease.
        EXPECT_EQ(knob.releases, needRelease ? 1 : 0);
        EXPECT_EQ(knob.changes, 0);
        EXPECT_EQ(knob.hideCount, 0);
        EXPECT_EQ(knob.cursor, (Point{120, 120})) << "back where it was pressed";
        EXPECT_FALSE(knob.b.Pressed());
    }
}

TEST(WheelBehavior, WheelNotchesWithModifiersAndAtTheLimits) {
    // A notch is half of MoveSpeed: 8 for 16 and 25 for 50. Ctrl halves it, rounding 12.5 down to
    // 12, and Shift doubles it. A delta of 1 still counts as a whole notch, and Alt goes straight
    // to the end of the range when no detent lies between.
    struct Case {
        int moveSpeed;
        std::int32_t start;
        TShiftState shift;
        int delta;
        std::int32_t expect;
    } cases[] = {
        {16, 512, 0, 120, 520},       {16, 512, ssCtrl, 120, 516}, {16, 512, ssShift, 120, 528},
        {16, 512, 0, -120, 504},      {16, 512, 0, 1, 520},        {50, 512, 0, 120, 537},
        {50, 512, ssCtrl, -120, 500}, {16, 1024, 0, 120, 1024},    {16, 0, 0, -120, 0},
        {16, 512, ssAlt, 120, 1024},  {16, 512, ssAlt, -120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.moveSpeed) + " " + std::to_string(c.start) + " " +
                     std::to_string(c.shift) + " " + std::to_string(c.delta));
        SimKnob knob(0, 1024, c.start, c.moveSpeed);
        EXPECT_TRUE(knob.b.Wheel(c.shift, c.delta));
        EXPECT_EQ(knob.Value(), c.expect);
        EXPECT_EQ(knob.releases, 1) << "also when the value stays at its limit";
        EXPECT_EQ(knob.changes, c.expect != c.start ? 1 : 0);
    }
}

TEST(WheelBehavior, WheelIsSwallowedWhileDraggingOrCaptured) {
    SimKnob knob(0, 1024, 512, 16);
    knob.anyCapture = true;
    // The wheel answers true although nothing moves: the message is consumed, so it does not go on
    // to another control.
    EXPECT_TRUE(knob.b.Wheel(0, 120));
    knob.anyCapture = false;
    knob.Press();
    EXPECT_TRUE(knob.b.Wheel(0, 120));
    knob.Release();
    EXPECT_EQ(knob.Value(), 512);
    EXPECT_EQ(knob.releases, 0);
}

TEST(WheelBehavior, PauseStepHoldsTheValueForTwentyPixels) {
    // With wwPause the default value, 512, becomes the one detent.
    SimKnob knob(0, 1024, 500, 16, wwPause, 512);
    ASSERT_EQ(knob.b.PauseSteps(), std::vector<std::int32_t>{512});
    knob.Press();
    knob.Up(12);
    EXPECT_EQ(knob.Value(), 512);
    knob.Up(19);
    EXPECT_EQ(knob.Value(), 512) << "still in the detent after 19 more pixels";
    // That makes 21 pixels since the detent was reached: 20 are absorbed and the last gives one
    // step.
    knob.Up(2);
    EXPECT_EQ(knob.Value(), 513);
    knob.Release();
    // A drag that starts on the detent starts at its far end: down leaves it at once.
    knob.b.SetValueEx(512, false);
    knob.Press();
    knob.Up(-1);
    EXPECT_EQ(knob.Value(), 511);
    knob.Release();
    // Fine mode (Shift) ignores detents; the wheel stops on them.
    knob.b.SetValueEx(500, false);
    knob.Press(wbLeft, ssShift);
    knob.Up(13, ssLeft | ssShift);
    EXPECT_EQ(knob.Value(), 513);
    knob.Release();
    knob.b.SetValueEx(508, false);
    // A plain notch would go from 508 to 516; it is cut short at the detent it crosses.
    knob.b.Wheel(0, 120);
    EXPECT_EQ(knob.Value(), 512);
    knob.b.Wheel(ssAlt, -120);
    EXPECT_EQ(knob.Value(), 0) << "no detent below: the minimum";
}

// Detents closer together than a pause length: each one is measured from where the drag
// starts, so the first pixel either way moves one value (or leaves a detent the drag began on).
TEST(WheelBehavior, NearbyPauseStepsAreMeasuredFromTheDragStart) {
    struct Case {
        std::int32_t start;
        int pixels;
        std::int32_t expected;
    } cases[] = {{15, 1, 16}, {15, -1, 14}, {10, 1, 11},  {10, -1, 9},
                 {20, 1, 21}, {20, -1, 19}, {25, -1, 24}, {5, 1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.pixels);
        SimKnob knob(0, 1024, c.start, 16, 0);
        knob.b.SetPauseSteps({10, 20});
        knob.Press();
        knob.Up(c.pixels);
        EXPECT_EQ(knob.Value(), c.expected);
        knob.Release();
    }
}

TEST(WheelBehavior, EndlessKnobWrapsAroundWhileDragging) {
    // The range 0..99 holds 100 values, so wrapping adds or takes away 100: 2 − 3 = −1 becomes 99,
    // and the notch from 99 gives 107, which becomes 7.
    SimKnob knob(0, 99, 98, 16, wwEndless);
    knob.Press();
    knob.Up(1);
    EXPECT_EQ(knob.Value(), 99);
    knob.Up(1);
    EXPECT_EQ(knob.Value(), 0);
    knob.Up(2);
    EXPECT_EQ(knob.Value(), 2);
    knob.Up(-3);
    EXPECT_EQ(knob.Value(), 99);
    knob.Release();
    knob.b.Wheel(0, 120);
    EXPECT_EQ(knob.Value(), 7);
}

TEST(WheelBehavior, MiddleClickAndAltClickReset) {
    SimKnob knob(0, 1024, 100, 16, wwSmoothing, 676);
    // The reset happens on the press itself and the capture is dropped there, so no release has to
    // follow.
    knob.Press(wbMiddle);
    EXPECT_EQ(knob.Value(), 676);
    EXPECT_EQ(knob.changes, 1);
    EXPECT_EQ(knob.releases, 1);
    EXPECT_EQ(knob.captureDrops, 1);
    // The drag states met in these tests are 0 for idle, 1 for a drag, 2 for a press in a side
    // zone, 3 for an extra button's repeat and −1 for touch.
    EXPECT_EQ(knob.b.DragState(), 0);
    EXPECT_FALSE(knob.b.Pressed());
    knob.Press(wbLeft, ssAlt);
    EXPECT_EQ(knob.changes, 1) << "already at the default";
    // A reset completes a gesture even when the value was already the default, so releases goes up
    // while changes does not.
    EXPECT_EQ(knob.releases, 2);

    SimKnob none(0, 1024, 100, 16);
    // With kNoDefault there is nothing to reset to, so the middle button does nothing at all.
    none.Press(wbMiddle);
    EXPECT_EQ(none.Value(), 100);
    EXPECT_EQ(none.changes + none.releases, 0);
    none.Press(wbLeft, ssAlt); // no default: an ordinary drag
    EXPECT_EQ(none.b.DragState(), 1);
    none.Release();
}

TEST(WheelBehavior, HostEchoMovesTheDisplaySmoothlyWithoutNotifying) {
    SimKnob knob(0, 1024, 0, 16);
    knob.b.SetValueEx(1024, false);
    EXPECT_EQ(knob.Value(), 1024);
    EXPECT_EQ(knob.changes, 0);
    // The value is set at once, while the display position, a fraction of the range, catches up in
    // animation frames.
    EXPECT_EQ(knob.b.DisplayPos(), 0);
    ASSERT_TRUE(knob.smoothingAnim);
    // s = 1 − 0.01^(16 / (128 × 1.07421875)) ≈ 0.4146 per frame.
    knob.Advance(16);
    EXPECT_NEAR(knob.b.DisplayPos(), 0.4146, 1e-3);
    knob.Advance(16 * 30);
    EXPECT_EQ(knob.b.DisplayPos(), 1.0) << "snapped once close";
    EXPECT_FALSE(knob.smoothingAnim);
    EXPECT_EQ(knob.changes, 0);
    // Not showing: no smoothing, the display jumps.
    knob.showing = false;
    knob.b.SetValueEx(512, false);
    EXPECT_EQ(knob.b.DisplayPos(), 0.5);
    EXPECT_FALSE(knob.smoothingAnim);
}

TEST(WheelBehavior, DragsMoveTheDisplayAtOnceWheelAndResetSmoothly) {
    SimKnob knob(0, 1024, 512, 16, wwSmoothing, 0);
    knob.Press();
    knob.Up(16);
    EXPECT_EQ(knob.b.DisplayPos(), 528.0 / 1024);
    knob.Release();
    knob.b.Wheel(0, 120);
    // The value is already one notch higher, but the display has not moved, because no frame has
    // run yet.
    EXPECT_EQ(knob.b.DisplayPos(), 528.0 / 1024);
    EXPECT_TRUE(knob.smoothingAnim);
    knob.b.ResetToDefault();
    knob.Advance(1000);
    EXPECT_EQ(knob.b.DisplayPos(), 0.0);
}

TEST(WheelBehavior, SmoothingAlwaysArrives) {
    // A range change leaves Value outside the range: the target is kept inside 0..1.
    {
        SimKnob knob(0, 1024, 1000, 16);
        // A range change leaves the value alone, so the raw target would be 1000 / 500 = 2, a
        // position that the display could not settle on.
        knob.b.SetRange(1, 500);
        ASSERT_EQ(knob.Value(), 1000);
        knob.Advance(2000);
        EXPECT_FALSE(knob.smoothingAnim);
        EXPECT_EQ(knob.b.DisplayPos(), 1.0);
    }
    // A registry factor far too large is clamped: still there within a minute.
    {
        SimKnob knob(0, 1024, 0, 16);
        // Without a limit, a factor this large would make the step per frame practically 0 and the
        // animation would run on without end.
        knob.factor = std::numeric_limits<int>::max();
        knob.b.SetValueEx(1024, false);
        knob.Advance(60000);
        EXPECT_FALSE(knob.smoothingAnim);
        EXPECT_EQ(knob.b.DisplayPos(), 1.0);
    }
    // An interval of 0 counts as 1 ms.
    EXPECT_GT(WheelSmoothingStep(128, 0), 0.0);
    // A factor of 0 or below covers the whole distance in one step, which amounts to no smoothing.
    EXPECT_EQ(WheelSmoothingStep(0, 16), 1.0);
    EXPECT_EQ(WheelSmoothingStep(-5, 16), 1.0);
    // The endless knob takes the short way round.
    {
        // From 95 up to 5 is 10 steps through the top, against 90 downwards. An endless knob
        // spreads its 100 values over the full circle, so 5 is shown at 5 / 100 = 0.05 and not at
        // 5 / 99.
        SimKnob knob(0, 99, 95, 16, wwSmoothing | wwEndless);
        knob.b.SetValueEx(5, false);
        knob.Advance(16);
        EXPECT_GT(knob.b.DisplayPos(), 0.95) << "moving up through the top";
        knob.Advance(2000);
        EXPECT_NEAR(knob.b.DisplayPos(), 0.05, 1e-12);
    }
}

// One frame moves the display by δ × s exactly; a late frame that stands for n periods
// moves it as n frames would, and with wwUpdateOnSmooth tells OnChange once per period.
TEST(WheelBehavior, SmoothingStepsAtItsPerFrameRateAndCatchesUpOnLateFrames) {
    struct Case {
        int factor, interval, periods;
    } cases[] = {{128, 16, 1}, {128, 16, 3}, {128, 33, 2}, {50, 16, 4}, {300, 10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.factor << " / " << c.interval << " ms × " << c.periods);
        SimKnob knob(0, 1024, 0, 16, wwSmoothing | wwUpdateOnSmooth);
        knob.factor = c.factor;
        knob.interval = c.interval;
        knob.b.SetValueEx(1024, false);
        ASSERT_TRUE(knob.smoothingAnim);
        knob.changes = 0;
        const double s = 1.0 - std::pow(0.01, c.interval / (c.factor * 1.07421875));
        knob.b.SmoothingStep(c.periods);
        EXPECT_NEAR(knob.b.DisplayPos(), 1.0 - std::pow(1.0 - s, c.periods), 1e-12);
        EXPECT_EQ(knob.changes, c.periods);
    }
}

// The mouse-up order: OnRelease, then the press state, and only then the drag's end.
TEST(WheelBehavior, ReleaseAndPressChangeStillSeeTheDrag) {
    SimKnob knob(0, 1024, 512, 16);
    std::vector<std::string> seen;
    knob.onReleased = [&] {
        seen.push_back("release pressed=" + std::to_string(knob.b.Pressed()) +
                       " state=" + std::to_string(knob.b.DragState()));
    };
    knob.onPressChanged = [&] {
        seen.push_back("press " + std::to_string(knob.b.Pressed()) +
                       " state=" + std::to_string(knob.b.DragState()));
    };
    knob.Press();
    knob.Up(4);
    seen.clear();
    knob.Release();
    EXPECT_EQ(seen, (std::vector<std::string>{"release pressed=1 state=1", "press 0 state=1"}));
    EXPECT_EQ(knob.b.DragState(), 0);
    // A capture lost from inside OnRelease does not end the drag a second time.
    knob.Press();
    knob.Up(4);
    knob.releases = 0;
    knob.onReleased = [&] { knob.b.CaptureLost(); };
    knob.Release();
    EXPECT_EQ(knob.releases, 1);
    EXPECT_EQ(knob.b.DragState(), 0);
    EXPECT_FALSE(knob.b.Pressed());
}

// ---- the cursor: hidden, re-centred, back where it was pressed ------------------------

TEST(WheelBehavior, CursorIsRecentredBeforeItReachesAScreenEdge) {
    SimKnob knob(0, 1024, 0, 16);
    knob.origin = {100, 50};
    knob.Press(); // at (120, 70); the work area is 32..1048 vertically
    knob.Up(30);  // to y 40
    EXPECT_TRUE(knob.warps.empty());
    knob.Up(20); // to y 20: 12 above the work area, so it reappears 12 above the bottom
    ASSERT_EQ(knob.warps.size(), 1u);
    EXPECT_EQ(knob.warps[0], (Point{120, 1036}));
    EXPECT_EQ(knob.Value(), 50);
    knob.Up(10);
    EXPECT_EQ(knob.Value(), 60) << "the warp itself moved nothing";
    knob.Release();
    EXPECT_EQ(knob.cursor, (Point{120, 70}));
    EXPECT_EQ(knob.hideCount, 0);
    // The owner is shared by all knobs. If it stayed set after the release, the next knob pressed
    // could not start a drag.
    EXPECT_EQ(RelativeMouse().Owner, nullptr);
}

TEST(WheelBehavior, PositionsReportedFromBeforeAWarpDoNotJump) {
    SimKnob knob(0, 1024, 0, 16);
    knob.origin = {100, 50};
    knob.Press(); // at (120, 70)
    knob.Up(50);  // to y 20: warped to y 1036
    ASSERT_EQ(knob.warps.size(), 1u);
    EXPECT_EQ(knob.Value(), 50);
    // The window system still reports a move it queued before the warp (the pointer was at
    // y 17 then): 3 more pixels up, measured from y 20.
    knob.cursor = {120, 17};
    // The coordinates passed are deliberately meaningless: during a drag the motion is taken from
    // ReadCursor, so only the simulated pointer matters.
    knob.b.Move(ssLeft, 0, 0);
    EXPECT_EQ(knob.Value(), 53);
    // Then the warp arrives, then motion from the new side.
    knob.cursor = {120, 1036};
    // The jump from y 17 to 1036 has to be recognised as the warp. Read as motion it would take
    // about a thousand steps off the value.
    knob.b.Move(ssLeft, 0, 0);
    EXPECT_EQ(knob.Value(), 53);
    knob.Up(5);
    EXPECT_EQ(knob.Value(), 58);
    knob.Release();
}

TEST(WheelBehavior, ACursorClipTooSmallToRecentreInNeverWarps) {
    SimKnob knob(0, 1024, 0, 16);
    // The margin is 32 pixels on each side, 64 together, more than the 60 available. The drag goes
    // on counting from the unwarped pointer.
    knob.clip = Rect{100, 100, 160, 160}; // 60 pixels: nothing left after the margins
    knob.Press();
    for (int i = 0; i < 5; ++i)
        knob.Up(10);
    knob.Release();
    ASSERT_EQ(knob.warps.size(), 1u) << "only the return to the press point";
    EXPECT_EQ(knob.Value(), 50);
}

TEST(WheelBehavior, OnlyOneDragOwnsThePointer) {
    // Two behaviours compete for the one shared pointer owner. The second press gets no drag and
    // hides nothing, and letting it go must leave the first drag working.
    SimKnob first(0, 1024, 0, 16), second(0, 1024, 0, 16);
    first.Press();
    second.Press();
    EXPECT_TRUE(second.b.Pressed());
    EXPECT_EQ(second.b.DragState(), 0) << "the press only shows as pressed";
    EXPECT_EQ(second.hideCount, 0);
    second.Release();
    EXPECT_FALSE(second.b.Pressed());
    first.Up(5);
    EXPECT_EQ(first.Value(), 5);
    first.Release();
}

TEST(WheelBehavior, ASecondButtonLetGoDuringADragDoesNotEndIt) {
    SimKnob knob(0, 1024, 512, 16);
    knob.Press();
    knob.b.Press(wbRight, ssLeft | ssRight, 20, 20);
    // 8 pixels at a quarter of the speed are 2 steps. Once the right button is up, one pixel is
    // one step again.
    knob.Up(8, ssLeft | ssRight); // slow motion while the right button is held
    EXPECT_EQ(knob.Value(), 514);
    knob.b.Release(wbRight, ssLeft, 20, 20);
    EXPECT_EQ(knob.b.DragState(), 1);
    knob.Up(1);
    EXPECT_EQ(knob.Value(), 515);
    knob.Release();
    EXPECT_EQ(knob.b.DragState(), 0);
}

// ---- capture loss ---------------------------------------------------------------------

TEST(WheelBehavior, CaptureLostEndsADragOrARepeatAndLeavesNothingBehind) {
    // The left button covers an ordinary drag, the extra button the repeat with its timer and
    // explicit capture. Both have to be taken down by the same call.
    for (TWheelButton button : {wbLeft, wbX2}) {
        SCOPED_TRACE(int(button));
        SimKnob knob(0, 1024, 512, 16);
        knob.Press(button);
        knob.Up(4);
        knob.Advance(100);
        knob.b.CaptureLost();
        EXPECT_EQ(knob.b.DragState(), 0);
        EXPECT_FALSE(knob.b.Pressed());
        EXPECT_EQ(knob.hideCount, 0);
        EXPECT_EQ(knob.cursor, (Point{120, 120}));
        EXPECT_EQ(RelativeMouse().Owner, nullptr);
        EXPECT_EQ(knob.repeatDue, -1);
        EXPECT_FALSE(knob.explicitCapture);
        EXPECT_EQ(knob.releases, 1);
        const int value = knob.Value();
        knob.Advance(200);
        // The real button-up can still arrive after the capture has gone. It must neither move the
        // value nor complete the gesture a second time.
        knob.Release(button);
        EXPECT_EQ(knob.Value(), value);
        EXPECT_EQ(knob.releases, 1);
    }
}

// ---- auto-repeat and side zones -------------------------------------------------------

TEST(WheelBehavior, ExtraButtonsRepeatOnTheSimulatedClock) {
    // The press itself makes the first step and each tick adds one: 1 + 4 = 5 for the plain case
    // and 1 + 8 = 9 with Shift. The narrow range moves only at the press, since its first tick
    // would come at 240.
    struct Case {
        std::int32_t max;
        TWheelButton button;
        TShiftState shift;
        std::vector<int> ticks; // times of the repeat ticks in the first 130 ms
        int valueAt130;
    } cases[] = {
        // Wide range: 30 ms first delay and period; one step of MoveSpeed / 16 each.
        {1024, wbX2, 0, {30, 60, 90, 120}, 512 + 5},
        {1024, wbX1, 0, {30, 60, 90, 120}, 512 - 5},
        // Narrow range: 240 ms first delay, then 60.
        {20, wbX2, 0, {}, 11},
        // Shift: SideDir 33, interval 30 × 2^(−32/32) = 15, and steps of 1.
        {1024, wbX2, ssShift, {15, 30, 45, 60, 75, 90, 105, 120}, 512 + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.max) + " " + std::to_string(int(c.button)));
        SimKnob knob(0, c.max, c.max == 20 ? 10 : 512, 16);
        knob.Press(c.button, c.shift);
        EXPECT_EQ(knob.b.DragState(), 3);
        EXPECT_TRUE(knob.explicitCapture);
        EXPECT_EQ(knob.hideCount, 1);
        knob.Advance(130);
        EXPECT_EQ(knob.repeatTimes, c.ticks);
        EXPECT_EQ(knob.Value(), c.valueAt130);
        knob.Release(c.button);
        EXPECT_EQ(knob.repeatDue, -1);
        EXPECT_EQ(knob.releases, 1) << "a repeat always completes a gesture";
        EXPECT_EQ(knob.hideCount, 0);
        knob.Advance(100);
        EXPECT_EQ(knob.Value(), c.valueAt130);
    }
}

TEST(WheelBehavior, SideZonesOfAnIncrementKnob) {
    SimKnob knob(0, 1024, 512, 16, wwIncMode);
    knob.hot = {0, 0, 40, 60}; // big zones 20, small 7
    struct Hover {
        int y, sideDir, cursor;
    } hovers[] = {{0, 7, kZoneCursorUp},
                  {6, 1, kZoneCursorUp},
                  {10, 0, 0},
                  {30, 0, 0},
                  {59, -7, kZoneCursorDown}};
    for (const Hover& h : hovers) {
        SCOPED_TRACE(h.y);
        knob.b.Move(0, 20, h.y);
        EXPECT_EQ(knob.b.SideDir(), h.sideDir);
        EXPECT_EQ(knob.zoneCursor, h.cursor);
    }
    knob.b.Move(0, 20, 2);
    knob.b.Press(wbLeft, ssLeft, 20, 2);
    EXPECT_EQ(knob.b.DragState(), 2);
    EXPECT_EQ(knob.hideCount, 0) << "a zone press keeps the cursor";
    EXPECT_EQ(knob.Value(), 513) << "moved once at the press";
    // Deeper in the zone repeats faster: 30 × 2^((1 − 5) / 32) ≈ 28 ms.
    knob.Advance(27);
    EXPECT_EQ(knob.Value(), 513);
    knob.Advance(1);
    EXPECT_EQ(knob.Value(), 514);
    knob.b.Release(wbLeft, 0, 20, 2);
    EXPECT_EQ(knob.zoneCursor, 0);
    EXPECT_EQ(knob.releases, 1);

    // Shift, or a press-and-hold (a right press from a finger or pen), drags instead.
    struct Press {
        TWheelButton button;
        TShiftState shift;
        int dragState;
    } presses[] = {{wbLeft, ssLeft, 2},
                   {wbLeft, ssLeft | ssShift, 1},
                   {wbRight, ssRight | ssTouch, 1},
                   {wbRight, ssRight | ssPen, 1},
                   {wbRight, ssRight, 2}};
    for (const Press& p : presses) {
        SCOPED_TRACE(testing::Message() << "shift " << p.shift);
        knob.b.Move(0, 20, 2);
        ASSERT_EQ(knob.b.SideDir(), 5);
        knob.b.Press(p.button, p.shift, 20, 2);
        EXPECT_EQ(knob.b.DragState(), p.dragState);
        knob.b.Release(p.button, 0, 20, 2);
        ASSERT_EQ(knob.b.DragState(), 0);
    }
}

// ---- click-to-set, delayed change, glow -----------------------------------------------

TEST(WheelBehavior, CtrlClickWithTheRightCtrlSetsTheValueAtThePoint) {
    SimKnob knob(0, 1024, 512, 16);
    // The return value is a set of bits: 1 says that a value was found, and 2 added to it, as in
    // the 3 further down, lets the press go on as a drag.
    knob.valueAtPoint = [](int, int, std::int32_t& v) {
        v = 100;
        return 1;
    };
    knob.Press(wbLeft, ssCtrl);
    EXPECT_EQ(knob.Value(), 512) << "left Ctrl: a slow drag";
    knob.Release();
    knob.rightCtrl = true;
    knob.Press(wbLeft, ssCtrl);
    EXPECT_EQ(knob.Value(), 100);
    EXPECT_EQ(knob.changes, 1);
    EXPECT_EQ(knob.releases, 1);
    EXPECT_EQ(knob.b.DragState(), 0) << "no keep-dragging bit: the press ends there";
    // With keep-dragging the press goes on as a drag from the new value.
    knob.valueAtPoint = [](int, int, std::int32_t& v) {
        v = 200;
        return 3;
    };
    knob.Press(wbLeft, ssCtrl);
    EXPECT_EQ(knob.b.DragState(), 1);
    // Ctrl is still held, yet 2 pixels give 2 steps instead of half a step, because the Ctrl that
    // chose the value no longer slows the drag.
    knob.Up(2, ssLeft | ssCtrl);
    EXPECT_EQ(knob.Value(), 202) << "the slow-motion mask was cleared";
    knob.Release();
}

TEST(WheelBehavior, DelayedChangeReleasesSixtyMillisecondsAfterTheLastMove) {
    SimKnob knob(0, 1024, 512, 16, wwDelayedChange);
    knob.Press();
    knob.Up(1);
    knob.Advance(40);
    // The second move at 40 pushes the due time from 60 to 100, so a series of moves gives one
    // release after the last of them.
    knob.Up(1);
    knob.Advance(59);
    EXPECT_EQ(knob.releases, 0);
    knob.Advance(1);
    EXPECT_EQ(knob.releases, 1);
    knob.Up(1);
    // The move just before has armed the timer for 160; the release reports at once and takes that
    // timer away.
    knob.Release();
    EXPECT_EQ(knob.releases, 2);
    knob.Advance(100);
    EXPECT_EQ(knob.releases, 2) << "the release cancelled the pending one";
}

TEST(WheelBehavior, HoverGlowRisesAndFallsOrJumpsWithoutAnimations) {
    SimKnob knob(0, 1024, 512, 16);
    knob.b.FXWhen = FX_OnOver;
    knob.b.MouseEnter();
    EXPECT_TRUE(knob.glowAnim);
    knob.Advance(16);
    // The rise closes all but a hundredth of the gap in 300 ms, so one frame of 16 ms covers 1 −
    // 0.01^(16/300) of it.
    EXPECT_NEAR(knob.b.FXLevel(), 1 - std::pow(0.01, 16.0 / 300), 1e-6);
    knob.Advance(1000);
    EXPECT_EQ(knob.b.FXLevel(), 1.0f);
    EXPECT_FALSE(knob.glowAnim);
    knob.b.MouseLeave();
    knob.Advance(3000);
    EXPECT_EQ(knob.b.FXLevel(), 0.0f);
    // With fancy animations off the level jumps to its end and no animation is started.
    knob.fancy = 0;
    knob.b.MouseEnter();
    EXPECT_EQ(knob.b.FXLevel(), 1.0f);
    EXPECT_FALSE(knob.glowAnim);
}

TEST(WheelBehavior, TouchDragsTwiceAsFastAndDampsWhenItWandersSideways) {
    SimKnob knob(0, 1024, 512, 16, wwSmoothing, 0);
    knob.b.TouchBegin(ssTouch);
    EXPECT_EQ(knob.b.DragState(), -1);
    EXPECT_TRUE(knob.b.Pressed());
    // Touch moves are given as differences in pixels and do not go through the simulated pointer.
    knob.b.TouchMove(0, -10); // 10 pixels up: 20 logical units
    EXPECT_EQ(knob.Value(), 532);
    EXPECT_TRUE(knob.smoothingAnim) << "touch drags are smoothed";
    knob.b.TouchMove(30, 0); // 60 units sideways: 48 beyond the 12 allowed
    EXPECT_EQ(knob.Value(), 532);
    // 532 + 16.93 is 548.93, shown as 549. The damping applies to later upward motion; the
    // sideways move alone changed nothing.
    knob.b.TouchMove(0, -10); // 20 × 2^(−0.005 × 48) ≈ 16.93 units
    EXPECT_EQ(knob.Value(), 549);
    knob.b.TouchEnd();
    EXPECT_EQ(knob.b.DragState(), 0);
    EXPECT_FALSE(knob.b.Pressed());
    EXPECT_EQ(knob.releases, 1);
    knob.b.TwoFingerTap();
    EXPECT_EQ(knob.Value(), 0);
    knob.b.TouchBegin(ssTouch | ssAlt);
    EXPECT_EQ(knob.b.DragState(), 0) << "Alt with a default resets instead";
}

// ---- range arithmetic at the limits ---------------------------------------------------

TEST(WheelBehavior, FullIntegerRangeNeitherOverflowsNorLoops) {
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    SimKnob knob(lo, hi, hi, 32, wwEndless);
    // 8 steps at MoveSpeed 32 are 8 × 32 / 16 = 16. One above the top is the lowest value, so 16
    // above is lo + 15. The sum does not fit in 32 bits and has to be formed in a wider type.
    knob.b.StepBy(8);
    EXPECT_EQ(knob.Value(), lo + 15) << "16 up from the top, wrapped";
    knob.b.StepRaw(-16);
    EXPECT_EQ(knob.Value(), hi);
    // Without wwEndless the same steps stop at the ends of the range instead of wrapping.
    knob.b.SetOptions(0);
    knob.b.StepBy(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(knob.Value(), hi);
    knob.b.SetValueEx(lo, false);
    knob.Press();
    knob.Up(-5000);
    EXPECT_EQ(knob.Value(), lo);
    knob.Release();
    // A reversed range (span ≤ 0) clamps instead of wrapping for ever.
    SimKnob reversed(10, 5, 7, 16, wwEndless);
    reversed.b.StepBy(100);
    EXPECT_EQ(reversed.Value(), 5);
    // Steps in either direction end at 5, the upper bound, which wins when the bounds are
    // reversed.
    reversed.b.ApplyValue(true, true, -1000000000000LL);
    EXPECT_EQ(reversed.Value(), 5);
    // The range 0..3 has 4 values: 9 − 2 × 4 = 1, and −1 + 4 = 3.
    EXPECT_EQ(WrapIntoRange(9, 0, 3), 1);
    EXPECT_EQ(WrapIntoRange(-1, 0, 3), 3);
}

TEST(WheelBehavior, FreeingTheKnobFromItsOwnChangeHandlerStopsEverything) {
    SimKnob knob(0, 1024, 512, 16, wwDelayedChange);
    // Stands in for a handler that frees the control: Alive answers false from the moment Changed
    // returns, and the behaviour has to ask before it goes on to arm the delayed release.
    knob.onChange = [&] { knob.alive = false; };
    knob.Press();
    knob.Up(3);
    EXPECT_EQ(knob.changes, 1);
    EXPECT_EQ(knob.delayedDue, -1) << "no timer armed for a control that is going";
    knob.b.CaptureLost(); // what the control's destruction runs
    EXPECT_EQ(knob.hideCount, 0);
    EXPECT_EQ(RelativeMouse().Owner, nullptr);
}

} // namespace
} // namespace tandem

// Touch on the controls, through the headless window system: recorded finger sequences on
// the editor's knobs, on a slider and on the switch, with the value after every step; the
// knob on a window without raw touch (the system's gestures and mouse input made from
// touch); and a knob freed by its own handler in the middle of a touch message.
#include "gui/controls/switch_selector.h"
#include "gui/controls/vector_slider.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "settings/touch_tools.h"
#include "tests/gui/controls/knob_panel.h"
#include "tests/gui/controls/paint_support.h"

#include "framework/application.h"
#include "tests/support/touch_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tandem::test {
namespace {

void Pump() {
    Application().ProcessMessages();
}

constexpr TouchDeviceInfo kTouchScreen{NID_INTEGRATED_TOUCH | NID_MULTI_INPUT | NID_READY, 10};
constexpr Point kHost{100, 100};

// One step of a recorded sequence: the fingers' frame, the time since the step before, and
// the control's value after it.
struct Step {
    std::vector<TouchContactInput> frame;
    std::uint32_t after;
    std::int32_t value;
};

// The editor's knobs (knob_panel.h), the Q gauge as a slider that is not disabled, and the
// Center switch, on a composition-root panel in a host window. Whether the panel takes raw
// touch depends on the touch device the system reports when the touch tools start.
class TouchPanel : public ::testing::Test {
protected:
    void SetUp() override { Start(kTouchScreen); }
    void Start(const TouchDeviceInfo& device) {
        testing::StartFonts();
        HeadlessSetTouchDevice(device);
        StartTouchTools();
        host = HeadlessCreateForeignWindow({kHost.x, kHost.y, kHost.x + 500, kHost.y + 200});
        panel = new KnobPanel;
        slider = new TVectorSlider(panel);
        slider->SetOrientation(trHorizontal);
        slider->SetBounds(56, 84, 108, 14);
        slider->SetMin(0);
        slider->SetMax(1024);
        slider->SetValue(512);
        slider->SetMoveSpeed(16);
        slider->SetParent(panel);
        toggle = new TSwitchSelector(panel);
        toggle->SetNumRows(2);
        toggle->SetBounds(240, 20, 41, 52);
        toggle->SetValue(0);
        toggle->SetParent(panel);
        panel->SetParentWindow(host);
        Pump();
        for (CountingKnob* k : panel->knobs) {
            k->OnContextPopup = [this](TObject*, Point, bool& handled) {
                ++contextPopups;
                handled = true;
            };
        }
    }
    void TearDown() override {
        delete panel;
        HeadlessDestroyForeignWindow(host);
        Pump();
        EXPECT_EQ(TouchEngine()->RecordCount(), 0);
        StopTouchTools();
        HeadlessSetTouchDevice({});
    }
    // The centre of a control on the screen.
    static Point Centre(TControl* c) {
        return c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    }
    void Play(const std::vector<Step>& steps, const std::function<std::int32_t()>& value) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            time += steps[i].after;
            InputTouch(steps[i].frame, time);
            Pump();
            EXPECT_EQ(value(), steps[i].value);
        }
        time += 10000; // the next sequence starts long after
    }
    HWND host = 0;
    KnobPanel* panel = nullptr;
    TVectorSlider* slider = nullptr;
    TSwitchSelector* toggle = nullptr;
    int contextPopups = 0;
    std::uint32_t time = 50000;
};

TEST_F(TouchPanel, ThePanelTakesRawTouch) {
    EXPECT_TRUE(IsTouchWindow(panel->Handle(), nullptr));
    EXPECT_TRUE(CanRegisterTouch());
}

TEST_F(TouchPanel, RecordedFingersOnTheFrequencyKnob) {
    CountingKnob* knob = panel->knobs[1]; // Freq: 0..1024, default 512, 16 steps per unit
    const Point c = Centre(knob);
    const double x = c.x, y = c.y;
    const double pi = std::numbers::pi;
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
        int releases;
        int contextPopups;
    } sequences[] = {
        {"a tap leaves the value", {{{Down(1, x, y)}, 0, 600}, {{Up(1, x, y)}, 80, 600}}, 0, 0},
        {"a double tap resets",
         {{{Down(1, x, y)}, 0, 600},
          {{Up(1, x, y)}, 80, 600},
          {{Down(2, x + 2, y - 1)}, 150, 512},
          {{Up(2, x + 2, y - 1)}, 80, 512}},
         1,
         0},
        {"two taps far apart in time do not",
         {{{Down(1, x, y)}, 0, 600},
          {{Up(1, x, y)}, 80, 600},
          {{Down(2, x, y)}, 900, 600},
          {{Up(2, x, y)}, 80, 600}},
         0,
         0},
        {"press and hold asks for the menu and leaves the value",
         {{{Down(1, x, y)}, 0, 600}, {{Up(1, x, y)}, kPressAndHoldMs + 200, 600}},
         0,
         1},
        // Up is more: 2 units per pixel; sideways beyond 12 units damps by 2^(-0.005 x).
        {"a drag up, sideways, and up again",
         {{{Down(1, x, y)}, 0, 600},
          {{Move(1, x, y - 4)}, 16, 608},
          {{Move(1, x, y - 10)}, 16, 620},
          {{Move(1, x + 30, y - 10)}, 16, 620},
          {{Move(1, x + 30, y - 20)}, 16, 637},
          {{Up(1, x + 30, y - 20)}, 16, 637}},
         1,
         0},
        {"a drag down below the range stops at the end",
         {{{Down(1, x, y)}, 0, 600}, {{Move(1, x, y + 400)}, 16, 0}, {{Up(1, x, y + 400)}, 16, 0}},
         1,
         0},
        {"two fingers tapping reset",
         {{{Down(1, x - 6, y), Down(2, x + 6, y)}, 0, 600},
          {{Up(1, x - 6, y), Up(2, x + 6, y)}, 120, 512}},
         2,
         0},
        // Half a unit per pixel of spread.
        {"two fingers spreading",
         {{{Down(1, x - 10, y), Down(2, x + 10, y)}, 0, 600},
          {{Move(1, x - 20, y), Move(2, x + 20, y)}, 16, 610},
          {{Move(1, x - 30, y), Move(2, x + 30, y)}, 16, 620},
          {{Up(1, x - 30, y), Up(2, x + 30, y)}, 16, 620}},
         1,
         0},
        // 64 units per radian, clockwise up.
        {"two fingers turning a quarter clockwise",
         {{{Down(1, x - 10, y), Down(2, x + 10, y)}, 0, 600},
          {{Move(1, x - 10 * std::cos(pi / 8), y - 10 * std::sin(pi / 8)),
            Move(2, x + 10 * std::cos(pi / 8), y + 10 * std::sin(pi / 8))},
           16,
           625},
          {{Move(1, x, y - 10), Move(2, x, y + 10)}, 16, 701},
          {{Up(1, x, y - 10), Up(2, x, y + 10)}, 16, 701}},
         1,
         0},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        knob->SetValue(600);
        knob->releases = 0;
        contextPopups = 0;
        Play(s.steps, [&] { return knob->Value(); });
        EXPECT_EQ(knob->releases, s.releases);
        EXPECT_EQ(contextPopups, s.contextPopups);
        EXPECT_EQ(knob->DragState(), 0);
        EXPECT_FALSE(knob->Pressed());
        EXPECT_EQ(RelativeMouse().Owner, nullptr) << "no mouse drag from the touch";
    }
}

TEST_F(TouchPanel, AFingerDragsTheSliderAlongItsRail) {
    const Point c = Centre(slider);
    const double x = c.x, y = c.y;
    // Rightwards is more on a horizontal slider, 2 units per pixel.
    Play({{{Down(1, x, y)}, 0, 512},
          {{Move(1, x + 10, y)}, 16, 532},
          {{Move(1, x + 5, y)}, 16, 522},
          {{Move(1, x + 5, y - 3)}, 16, 522},
          {{Up(1, x + 5, y - 3)}, 16, 522},
          {{Down(2, x - 40, y)}, 500, 522},
          {{Up(2, x - 40, y)}, 60, 522}},
         [&] { return slider->Value(); });
}

TEST_F(TouchPanel, ATapOnTheSwitchIsAClick) {
    const Point on = toggle->ClientToScreen({20, 39}), off = toggle->ClientToScreen({20, 12});
    Play({{{Down(1, on.x, on.y)}, 0, 0},
          {{Up(1, on.x, on.y)}, 80, 1},
          {{Down(2, off.x, off.y)}, 1000, 1},
          {{Up(2, off.x, off.y)}, 80, 0}},
         [&] { return toggle->Value(); });
}

// Mouse input from a pen is still the mouse's, three times as fast; mouse input the system
// made from touch is left to the contacts the knob has from the touch engine already.
TEST_F(TouchPanel, TheKnobTakesPenInputAsTheMouseAndLeavesTouchMadeMouseInputAlone) {
    CountingKnob* knob = panel->knobs[1];
    const Point c = Centre(knob);
    const struct {
        const char* name;
        std::uintptr_t extraInfo;
        std::int32_t after;
    } cases[] = {
        {"a mouse", 0, 610},
        {"a pen", MI_WP_SIGNATURE, 630},
        {"touch", MI_WP_SIGNATURE | MI_TOUCH_FLAG, 600},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        knob->SetValue(600);
        InputMouseExtraInfo(k.extraInfo);
        InputMouseMove(c);
        InputMouseButton(MouseButton::Left, true, c);
        Pump();
        InputMouseMove({c.x, c.y - 10});
        Pump();
        EXPECT_EQ(knob->Value(), k.after);
        Point at;
        GetCursorPos(&at);
        InputMouseButton(MouseButton::Left, false, at);
        InputMouseExtraInfo(0);
        Pump();
        EXPECT_EQ(knob->DragState(), 0);
    }
}

// The fault: a knob freed by its own change handler in the middle of a touch message. The
// message goes on without it; nothing of it is called or kept afterwards.
TEST_F(TouchPanel, AKnobFreedByItsHandlerMidDragIsDoneWith) {
    CountingKnob* knob = panel->knobs[1];
    CountingKnob* other = panel->knobs[3];
    const Point c = Centre(knob), o = Centre(other);
    int changes = 0, releases = 0;
    knob->OnChange = [&](TObject*) {
        ++changes;
        knob->Free();
        panel->knobs[1] = nullptr;
    };
    knob->OnRelease = [&](TObject*) { ++releases; };
    const std::int32_t otherStart = other->Value();
    InputTouch({Down(1, c.x, c.y), Down(2, o.x, o.y)}, time += 10);
    Pump();
    // Both fingers move in one message: the first one's change frees its knob.
    InputTouch({Move(1, c.x, c.y - 10), Move(2, o.x, o.y - 10)}, time += 16);
    Pump();
    EXPECT_EQ(panel->knobs[1], nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(releases, 0) << "a knob that is gone fires nothing more";
    EXPECT_EQ(other->Value(), otherStart + 20) << "the other knob's finger still counts";
    InputTouch({Move(1, c.x, c.y - 20), Move(2, o.x, o.y - 20)}, time += 16);
    InputTouch({Up(1, c.x, c.y - 20), Up(2, o.x, o.y - 20)}, time += 16);
    Pump();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(other->Value(), otherStart + 40);
    EXPECT_EQ(other->releases, 1);
}

// Without a touch device nothing registers: the system's gestures and the mouse input it
// makes from the first finger (marked as touch) reach the knob instead.
class TouchWithoutRawTouch : public TouchPanel {
protected:
    void SetUp() override { Start({}); }
};

TEST_F(TouchWithoutRawTouch, TheKnobTakesTouchAsTheMouseAndTheSystemsGestures) {
    EXPECT_FALSE(IsTouchWindow(panel->Handle(), nullptr));
    CountingKnob* knob = panel->knobs[1];
    const Point c = Centre(knob);
    const double x = c.x, y = c.y;
    knob->SetValue(600);
    // A touch drag of the mouse: three times the mouse's speed, from where it went down.
    Play(
        {{{Down(1, x, y)}, 0, 600}, {{Move(1, x, y - 10)}, 16, 630}, {{Up(1, x, y - 10)}, 16, 630}},
        [&] { return knob->Value(); });
    EXPECT_EQ(knob->releases, 1);
    EXPECT_EQ(RelativeMouse().Owner, nullptr);
    // Two fingers spreading make the system's zoom gesture: half a unit per pixel.
    Play({{{Down(1, x - 10, y), Down(2, x + 10, y)}, 0, 630},
          {{Move(1, x - 20, y), Move(2, x + 20, y)}, 16, 640},
          {{Move(1, x - 30, y), Move(2, x + 30, y)}, 16, 650},
          {{Up(1, x - 30, y), Up(2, x + 30, y)}, 16, 650}},
         [&] { return knob->Value(); });
    EXPECT_EQ(knob->releases, 2);
    // And a two-finger tap resets.
    Play({{{Down(1, x - 6, y), Down(2, x + 6, y)}, 0, 650},
          {{Up(1, x - 6, y), Up(2, x + 6, y)}, 120, 512}},
         [&] { return knob->Value(); });
}

} // namespace
} // namespace tandem::test

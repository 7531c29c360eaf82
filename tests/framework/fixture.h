// A borderless form at (100, 100), 200 x 100, white, on the headless window system, with one
// windowless child that records its mouse events at (20, 30), 40 x 20 (screen 120..160,
// 130..150).
#pragma once

#include "framework/application.h"
#include "framework/controls.h"
#include "framework/forms.h"

#include "platform/headless/headless.h"
#include "platform/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandem::test {

// Input is injected into a queue and handled here, so a test calls this before it checks what the
// handlers did.
inline void Pump() {
    Application().ProcessMessages();
}

// Records "down B x,y", "up B x,y", "move x,y", "click" and "lost" (MouseCaptureLost).
template <typename Base> class Recording : public Base {
public:
    using Base::Base;
    std::vector<std::string> events;

protected:
    // The button is written as its enum value, left as 0 and right as 1. Positions count from the
    // control's own corner: screen (125, 135) on the spot gives "down 0 5,5".
    void MouseDown(TMouseButton b, TShiftState, int x, int y) override {
        events.push_back("down " + std::to_string(int(b)) + " " + At(x, y));
    }
    void MouseUp(TMouseButton b, TShiftState, int x, int y) override {
        events.push_back("up " + std::to_string(int(b)) + " " + At(x, y));
    }
    void MouseMove(TShiftState, int x, int y) override { events.push_back("move " + At(x, y)); }
    void Click() override { events.push_back("click"); }
    void MouseCaptureLost() override {
        // Noted before the base handler runs, so entries it causes come after "lost".
        events.push_back("lost");
        Base::MouseCaptureLost();
    }

private:
    static std::string At(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
};

// A windowless recording control that paints itself in `fill`.
class Spot : public Recording<TGraphicControl> {
public:
    using Recording::Recording;
    std::uint32_t fill = 0x0000FF;

protected:
    void Paint() override { FillSolidRect(Canvas()->Handle(), {0, 0, Width(), Height()}, fill); }
};

using Pad = Recording<TCustomControl>;

class Framework : public ::testing::Test {
protected:
    void SetUp() override {
        // The form has no owner, so TearDown deletes it; the spot belongs to the form and goes
        // with it.
        form = new TForm(nullptr);
        form->BorderStyle = TFormBorderStyle::bsNone;
        form->SetBounds(100, 100, 200, 100);
        form->SetColor(clWhite);
        spot = new Spot(form);
        spot->SetBounds(20, 30, 40, 20);
        spot->SetParent(form);
        form->Show();
        Pump();
    }
    void TearDown() override {
        delete form;
        // Handles what the deletion left in the queue, so the next test does not start with it.
        Pump();
        // The application outlives the test, and a hint handler left on it could refer to locals
        // that are gone.
        Application().OnHint = nullptr;
    }
    void Click(Point screen, MouseButton b = MouseButton::Left) {
        InputMouseMove(screen);
        InputMouseButton(b, true, screen);
        InputMouseButton(b, false, screen);
        Pump();
    }
    // Leaves the button down, and with it any capture the press began, until a Release of the same
    // button.
    void Press(Point screen, MouseButton b = MouseButton::Left) {
        InputMouseMove(screen);
        InputMouseButton(b, true, screen);
        Pump();
    }
    // Moves first, so a release elsewhere records a move there before the "up".
    void Release(Point screen, MouseButton b = MouseButton::Left) {
        InputMouseMove(screen);
        InputMouseButton(b, false, screen);
        Pump();
    }
    TForm* form = nullptr;
    Spot* spot = nullptr;
};

} // namespace tandem::test

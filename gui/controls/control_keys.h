// The keyboard on a panel of windowless controls: which control has the focus (in the
// panel's reading order), the ring that shows it, and what a key does to a focused selector.
// The window with the keyboard focus is the panel's; these say which of its controls the keys
// are for.
//
// Calling order: TKeyFocus::SetOrder once the controls exist; Focus on a click, Move on Tab,
// SelectorKeyDown for every other key while Focused() is set (a key it does not take goes on
// to the host window as before); Clear when the keyboard goes back to the host.
//
// GUI thread only.
#pragma once

#include "gui/controls/quick_controls.h"

#include <functional>
#include <vector>

namespace tandem {

class TCustomSelector;

// What `key` does to the focused `control`, done: true when the control took it. A knob:
// Up/Right a wheel notch (Ctrl a quarter of one, Shift the wheel's Shift step), Down/Left the
// same back, Page Up/Down the Shift step, Home/End the range's ends, Delete/Backspace the
// default. With `detent` above 0 the steps go from one multiple of it (counted from Min) to the
// next instead, so that a knob of a few settings steps through them. Any other selector (a
// switch): Space or Enter the next value, after the last the first. Every change notifies as a
// gesture does (OnChange). Keys with Alt, or with Ctrl but an arrow, are the host's.
bool SelectorKeyDown(TCustomSelector& control, std::uint16_t key, TShiftState shift,
                     std::int32_t detent = 0);

// Which of a panel's controls the keys are for.
class TKeyFocus {
public:
    // The controls in the order Tab visits them.
    void SetOrder(std::vector<TControl*> order) { order_ = std::move(order); }
    const std::vector<TControl*>& Order() const { return order_; }
    TControl* Focused() const { return focused_; }
    // Whether the focus was last given by a key (Tab), which is when it is shown.
    bool ByKeyboard() const { return byKeyboard_; }

    // Gives `control` (one of the order, else nothing) the focus; a click passes false.
    void Focus(TControl* control, bool byKeyboard);
    // Tab (+1) or Shift+Tab (-1): the next control of the order that can take the focus,
    // around the end; the first or the last when none had it.
    void Move(int dir);
    void Clear();

    // After every change of Focused() or ByKeyboard().
    std::function<void()> OnChange;

private:
    static bool Takes(TControl* c) { return c && c->Visible() && c->Enabled(); }
    void Set(TControl* control, bool byKeyboard);

    std::vector<TControl*> order_;
    TControl* focused_ = nullptr;
    bool byKeyboard_ = false;
};

// The ring around the focused control: a windowless, mouse-transparent frame drawn above its
// siblings. Hidden, it is left out of painting altogether, so a panel without a focus draws as
// it did before there was one.
class TFocusRing : public TQuickGraphicControl {
public:
    explicit TFocusRing(TComponent* owner);

    void SetRingColor(TColor c);
    // Around `target` (a sibling) grown by the ring's gap, or hidden for null.
    void Show(TControl* target);
    void Paint() override;

    static constexpr int kGap = 2; // logical pixels between the control and the ring
    static constexpr int kWidth = 1;

private:
    TColor ringColor_ = 0xFFFFFF;
};

} // namespace tandem

#include "gui/controls/control_keys.h"

#include "graphics/colors.h"
#include "gui/controls/custom_wheel.h"

#include <algorithm>

namespace tandem {

namespace {

// The next multiple of `detent` counted from `min`, beyond `value` in the direction `dir`.
std::int64_t NextDetent(std::int64_t value, std::int64_t min, std::int64_t detent, int dir) {
    const std::int64_t offset = value - min;
    std::int64_t k = offset / detent;
    if (dir < 0 && k * detent == offset) --k;
    if (dir > 0) ++k;
    return min + k * detent;
}

bool KnobKeyDown(TCustomWheel& knob, std::uint16_t key, TShiftState shift, std::int32_t detent) {
    const bool ctrl = shift & ssCtrl, shifted = shift & ssShift;
    int dir = 0;
    bool page = false;
    switch (key) {
    case VK_UP:
    case VK_RIGHT:
        dir = 1;
        break;
    case VK_DOWN:
    case VK_LEFT:
        dir = -1;
        break;
    case VK_PRIOR:
        dir = 1;
        page = true;
        break;
    case VK_NEXT:
        dir = -1;
        page = true;
        break;
    default:
        break;
    }
    if (dir != 0) {
        if (page && ctrl) return false;
        if (detent > 0) {
            knob.ApplyValue(true, true, NextDetent(knob.Value(), knob.Min(), detent, dir));
            return true;
        }
        // The wheel's notch is 8; its Ctrl step is half that, the keys' a quarter.
        std::int64_t d = 8;
        if (page || shifted)
            d *= knob.WheelShiftFactor();
        else if (ctrl)
            d = 2;
        knob.StepBy(dir * d);
        return true;
    }
    if (ctrl) return false;
    switch (key) {
    case VK_HOME:
        knob.ApplyValue(true, true, knob.Min());
        return true;
    case VK_END:
        knob.ApplyValue(true, true, knob.Max());
        return true;
    case VK_DELETE:
    case VK_BACK:
        knob.ResetToDefault();
        return true;
    default:
        return false;
    }
}

} // namespace

bool SelectorKeyDown(TCustomSelector& control, std::uint16_t key, TShiftState shift,
                     std::int32_t detent) {
    if (shift & ssAlt) return false;
    if (auto* knob = dynamic_cast<TCustomWheel*>(&control))
        return KnobKeyDown(*knob, key, shift, detent);
    if ((key != VK_SPACE && key != VK_RETURN) || (shift & (ssCtrl | ssShift))) return false;
    const std::int64_t next =
        control.Value() >= control.Max() ? control.Min() : control.Value() + 1;
    control.SetValueEx(next, true);
    return true;
}

// ---- TKeyFocus ---------------------------------------------------------------------------

void TKeyFocus::Set(TControl* control, bool byKeyboard) {
    if (control == focused_ && byKeyboard == byKeyboard_) return;
    focused_ = control;
    byKeyboard_ = control && byKeyboard;
    if (OnChange) OnChange();
}

void TKeyFocus::Focus(TControl* control, bool byKeyboard) {
    if (std::find(order_.begin(), order_.end(), control) == order_.end()) return;
    Set(control, byKeyboard);
}

void TKeyFocus::Move(int dir) {
    const auto n = std::int64_t(order_.size());
    if (n == 0) return;
    const auto at = std::find(order_.begin(), order_.end(), focused_);
    std::int64_t i = at == order_.end() ? (dir > 0 ? -1 : n) : at - order_.begin();
    for (std::int64_t tries = 0; tries < n; ++tries) {
        i = ((i + dir) % n + n) % n;
        if (Takes(order_[std::size_t(i)])) {
            Set(order_[std::size_t(i)], true);
            return;
        }
    }
}

void TKeyFocus::Clear() {
    Set(nullptr, false);
}

// ---- TFocusRing --------------------------------------------------------------------------

TFocusRing::TFocusRing(TComponent* owner) : TQuickGraphicControl(owner) {
    SetQuickOptions((QuickOptions() | QuickOption::Transparent | QuickOption::NoFlicker) &
                    ~(QuickOption::Solid | QuickOption::TouchTarget));
    SetVisible(false);
}

void TFocusRing::SetRingColor(TColor c) {
    ringColor_ = c;
    Invalidate();
}

void TFocusRing::Show(TControl* target) {
    if (!target) {
        SetVisible(false);
        return;
    }
    const std::int32_t gap = Metrics().Scaled(kGap);
    SetBounds(target->Left() - gap, target->Top() - gap, target->Width() + 2 * gap,
              target->Height() + 2 * gap);
    BringToFront();
    SetVisible(true);
    Invalidate();
}

void TFocusRing::Paint() {
    TDIB* dib = QuickCanvas()->DIB;
    if (!dib) return;
    const TDispMetrics& m = Metrics();
    const std::int32_t w = std::max(1, m.Scaled(kWidth)), radius = m.Scaled(4);
    dib->FrameRoundRect({0, 0, width_, height_}, radius, true, true, true, true, 256,
                        ToDIBColor(ringColor_), w);
}

} // namespace tandem

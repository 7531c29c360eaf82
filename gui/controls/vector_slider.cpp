#include "gui/controls/vector_slider.h"

#include "gui/controls/composition.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

TVectorSlider::TVectorSlider(TComponent* owner) : TBaseVectorWheel(owner) {
    SetQuickOptions(QuickOptions() | QuickOption::NoFlicker | QuickOption::DIBOnly |
                    QuickOption::Transparent);
    SetFXWhen(FX_OnDemand);
    BaseLookChanged();
}

void TVectorSlider::SetLook(const TVectorSliderLook& look) {
    look_ = look;
    // The base takes its share of the new look first; BaseLookChanged then copies from the base
    // into look_, and would bring back the old values if the order were reversed.
    TakeBaseFrom(look);
    BaseLookChanged();
}

void TVectorSlider::BaseLookChanged() {
    CopyBaseTo(look_);
    LookChanged(true);
}

void TVectorSlider::LookChanged(bool relayout) {
    if (relayout) DoLayout();
    // DoLayout invalidates just when the extent changes, so a change of look within the same
    // extent needs this call.
    Invalidate();
}

void TVectorSlider::SetPauseStepStyle(TVectorSliderPauseStepStyle s) {
    if (s == look_.PauseStepStyle) return;
    look_.PauseStepStyle = s;
    LookChanged(true);
}

void TVectorSlider::SetRulerStyle(TVectorSliderRulerStyle s) {
    if (s == look_.RulerStyle) return;
    look_.RulerStyle = s;
    LookChanged(true);
}

void TVectorSlider::SetRailStyle(TVectorSliderRailStyle s) {
    if (s == look_.RailStyle) return;
    look_.RailStyle = s;
    LookChanged(true);
}

void TVectorSlider::SetHandleStyle(TVectorSliderHandleStyle s) {
    if (s == look_.HandleStyle) return;
    look_.HandleStyle = s;
    LookChanged(true);
}

void TVectorSlider::SetPointerStyle(TVectorSliderPointerStyle s) {
    if (s == look_.PointerStyle) return;
    look_.PointerStyle = s;
    LookChanged(false);
}

void TVectorSlider::SetByIndex(int index, TColor v) {
    // The order of this array defines what each index means to callers.
    TColor* fields[] = {&look_.FillColor, &look_.FillPressedColor, &look_.HandleColor,
                        &look_.HandlePressedColor};
    // The range test comes first, so the array isn't read with a bad index.
    if (index < 0 || index > 3 || *fields[index] == v) return;
    *fields[index] = v;
    LookChanged(false);
}

void TVectorSlider::SetHandleSize(std::int32_t v) {
    // The size takes its lowest bit from ThinLineSize, so both are odd or both even. With a line
    // of 1, 20 becomes 21; with a line of 2, 21 becomes 20.
    look_.HandleSize = (v & ~1) | (Metrics().ThinLineSize & 1);
    LookChanged(true);
}

void TVectorSlider::SetRailSize(std::int32_t v) {
    look_.RailSize = std::max(0, v);
    LookChanged(true);
}

void TVectorSlider::SetRailPressedSize(std::int32_t v) {
    look_.RailPressedSize = std::max(0, v);
    LookChanged(false);
}

void TVectorSlider::SetShape(float handleSizeAspect, float handlePinch, float handleMiddle,
                             float handleBorder, float handleCornerSize, float handleCornerAspect,
                             float railOutline, float rulerPan, float shadowSize) {
    look_.HandleSizeAspect = handleSizeAspect;
    look_.HandlePinch = handlePinch;
    look_.HandleMiddle = handleMiddle;
    look_.HandleBorder = handleBorder;
    look_.HandleCornerSize = handleCornerSize;
    look_.HandleCornerAspect = handleCornerAspect;
    look_.RailOutline = railOutline;
    look_.RulerPan = rulerPan;
    look_.ShadowSize = shadowSize;
    LookChanged(true);
}

TSliderPaintState TVectorSlider::PaintState() const {
    TSliderPaintState s;
    FillPaintState(s);
    s.Horizontal = Orientation() == trHorizontal;
    return s;
}

// Layout comes from the size, look and orientation; the extent is then measured from the current
// paint state. layout_ is refreshed even when the extent proves unchanged and the method returns
// early.
void TVectorSlider::DoLayout() {
    layout_ = LayoutVectorSlider(Metrics(), look_, width_, height_, Orientation() == trHorizontal);
    const TRect e = MeasureVectorSlider(Metrics(), look_, PaintState());
    const Rect now{e.Left, e.Top, e.Right, e.Bottom};
    if (now == extent_) return;
    // One invalidation before the new extent is stored and one after, so that the area being left
    // and the area being entered both repaint.
    Invalidate();
    extent_ = now;
    InvalidateParentPaintLists(*this);
    Invalidate();
}

TRect TVectorSlider::HandleRect(double p) const {
    return SliderHandleRect(layout_, look_, width_, Orientation() == trHorizontal, p);
}

void TVectorSlider::Resize() {
    TBaseVectorWheel::Resize();
    DoLayout();
}

void TVectorSlider::Paint() {
    TDIB* dib = QuickCanvas()->DIB;
    if (!dib) return;
    handleShown_ = DisplayPos();
    TSliderPaintState s = PaintState();
    if (OnAdjustParams)
        s.AdjustParams = [this](TParams_VectorSlider& p) { OnAdjustParams(this, p); };
    if (OnAdjustFilling)
        s.AdjustFilling = [this](TColor& c, TColor& pressed, TRect& r) {
            OnAdjustFilling(this, c, pressed, r);
        };
    PaintVectorSlider(*dib, Metrics(), look_, s);
}

// With wwInvalidateHandle only the handle's old and new places repaint, and nothing until it
// has moved by a whole pixel from where it was last shown: small steps add up.
void TVectorSlider::DisplayPosChanged(double, double newPos) {
    if (!(Options() & wwInvalidateHandle)) {
        RepaintKnob();
        return;
    }
    if (std::fabs((newPos - handleShown_) * layout_.Length) < 1) return;
    const TRect a = HandleRect(handleShown_), b = HandleRect(newPos);
    handleShown_ = newPos;
    InvalidateRect(Rect{std::min(a.Left, b.Left), std::min(a.Top, b.Top),
                        std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)});
}

// Back on the handle, where the drag left it, at the press's place across the travel.
Point TVectorSlider::CursorReturn(Point pressed) {
    Point p = ScreenToClient(pressed);
    const double along = layout_.Start + DisplayPos() * layout_.Length;
    if (Orientation() == trHorizontal)
        p.x = std::int32_t(RoundHalfEven(double(width_) - 1 - along));
    else
        p.y = std::int32_t(RoundHalfEven(along));
    return ClientToScreen(p);
}

bool TVectorSlider::AxisAlongTravel() const {
    const bool dragHorizontal =
        ((Options() & wwFlipOrientation) != 0) != (Orientation() == trHorizontal);
    return dragHorizontal == (Orientation() == trHorizontal);
}

double TVectorSlider::TravelPos(int pos) const {
    return Orientation() == trHorizontal ? double(width_) - pos - 1 : double(pos);
}

int TVectorSlider::ValueAtPoint(int x, int y, std::int32_t& v) {
    if (Options() & wwNoRightClick) return 0;
    return SliderValueAtPoint(layout_, width_, Orientation() == trHorizontal, x, y, Min(), Max(), v)
               ? 3 // valid, and the press goes on as a drag from there
               : 0;
}

// Side zones around the handle (wwSliderIncMode): beyond the handle towards the end of the
// travel the value grows, towards the start it falls, faster the farther the pointer is; on
// the handle (grown by a fifth of its size) the wheel's own zones apply.
// While a button is down the handle counts as sitting under the pointer: the repeat runs at
// the speed of the zone it began in and stops on the value there (DragStartValue).
int TVectorSlider::GetSideZone(int pos) {
    if (!(Options() & wwSliderIncMode) || !AxisAlongTravel())
        return TBaseVectorWheel::GetSideZone(pos);
    double p = DisplayPos();
    double top = p * layout_.Length + layout_.Start + layout_.HandleTop;
    double bottom = top - layout_.HandleTop + layout_.HandleBottom;
    const double grow = (bottom - top) / 5;
    top -= grow;
    bottom += grow;
    // The pointer in layout y: along the travel, the end at small y.
    const double y = TravelPos(pos);
    int zone;
    if (y < top)
        zone = std::max(1, int(RoundHalfEven(top - y)) + 1);
    else if (y > bottom)
        zone = std::min(-1, -int(RoundHalfEven(y - bottom)) - 1);
    else
        return TBaseVectorWheel::GetSideZone(pos);
    Behavior().SetDragStartValue(DragState() != 0 ? ValueAt(y) : kNoDefault);
    return zone;
}

// Each step looks where the pointer is now, so a press that no move followed stops there too.
void TVectorSlider::AutoRepeatStep(int& interval) {
    Point p;
    if (DragState() == 2 && (Options() & wwSliderIncMode) && AxisAlongTravel() &&
        GetCursorPos(&p)) {
        p = ScreenToClient(p);
        const std::int32_t stop = ValueAt(TravelPos(Orientation() == trHorizontal ? p.x : p.y));
        Behavior().SetDragStartValue(stop);
        if (Value() == stop) return; // the handle is under the pointer: arrived
    }
    TBaseVectorWheel::AutoRepeatStep(interval);
}

std::int32_t TVectorSlider::ValueAt(double y) const {
    if (!(std::fabs(layout_.Length) > 1e-6)) return Value();
    const double f = std::clamp((y - layout_.Start) / layout_.Length, 0.0, 1.0);
    return std::int32_t(double(Min()) + RoundHalfEven((double(Max()) - Min()) * f));
}

// Gives 0 for no pause marks, 1 for marks while in fine mode and 2 for marks otherwise.
int TVectorSlider::PauseMarkMode() {
    if (PauseSteps().empty() || look_.PauseStepStyle <= VSPS_None) return 0;
    return FineMode() ? 1 : 2;
}

void TVectorSlider::SetPressed(bool pressed) {
    // The state is compared before and after the base call, not with the argument, so a repaint
    // follows just when Pressed really changed.
    const bool was = Pressed();
    TBaseVectorWheel::SetPressed(pressed);
    if (was != Pressed()) RepaintKnob();
}

void TVectorSlider::RulerChanged() {
    TBaseVectorWheel::RulerChanged();
    AutoSize();
}

// So that ruler ticks fall on whole pixels: lengthened along the travel, moved by half.
void TVectorSlider::AutoSize() {
    // Loading is skipped, as the bounds and look may still be incomplete. The autoSizing_ flag
    // stops the bounds change below from starting another round.
    if (!(Options() & wwAutoSize) || (ComponentState() & (csLoading | csReading)) || autoSizing_)
        return;
    // The growth is worked out from layout_, which may predate the ruler change.
    DoLayout();
    const std::int32_t e = SliderAutoSizeGrowth(layout_, look_);
    if (e == 0) return;
    // Half-even rounding keeps the shift whole: growth by 2 moves the slider by -1, by 3 it moves
    // by -2, and by 1 it doesn't move.
    const auto shift = std::int32_t(RoundHalfEven(e * -0.5));
    autoSizing_ = true;
    if (Orientation() == trHorizontal)
        SetBoundsNoAlign(left_ + shift, top_, width_ + e, height_);
    else
        SetBoundsNoAlign(left_, top_ + shift, width_, height_ + e);
    autoSizing_ = false;
}

void TVectorSlider::ChangeScale(int m, int d) {
    if (m == d || d == 0) return;
    const bool horizontal = Orientation() == trHorizontal;
    // Must be read before the base class scales the bounds, as it's the reference for the parity
    // check below.
    const int thickness = horizontal ? height_ : width_;
    ScaleSliderLook(look_, m, d, Metrics());
    TBaseVectorWheel::ChangeScale(m, d);
    DoLayout();
    // The thickness across the travel keeps its parity, so the rail stays centred alike.
    const int now = horizontal ? height_ : width_;
    // The exclusive or leaves the lowest bit set when one thickness is odd and the other even.
    if (((now ^ thickness) & 1) != 0) {
        // If 21 was scaled to 32, the result is 33: the even part of the new thickness plus the
        // old lowest bit.
        const int fixed = (now & ~1) | (thickness & 1);
        if (horizontal)
            SetBounds(left_, top_, width_, fixed);
        else
            SetBounds(left_, top_, fixed, height_);
    }
}

} // namespace tandem

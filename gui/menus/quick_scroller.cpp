#include "gui/menus/quick_scroller.h"

#include "graphics/colors.h"
#include "platform/clock.h"
#include "services/quick_timers.h"
#include "settings/shared_settings.h"
#include "text/dib_text.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

namespace {

TScrollerClock g_clock = nullptr;

std::int64_t Now() {
    return g_clock ? g_clock() : TickCount();
}

// The system's lines per wheel notch.
constexpr int kWheelScrollLines = 3;

std::int32_t Nearest(double x) {
    return RoundToInt32Saturated(x);
}

void TANDEM_CALL SmoothingThunk(void* object) {
    auto* s = static_cast<TQuickScroller*>(object);
    const int periods = std::clamp(AnimPeriods(), 1, 1000);
    for (int i = 0; i < periods && s->Smoothing(); ++i)
        s->SmoothingStep();
}

void TANDEM_CALL InertiaThunk(void* object) {
    auto* s = static_cast<TQuickScroller*>(object);
    const int periods = std::clamp(AnimPeriods(), 1, 1000);
    for (int i = 0; i < periods && s->Gliding(); ++i)
        s->InertiaStep();
}

void ArrowTimer(void* control, TQuickTimer& timer) {
    timer.SetInterval(30);
    static_cast<TQuickScroller*>(control)->ArrowTick();
}

} // namespace

void SetScrollerClock(TScrollerClock clock) {
    g_clock = clock;
}

// ---- TQuickScroller ----------------------------------------------------------------------

TQuickScroller::TQuickScroller(TComponent* owner) : TQuickCustomControl(owner) {
    SetQuickOptions(QuickOptions() | QuickOption::CompositionRoot | QuickOption::NoFlicker);
    ControlStyle |= csOpaque;
    SetBounds(0, 0, 150, 17);
}

TQuickScroller::~TQuickScroller() {
    deleting_ = true;
    StopSharedTimerFor(this);
    RemoveAnimSteps(this);
}

std::int32_t TQuickScroller::Line() const {
    return std::max(1, QuickCanvas() ? QuickCanvas()->Metrics().LineSize : 1);
}

std::int32_t TQuickScroller::Scaled(double v) const {
    return QuickCanvas() ? QuickCanvas()->Metrics().Scaled(v) : Nearest(v);
}

void TQuickScroller::SetRange(double max, double min) {
    min_ = min;
    max_ = std::max(max, min + selMin_);
    moveMin_ = std::max(min_, min);
    moveMax_ = std::min(max_, max);
    if ((options_ & nbAutoElastic) && moveMin_ < moveMax_ && FancyAnimations() > 0) {
        const double margin = Scaled(300);
        min_ -= margin;
        max_ += margin;
    }
    SetEnabled(min_ < max_);
    Relayout();
}

void TQuickScroller::SetMoveMin(double v) {
    moveMin_ = std::clamp(v, min_, max_);
    moveMax_ = std::max(moveMax_, moveMin_);
    Relayout();
}

void TQuickScroller::SetMoveMax(double v) {
    moveMax_ = std::clamp(v, min_, max_);
    moveMin_ = std::min(moveMin_, moveMax_);
    Relayout();
}

void TQuickScroller::SetSelMin(double v) {
    selMin_ = std::max(0.0, v);
    if (selLength_ < selMin_) ScrollTo(0, selMin_, position_);
}

void TQuickScroller::SetOrientation(TTrackBarOrientation o) {
    if (o == orientation_) return;
    orientation_ = o;
    Relayout();
}

void TQuickScroller::SetOptions(TNumBarOptions o) {
    options_ = o;
    selMax_ = (o & nbCanSelect) ? 2147483647.0 : 0;
    if (!(o & nbCanSelect)) selLength_ = 0;
    Relayout();
}

void TQuickScroller::SetSmoothingTime(std::int32_t ms) {
    if (ms == smoothingTime_) return;
    smoothingTime_ = ms;
    StopSmoothing();
}

void TQuickScroller::SetInertiaTime(std::int32_t ms) {
    inertiaTime_ = ms;
    StopScrollInertia();
}

void TQuickScroller::SetArrowsWidth(std::int32_t w) {
    arrowsWidth_ = std::max(0, w);
    Relayout();
}

void TQuickScroller::SetBtnStyle(TButtonFrameStyle s) {
    btnStyle_ = s == FS_Transparent ? FS_VectorTransparent : s;
    Relayout();
}

void TQuickScroller::SetStyle(TQuickScrollerStyle s) {
    style_ = s;
    // The opaque styles cover their bounds.
    const bool opaque = s == ssDefault || s == ssSimpleOpaque || s == ssSoberOpaque;
    SetTransparent(!opaque);
    Relayout();
}

// [SECTION] motion

double TQuickScroller::ClampPosition(double p) const {
    if (!std::isfinite(p)) p = min_;
    if (options_ & nbInteger) p = RoundHalfEven(p);
    const double top = max_ - selLength_;
    if (p >= min_) {
        if (p > top) p = (options_ & nbEndless) ? min_ : top;
    } else {
        p = (options_ & nbEndless) ? top : min_;
    }
    return std::max(p, min_);
}

std::int32_t TQuickScroller::PosToPixel(double x) const {
    if (!(moveMax_ > moveMin_)) return trackStart_;
    return trackStart_ +
           Nearest(double(trackLength_ - knobLength_) / (moveMax_ - moveMin_) * (x - moveMin_));
}

double TQuickScroller::PixelToPos(std::int32_t p) const {
    // A knob that fills the track, or an empty range, leaves nothing to move.
    if (trackLength_ <= knobLength_ || !(moveMax_ > moveMin_)) return moveMin_;
    return moveMin_ +
           double(p - trackStart_) * (moveMax_ - moveMin_) / (trackLength_ - knobLength_);
}

void TQuickScroller::PlaceKnob() {
    const double shown = std::clamp(DisplayPosition(), moveMin_, moveMax_);
    const std::int32_t line = Line();
    if (!(options_ & nbCanSelect)) {
        knob_.Start = PosToPixel(shown) - line;
        knob_.Length = knobLength_ + 2 * line;
        knob_.TouchMargin = 0;
    } else {
        const std::int32_t a = PosToPixel(shown);
        const std::int32_t b = PosToPixel(std::min(moveMax_, shown + DisplaySelLength()));
        knob_.Start = a;
        knob_.Length = std::max(b - a, 3 * line);
        knob_.TouchMargin = Scaled(InputDeviceType() == 1 ? 24 : 2);
    }
    if (options_ & nbShowNumber) {
        const std::int32_t n = Nearest(position_);
        knob_.Caption.clear();
        for (char c : std::to_string(n))
            knob_.Caption += char16_t(c);
    }
}

void TQuickScroller::ScrollTo(std::uint32_t flags, double l, double p) {
    // 1. Into the usable range first.
    if (flags & 0x10) {
        p = std::clamp(p, moveMin_, moveMax_);
        if (p + l > moveMax_) l = std::max(0.0, moveMax_ - p);
    }
    // 2. Length and position.
    const double oldPos = position_, oldLen = selLength_;
    const double oldShown = DisplayPosition(), oldShownLen = DisplaySelLength();
    if (!std::isfinite(l)) l = selMin_;
    selLength_ = std::clamp(l, selMin_, std::max(selMin_, selMax_));
    position_ = ClampPosition(p);
    const bool posChanged = position_ != oldPos, lenChanged = selLength_ != oldLen;
    // 3. Inertia and drag samples.
    if (posChanged || lenChanged) {
        if (!(flags & 4)) StopScrollInertia();
        if (flags & 2) {
            const std::int64_t now = Now();
            if (samples_ == 0 || now - lastTime_ > 23) {
                prevPos_ = lastPos_;
                prevTime_ = lastTime_;
                lastPos_ = position_;
                lastTime_ = now;
                samples_ = std::min(samples_ + 1, 2);
            }
        }
    }
    // 4. Smoothing.
    bool handedOn = false;
    if ((smoothingTime_ >= 0 && lenChanged) || !(flags & 1)) {
        dispPos_ = dispLen_ = kNotSmoothing;
        RemoveAnimStep(SmoothingThunk, this);
    } else if (smoothingTime_ != 0 && (posChanged || smoothingTime_ < 0) && SmoothingFactor() > 0) {
        if (!Smoothing()) {
            const double t = std::abs(double(smoothingTime_)) * SmoothingFactor() /
                             (std::max(1, AnimInterval()) * 256.0);
            if (t <= 0) {
                filterK_ = 0;
            } else if (t != filterT_) {
                filterK_ = std::pow(0.01, 1.0 / std::max(1.0, t / std::sqrt(3.0)));
            }
            filterT_ = t;
            posFilter_.Reset(oldPos);
            dispPos_ = oldPos;
            if (smoothingTime_ < 0) {
                lenFilter_.Reset(oldLen);
                dispLen_ = oldLen;
            }
            AddAnimStep(true, SmoothingThunk, this);
        }
        handedOn = Smoothing();
    }
    PlaceKnob();
    // 5. Repaint and the change event.
    const bool shownChanged = DisplayPosition() != oldShown || DisplaySelLength() != oldShownLen;
    if (shownChanged || posChanged || lenChanged) {
        Invalidate();
        if (options_ & nbUpdateOnChange) Update();
        if (!handedOn && (shownChanged || posChanged || lenChanged)) Changed();
    }
    // 6. The end of a gesture.
    if (flags & 8) Release();
}

void TQuickScroller::Changed() {
    if (OnChange && !deleting_) OnChange(this);
}

double TQuickScroller::DisplayPosition() const {
    double v = Smoothing() ? std::clamp(dispPos_, min_, max_) : position_;
    if (options_ & nbElastic) {
        // Beyond the usable range the overshoot shows compressed, never past π/16 of the
        // elastic margin.
        if (v > moveMax_ && max_ > moveMax_)
            v = moveMax_ +
                (max_ - moveMax_) * std::atan(4 * (v - moveMax_) / (max_ - moveMax_)) / 8;
        else if (v < moveMin_ && moveMin_ > min_)
            v = moveMin_ -
                (moveMin_ - min_) * std::atan(4 * (moveMin_ - v) / (moveMin_ - min_)) / 8;
    }
    return v;
}

double TQuickScroller::DisplaySelLength() const {
    return (Smoothing() && dispLen_ != kNotSmoothing) ? dispLen_ : selLength_;
}

void TQuickScroller::StopSmoothing() {
    if (!Smoothing()) return;
    const double shown = DisplayPosition(), shownLen = DisplaySelLength();
    dispPos_ = dispLen_ = kNotSmoothing;
    RemoveAnimStep(SmoothingThunk, this);
    PlaceKnob();
    if (shown != DisplayPosition() || shownLen != DisplaySelLength()) {
        Invalidate();
        Changed();
    }
}

void TQuickScroller::SmoothingStep() {
    if (!Smoothing()) return;
    const double before = dispPos_;
    dispPos_ = posFilter_.Step(position_, filterK_);
    const bool smoothLength = dispLen_ != kNotSmoothing;
    if (smoothLength) dispLen_ = lenFilter_.Step(selLength_, filterK_);
    const double eps = StopThreshold();
    if (std::abs(dispPos_ - position_) < eps &&
        (!smoothLength || std::abs(dispLen_ - selLength_) < eps)) {
        dispPos_ = dispLen_ = kNotSmoothing;
        RemoveAnimStep(SmoothingThunk, this);
    }
    PlaceKnob();
    const bool moved = (Smoothing() ? dispPos_ : position_) != before;
    if (moved || !smoothLength) {
        Invalidate();
        if (options_ & nbUpdateOnChange) Update();
        Changed();
    }
}

void TQuickScroller::StopScrollInertia() {
    if (!inertiaRunning_) return;
    inertiaRunning_ = false;
    velocity_ = 0;
    RemoveAnimStep(InertiaThunk, this);
}

void TQuickScroller::Release() {
    if (OnRelease && !deleting_) OnRelease(this);
    if (inertiaTime_ > 0 && FancyAnimations() > 0 && !inertiaRunning_) {
        const std::int64_t now = Now();
        if (samples_ >= 2) {
            const double dt = double(now - prevTime_);
            const double c =
                dt <= 50 ? dt - 50 : ((0.1 * (dt - 50) + 1) * (0.1 * (dt - 50) + 1) - 1) * 10;
            if (now - prevTime_ > 23)
                velocity_ = (position_ - prevPos_) / (c + 50) * std::max(1, AnimInterval());
        }
        samples_ = 0;
        if (std::abs(velocity_) > StopThreshold()) {
            inertiaRunning_ = true;
            AddAnimStep(true, InertiaThunk, this);
            return; // page snapping follows when the glide ends
        }
        velocity_ = 0;
        SpringBack();
    } else if (!inertiaRunning_) {
        samples_ = 0;
        SpringBack();
    }
    SnapToPage();
}

void TQuickScroller::InertiaStep() {
    if (!inertiaRunning_) return;
    double t = inertiaTime_;
    if ((options_ & nbElastic) && (position_ < moveMin_ || position_ > moveMax_))
        t = std::min(t, 250.0);
    velocity_ *= DecayFactor(t);
    ScrollTo(5, selLength_, position_ + velocity_);
    if (!inertiaRunning_) return; // the move ended it (a clamp at the end of the range)
    if (std::abs(velocity_) <= StopThreshold() ||
        // Held at a hard end: nothing is left to glide.
        (position_ <= min_ && velocity_ < 0) || (position_ >= max_ - selLength_ && velocity_ > 0)) {
        inertiaRunning_ = false;
        velocity_ = 0;
        RemoveAnimStep(InertiaThunk, this);
        samples_ = 0;
        SpringBack();
        SnapToPage();
    }
}

void TQuickScroller::SpringBack() {
    if (!(options_ & nbElastic)) return;
    if (position_ < moveMin_)
        ScrollTo(1, selLength_, moveMin_);
    else if (position_ > moveMax_ - selLength_ && position_ > moveMax_)
        ScrollTo(1, selLength_, moveMax_);
}

void TQuickScroller::SnapToPage() {
    // A page of no size has no pages to snap to.
    if (!(options_ & (nbPages | nbSnapToPage)) || !(PageSize > 0)) return;
    ScrollTo(5, selLength_, Nearest(position_ / PageSize) * PageSize);
}

// [SECTION] layout

void TQuickScroller::Resize() {
    TQuickCustomControl::Resize();
    Relayout();
}

void TQuickScroller::ChangeScale(int m, int d) {
    TQuickCustomControl::ChangeScale(m, d);
    Relayout();
}

void TQuickScroller::Relayout() {
    if (inLayout_) return;
    inLayout_ = true;
    const std::int32_t line = Line();
    const std::int32_t w = LengthPx(), h = Thickness();
    // 1. Pages and arrow widths.
    pages_ = 0;
    dotSize_ = 0;
    if (options_ & nbPages) {
        pages_ = PageSize > 0 ? std::max(1, Nearest(max_ / PageSize) + 1) : 1;
        dotSize_ = h;
        arrowsWidth_ = std::max(0, (w - pages_ * h) / 2);
    } else if (options_ & nbArrowsOnly) {
        arrowsWidth_ = (w + line) / 2;
    }
    // 2. Arrows and the track.
    const bool arrows = Enabled() && !(options_ & nbHideArrows) &&
                        ((options_ & nbCanSelect) || w >= 2 * arrowsWidth_ - line);
    const bool bordered =
        btnStyle_ != FS_VectorTransparent && btnStyle_ != FS_Transparent && style_ == ssDefault;
    trackStart_ = arrows ? (bordered ? arrowsWidth_ : arrowsWidth_ + line) : line;
    trackLength_ = (options_ & nbPages) ? pages_ * dotSize_ - 2 * line : w - 2 * trackStart_;
    trackLength_ = std::max(0, trackLength_);
    buttons_[0] = {0, arrowsWidth_, arrows, buttons_[0].Pressed, buttons_[0].Flash};
    buttons_[1] = {w - arrowsWidth_, arrowsWidth_, arrows, buttons_[1].Pressed, buttons_[1].Flash};
    // 3. The knob's length.
    const std::int32_t full = 2 * line + trackLength_;
    std::int32_t k;
    const double span = moveMax_ - moveMin_;
    if (options_ & nbPages)
        k = dotSize_;
    else if (options_ & nb1To1KnobWidth)
        k = full - Nearest(span);
    else
        k = span + 1 > 0 ? Nearest(full / (span + 1)) : full;
    std::int32_t m = std::max(Scaled(11), std::min(Scaled(22), Nearest(full * 2.0 / 3.0)));
    if (options_ & nbShowNumber) {
        const double widest = std::max(std::abs(min_), std::abs(max_));
        int tw = 0, th = 0;
        std::u16string digits;
        for (char c : std::to_string(Nearest(widest)))
            digits += char16_t(c);
        const_cast<TQuickScroller*>(this)->QuickFont()->TextExtentInt(digits, 0, tw, th);
        m = tw + Scaled(16);
    }
    minKnob_ = m;
    k = std::max(k, m);
    if (OnSetKnobWidth) OnSetKnobWidth(this, k);
    k = std::min(k, full);
    if ((options_ & nbSnapKnobWidth) && style_ == ssDefault) {
        const std::int32_t step = std::max(1, Scaled(3));
        k -= k % step;
    }
    knobLength_ = std::max(0, k - 2 * line);
    knob_.Visible = Enabled() && m < trackLength_;
    inLayout_ = false;
    ScrollTo(1, selLength_, position_);
    PlaceKnob();
    Invalidate();
}

// [SECTION] input

void TQuickScroller::MoveBy(double delta, std::uint32_t flags) {
    if (options_ & nbReversed) delta = -delta;
    ScrollTo(flags, selLength_, position_ + delta);
}

void TQuickScroller::StartArrow(int which) {
    pressedArrow_ = which;
    repeatDir_ = which == 0 ? -1 : 1;
    buttons_[which].Pressed = true;
    MoveBy(repeatDir_ * std::abs(LineSize), 1);
    StartSharedTimer(240, ArrowTimer, this);
    Invalidate();
}

void TQuickScroller::StopArrow() {
    if (pressedArrow_ < 0) return;
    buttons_[pressedArrow_].Pressed = false;
    pressedArrow_ = -1;
    repeatDir_ = 0;
    StopSharedTimer(ArrowTimer, this);
    Invalidate();
    Release();
}

void TQuickScroller::ArrowTick() {
    if (pressedArrow_ < 0) return;
    MoveBy(repeatDir_ * std::abs(LineSize), 1);
}

void TQuickScroller::Press(TMouseButton button, TShiftState shift, int x, int y) {
    if (!Enabled() || dragMode_ != -1 || pressedArrow_ >= 0) return;
    const std::int32_t p = Along(x, y);
    if (button == mbRight && PopupMenu()) return;
    const bool pan =
        button == mbRight || button == mbMiddle || (button == mbLeft && (shift & ssAlt));
    if (pan) {
        dragMode_ = 2;
        panTarget_ = LinkedScroller ? LinkedScroller->Position() : position_;
        panLast_ = {x, y};
        BeginMouseCapture(this);
        return;
    }
    if (button != mbLeft) return;
    for (int i = 0; i < 2; ++i)
        if (buttons_[i].Visible && p >= buttons_[i].Start &&
            p < buttons_[i].Start + buttons_[i].Length) {
            StartArrow(i);
            return;
        }
    if (TabStop && CanFocus()) SetFocus();
    const bool touch = shift & ssTouch;
    dragMode_ = 1;
    knob_.Pressed = true;
    const std::int32_t line = Line();
    const std::int32_t knobAt = knob_.Start + line; // PosToPixel of the shown position
    const bool onKnob = knob_.Visible && p >= knob_.Start && p < knob_.Start + knob_.Length;
    if (onKnob)
        grabOffset_ = ((options_ & nbSlideKnob) && !touch) ? p - knobAt : knobLength_ / 2;
    else if ((options_ & nbSlideKnobOnly) && !touch)
        grabOffset_ = p - knobAt;
    else
        grabOffset_ = knobLength_ / 2;
    if (!onKnob && !(options_ & nbSlideKnobOnly) && !(options_ & nbIncrementalScroll))
        ScrollTo(3, selLength_, PixelToPos(p - grabOffset_));
    Invalidate();
}

void TQuickScroller::Drag(TShiftState shift, int x, int y) {
    if (dragMode_ == 2) {
        const double motion = Along(x, y) - Along(panLast_.x, panLast_.y);
        panLast_ = {x, y};
        // Dragging the content: a move to the right shows what lies to the left.
        panTarget_ -= motion * MoveSpeed;
        if (LinkedScroller)
            LinkedScroller->ScrollTo(3, LinkedScroller->SelLength(), panTarget_);
        else
            ScrollTo(3, selLength_, panTarget_);
        return;
    }
    if (dragMode_ != 1) return;
    const std::int32_t p = Along(x, y);
    const bool incremental = ((options_ & nbIncrementalScroll) != 0) != ((shift & ssShift) != 0);
    const bool grabbed = knob_.Visible && p >= knob_.Start && p < knob_.Start + knob_.Length;
    if (incremental && !grabbed) {
        dragMode_ = -1;
        knob_.Pressed = false;
        StartArrow(p < knob_.Start ? 0 : 1);
        return;
    }
    ScrollTo(3, selLength_, PixelToPos(p - grabOffset_));
}

void TQuickScroller::Lift(TMouseButton button) {
    (void)button;
    if (pressedArrow_ >= 0) {
        StopArrow();
        return;
    }
    if (dragMode_ == -1) return;
    const int mode = dragMode_;
    dragMode_ = -1;
    knob_.Pressed = false;
    EndMouseCapture(this);
    Invalidate();
    if (mode == 2 && LinkedScroller) {
        LinkedScroller->Release();
        return;
    }
    Release();
}

bool TQuickScroller::Key(std::uint16_t key, bool down) {
    double target = 0;
    bool absolute = false;
    switch (key) {
    case VK_PRIOR:
        target = -PageSize;
        break;
    case VK_NEXT:
        target = PageSize;
        break;
    case VK_HOME:
        target = min_;
        absolute = true;
        break;
    case VK_END:
        target = max_;
        absolute = true;
        break;
    case VK_LEFT:
    case VK_UP:
        target = -std::abs(LineSize);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        target = std::abs(LineSize);
        break;
    case VK_INSERT:
        target = (min_ + max_ - selLength_) / 2;
        absolute = true;
        break;
    default:
        return false;
    }
    if (!down) {
        if (keyScrollPending_) {
            keyScrollPending_ = false;
            Release();
        }
        return true;
    }
    keyScrollPending_ = true;
    if (absolute)
        ScrollTo(1, selLength_, target);
    else
        MoveBy(target, 1);
    return true;
}

bool TQuickScroller::Wheel(TShiftState shift, int delta) {
    if (!Enabled() || delta == 0) return false;
    double d;
    if ((options_ & nbPages) || !(LineSize >= 0 && LineSize < max_ / 16))
        d = delta > 0 ? 1 : -1;
    else
        d = double(delta) * kWheelScrollLines / 120.0;
    if (shift & ssDouble) d = -d; // the horizontal wheel turns the other way
    MoveBy(-std::abs(LineSize) * d, 1);
    TQuickScrollerBtn& b = buttons_[d > 0 ? 0 : 1];
    b.Flash = 1;
    Invalidate();
    Release();
    b.Flash = 0;
    return true;
}

void TQuickScroller::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TQuickCustomControl::MouseDown(button, shift, x, y);
    Press(button, shift, x, y);
}

void TQuickScroller::MouseMove(TShiftState shift, int x, int y) {
    TQuickCustomControl::MouseMove(shift, x, y);
    Drag(shift, x, y);
}

void TQuickScroller::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TQuickCustomControl::MouseUp(button, shift, x, y);
    Lift(button);
}

void TQuickScroller::MouseCaptureLost() {
    TQuickCustomControl::MouseCaptureLost();
    Lift(mbLeft);
}

void TQuickScroller::KeyDown(std::uint16_t& key, TShiftState shift) {
    TQuickCustomControl::KeyDown(key, shift);
    if (key && Key(key, true)) key = 0;
}

void TQuickScroller::KeyUp(std::uint16_t& key, TShiftState shift) {
    TQuickCustomControl::KeyUp(key, shift);
    if (key && Key(key, false)) key = 0;
}

bool TQuickScroller::DoMouseWheel(TShiftState shift, int delta, Point mousePos) {
    if (TQuickCustomControl::DoMouseWheel(shift, delta, mousePos)) return true;
    return Wheel(shift, delta);
}

void TQuickScroller::WndProc(TMessage& m) {
    if (m.Msg == WM_KILLFOCUS && keyScrollPending_) {
        keyScrollPending_ = false;
        Release();
    }
    TQuickCustomControl::WndProc(m);
}

// [SECTION] painting

Rect TQuickScroller::PartRect(std::int32_t start, std::int32_t length) const {
    return orientation_ == trHorizontal ? Rect{start, 0, start + length, height_}
                                        : Rect{0, start, width_, start + length};
}

void TQuickScroller::Paint() {
    TDIB* dib = QuickCanvas()->DIB;
    if (!dib) return;
    const std::uint32_t back = ToDIBColor(ColorToRGB(Color()));
    const std::uint32_t ink = HasQuickFont() && QuickFont()->Color() >= 0
                                  ? ToDIBColor(TColor(QuickFont()->Color()))
                                  : AddBrightness(back, 96);
    const Rect all{0, 0, width_, height_};
    const auto fill = [&](const Rect& r, std::uint32_t c, int opacity) {
        dib->FillRect({r.left, r.top, r.right, r.bottom}, c, opacity);
    };
    const bool custom = bool(OnPaintKnob);
    // Background.
    if (custom && (options_ & nbPaint_Background)) {
        OnPaintKnob(this, *dib, TScrollerPart::Background, all);
    } else {
        switch (style_) {
        case ssSimple:
            fill(all, back, 224);
            break;
        case ssSimpleTransparent:
            break;
        case ssDefault: {
            fill(all, back, 256);
            dib->FrameRect({0, 0, width_, height_}, 0xFF000000u, Line(), 256);
            const Rect track = PartRect(trackStart_, trackLength_);
            fill(track, AddBrightness(back, -24), 256);
            break;
        }
        default:
            fill(all, back, 256);
            break;
        }
    }
    // Page dots.
    if (options_ & nbPages) {
        const double shown = DisplayPosition();
        for (int i = 0; i < pages_; ++i) {
            const Rect cell = PartRect(trackStart_ + i * dotSize_, dotSize_);
            const float cx = (cell.left + cell.right) / 2.0f - 0.5f,
                        cy = (cell.top + cell.bottom) / 2.0f - 0.5f;
            const bool current = PageSize > 0 && Nearest(shown / PageSize) == i;
            dib->FillCircleAA(current ? ink : AddBrightness(back, 40), cx, cy, 0,
                              dotSize_ * (current ? 0.3f : 0.22f), 1.0f);
        }
    }
    // The knob.
    if (knob_.Visible && !(options_ & nbReversed) && !(options_ & nbPages)) {
        const Rect r = PartRect(knob_.Start, knob_.Length);
        const std::int32_t inset = std::max(1, Line());
        const Rect body = orientation_ == trHorizontal
                              ? Rect{r.left, r.top + inset, r.right, r.bottom - inset}
                              : Rect{r.left + inset, r.top, r.right - inset, r.bottom};
        if (custom && (options_ & nbPaint_Handle)) {
            OnPaintKnob(this, *dib, TScrollerPart::Handle, body);
        } else {
            const std::int32_t radius = std::min(body.Width(), body.Height()) / 2;
            dib->FillRoundRect({body.left, body.top, body.right, body.bottom}, radius, true, true,
                               true, true, knob_.Pressed ? 256 : 200, ink);
            if (!knob_.Caption.empty()) {
                TRect box{body.left, body.top, body.right, body.bottom};
                DrawTextInRect(*dib, *QuickFont(), knob_.Caption, 256, back, 0x1A, box);
            }
        }
    }
    // The arrows.
    for (int i = 0; i < 2; ++i) {
        const TQuickScrollerBtn& b = buttons_[i];
        if (!b.Visible) continue;
        const Rect r = PartRect(b.Start, b.Length);
        if (custom && (options_ & nbPaint_Arrows)) {
            OnPaintKnob(this, *dib, TScrollerPart::Arrows, r);
            continue;
        }
        if (b.Pressed || b.Flash > 0) fill(r, ink, 96);
        // A chevron at 95 % of the button inside its frame.
        const float cx = (r.left + r.right) / 2.0f, cy = (r.top + r.bottom) / 2.0f;
        const float s = std::min(r.Width(), r.Height()) * 0.95f * 0.22f;
        const float dir = (i == 0) != ((options_ & nbReversed) != 0) ? -1.0f : 1.0f;
        const float half = std::max(0.5f, Line() * 0.6f);
        if (orientation_ == trHorizontal) {
            dib->DrawLineAA(ink, 0, cx - dir * s * 0.5f, cy - s, cx + dir * s * 0.5f, cy, half, 1);
            dib->DrawLineAA(ink, 0, cx + dir * s * 0.5f, cy, cx - dir * s * 0.5f, cy + s, half, 1);
        } else {
            dib->DrawLineAA(ink, 0, cx - s, cy - dir * s * 0.5f, cx, cy + dir * s * 0.5f, half, 1);
            dib->DrawLineAA(ink, 0, cx, cy + dir * s * 0.5f, cx + s, cy - dir * s * 0.5f, half, 1);
        }
    }
}

} // namespace tandem

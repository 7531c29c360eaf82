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

// While null, the tick count is used; a clock set here replaces it for the drag samples and the
// throw speed, but not for the animation steps or the arrow timer.
TScrollerClock g_clock = nullptr;

std::int64_t Now() {
    return g_clock ? g_clock() : TickCount();
}

std::int32_t Nearest(double x) {
    return RoundToInt32Saturated(x);
}

// One call may stand for several animation periods, so it runs that many steps, at least 1 and at
// most 1000. The condition is tested again before each step because a step can end the smoothing.
void TANDEM_CALL SmoothingThunk(void* object) {
    auto* s = static_cast<TQuickScroller*>(object);
    const int periods = std::clamp(AnimPeriods(), 1, 1000);
    for (int i = 0; i < periods && s->Smoothing(); ++i)
        s->SmoothingStep();
}

// Catches up like SmoothingThunk; Gliding() is tested before each step because the step itself, or
// a change handler it calls, can end the glide.
void TANDEM_CALL InertiaThunk(void* object) {
    auto* s = static_cast<TQuickScroller*>(object);
    const int periods = std::clamp(AnimPeriods(), 1, 1000);
    for (int i = 0; i < periods && s->Gliding(); ++i)
        s->InertiaStep();
}

// StartArrow asks for a first wait of 240 ms; from the first tick on the interval is 30 ms, which
// gives the usual pause before the repeat.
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
    // Set first, so that Changed and Release no longer call the owner's handlers. The timer and
    // the animation steps hold a raw pointer to this object and have to be withdrawn before it
    // goes.
    deleting_ = true;
    StopSharedTimerFor(this);
    RemoveAnimSteps(this);
}

// At least 1, also before there is a canvas, since borders, gaps and the smallest knob are built
// from multiples of it.
std::int32_t TQuickScroller::Line() const {
    return std::max(1, QuickCanvas() ? QuickCanvas()->Metrics().LineSize : 1);
}

std::int32_t TQuickScroller::Scaled(double v) const {
    return QuickCanvas() ? QuickCanvas()->Metrics().Scaled(v) : Nearest(v);
}

void TQuickScroller::SetRange(double max, double min) {
    m_.Min = min;
    m_.Max = std::max(max, min + m_.SelMin);
    m_.MoveMin = std::max(m_.Min, min);
    m_.MoveMax = std::min(m_.Max, max);
    if ((m_.Options & nbAutoElastic) && m_.MoveMin < m_.MoveMax && FancyAnimations() > 0) {
        const double margin = Scaled(300);
        m_.Min -= margin;
        m_.Max += margin;
    }
    SetEnabled(m_.Min < m_.Max);
    Relayout();
}

void TQuickScroller::SetMoveMin(double v) {
    m_.MoveMin = std::clamp(v, m_.Min, m_.Max);
    m_.MoveMax = std::max(m_.MoveMax, m_.MoveMin);
    Relayout();
}

void TQuickScroller::SetMoveMax(double v) {
    m_.MoveMax = std::clamp(v, m_.Min, m_.Max);
    m_.MoveMin = std::min(m_.MoveMin, m_.MoveMax);
    Relayout();
}

void TQuickScroller::SetSelMin(double v) {
    m_.SelMin = std::max(0.0, v);
    if (m_.SelLength < m_.SelMin) ScrollTo(0, m_.SelMin, m_.Position);
}

void TQuickScroller::SetOrientation(TTrackBarOrientation o) {
    if (o == orientation_) return;
    orientation_ = o;
    Relayout();
}

void TQuickScroller::SetOptions(TNumBarOptions o) {
    m_.Options = o;
    m_.SelMax = (o & nbCanSelect) ? 2147483647.0 : 0;
    if (!(o & nbCanSelect)) m_.SelLength = 0;
    Relayout();
}

// 0 turns smoothing off, a positive time smooths the position alone, and a negative time smooths
// the selection length too, using its absolute value.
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
    // With nbPages or nbArrowsOnly the next layout overwrites this width with one it computes
    // itself.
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

std::int32_t TQuickScroller::PosToPixel(double x) const {
    if (!(m_.MoveMax > m_.MoveMin)) return trackStart_;
    return trackStart_ + Nearest(double(trackLength_ - knobLength_) / (m_.MoveMax - m_.MoveMin) *
                                 (x - m_.MoveMin));
}

double TQuickScroller::PixelToPos(std::int32_t p) const {
    // A knob that fills the track, or an empty range, leaves nothing to move.
    if (trackLength_ <= knobLength_ || !(m_.MoveMax > m_.MoveMin)) return m_.MoveMin;
    return m_.MoveMin +
           double(p - trackStart_) * (m_.MoveMax - m_.MoveMin) / (trackLength_ - knobLength_);
}

void TQuickScroller::PlaceKnob() {
    const double shown = std::clamp(DisplayPosition(), m_.MoveMin, m_.MoveMax);
    const std::int32_t line = Line();
    if (!(m_.Options & nbCanSelect)) {
        knob_.Start = PosToPixel(shown) - line;
        knob_.Length = knobLength_ + 2 * line;
        knob_.TouchMargin = 0;
    } else {
        const std::int32_t a = PosToPixel(shown);
        const std::int32_t b = PosToPixel(std::min(m_.MoveMax, shown + DisplaySelLength()));
        knob_.Start = a;
        knob_.Length = std::max(b - a, 3 * line);
        knob_.TouchMargin = Scaled(InputDeviceType() == 1 ? 24 : 2);
    }
    if (m_.Options & nbShowNumber) {
        const std::int32_t n = Nearest(m_.Position);
        knob_.Caption.clear();
        for (char c : std::to_string(n))
            knob_.Caption += char16_t(c);
    }
}

void TQuickScroller::ScrollTo(std::uint32_t flags, double l, double p) {
    // 1. Into the usable range first.
    if (flags & 0x10) {
        p = std::clamp(p, m_.MoveMin, m_.MoveMax);
        if (p + l > m_.MoveMax) l = std::max(0.0, m_.MoveMax - p);
    }
    // 2. Length and position.
    const double oldPos = m_.Position, oldLen = m_.SelLength;
    const double oldShown = DisplayPosition(), oldShownLen = DisplaySelLength();
    if (!std::isfinite(l)) l = m_.SelMin;
    m_.SelLength = std::clamp(l, m_.SelMin, std::max(m_.SelMin, m_.SelMax));
    m_.Position = m_.Clamp(p);
    const bool posChanged = m_.Position != oldPos, lenChanged = m_.SelLength != oldLen;
    // 3. Inertia and drag samples.
    if (posChanged || lenChanged) {
        if (!(flags & 4)) StopScrollInertia();
        if (flags & 2) m_.Sample(Now());
    }
    // 4. Smoothing.
    bool handedOn = false;
    if ((smoothingTime_ >= 0 && lenChanged) || !(flags & 1)) {
        m_.StopSmoothing();
        RemoveAnimStep(SmoothingThunk, this);
    } else if (smoothingTime_ != 0 && (posChanged || smoothingTime_ < 0) && SmoothingFactor() > 0) {
        if (!Smoothing()) {
            const double t = std::abs(double(smoothingTime_)) * SmoothingFactor() /
                             (std::max(1, AnimInterval()) * 256.0);
            m_.BeginSmoothing(oldPos, oldLen, t, smoothingTime_ < 0);
            AddAnimStep(true, SmoothingThunk, this);
        }
        handedOn = Smoothing();
    }
    PlaceKnob();
    // 5. Repaint and the change event.
    const bool shownChanged = DisplayPosition() != oldShown || DisplaySelLength() != oldShownLen;
    if (shownChanged || posChanged || lenChanged) {
        Invalidate();
        if (m_.Options & nbUpdateOnChange) Update();
        if (!handedOn && (shownChanged || posChanged || lenChanged)) Changed();
    }
    // 6. The end of a gesture.
    if (flags & 8) Release();
}

void TQuickScroller::Changed() {
    if (OnChange && !deleting_) OnChange(this);
}

double TQuickScroller::DisplayPosition() const {
    return m_.DisplayPosition();
}

double TQuickScroller::DisplaySelLength() const {
    return m_.DisplaySelLength();
}

void TQuickScroller::StopSmoothing() {
    if (!Smoothing()) return;
    const double shown = DisplayPosition(), shownLen = DisplaySelLength();
    m_.StopSmoothing();
    RemoveAnimStep(SmoothingThunk, this);
    PlaceKnob();
    if (shown != DisplayPosition() || shownLen != DisplaySelLength()) {
        Invalidate();
        Changed();
    }
}

void TQuickScroller::SmoothingStep() {
    if (!Smoothing()) return;
    const double before = m_.DispPos;
    const bool smoothLength = m_.DispLen != TScrollerMotion::kNotSmoothing;
    if (m_.SmoothingStep()) RemoveAnimStep(SmoothingThunk, this);
    PlaceKnob();
    const bool moved = (Smoothing() ? m_.DispPos : m_.Position) != before;
    if (moved || !smoothLength) {
        Invalidate();
        if (m_.Options & nbUpdateOnChange) Update();
        Changed();
    }
}

void TQuickScroller::StopScrollInertia() {
    if (!m_.Gliding) return;
    m_.StopGlide();
    RemoveAnimStep(InertiaThunk, this);
}

void TQuickScroller::Release() {
    if (OnRelease && !deleting_) OnRelease(this);
    if (inertiaTime_ > 0 && FancyAnimations() > 0 && !m_.Gliding) {
        if (m_.Fling(Now(), std::max(1, AnimInterval()))) {
            AddAnimStep(true, InertiaThunk, this);
            return; // page snapping follows when the glide ends
        }
        SpringBack();
    } else if (!m_.Gliding) {
        m_.Samples = 0;
        SpringBack();
    }
    SnapToPage();
}

void TQuickScroller::InertiaStep() {
    if (!m_.Gliding) return;
    const double to = m_.GlideStep(DecayFactor(m_.GlideTime(inertiaTime_)));
    ScrollTo(5, m_.SelLength, to);
    if (!m_.Gliding) return; // the move ended it (a clamp at the end of the range)
    if (m_.GlideSettled()) {
        m_.StopGlide();
        RemoveAnimStep(InertiaThunk, this);
        m_.Samples = 0;
        SpringBack();
        SnapToPage();
    }
}

void TQuickScroller::SpringBack() {
    if (!(m_.Options & nbElastic)) return;
    if (m_.Position < m_.MoveMin)
        ScrollTo(1, m_.SelLength, m_.MoveMin);
    else if (m_.Position > m_.MoveMax - m_.SelLength && m_.Position > m_.MoveMax)
        ScrollTo(1, m_.SelLength, m_.MoveMax);
}

void TQuickScroller::SnapToPage() {
    // A page of no size has no pages to snap to.
    if (!(m_.Options & (nbPages | nbSnapToPage)) || !(PageSize > 0)) return;
    ScrollTo(5, m_.SelLength, Nearest(m_.Position / PageSize) * PageSize);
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
    if (m_.Options & nbPages) {
        pages_ = PageSize > 0 ? std::max(1, Nearest(m_.Max / PageSize) + 1) : 1;
        dotSize_ = h;
        arrowsWidth_ = std::max(0, (w - pages_ * h) / 2);
    } else if (m_.Options & nbArrowsOnly) {
        arrowsWidth_ = (w + line) / 2;
    }
    // 2. Arrows and the track.
    const bool arrows = Enabled() && !(m_.Options & nbHideArrows) &&
                        ((m_.Options & nbCanSelect) || w >= 2 * arrowsWidth_ - line);
    const bool bordered =
        btnStyle_ != FS_VectorTransparent && btnStyle_ != FS_Transparent && style_ == ssDefault;
    trackStart_ = arrows ? (bordered ? arrowsWidth_ : arrowsWidth_ + line) : line;
    trackLength_ = (m_.Options & nbPages) ? pages_ * dotSize_ - 2 * line : w - 2 * trackStart_;
    trackLength_ = std::max(0, trackLength_);
    buttons_[0] = {0, arrowsWidth_, arrows, buttons_[0].Pressed, buttons_[0].Flash};
    buttons_[1] = {w - arrowsWidth_, arrowsWidth_, arrows, buttons_[1].Pressed, buttons_[1].Flash};
    // 3. The knob's length.
    const std::int32_t full = 2 * line + trackLength_;
    std::int32_t k;
    const double span = m_.MoveMax - m_.MoveMin;
    if (m_.Options & nbPages)
        k = dotSize_;
    else if (m_.Options & nb1To1KnobWidth)
        k = full - Nearest(span);
    else
        k = span + 1 > 0 ? Nearest(full / (span + 1)) : full;
    std::int32_t m = std::max(Scaled(11), std::min(Scaled(22), Nearest(full * 2.0 / 3.0)));
    if (m_.Options & nbShowNumber) {
        const double widest = std::max(std::abs(m_.Min), std::abs(m_.Max));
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
    if ((m_.Options & nbSnapKnobWidth) && style_ == ssDefault) {
        const std::int32_t step = std::max(1, Scaled(3));
        k -= k % step;
    }
    knobLength_ = std::max(0, k - 2 * line);
    knob_.Visible = Enabled() && m < trackLength_;
    inLayout_ = false;
    ScrollTo(1, m_.SelLength, m_.Position);
    PlaceKnob();
    Invalidate();
}

// [SECTION] input

void TQuickScroller::MoveBy(double delta, std::uint32_t flags) {
    if (m_.Options & nbReversed) delta = -delta;
    ScrollTo(flags, m_.SelLength, m_.Position + delta);
}

void TQuickScroller::StartArrow(int which) {
    pressedArrow_ = which;
    repeatDir_ = which == 0 ? -1 : 1;
    buttons_[which].Pressed = true;
    // The first line moves on the press itself, before the timer's wait, so a short click moves
    // one line.
    MoveBy(repeatDir_ * std::abs(LineSize), 1);
    StartSharedTimer(240, ArrowTimer, this);
    Invalidate();
}

void TQuickScroller::StopArrow() {
    // Lift can come twice for one press, once for the button and once for the lost capture; the
    // second finds no arrow held.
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
        panTarget_ = LinkedScroller ? LinkedScroller->Position() : m_.Position;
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
    grabOffset_ = ScrollerGrabOffset(m_.Options, onKnob, touch, p, knobAt, knobLength_);
    if (!onKnob && !(m_.Options & nbSlideKnobOnly) && !(m_.Options & nbIncrementalScroll))
        ScrollTo(3, m_.SelLength, PixelToPos(p - grabOffset_));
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
            ScrollTo(3, m_.SelLength, panTarget_);
        return;
    }
    if (dragMode_ != 1) return;
    const std::int32_t p = Along(x, y);
    const bool incremental = ((m_.Options & nbIncrementalScroll) != 0) != ((shift & ssShift) != 0);
    const bool grabbed = knob_.Visible && p >= knob_.Start && p < knob_.Start + knob_.Length;
    if (incremental && !grabbed) {
        dragMode_ = -1;
        knob_.Pressed = false;
        StartArrow(p < knob_.Start ? 0 : 1);
        return;
    }
    ScrollTo(3, m_.SelLength, PixelToPos(p - grabOffset_));
}

void TQuickScroller::Lift(TMouseButton button) {
    (void)button;
    if (pressedArrow_ >= 0) {
        StopArrow();
        return;
    }
    if (dragMode_ == -1) return;
    const int mode = dragMode_;
    // Cleared before the capture is given up: if that brings MouseCaptureLost, its call of Lift
    // finds no drag and Release doesn't run twice.
    dragMode_ = -1;
    knob_.Pressed = false;
    EndMouseCapture(this);
    Invalidate();
    // The linked scroller received the moves and holds the samples, so the glide has to start
    // there.
    if (mode == 2 && LinkedScroller) {
        LinkedScroller->Release();
        return;
    }
    Release();
}

bool TQuickScroller::Key(std::uint16_t key, bool down) {
    const TScrollerKeyMove move = ScrollerKeyMove(m_, key, LineSize, PageSize);
    if (!move.Known) return false;
    if (!down) {
        if (keyScrollPending_) {
            keyScrollPending_ = false;
            Release();
        }
        return true;
    }
    keyScrollPending_ = true;
    if (move.Absolute)
        ScrollTo(1, m_.SelLength, move.Amount);
    else
        MoveBy(move.Amount, 1);
    return true;
}

bool TQuickScroller::Wheel(TShiftState shift, int delta) {
    if (!Enabled() || delta == 0) return false;
    // ssDouble marks the horizontal wheel.
    const double d = ScrollerWheelLines(m_, LineSize, delta, (shift & ssDouble) != 0);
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
    // An interrupted drag ends like a released one, including the release event and a possible
    // glide.
    Lift(mbLeft);
}

void TQuickScroller::KeyDown(std::uint16_t& key, TShiftState shift) {
    TQuickCustomControl::KeyDown(key, shift);
    // A key of 0 means the inherited handling has used it up; setting 0 here passes the same
    // message on.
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
    // The key-up of a held key goes to the window that gets the focus next, so the key gesture has
    // to end here.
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
    if (custom && (m_.Options & nbPaint_Background)) {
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
    if (m_.Options & nbPages) {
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
    if (knob_.Visible && !(m_.Options & nbReversed) && !(m_.Options & nbPages)) {
        const Rect r = PartRect(knob_.Start, knob_.Length);
        const std::int32_t inset = std::max(1, Line());
        const Rect body = orientation_ == trHorizontal
                              ? Rect{r.left, r.top + inset, r.right, r.bottom - inset}
                              : Rect{r.left + inset, r.top, r.right - inset, r.bottom};
        if (custom && (m_.Options & nbPaint_Handle)) {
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
        if (custom && (m_.Options & nbPaint_Arrows)) {
            OnPaintKnob(this, *dib, TScrollerPart::Arrows, r);
            continue;
        }
        if (b.Pressed || b.Flash > 0) fill(r, ink, 96);
        // A chevron at 95 % of the button inside its frame.
        const float cx = (r.left + r.right) / 2.0f, cy = (r.top + r.bottom) / 2.0f;
        const float s = std::min(r.Width(), r.Height()) * 0.95f * 0.22f;
        const float dir = (i == 0) != ((m_.Options & nbReversed) != 0) ? -1.0f : 1.0f;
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

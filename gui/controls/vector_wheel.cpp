#include "gui/controls/vector_wheel.h"

#include "gui/controls/composition.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tandem {

// ---- TBaseVectorWheel ----------------------------------------------------------------------

TBaseVectorWheel::TBaseVectorWheel(TComponent* owner) : TCustomWheel(owner) {
    rulerSteps_ = BuildRulerSteps(rulerBig_, rulerSmall_);
}

void TBaseVectorWheel::SetVectorOptions(TVectorWheelOptions o) {
    if (o == vectorOptions_) return;
    vectorOptions_ = o;
    BaseLookChanged();
}

void TBaseVectorWheel::SetByIndex(int index, std::int32_t v) {
    std::int32_t& field = index == 0 ? rulerBig_ : rulerSmall_;
    if (index != 0 && index != 1) return;
    field = v;
    // Rebuilt before RulerChanged, which derives the pause steps from this list.
    rulerSteps_ = BuildRulerSteps(rulerBig_, rulerSmall_);
    RulerChanged();
}

void TBaseVectorWheel::FillPaintState(TVectorPaintState& s) const {
    const TWheelOptions o = Options();
    s.Width = width_;
    s.Height = height_;
    s.DisplayPos = DisplayPos();
    s.FXLevel = FXLevel();
    s.Centered = o & wwCentered;
    s.Right = o & wwRight;
    s.ShowDisabled = o & wwShowDisabled;
    s.FineMode = FineMode();
    s.Value = Value();
    s.Min = Min();
    s.PosFactor = PosFactor();
    // Borrowed by pointer: the state must not outlive the control's list or be kept across a
    // change of it.
    s.PauseSteps = &PauseSteps();
}

void TBaseVectorWheel::SetRailColor(TColor c) {
    if (c == railColor_) return;
    railColor_ = c;
    BaseLookChanged();
}

void TBaseVectorWheel::SetRailRingColor(TColor c) {
    if (c == railRingColor_) return;
    railRingColor_ = c;
    BaseLookChanged();
}

void TBaseVectorWheel::SetOptions(TWheelOptions options) {
    const TWheelOptions old = Options();
    TCustomWheel::SetOptions(options);
    // The exclusive or leaves the bits that changed, so switching some other option does not
    // derive the pause steps again.
    if ((old ^ options) & (wwRulerPauses | wwRulerPauses_Small)) RulerChanged();
}

void TBaseVectorWheel::RulerChanged() {
    const TWheelOptions o = Options();
    // With neither option set the pause list is left alone, so steps given by the caller survive a
    // change of the ruler.
    if (o & (wwRulerPauses | wwRulerPauses_Small)) {
        const bool endless = o & wwEndless;
        std::vector<std::int32_t> pauses;
        // With both options the all-ticks list comes second and replaces the first.
        if (o & wwRulerPauses)
            pauses = RulerPauseSteps(rulerSteps_, true, Min(), Max(), endless, PosFactor());
        if (o & wwRulerPauses_Small)
            pauses = RulerPauseSteps(rulerSteps_, false, Min(), Max(), endless, PosFactor());
        SetPauseSteps(std::move(pauses));
    }
    BaseLookChanged();
}

// The order matters: pause steps come from the rebuilt ruler, and the extent is measured last,
// from a look that already holds both.
void TBaseVectorWheel::Loaded() {
    TCustomWheel::Loaded();
    rulerSteps_ = BuildRulerSteps(rulerBig_, rulerSmall_);
    RulerChanged();
    LayoutChanged();
}

// ---- TVectorWheel --------------------------------------------------------------------------

TVectorWheel::TVectorWheel(TComponent* owner) : TBaseVectorWheel(owner) {
    SetQuickOptions(QuickOptions() | QuickOption::NoFlicker | QuickOption::DIBOnly |
                    QuickOption::Transparent);
    look_.SetAngleSpan(1.0f / 7);
    // A virtual call in a constructor stops at this class, so this runs the knob's own version and
    // brings the base's rail colours and ruler into look_.
    BaseLookChanged();
}

TVectorWheel::~TVectorWheel() {
    SetCachedImage(0);
}

TColor TVectorWheel::ParentBackground() const {
    return parent_ ? TColor(ColorToRGB(parent_->Color())) : clNone;
}

void TVectorWheel::SetLook(const TVectorWheelLook& look) {
    look_ = look;
    // The base must take its fields from the new look first: BaseLookChanged copies them back into
    // look_ and would otherwise restore the old rail colours and options. That same copy replaces
    // the look's ruler with the control's own.
    TakeBaseFrom(look);
    BaseLookChanged();
    LayoutChanged();
}

void TVectorWheel::BaseLookChanged() {
    CopyBaseTo(look_);
    LookChanged(true);
}

void TVectorWheel::LookChanged(bool colours) {
    if (colours) {
        look_.DeriveGearColors(ParentBackground());
        // The rail may follow the parent; keep what the base reports in step.
        railColor_ = look_.RailColor;
    }
    cacheStale_ = cacheMode_ != 0;
    layers_.Free();
    Invalidate();
}

#define TANDEM_KNOB_SETTER(Name, field, Type)                                                      \
    void TVectorWheel::Set##Name(Type v) {                                                         \
        if (look_.field == v) return;                                                              \
        look_.field = v;                                                                           \
        LookChanged();                                                                             \
    }
TANDEM_KNOB_SETTER(PauseStepStyle, PauseStepStyle, TVectorWheelPauseStepStyle)
TANDEM_KNOB_SETTER(GearTexture, GearTexture, TVectorWheelGearTexture)
TANDEM_KNOB_SETTER(CapStyle, CapStyle, TVectorWheelCapStyle)
TANDEM_KNOB_SETTER(PointerStyle, PointerStyle, TVectorWheelPointerStyle)
TANDEM_KNOB_SETTER(CapSize, CapSize, float)
TANDEM_KNOB_SETTER(PointerDentSize, PointerDentSize, float)
TANDEM_KNOB_SETTER(DentGap, DentGap, float)
TANDEM_KNOB_SETTER(GearShadowSize, GearShadowSize, float)
TANDEM_KNOB_SETTER(CapShadowSize, CapShadowSize, float)
TANDEM_KNOB_SETTER(GearSize, GearSize, float)
TANDEM_KNOB_SETTER(DentSize, DentSize, float)
TANDEM_KNOB_SETTER(StartAngle, StartAngle, float)
TANDEM_KNOB_SETTER(EndAngle, EndAngle, float)
#undef TANDEM_KNOB_SETTER

// The outline colour depends on the rail and the gear: these re-derive it.
void TVectorWheel::SetRailStyle(TVectorWheelRailStyle s) {
    if (look_.RailStyle == s) return;
    look_.RailStyle = s;
    LookChanged(true);
}

void TVectorWheel::SetGearStyle(TVectorWheelGearStyle s) {
    if (look_.GearStyle == s) return;
    look_.GearStyle = s;
    LookChanged(true);
}

void TVectorWheel::SetDentCount(int v) {
    // Out of range counts are pulled to the nearest end: 0 becomes 1 and 40 becomes 28.
    const auto n = TVectorWheelDentCount(std::clamp(v, 1, 28));
    if (look_.DentCount == n) return;
    look_.DentCount = n;
    LookChanged();
}

void TVectorWheel::SetAngleSpan(float x) {
    look_.SetAngleSpan(x);
    LookChanged();
}

void TVectorWheel::SetByIndex(int index, TColor v) {
    TColor* fields[] = {&look_.FillColor, &look_.FillPressedColor, &look_.GearColor,
                        &look_.CapColor, &look_.CapPressedColor};
    if (index < 0 || index > 4) return;
    // Alpha is forced before the comparison, so 0x00102030 counts as equal to a stored 0xFF102030
    // and causes no repaint.
    if (index == 2) v = TColor(std::uint32_t(v) | 0xFF000000u);
    if (*fields[index] == v) return;
    *fields[index] = v;
    // Gear and cap colours feed the derived ones; the fill and pressed colours just repaint.
    LookChanged(index == 2 || index == 3);
}

void TVectorWheel::SetColor(TColor c) {
    look_.CapColor = c;
    look_.GearColor = TColor(std::uint32_t(c) | 0xFF000000u);
    // The rail colour goes into the base field, because BaseLookChanged overwrites the copy in
    // look_ from there.
    railColor_ = c;
    BaseLookChanged();
}

void TVectorWheel::GetKnobGeometry(double& cx, double& cy, double& radius) const {
    KnobHitGeometry(width_, height_, cx, cy, radius);
}

// The call inside is qualified because this member hides the free function of the same name.
void TVectorWheel::BuildFillArc(double& a0, double& a1) const {
    const TWheelOptions o = Options();
    ::tandem::BuildFillArc(look_, o & wwCentered, o & wwRight, o & wwEndless, DisplayPos(), a0, a1);
}

TWheelPaintState TVectorWheel::PaintState() const {
    TWheelPaintState s;
    FillPaintState(s);
    s.Endless = Options() & wwEndless;
    return s;
}

void TVectorWheel::SetCachedImage(int mode) {
    cacheMode_ = mode == 1 || mode == 2 ? mode : 0;
    // Cleared here because a cache, if wanted, is built from the current look just below.
    cacheStale_ = false;
    if (cacheMode_ == 0)
        cache_.Free();
    else
        cache_.Build(cacheMode_, Metrics(), look_, PaintState());
    Invalidate();
}

void TVectorWheel::Paint() {
    TDIB* dib = QuickCanvas()->DIB;
    if (!dib) return;
    TWheelPaintState s = PaintState();
    if (OnAdjustParams)
        s.AdjustParams = [this](TParams_VectorWheel& p) { OnAdjustParams(this, p); };
    if (OnGhostVectorCircle)
        s.GhostVectorCircle = [this](TColor& c, float& sa, float& ea, float& a) {
            OnGhostVectorCircle(this, c, sa, ea, a);
        };
    if (cacheMode_ != 0) {
        if (cacheStale_ || !cache_.Applies(Metrics(), s)) {
            // Rebuilt for a new look, size or density, not for the glow passing by.
            const float level = cacheMode_ == 1 ? 0.0f : 1.0f;
            if (cacheStale_ || s.FXLevel == level) cache_.Build(cacheMode_, Metrics(), look_, s);
            cacheStale_ = false;
        }
        cache_.Paint(*dib, Metrics(), look_, s);
        return;
    }
    layers_.Paint(*dib, Metrics(), look_, s);
}

// Answers 1 without the 2 bit, so a click that sets the value ends there and does not go on into a
// drag.
int TVectorWheel::ValueAtPoint(int x, int y, std::int32_t& v) {
    if (Options() & wwNoRightClick) return 0;
    return KnobValueAtPoint(look_, width_, height_, x, y, Min(), Max(), v) ? 1 : 0;
}

bool TVectorWheel::HitTestShape(int x, int y) {
    double cx, cy, radius;
    GetKnobGeometry(cx, cy, radius);
    // The hot side margins are taken off each axis first, which stretches the circle into a
    // rounded box. With radius 20 and a side margin of 5, a point 26 to the right of the centre
    // leaves 21 and still hits. Negative margins count as 0.
    const double dx = std::max(0.0, std::fabs(x - cx) - std::max(0, HotSideX()));
    const double dy = std::max(0.0, std::fabs(y - cy) - std::max(0, HotSideY()));
    return std::hypot(dx, dy) <= radius + 1;
}

// The zones lie on the knob's square (at the top of a knob taller than wide), not on the
// hot rectangle, widened by HotSideY.
int TVectorWheel::GetSideZone(int pos) {
    const bool horizontalAxis =
        ((Options() & wwFlipOrientation) != 0) != (Orientation() == trHorizontal);
    if (!(Options() & wwIncMode) || horizontalAxis) return TBaseVectorWheel::GetSideZone(pos);
    Behavior().SetDragStartValue(kNoDefault);
    const std::int64_t square = std::min(width_, height_);
    return Behavior().SideZoneIn(pos, -std::int64_t(HotSideY()), square + HotSideY());
}

int TVectorWheel::PauseMarkMode() {
    if (PauseSteps().empty() || look_.PauseStepStyle <= VWPS_None) return 0;
    // The answer differs between fine and normal mode, so a switch of mode needs a repaint
    // whenever marks are shown.
    return FineMode() ? 1 : 2;
}

void TVectorWheel::SetPressed(bool pressed) {
    const bool was = Pressed();
    TBaseVectorWheel::SetPressed(pressed);
    // Compares the state reached, not the argument, since the base decides whether the press takes
    // effect.
    if (was != Pressed()) RepaintKnob();
}

void TVectorWheel::SetPauseSteps(std::vector<std::int32_t> steps) {
    TBaseVectorWheel::SetPauseSteps(std::move(steps));
    // The measurement reads the pause steps through PaintState, so the new list has to be in place
    // first.
    LayoutChanged();
}

void TVectorWheel::LayoutChanged() {
    const TRect e = MeasureVectorWheel(Metrics(), look_, PaintState());
    const Rect now{e.Left, e.Top, e.Right, e.Bottom};
    cacheStale_ = cacheMode_ != 0;
    layers_.Free();
    if (now == extent_) return;
    Invalidate();
    extent_ = now;
    InvalidateParentPaintLists(*this);
    Invalidate();
}

void TVectorWheel::Resize() {
    if (look_.VectorOptions & vwRaiseCap) {
        // Derives the dent size from the cap's whole pixel width: 40 wide with a cap size of 0.8
        // gives 32, and (32 - 40) / 32 = -0.25. The lower limit of 1 keeps the division from
        // meeting zero.
        const double a = std::max(1.0, RoundHalfEven(width_ * double(look_.CapSize)));
        look_.DentSize = float((a - width_) / a);
    }
    TBaseVectorWheel::Resize();
    LayoutChanged();
}

void TVectorWheel::Loaded() {
    TBaseVectorWheel::Loaded();
    LookChanged(true);
}

void TVectorWheel::ChangeScale(int m, int d) {
    const int oldWidth = width_;
    TBaseVectorWheel::ChangeScale(m, d);
    // The knob's centre sits on a pixel edge or a pixel centre by the width's parity: keep
    // it, and give the height the same lowest bit.
    if (((width_ ^ oldWidth) & 1) != 0) {
        // A knob 41 wide that comes back 62 wide has lost its odd bit and is set to 63; the height
        // is made odd with it.
        const int bit = oldWidth & 1;
        SetBounds(left_, top_, (width_ & ~1) | bit, (height_ & ~1) | bit);
    }
}

void TVectorWheel::WndProc(TMessage& m) {
    TBaseVectorWheel::WndProc(m);
    // Colours that follow the parent's background re-derive with it.
    if (m.Msg == CM_PARENTCOLORCHANGED &&
        (look_.VectorOptions & (vwAutoRailColor | vwAutoGearOutColor)))
        LookChanged(true);
}

void TVectorWheel::Randomize() {
    // The fixed seed gives the same run of styles in each session, and the generator is shared by
    // all knobs.
    static std::minstd_rand random(0x5EED);
    auto pick = [](int n) { return int(random() % unsigned(n)); };
    look_.RailStyle = TVectorWheelRailStyle(pick(12));
    look_.GearStyle = TVectorWheelGearStyle(pick(4));
    look_.GearTexture = TVectorWheelGearTexture(pick(12));
    look_.CapStyle = TVectorWheelCapStyle(pick(25));
    // Starts at 1, so style 0 is not picked.
    look_.PointerStyle = TVectorWheelPointerStyle(1 + pick(8));
    look_.DentCount = TVectorWheelDentCount(3 + pick(12));
    // Gives 0.6, 0.7, 0.8 or 0.9.
    look_.GearSize = 0.6f + 0.3f * float(pick(4)) / 3;
    LookChanged(true);
}

} // namespace tandem

// TQuickScroller: the library's scroll bar and range slider, a windowed quick control with a
// floating-point range, a knob, two arrow buttons with auto-repeat, optional page dots and an
// optional selection knob. Its motion is soft: the displayed position may follow the value
// through a smoothing filter, overshoot the usable range elastically and spring back, and
// glide with inertia after a fling. TNumBar (num_bar.h) is the same control with integer
// properties.
//
// The value and its motion are a TScrollerMotion (scroller_behavior.h) the control drives.
// Every change goes through ScrollTo; the input handlers (mouse, keys, wheel, arrow ticks)
// and the animation steps (SmoothingStep, InertiaStep) are plain calls, so a test drives them
// with a clock of its own (SetScrollerClock).
//
// GUI thread only.
#pragma once

#include "gui/controls/quick_controls.h"
#include "gui/controls/wheel_behavior.h" // TTrackBarOrientation
#include "gui/menus/scroller_behavior.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tandem {

enum TQuickScrollerStyle : std::uint8_t {
    ssDefault,
    ssSimple,
    ssSimpleOpaque,
    ssSimpleTransparent,
    ssSober,
    ssSoberOpaque,
    ssArrowEnds,
    ssRoundedEnds
};

// Button frame styles of the knob and the arrows (a flat rendering each).
enum TButtonFrameStyle : std::uint8_t {
    FS_GolFlat2,
    FS_Transparent,
    FS_VectorTransparent,
    FS_Flat
};

// The parts the painting event is asked to paint.
enum class TScrollerPart { Background, Handle, Arrows };

// Where the scroller takes "now" from for its drag samples (ms); null: the tick count.
using TScrollerClock = std::int64_t (*)();
void SetScrollerClock(TScrollerClock clock);

// The knob and an arrow button as parts of the scroller: where they lie along the track and
// whether they show.
struct TQuickScrollerHandle {
    std::int32_t Start = 0, Length = 0; // pixels along the length, outside lines included
    std::int32_t TouchMargin = 0;
    bool Visible = false;
    bool Pressed = false;
    std::u16string Caption;
};
struct TQuickScrollerBtn {
    std::int32_t Start = 0, Length = 0;
    bool Visible = false;
    bool Pressed = false;
    float Flash = 0; // 1 after a wheel step, fading
};

class TQuickScroller : public TQuickCustomControl {
public:
    explicit TQuickScroller(TComponent* owner);
    ~TQuickScroller() override;

    // [range and position]
    double Min() const { return m_.Min; }
    double Max() const { return m_.Max; }
    double MoveMin() const { return m_.MoveMin; }
    double MoveMax() const { return m_.MoveMax; }
    double Position() const { return m_.Position; }
    double SelLength() const { return m_.SelLength; }
    double SelMin() const { return m_.SelMin; }
    void SetMin(double v) { SetRange(m_.Max, v); }
    void SetMax(double v) { SetRange(v, m_.Min); }
    // Min := min; Max := max(max, min + SelMin); the usable range follows; with nbAutoElastic
    // (and animations on) the hard range then widens by 300 scaled pixels on each side. The
    // control is enabled only while Min < Max.
    void SetRange(double max, double min);
    void SetMoveMin(double v);
    void SetMoveMax(double v);
    void SetPosition(double v) { ScrollTo(1, m_.SelLength, v); }
    void SetSelLength(double v) { ScrollTo(1, v, m_.Position); }
    void SetSelMin(double v);

    double LineSize = 1, PageSize = 10;
    float MoveSpeed = 1.0f;
    TTrackBarOrientation Orientation() const { return orientation_; }
    void SetOrientation(TTrackBarOrientation o);
    TNumBarOptions Options() const { return m_.Options; }
    virtual void SetOptions(TNumBarOptions o);
    std::int32_t SmoothingTime() const { return smoothingTime_; }
    void SetSmoothingTime(std::int32_t ms);
    std::int32_t InertiaTime() const { return inertiaTime_; }
    void SetInertiaTime(std::int32_t ms);
    std::int32_t ArrowsWidth() const { return arrowsWidth_; }
    void SetArrowsWidth(std::int32_t w);
    TQuickScroller* LinkedScroller = nullptr;
    std::u16string Text;
    TButtonFrameStyle BtnStyle() const { return btnStyle_; }
    void SetBtnStyle(TButtonFrameStyle s);
    TQuickScrollerStyle Style() const { return style_; }
    void SetStyle(TQuickScrollerStyle s);

    TNotifyEvent OnChange, OnRelease;
    std::function<void(TObject* sender, std::int32_t& knobWidth)> OnSetKnobWidth;
    std::function<void(TObject* sender, TDIB& dib, TScrollerPart part, const Rect& r)> OnPaintKnob;

    // [motion]
    // Flags: 1 smooth, 2 drag sample, 4 keep inertia, 8 release afterwards, 0x10 clamp into
    // the usable range first.
    void ScrollTo(std::uint32_t flags, double selLength, double position);
    void Release();
    void StopScrollInertia();
    void StopSmoothing();
    double DisplayPosition() const;
    double DisplaySelLength() const;
    bool Smoothing() const { return m_.Smoothing(); }
    bool Gliding() const { return m_.Gliding; }
    double Velocity() const { return m_.Velocity; }
    // One frame of each animation (the registered steps call them AnimPeriods times).
    void SmoothingStep();
    void InertiaStep();

    // [layout]
    void Relayout();
    std::int32_t TrackStart() const { return trackStart_; }
    std::int32_t TrackLength() const { return trackLength_; }
    std::int32_t KnobLength() const { return knobLength_; }
    const TQuickScrollerHandle& Knob() const { return knob_; }
    const TQuickScrollerBtn& LowButton() const { return buttons_[0]; }
    const TQuickScrollerBtn& HighButton() const { return buttons_[1]; }
    std::int32_t PageCount() const { return pages_; }
    // Track pixel of a position and back; an empty range or a knob as long as the track
    // maps everything to the track's start (and the start to MoveMin).
    std::int32_t PosToPixel(double x) const;
    double PixelToPos(std::int32_t p) const;

    // [input as plain calls] x, y in client coordinates.
    void Press(TMouseButton button, TShiftState shift, int x, int y);
    void Drag(TShiftState shift, int x, int y);
    void Lift(TMouseButton button);
    void ArrowTick(); // one auto-repeat tick of the pressed arrow
    bool Key(std::uint16_t key, bool down);
    bool Wheel(TShiftState shift, int delta);
    int DragMode() const { return dragMode_; }

    void Paint() override;
    void ChangeScale(int m, int d) override;

protected:
    void Resize() override;
    void WndProc(TMessage& m) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseCaptureLost() override;
    void KeyDown(std::uint16_t& key, TShiftState shift) override;
    void KeyUp(std::uint16_t& key, TShiftState shift) override;
    bool DoMouseWheel(TShiftState shift, int delta, Point mousePos) override;

private:
    void PlaceKnob();
    void SpringBack();
    void SnapToPage();
    void Changed();
    std::int32_t Along(int x, int y) const { return orientation_ == trHorizontal ? x : y; }
    std::int32_t LengthPx() const { return orientation_ == trHorizontal ? width_ : height_; }
    std::int32_t Thickness() const { return orientation_ == trHorizontal ? height_ : width_; }
    std::int32_t Line() const;
    std::int32_t Scaled(double v) const;
    void MoveBy(double delta, std::uint32_t flags);
    void StartArrow(int which);
    void StopArrow();
    Rect PartRect(std::int32_t start, std::int32_t length) const;

    TScrollerMotion m_;
    TTrackBarOrientation orientation_ = trHorizontal;
    std::int32_t smoothingTime_ = 0, inertiaTime_ = 0, arrowsWidth_ = 23;
    TButtonFrameStyle btnStyle_ = FS_GolFlat2;
    TQuickScrollerStyle style_ = ssDefault;

    // Dragging: -1 none, 1 track/knob, 2 pan, 3 selection, 4 and 5 its ends.
    int dragMode_ = -1;
    std::int32_t grabOffset_ = 0;
    double panTarget_ = 0;
    Point panLast_;
    int repeatDir_ = 0;
    int pressedArrow_ = -1;
    bool keyScrollPending_ = false;
    // Layout.
    std::int32_t trackStart_ = 0, trackLength_ = 0, knobLength_ = 0, dotSize_ = 0, pages_ = 0;
    std::int32_t minKnob_ = 0;
    TQuickScrollerHandle knob_;
    TQuickScrollerBtn buttons_[2];
    bool inLayout_ = false;
};

} // namespace tandem

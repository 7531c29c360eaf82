// The knob's interaction as a plain state machine: presses, relative moves, releases, wheel
// notches, capture loss, auto-repeat ticks and the smoothing and glow steps go in as calls;
// values, the display position and requests to the outside (events, repaints, cursor,
// timers, capture) come out through TWheelPorts. Nothing here reads a clock or a window:
// the control (custom_wheel.h) is the adapter from messages, timers and the animation timer,
// and a test drives the same calls with a simulated clock.
//
// Units: a sub-step is 1 / (SlowMotionDiv × 16) of a value step; DragAccum counts sub-steps
// and a pause step (detent) occupies MoveSpeed × 20 × SlowMotionDiv of them.
//
// Calling order of a drag: Press → Move* → Release (or CaptureLost). Auto-repeat: Press in a
// side zone or with an extra button, then RepeatTick each time the interval it answered has
// passed, until Release. Steps: SmoothingStep / GlowStep once per animation frame while the
// behaviour has asked for them (TWheelPorts::StartAnimation).
#pragma once

#include "framework/classes.h"
#include "gui/controls/value_range.h"
#include "platform/geometry.h"
#include "settings/disp_metrics.h"

#include <cstdint>
#include <vector>

namespace tandem {

// TWheelOptions, bits 0..26.
using TWheelOptions = std::uint32_t;
inline constexpr TWheelOptions wwAutoSize = 1u << 0, wwCentered = 1u << 1, wwRight = 1u << 2,
                               wwEndless = 1u << 3, wwPause = 1u << 4, wwRulerPauses = 1u << 5,
                               wwRulerPauses_Small = 1u << 6, wwShowDisabled = 1u << 7,
                               wwNoMouseRelocation = 1u << 8, wwSmoothing = 1u << 9,
                               wwTweakSmoothing = 1u << 10, wwBorder = 1u << 11,
                               wwNoPress = 1u << 12, wwIncMode = 1u << 13,
                               wwSliderIncMode = 1u << 14, wwNeedRelease = 1u << 15,
                               wwDelayedChange = 1u << 16, wwNoVisSmoothing = 1u << 17,
                               wwInvalidateHandle = 1u << 18, wwKnobBeforeMask = 1u << 19,
                               wwFixedMoveSpeed = 1u << 20, wwFlipOrientation = 1u << 21,
                               wwNoRightClick = 1u << 22, wwBigLine = 1u << 23, wwShadow = 1u << 24,
                               wwUpdateOnSmooth = 1u << 25, wwReversedLink = 1u << 26;

enum TTrackBarOrientation : std::uint8_t { trHorizontal, trVertical };
enum TFXWhen : std::uint8_t { FX_OnPress, FX_OnOver, FX_OnDemand };
enum TFXBlink : std::uint8_t { FX_NoBlink, FX_BlinkOnPress, FX_BlinkOnOver };
enum TWheelButton : std::uint8_t { wbLeft, wbRight, wbMiddle, wbX1, wbX2 };

// The zone cursors registered elsewhere in the library.
inline constexpr int kZoneCursorLeft = 200, kZoneCursorRight = 201, kZoneCursorDown = 203,
                     kZoneCursorUp = 202;

enum class TWheelAnim { Smoothing, Glow };

// What the behaviour asks of the control and the window system. Every call comes on the GUI
// thread from inside one of TWheelBehavior's entry points.
class TWheelPorts {
public:
    virtual ~TWheelPorts() = default;

    // -- events and repaint
    virtual void Changed() = 0;  // OnChange
    virtual void Released() = 0; // OnRelease
    virtual void PressChanged() {}
    virtual void RepaintKnob() = 0;
    // The display position moved (the knob repaints; a slider may repaint less).
    virtual void DisplayPosChanged(double /*oldPos*/, double /*newPos*/) { RepaintKnob(); }
    // OnMouseWheel: true when the owner handled the notch itself.
    virtual bool WheelEvent(TShiftState, int /*delta*/) { return false; }
    // A mouse move with no keys at (x, y), and a button release, through the control's whole
    // handling of them (which ends in Move and Release).
    virtual void SyntheticMove(int x, int y) = 0;
    virtual void SyntheticRelease(TWheelButton button, TShiftState shift, int x, int y) = 0;
    // The control is being destroyed: no further events, timers or requests.
    virtual bool Alive() { return true; }

    // -- what the control is
    virtual bool IsShowing() = 0;
    virtual bool IsEnabled() { return true; }
    virtual bool HasPopupMenu() { return false; }
    virtual const TDispMetrics& DisplayMetrics() = 0;
    virtual Rect HotArea() = 0;
    // GetSideZone: TWheelBehavior::BaseSideZone unless the control has zones of its own.
    virtual int GetSideZone(int pos) = 0;
    // Bit 0: v is valid; bit 1: keep dragging from there.
    virtual int ValueAtPoint(int /*x*/, int /*y*/, std::int32_t& /*v*/) { return 0; }
    virtual int PauseMarkMode() { return 0; }
    // AutoRepeatStep: TWheelBehavior::AutoRepeatStep unless the control steps its own way.
    virtual void AutoRepeatStep(int& interval) = 0;
    // Where the cursor comes back after a drag (screen), from where the press was.
    virtual Point CursorReturn(Point pressed) { return pressed; }

    // -- the window system
    virtual bool AnyCapture() = 0; // some window holds the mouse capture
    virtual bool RightCtrlDown() = 0;
    virtual void BeginExplicitCapture() = 0;
    virtual void EndExplicitCapture() = 0;
    virtual void DropCapture() = 0;
    virtual void AcceptDoubleClicks(bool accept) = 0;
    virtual void ShowZoneCursor(int cursor) = 0;
    virtual void RestoreCursor() = 0;
    virtual Point ToScreen(Point p) = 0;
    virtual bool ReadCursor(Point& p) = 0;
    virtual bool PlaceCursor(Point p) = 0;
    virtual void ShowPointer(bool show) = 0;
    virtual Rect MonitorRectAt(Point screen) = 0;
    virtual bool CursorClip(Rect& clip) = 0; // false: the cursor is not confined

    // -- timers and animation
    virtual void StartRepeatTimer(int intervalMs) = 0;
    virtual void StopRepeatTimer() = 0;
    virtual void ArmDelayedRelease(int ms) = 0; // re-arming restarts it
    virtual void CancelDelayedRelease() = 0;
    // False when there is no animation timer: the behaviour then jumps to the end.
    virtual bool StartAnimation(TWheelAnim which) = 0;
    virtual void StopAnimation(TWheelAnim which) = 0;
    virtual int FancyAnimations() = 0;
    // The shared "Smoothing factor" setting, and the frame interval in ms (at least 1).
    virtual int SmoothingFactor() = 0;
    virtual int FrameIntervalMs() = 0;
};

// Per-frame factor of the value smoothing: 1 − 0.01 ^ (interval ÷ (factor × 1.07421875)).
// The factor is clamped to 0..kMaxSmoothingFactor and the interval to at least 1 ms, so that a
// stray registry value cannot make a smoothing that never arrives; 1 (jump) for factor ≤ 0.
inline constexpr int kMaxSmoothingFactor = 4000;
double WheelSmoothingStep(int factor, int intervalMs);

// The process-wide relative-movement record: one drag at a time hides the cursor, reads
// motion as deltas and puts the cursor back where the press began.
struct TRelativeMouse {
    const void* Owner = nullptr; // the behaviour that holds it; null when free
    Point Start, Last;
    TShiftState PressShift = 0;
    int Multiplier = 1;
    Rect Work;             // the pointer is re-centred when it leaves this
    bool Relocate = false; // false when the work area is empty: no warps at all
    // After a re-centring warp, until the pointer is seen on the new side: positions the
    // window system reports from before the warp are measured from where it was then.
    bool WarpPending = false;
    Point WarpFrom, WarpTo, StaleLast;
};
const TRelativeMouse& RelativeMouse();

class TWheelBehavior {
public:
    TWheelBehavior(TSelectorValues& values, TWheelPorts& ports);
    ~TWheelBehavior();
    TWheelBehavior(const TWheelBehavior&) = delete;
    TWheelBehavior& operator=(const TWheelBehavior&) = delete;

    // -- settings (published by the control)
    TWheelOptions Options() const { return options_; }
    void SetOptions(TWheelOptions o); // re-applies the default and the range; caller invalidates
    std::int32_t MoveSpeed = 32;
    std::int32_t WheelShiftFactor = 2;
    TTrackBarOrientation Orientation = trVertical;
    std::uint16_t SlowMotionDiv() const { return slowMotionDiv_; }
    void SetSlowMotionDiv(int v); // 1..256
    TWheelButton MouseButton() const { return mouseButton_; }
    void SetMouseButton(TWheelButton b); // also resets SlowMotionMask
    TShiftState SlowMotionMask = ssCtrl | ssRight;
    TFXWhen FXWhen = FX_OnPress;
    TFXBlink FXBlink = FX_NoBlink;
    // A second behaviour driven by the other drag axis (not owned).
    TWheelBehavior* Linked = nullptr;

    // -- the value model
    const TSelectorValues& Values() const { return values_; }
    void SetRange(int index, std::int32_t v); // 0 Min, 1 Max; Value is not re-clamped
    void SetDefaultValue(std::int32_t v);
    void SetValueEx(std::int64_t v, bool notify);
    void ApplyValue(bool notify, bool smooth, std::int64_t v);
    void ResetToDefault();
    const std::vector<std::int32_t>& PauseSteps() const { return pauseSteps_; }
    void SetPauseSteps(std::vector<std::int32_t> steps); // sorted, duplicates dropped
    double PosFactor() const { return posFactor_; }

    // -- display
    double DisplayPos() const { return displayPos_; }
    void SetDisplayPos(double p);
    void SyncDisplay();
    void StopSmoothing();
    bool Smoothing() const { return smoothing_; }

    // -- input (client coordinates; shift as the message carries it)
    void Press(TWheelButton button, TShiftState shift, int x, int y);
    void Move(TShiftState shift, int x, int y);
    void Release(TWheelButton button, TShiftState shift, int x, int y);
    // True when the notch counts as handled (always, as the knob swallows it).
    bool Wheel(TShiftState shift, int delta);
    // The control lost the mouse capture (or is going away): ends any drag or auto-repeat as
    // a release would, and leaves nothing behind (timers, hidden cursor, relative record).
    void CaptureLost();
    void MouseEnter();
    void MouseLeave();
    // Touch, the touch engine's seam: a contact (or a zoom or rotate gesture) begins a touch
    // drag, moves by the contact's motion in pixels since the last call (y down) or by the
    // gesture's change, and ends with TouchEnd.
    void TouchBegin(TShiftState shift);
    void TouchMove(double dx, double dy);
    void Zoom(double distanceChange);
    void Rotate(double angleChange);
    void TouchEnd();
    void TwoFingerTap();

    // -- timers and steps; each answers what the adapter needs to go on
    int RepeatTick(); // the next interval in ms
    void DelayedReleaseTick();
    void SmoothingStep(int periods);
    void GlowStep(int periods);

    // -- the operations the Part names (descendants of the control reach them)
    void BeginDrag();
    void MoveBy(TShiftState shift, double delta);
    void StepBy(std::int64_t d);
    void StepRaw(std::int64_t d);
    void JumpToPause(int dir);
    int GetRepeatInterval(int index) const;
    void AutoRepeatStep(int& interval);
    int BaseSideZone(int pos);
    // The same zones on the strip top..bottom of the drag axis.
    int SideZoneIn(int pos, std::int64_t top, std::int64_t bottom);
    void SetPressed(bool pressed);
    void SetGlow(bool on);

    // -- state
    std::int32_t DragState() const { return dragState_; }
    std::int32_t SideDir() const { return sideDir_; }
    std::int32_t DragStartValue() const { return dragStartValue_; }
    // A control with zones of its own sets the value a repeat stops at.
    void SetDragStartValue(std::int32_t v) { dragStartValue_ = v; }
    // The pointer is at `pos` along the drag axis: the side zone and its cursor follow.
    void TrackPointer(int pos);
    double DragAccum() const { return dragAccum_; }
    bool Pressed() const { return pressed_; }
    bool FineMode() const { return fine_; }
    bool MouseOver() const { return mouseOver_; }
    float FXLevel() const { return fxLevel_; }
    bool GlowTarget() const { return glowTarget_; }
    std::int32_t LastValue() const { return lastValue_; }

private:
    std::int64_t PauseLength() const;
    std::int64_t SubSteps() const { return std::int64_t(slowMotionDiv_) * 16; }
    double Target() const;
    void SetFine(bool fine);
    void UpdateZoneCursor();
    void EndDrag(bool fireRelease);
    void StartRelative(TShiftState shift, int x, int y);
    void ReadRelative(int& dx, int& dy);
    void EndRelative();
    void ApplyDrag(TShiftState shift, double primary, double secondary, double damping,
                   int multiplier);
    void FireChanged();
    void FireReleased();
    bool Dead() { return !ports_.Alive(); }

    TSelectorValues& values_;
    TWheelPorts& ports_;
    TWheelOptions options_ = wwAutoSize;
    std::uint16_t slowMotionDiv_ = 4;
    TWheelButton mouseButton_ = wbLeft;
    std::vector<std::int32_t> pauseSteps_;
    double posFactor_ = 0;
    double displayPos_ = 0;
    bool smoothing_ = false;
    std::int32_t dragState_ = 0;
    bool ending_ = false; // EndDrag is telling OnRelease and the press change
    std::int32_t sideDir_ = 0;
    std::int32_t dragStartValue_ = kNoDefault;
    double dragAccum_ = 0;
    bool atPause_ = false;
    bool pressed_ = false;
    bool fine_ = false;
    bool mouseOver_ = false;
    bool glowTarget_ = false;
    bool glowRunning_ = false;
    bool zoneCursor_ = false;
    float fxLevel_ = 0;
    std::int32_t lastValue_ = 0;
    TWheelButton dragButton_ = wbLeft;
    bool touchDrag_ = false;
    double touchSideSum_ = 0;
    bool repeating_ = false;
    int repeatInterval_ = 0;
    bool delayedArmed_ = false;
};

} // namespace tandem

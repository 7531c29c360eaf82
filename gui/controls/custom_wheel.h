// TCustomWheel: the interaction core of the rotary knob and the slider, as a selector whose
// input goes to the state machine of wheel_behavior.h. This class is the adapter: it turns
// mouse messages, the capture-lost call, the wheel, timer ticks and animation frames into
// calls on the behaviour, and the behaviour's requests into the window system, the timers
// and the control's events. Descendants shape the interaction through the hooks below
// (ValueAtPoint, GetSideZone, PauseMarkMode, RepaintKnob, DisplayPosChanged, SetPressed).
// GUI thread only.
#pragma once

#include "gui/controls/selector.h"
#include "gui/controls/wheel_behavior.h"
#include "platform/touch_gestures.h"

#include <memory>
#include <vector>

namespace tandem {

class TQuickTimer;

class TCustomWheel : public TCustomSelector, private TWheelPorts {
public:
    explicit TCustomWheel(TComponent* owner);
    ~TCustomWheel() override;

    TWheelBehavior& Behavior() { return behavior_; }
    const TWheelBehavior& Behavior() const { return behavior_; }

    // -- settings
    TWheelOptions Options() const { return behavior_.Options(); }
    virtual void SetOptions(TWheelOptions options);
    std::int32_t MoveSpeed() const { return behavior_.MoveSpeed; }
    void SetMoveSpeed(std::int32_t v) { behavior_.MoveSpeed = v; }
    std::int32_t SlowMotionDiv() const { return behavior_.SlowMotionDiv(); }
    void SetSlowMotionDiv(std::int32_t v) { behavior_.SetSlowMotionDiv(v); }
    std::int32_t WheelShiftFactor() const { return behavior_.WheelShiftFactor; }
    void SetWheelShiftFactor(std::int32_t v) { behavior_.WheelShiftFactor = v; }
    TTrackBarOrientation Orientation() const { return behavior_.Orientation; }
    void SetOrientation(TTrackBarOrientation o);
    TMouseButton MouseButton() const { return mouseButton_; }
    void SetMouseButton(TMouseButton b);
    TShiftState SlowMotionMask() const { return behavior_.SlowMotionMask; }
    TFXWhen FXWhen() const { return behavior_.FXWhen; }
    void SetFXWhen(TFXWhen w) { behavior_.FXWhen = w; }
    TFXBlink FXBlink() const { return behavior_.FXBlink; }
    void SetFXBlink(TFXBlink b) { behavior_.FXBlink = b; }
    std::int32_t HotSideX() const { return hotSideX_; }
    std::int32_t HotSideY() const { return hotSideY_; }
    void SetHotSideX(std::int32_t v);
    void SetHotSideY(std::int32_t v);
    TCustomWheel* LinkedWheel() const { return linked_; }
    void SetLinkedWheel(TCustomWheel* wheel);
    TNotifyEvent OnPressChange;

    // -- state
    const std::vector<std::int32_t>& PauseSteps() const { return behavior_.PauseSteps(); }
    double DisplayPos() const { return behavior_.DisplayPos(); }
    double PosFactor() const { return behavior_.PosFactor(); }
    std::int32_t DragState() const { return behavior_.DragState(); }
    std::int32_t SideDir() const { return behavior_.SideDir(); }
    std::int32_t DragStartValue() const { return behavior_.DragStartValue(); }
    float FXLevel() const { return behavior_.FXLevel(); }
    bool Pressed() const { return behavior_.Pressed(); }
    bool MouseOver() const { return behavior_.MouseOver(); }
    bool FineMode() const { return behavior_.FineMode(); }

    // -- the selector operations
    void SetDefaultValue(std::int32_t v) override;
    void SetRange(int index, std::int32_t v) override;
    void SetValueEx(std::int64_t v, bool notify) override;
    void ResetToDefault() override;

    // -- the operations of the interaction, in this order in the slot table. Those the
    // behaviour asks for (PauseMarkMode, RepaintKnob, GetSideZone, ValueAtPoint) are its
    // ports as well: an override here is what the behaviour gets.
    virtual void BeginDrag() { behavior_.BeginDrag(); }
    virtual void MoveBy(TShiftState shift, double delta) { behavior_.MoveBy(shift, delta); }
    virtual void SetDisplayPos(double p) { behavior_.SetDisplayPos(p); }
    // 1 or 2 when pause marks are drawn and depend on fine mode (a fine-mode change repaints).
    int PauseMarkMode() override { return 0; }
    void RepaintKnob() override { Invalidate(); }
    virtual void SetPressed(bool pressed) { behavior_.SetPressed(pressed); }
    virtual int GetRepeatInterval(int index) { return behavior_.GetRepeatInterval(index); }
    void AutoRepeatStep(int& interval) override { behavior_.AutoRepeatStep(interval); }
    int GetSideZone(int pos) override { return behavior_.BaseSideZone(pos); }
    virtual void StepBy(std::int64_t d) { behavior_.StepBy(d); }
    // Bit 0: v is valid; bit 1: keep dragging afterwards. None here.
    int ValueAtPoint(int, int, std::int32_t&) override { return 0; }
    virtual void StepRaw(std::int64_t d) { behavior_.StepRaw(d); }
    virtual void SetPauseSteps(std::vector<std::int32_t> steps);

    void SyncDisplay() { behavior_.SyncDisplay(); }
    void StopSmoothing() { behavior_.StopSmoothing(); }
    void JumpToPause(int dir) { behavior_.JumpToPause(dir); }
    void ApplyValue(bool notify, bool smooth, std::int64_t v);

    // Touch: the contacts the touch engine hands over (DoTouch) and the system's gestures
    // (DoGesture) go into the behaviour's touch seam (wheel_behavior.h). One finger drags;
    // two fingers spreading or turning zoom or rotate, two tapping reset; a second tap soon
    // after a first, where it was, resets too.
    void DoTouch() override;
    void TouchBegin(TShiftState shift);
    void TouchMove(double dx, double dy);
    void Zoom(double distanceChange);
    void Rotate(double angleChange);
    void TouchEnd();
    void TwoFingerTap();

    // The entry points of the animation timer and the timers.
    void SmoothingFrame();
    void GlowFrame();
    void RepeatTimerTick(TQuickTimer& timer);

protected:
    // The display position moved; the knob repaints (a slider may repaint less).
    void DisplayPosChanged(double, double) override { RepaintKnob(); }
    // After a drag the cursor comes back where it was pressed (a slider: on its handle).
    Point CursorReturn(Point pressed) override { return pressed; }

    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    bool DoMouseWheel(TShiftState shift, int delta, Point mousePos) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseCaptureLost() override;
    void DoGesture(const TGestureEventInfo& info, bool& handled) override;
    void Loaded() override;
    void UpdateHotRect() override;
    void ChangeScale(int m, int d) override;
    void Notification(TComponent* c, TOperation op) override;
    void Destroying() override;

private:
    bool FromTouch() const;
    // One gesture step of the contacts' own recognizer (DoTouch) or of the system (DoGesture).
    void TouchGesture(std::uint32_t id, std::uint32_t flags, double distance, double angle);
    // What destruction runs: the drag or repeat ends without events, timers and steps go.
    void EndEverything();

    // -- TWheelPorts
    void Changed() override;
    void Released() override;
    void PressChanged() override;
    bool WheelEvent(TShiftState shift, int delta) override;
    void SyntheticMove(int x, int y) override { MouseMove(0, x, y); }
    void SyntheticRelease(TWheelButton button, TShiftState shift, int x, int y) override;
    bool Alive() override { return !Dying(); }
    bool IsShowing() override { return Showing(); }
    bool IsEnabled() override { return Enabled(); }
    bool HasPopupMenu() override { return PopupMenu() != nullptr; }
    const TDispMetrics& DisplayMetrics() override { return Metrics(); }
    Rect HotArea() override { return HotRect(); }
    bool AnyCapture() override;
    bool RightCtrlDown() override;
    void BeginExplicitCapture() override;
    void EndExplicitCapture() override;
    void DropCapture() override;
    void AcceptDoubleClicks(bool accept) override;
    void ShowZoneCursor(int cursor) override;
    void RestoreCursor() override;
    Point ToScreen(Point p) override { return ClientToScreen(p); }
    bool ReadCursor(Point& p) override;
    bool PlaceCursor(Point p) override;
    void ShowPointer(bool show) override;
    Rect MonitorRectAt(Point screen) override;
    bool CursorClip(Rect& clip) override;
    void StartRepeatTimer(int intervalMs) override;
    void StopRepeatTimer() override;
    void ArmDelayedRelease(int ms) override;
    void CancelDelayedRelease() override;
    bool StartAnimation(TWheelAnim which) override;
    void StopAnimation(TWheelAnim which) override;
    int FancyAnimations() override;
    int SmoothingFactor() override;
    int FrameIntervalMs() override;

    TWheelBehavior behavior_;
    TMouseButton mouseButton_ = mbLeft;
    std::int32_t hotSideX_ = 0, hotSideY_ = 0;
    TCustomWheel* linked_ = nullptr;
    TCursor savedCursor_ = crDefault;
    bool zoneCursor_ = false;
    int hiddenCursor_ = 0; // ShowCursor(false) calls not yet undone
    std::unique_ptr<TQuickTimer> delayed_;
    Point wheelPos_;
    // Touch: what two fingers do, the running zoom or rotate, and the last single tap.
    TouchGestureRecognizer fingers_;
    double gestureDistance_ = 0, gestureAngle_ = 0;
    bool tapValid_ = false;
    std::uint32_t tapTime_ = 0;
    float tapX_ = 0, tapY_ = 0;
};

} // namespace tandem

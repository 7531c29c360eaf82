/*
 * Translates window-system input for a rotary knob or slider into calls on a behaviour object, and
 * that object's requests back into cursor, capture, timer and event calls. Mouse messages, touch
 * contacts, gestures, timer ticks and animation frames enter at the top, pass through `behavior_`,
 * and come back through the port methods in the last section. Both sides share the selector's
 * `values_`, which the behaviour works on directly. Handlers fired on the way may free the
 * control, so entry points open a BusyScope and test Dying() before going on. Touch arrives either
 * as raw contacts or as system gestures, and both paths meet in TouchGesture.
 */
#include "gui/controls/custom_wheel.h"

#include "platform/touch.h"
#include "services/quick_timers.h"
#include "settings/shared_settings.h"
#include "settings/touch_tools.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tandem {

namespace {

// The two button enumerations list the same buttons in the same order.
static_assert(int(wbLeft) == int(mbLeft) && int(wbRight) == int(mbRight) &&
              int(wbMiddle) == int(mbMiddle) && int(wbX1) == int(mbX1) && int(wbX2) == int(mbX2));
// A plain cast is enough here and in the reverse function because the assertion above pins the
// numeric values of both enumerations; reordering either one stops the build.
TWheelButton ToWheelButton(TMouseButton b) {
    return TWheelButton(b);
}
TMouseButton ToMouseButton(TWheelButton b) {
    return TMouseButton(b);
}

// The function and the control pointer together identify the timer: StopRepeatTimer must pass the
// same pair that StartRepeatTimer registered. The animation thunks below are paired the same way.
void RepeatThunk(void* control, TQuickTimer& timer) {
    static_cast<TCustomWheel*>(control)->RepeatTimerTick(timer);
}
void TANDEM_CALL SmoothingThunk(void* control) {
    static_cast<TCustomWheel*>(control)->SmoothingFrame();
}
void TANDEM_CALL GlowThunk(void* control) {
    static_cast<TCustomWheel*>(control)->GlowFrame();
}

} // namespace

// `values_` belongs to the base class and so exists before `behavior_` takes its reference. The
// behaviour also keeps hold of this object as its ports, so it must not outlive it.
TCustomWheel::TCustomWheel(TComponent* owner) : TCustomSelector(owner), behavior_(values_, *this) {
    SetBounds(left_, top_, 29, 29);
    SetRange(1, 65536);
    SetNoFlicker(true);
    SetParentColor(true);
    UpdateHotRect();
    Touch.InteractiveGestures = igZoom | igRotate | igTwoFingerTap;
    Touch.InteractiveGestureOptions = igoParentPassthrough;
    Touch.TabletOptions |= toPressAndHold;
    Touch.ParentTabletOptions = false;
    // Raw contacts are recognized for the same three gestures as the system ones enabled above.
    // Panning stays off because a single finger is followed by DoTouch itself, as a drag.
    TouchGestureWants fingers;
    fingers.pan = fingers.panVertical = fingers.panHorizontal = fingers.pressAndTap = false;
    fingers.zoom = fingers.rotate = fingers.twoFingerTap = true;
    fingers_.SetWants(fingers);
}

// Virtual calls made from here reach this class's versions at most, since the descendants' parts
// are already destroyed.
TCustomWheel::~TCustomWheel() {
    deleting_ = true;
    EndEverything();
    if (linked_) linked_->RemoveFreeNotification(this);
}

// EndEverything runs here and again in the destructor. The second run finds no delayed timer, no
// zone cursor and a hidden count of zero, so nothing is undone twice.
void TCustomWheel::Destroying() {
    TCustomSelector::Destroying();
    EndEverything();
}

// A control destroyed in the middle of a gesture runs its release handling (with nobody to
// tell: the events are not fired any more), then its timers and steps go.
void TCustomWheel::EndEverything() {
    // The release handling comes first because it may still call the ports; whatever it starts is
    // then removed by the lines below.
    behavior_.CaptureLost();
    StopSharedTimerFor(this);
    delayed_.reset();
    RemoveAnimSteps(this);
    RestoreCursor();
    // The system counts hide and show calls, so two outstanding hides need two shows. Leaving one
    // over would keep the pointer hidden after the control is gone.
    for (; hiddenCursor_ > 0; --hiddenCursor_)
        ::tandem::ShowCursor(true);
    EndMouseCapture(this);
}

// ---- settings --------------------------------------------------------------------------

void TCustomWheel::SetOptions(TWheelOptions options) {
    if (options == behavior_.Options()) return;
    behavior_.SetOptions(options);
    Invalidate();
}

void TCustomWheel::SetOrientation(TTrackBarOrientation o) {
    if (o == behavior_.Orientation) return;
    behavior_.Orientation = o;
    Invalidate();
}

void TCustomWheel::SetMouseButton(TMouseButton b) {
    mouseButton_ = b;
    behavior_.SetMouseButton(ToWheelButton(b));
}

void TCustomWheel::SetHotSideX(std::int32_t v) {
    hotSideX_ = v;
    UpdateHotRect();
}

void TCustomWheel::SetHotSideY(std::int32_t v) {
    hotSideY_ = v;
    UpdateHotRect();
}

// The margins are added to the area the base has just set, not to one widened earlier. A base area
// from 0 to 29 with `hotSideX_` 5 becomes -5 to 34.
void TCustomWheel::UpdateHotRect() {
    TCustomSelector::UpdateHotRect();
    Rect r = HotRect();
    r = {r.left - hotSideX_, r.top - hotSideY_, r.right + hotSideX_, r.bottom + hotSideY_};
    SetHotRectValue(r);
}

// MulDiv rounds to the nearest integer: a margin of 5 scaled by 144/96 gives 7.5 and becomes 8.
// The margins change before the base call, so a hot area recomputed during it already uses the new
// ones.
void TCustomWheel::ChangeScale(int m, int d) {
    if (m == d || d == 0) return;
    hotSideX_ = MulDiv(hotSideX_, m, d);
    hotSideY_ = MulDiv(hotSideY_, m, d);
    TCustomSelector::ChangeScale(m, d);
}

// The link runs one way and is a bare pointer, held here and, as a pointer into the other wheel,
// in the behaviour. The free notification is what lets Notification clear both before they dangle.
// Linking a wheel to itself counts as no link.
void TCustomWheel::SetLinkedWheel(TCustomWheel* wheel) {
    if (wheel == this) wheel = nullptr;
    if (wheel == linked_) return;
    if (linked_) linked_->RemoveFreeNotification(this);
    linked_ = wheel;
    if (linked_) linked_->FreeNotification(this);
    behavior_.Linked = linked_ ? &linked_->behavior_ : nullptr;
}

void TCustomWheel::Notification(TComponent* c, TOperation op) {
    TCustomSelector::Notification(c, op);
    if (op == TOperation::opRemove && c == linked_) {
        linked_ = nullptr;
        behavior_.Linked = nullptr;
    }
}

void TCustomWheel::Loaded() {
    TCustomSelector::Loaded();
    // Smoothing is switched on for wide ranges whatever the loaded options say: 0 to 32 leaves
    // them alone, 0 to 33 adds it. The subtraction is done in 64 bits because the distance between
    // two 32-bit limits can overflow 32 bits.
    if (std::int64_t(values_.Max) - values_.Min >= 33)
        behavior_.SetOptions(behavior_.Options() | wwSmoothing);
    behavior_.SyncDisplay();
}

// ---- the selector operations -----------------------------------------------------------

void TCustomWheel::SetDefaultValue(std::int32_t v) {
    behavior_.SetDefaultValue(v);
}

void TCustomWheel::SetRange(int index, std::int32_t v) {
    behavior_.SetRange(index, v);
}

// The scope spans the whole call because the behaviour can report a change, and the handler of
// that event may free this control before the call returns.
void TCustomWheel::SetValueEx(std::int64_t v, bool notify) {
    BusyScope busy(this);
    behavior_.SetValueEx(v, notify);
}

void TCustomWheel::ResetToDefault() {
    BusyScope busy(this);
    behavior_.ResetToDefault();
}

void TCustomWheel::ApplyValue(bool notify, bool smooth, std::int64_t v) {
    BusyScope busy(this);
    behavior_.ApplyValue(notify, smooth, v);
}

void TCustomWheel::SetPauseSteps(std::vector<std::int32_t> steps) {
    behavior_.SetPauseSteps(std::move(steps));
    RepaintKnob();
}

// ---- messages into the behaviour -------------------------------------------------------

// Mouse input the system made from touch is the touch engine's contacts already, as long
// as the window takes raw touch; pen input (and touch elsewhere) stays mouse input.
bool TCustomWheel::FromTouch() const {
    // The extra information belongs to the message last retrieved by this thread, so the answer
    // only means something while a mouse message is being handled.
    const auto extra = std::uintptr_t(GetMessageExtraInfo());
    if (!IsPenOrTouchSignature(extra) || !(extra & MI_TOUCH_FLAG) || !AcceptsTouch()) return false;
    // Touch registration is a property of a window, so the parent's handle is asked. Without an
    // allocated handle the input counts as ordinary mouse input.
    TWinControl* window = Parent();
    return window && window->HandleAllocated() && IsTouchWindow(window->Handle(), nullptr);
}

// On a press the base runs before the behaviour; on a move or release it runs after. Either way
// the second half is skipped when the first has led to the control's end.
void TCustomWheel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (FromTouch()) return;
    BusyScope busy(this);
    TCustomSelector::MouseDown(button, shift, x, y);
    if (!Dying()) behavior_.Press(ToWheelButton(button), shift, x, y);
}

void TCustomWheel::MouseMove(TShiftState shift, int x, int y) {
    if (FromTouch()) return;
    BusyScope busy(this);
    behavior_.Move(shift, x, y);
    if (!Dying()) TCustomSelector::MouseMove(shift, x, y);
}

void TCustomWheel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (FromTouch()) return;
    BusyScope busy(this);
    behavior_.Release(ToWheelButton(button), shift, x, y);
    if (!Dying()) TCustomSelector::MouseUp(button, shift, x, y);
}

bool TCustomWheel::DoMouseWheel(TShiftState shift, int delta, Point mousePos) {
    BusyScope busy(this);
    // The behaviour's wheel call carries no position, so it is kept here for WheelEvent to hand to
    // OnMouseWheel.
    wheelPos_ = mousePos;
    return behavior_.Wheel(shift, delta);
}

bool TCustomWheel::WheelEvent(TShiftState shift, int delta) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, delta, wheelPos_, handled);
    return handled;
}

void TCustomWheel::MouseEnter() {
    TCustomSelector::MouseEnter();
    behavior_.MouseEnter();
}

void TCustomWheel::MouseLeave() {
    TCustomSelector::MouseLeave();
    behavior_.MouseLeave();
}

// The capture went elsewhere (another window or client took it, the window went, focus
// changed): a left drag ends through the base's left release at (-1, -1), anything else
// (an extra-button repeat, a right-button drag) here; either way the cursor shows again
// and no timer keeps running.
void TCustomWheel::MouseCaptureLost() {
    BusyScope busy(this);
    TCustomSelector::MouseCaptureLost();
    if (!Dying()) behavior_.CaptureLost();
}

// Handles one frame of contacts in five steps whose order matters: a landing starts the drag
// before any movement is applied, and the last movement is applied before the drag ends.
void TCustomWheel::DoTouch() {
    BusyScope busy(this);
    TCustomSelector::DoTouch();
    TTouchEngine* engine = TouchEngine();
    if (Dying() || !engine) return;
    const int n = engine->GroupCount();
    std::vector<TouchContactInput> frame;
    frame.reserve(std::size_t(n));
    std::uint32_t time = 0;
    int live = 0;
    const TTouchContact* landed = nullptr;
    for (int i = 0; i < n; ++i) {
        TTouchContact& c = engine->Contact(i);
        frame.push_back({c.Id,
                         c.IsDown() ? TouchPhase::Down
                         : c.IsUp() ? TouchPhase::Up
                                    : TouchPhase::Move,
                         c.X, c.Y});
        time = c.Time;
        if (c.IsDown()) {
            // The last position is kept as the raw bits of the floats, so fractions of a pixel
            // survive in the integer slots. Setting it on landing makes the next movement relative
            // to the landing point.
            c.ResetStart();
            c.ControlData[0] = std::bit_cast<std::int32_t>(c.X);
            c.ControlData[1] = std::bit_cast<std::int32_t>(c.Y);
            if (!landed) landed = &c;
        }
        // A finger lifting in this frame still counts in `n` but not in `live`, so the last lift
        // has `n` 1 and `live` 0.
        if (!c.IsUp()) ++live;
    }

    // 1. A finger lands on a knob at rest: a drag begins, or, as the second tap of a
    // double tap, the value goes back to the default.
    if (landed && DragState() == 0) {
        // The time runs from the first tap's lift to this landing, the distance from landing to
        // landing. Without a default value there is nothing to reset to, and a second tap just
        // begins another drag.
        const bool doubleTap = n == 1 && tapValid_ && values_.HasDefault() &&
                               landed->Time - tapTime_ <= GetDoubleClickTime() &&
                               std::fabs(landed->X - tapX_) <= kTouchSlop &&
                               std::fabs(landed->Y - tapY_) <= kTouchSlop;
        // Any landing at rest uses up the remembered tap, whatever it turns into; step 4 records a
        // new one if this finger lifts soon enough.
        tapValid_ = false;
        if (doubleTap)
            ResetToDefault();
        else
            TouchBegin(KeyboardShiftState() | ssTouch);
        if (Dying()) return;
    }

    // 2. Two fingers: zoom, rotate, two-finger tap.
    std::vector<TouchGestureStep> steps;
    fingers_.Feed(frame.data(), frame.size(), time, steps);
    for (const TouchGestureStep& s : steps) {
        TouchGesture(s.id, s.flags, double(s.argument), GidRotateAngleFromArgument(s.argument));
        if (Dying()) return;
    }

    // 3. One finger alone (never one left over from two): the drag follows it.
    for (int i = 0; i < n; ++i) {
        // Positions are stored for every contact, even when no drag follows them, so a later
        // movement is measured from the previous frame and does not jump. From (10, 10) to (13,
        // 12) the drag gets 3 and 2.
        TTouchContact& c = engine->Contact(i);
        const float lastX = std::bit_cast<float>(c.ControlData[0]);
        const float lastY = std::bit_cast<float>(c.ControlData[1]);
        c.ControlData[0] = std::bit_cast<std::int32_t>(c.X);
        c.ControlData[1] = std::bit_cast<std::int32_t>(c.Y);
        // A lifting finger is not excluded: movement that arrives with the lift still counts.
        if (n == 1 && !fingers_.Claimed() && !c.IsDown() && (c.X != lastX || c.Y != lastY)) {
            TouchMove(c.X - lastX, c.Y - lastY);
            if (Dying()) return;
        }
    }

    // 4. A single finger that lifted where it landed, soon: a tap, maybe the first of two.
    if (n == 1) {
        // Only the end points are compared, so a finger that wandered off and came back in time is
        // a tap too.
        const TTouchContact& c = engine->Contact(0);
        if (c.IsUp() && !fingers_.Claimed() && c.Time - c.DownTime < kPressAndHoldMs &&
            std::fabs(c.X - c.StartX) <= kTouchSlop && std::fabs(c.Y - c.StartY) <= kTouchSlop) {
            tapValid_ = true;
            tapTime_ = c.Time;
            tapX_ = c.StartX;
            tapY_ = c.StartY;
        }
    }

    // 5. The last finger lifted: the drag ends.
    if (live == 0) TouchEnd();
}

// Distance and angle arrive as absolute readings, and the behaviour wants changes. A begin step
// only stores the reading: 200 at the start, then 230 and 225, gives changes of +30 and -5. A
// begin also starts a drag if none runs, which system gestures need because no landing came before
// them.
void TCustomWheel::TouchGesture(std::uint32_t id, std::uint32_t flags, double distance,
                                double angle) {
    const bool begin = flags & GF_BEGIN;
    switch (id) {
    case GID_ZOOM:
        if (begin) {
            gestureDistance_ = distance;
            if (DragState() == 0) TouchBegin(KeyboardShiftState() | ssTouch);
        } else {
            const double change = distance - gestureDistance_;
            gestureDistance_ = distance;
            Zoom(change);
        }
        break;
    case GID_ROTATE:
        if (begin) {
            gestureAngle_ = angle;
            if (DragState() == 0) TouchBegin(KeyboardShiftState() | ssTouch);
        } else {
            const double change = angle - gestureAngle_;
            gestureAngle_ = angle;
            Rotate(change);
        }
        break;
    case GID_TWOFINGERTAP:
        TwoFingerTap();
        break;
    default:
        break;
    }
}

// Gestures of the system: where the window takes no raw touch.
void TCustomWheel::DoGesture(const TGestureEventInfo& info, bool& handled) {
    BusyScope busy(this);
    TCustomSelector::DoGesture(info, handled);
    // The base goes first, and a gesture it reports as handled never reaches the behaviour.
    if (handled || Dying()) return;
    switch (info.GestureID) {
    case igiZoom:
        TouchGesture(GID_ZOOM, info.Flags, info.Distance, 0);
        break;
    case igiRotate:
        TouchGesture(GID_ROTATE, info.Flags, 0, info.Angle);
        break;
    case igiTwoFingerTap:
        TouchGesture(GID_TWOFINGERTAP, info.Flags, info.Distance, 0);
        handled = true;
        // Leaves early because a two-finger tap starts no drag here that would need ending.
        return;
    default:
        return;
    }
    handled = true;
    // The change carried by the final step has been applied by now. Only system gestures end this
    // way; with raw contacts the last lifted finger does it in DoTouch.
    if (!Dying() && (info.Flags & gfEnd)) TouchEnd();
}

void TCustomWheel::TouchBegin(TShiftState shift) {
    BusyScope busy(this);
    behavior_.TouchBegin(shift);
}

void TCustomWheel::TouchMove(double dx, double dy) {
    BusyScope busy(this);
    behavior_.TouchMove(dx, dy);
}

void TCustomWheel::Zoom(double distanceChange) {
    BusyScope busy(this);
    behavior_.Zoom(distanceChange);
}

void TCustomWheel::Rotate(double angleChange) {
    BusyScope busy(this);
    behavior_.Rotate(angleChange);
}

void TCustomWheel::TouchEnd() {
    BusyScope busy(this);
    behavior_.TouchEnd();
}

void TCustomWheel::TwoFingerTap() {
    BusyScope busy(this);
    behavior_.TwoFingerTap();
}

void TCustomWheel::SmoothingFrame() {
    BusyScope busy(this);
    behavior_.SmoothingStep(AnimPeriods());
}

void TCustomWheel::GlowFrame() {
    BusyScope busy(this);
    behavior_.GlowStep(AnimPeriods());
}

void TCustomWheel::RepeatTimerTick(TQuickTimer& timer) {
    BusyScope busy(this);
    const int next = behavior_.RepeatTick();
    // A result of zero or less leaves the timer as it is. The interval is set only when it
    // differs: an answer of 50 changes a timer running at 400, and the next 50 does nothing.
    if (next > 0 && !Dying() && next != timer.Interval()) timer.SetInterval(next);
}

// ---- the ports -------------------------------------------------------------------------

// A knob on its way out (freed by a handler, or destroyed mid-gesture) tells nobody any
// more: whoever freed it may have freed what its handlers use.
void TCustomWheel::Changed() {
    if (!Dying()) DoChange();
}

void TCustomWheel::Released() {
    if (!Dying()) DoRelease();
}

void TCustomWheel::PressChanged() {
    if (OnPressChange) OnPressChange(this);
}

// Going through the virtual MouseUp gives descendants, the behaviour and the base the same
// sequence as a real button release.
void TCustomWheel::SyntheticRelease(TWheelButton button, TShiftState shift, int x, int y) {
    MouseUp(ToMouseButton(button), shift, x, y);
}

// GetCapture knows only the calling thread's windows, so a capture held by another thread's window
// reads as none.
bool TCustomWheel::AnyCapture() {
    return GetCapture() != 0;
}

// The high bit marks a key as down, which makes the result negative. GetKeyState follows the
// messages this thread has processed, so it matches the input being handled.
bool TCustomWheel::RightCtrlDown() {
    return GetKeyState(VK_RCONTROL) < 0;
}

void TCustomWheel::BeginExplicitCapture() {
    BeginMouseCapture(this);
}

void TCustomWheel::EndExplicitCapture() {
    EndMouseCapture(this);
}

// Two captures can be in force: the explicit one and the control's ordinary mouse capture. The
// second is released only if it is held.
void TCustomWheel::DropCapture() {
    EndMouseCapture(this);
    if (MouseCapture()) SetMouseCapture(false);
}

void TCustomWheel::AcceptDoubleClicks(bool accept) {
    if (accept)
        ControlStyle |= csDoubleClicks;
    else
        ControlStyle &= ~csDoubleClicks;
}

void TCustomWheel::ShowZoneCursor(int cursor) {
    // Only the first zone cursor saves the normal one. Moving straight from one zone to another
    // would otherwise save a zone cursor, and RestoreCursor would bring that back.
    if (!zoneCursor_) {
        savedCursor_ = Cursor();
        zoneCursor_ = true;
    }
    SetCursor(TCursor(cursor));
}

void TCustomWheel::RestoreCursor() {
    if (!zoneCursor_) return;
    zoneCursor_ = false;
    SetCursor(savedCursor_);
}

bool TCustomWheel::ReadCursor(Point& p) {
    return ::tandem::GetCursorPos(&p);
}

bool TCustomWheel::PlaceCursor(Point p) {
    return ::tandem::SetCursorPos(p.x, p.y);
}

void TCustomWheel::ShowPointer(bool show) {
    // A show without a hide of our own is ignored, since it would disturb the system's count for
    // others. After two hides and one show the count is 1 and the pointer stays hidden.
    if (show && hiddenCursor_ <= 0) return;
    hiddenCursor_ += show ? -1 : 1;
    ::tandem::ShowCursor(show);
}

// This is the full monitor, taskbar included, and its coordinates can be negative left of or above
// the primary one. If the query fails, the primary screen's size from the origin stands in.
Rect TCustomWheel::MonitorRectAt(Point screen) {
    MONITORINFO info;
    if (GetMonitorInfo(MonitorFromPoint(screen, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcMonitor;
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool TCustomWheel::CursorClip(Rect& clip) {
    return GetClipCursor(&clip);
}

void TCustomWheel::StartRepeatTimer(int intervalMs) {
    StartSharedTimer(intervalMs, RepeatThunk, this);
}

void TCustomWheel::StopRepeatTimer() {
    StopSharedTimer(RepeatThunk, this);
}

void TCustomWheel::ArmDelayedRelease(int ms) {
    // The timer is created on first use and then reused.
    if (!delayed_) {
        delayed_ = std::make_unique<TQuickTimer>();
        delayed_->OnTimer = [this](TQuickTimer& t) {
            // Disabling comes before the tick, making the timer fire once. The other way round
            // would cancel a new delay armed during the tick.
            t.SetEnabled(false);
            BusyScope busy(this);
            behavior_.DelayedReleaseTick();
        };
    }
    // Switching off and on again restarts the wait, so arming during a running delay counts the
    // full time anew.
    delayed_->SetEnabled(false);
    delayed_->SetInterval(ms);
    delayed_->SetEnabled(true);
}

void TCustomWheel::CancelDelayedRelease() {
    if (delayed_) delayed_->SetEnabled(false);
}

bool TCustomWheel::StartAnimation(TWheelAnim which) {
    return AddAnimStep(false, which == TWheelAnim::Smoothing ? SmoothingThunk : GlowThunk, this);
}

void TCustomWheel::StopAnimation(TWheelAnim which) {
    RemoveAnimStep(which == TWheelAnim::Smoothing ? SmoothingThunk : GlowThunk, this);
}

int TCustomWheel::FancyAnimations() {
    // The namespace qualifier is essential: the bare name would find this member and recurse
    // without end.
    return ::tandem::FancyAnimations();
}

int TCustomWheel::SmoothingFactor() {
    return AnimSmoothingFactor();
}

int TCustomWheel::FrameIntervalMs() {
    return AnimInterval();
}

} // namespace tandem

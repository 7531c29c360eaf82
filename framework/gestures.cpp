// Touch for windowed controls: the gesture configuration the system asks for when a contact
// lands, gestures delivered to the control under them (and on to its parents), and the
// tablet's system-gesture query.
#include "framework/gestures.h"

#include "framework/controls.h"
#include "platform/touch.h"

namespace tandem {

// The begin and end announcements and any unknown number give 0, so no control in the loop of
// Gesture matches them and the message goes on to DefaultHandler.
TInteractiveGestures GestureOf(TGestureID id) {
    switch (id) {
    case igiZoom:
        return igZoom;
    case igiPan:
        return igPan;
    case igiRotate:
        return igRotate;
    case igiTwoFingerTap:
        return igTwoFingerTap;
    case igiPressAndTap:
        return igPressAndTap;
    default:
        return 0;
    }
}

namespace {
// One guard for all windows, read each time a contact is announced; a later SetGestureGuard
// replaces it.
TGestureGuard g_guard = nullptr;
} // namespace

void SetGestureGuard(TGestureGuard guard) {
    g_guard = guard;
}

TShiftState MouseOriginShiftState() {
    // The extra info belongs to the message the thread took from its queue last, so the answer
    // holds just while that mouse message is being handled.
    const auto extra = std::uintptr_t(GetMessageExtraInfo());
    if (!IsPenOrTouchSignature(extra)) return 0;
    return (extra & MI_TOUCH_FLAG) ? ssTouch : ssPen;
}

// Falls back to this window, so the result is never null; TabletQuery calls through it without a
// check.
TControl* TWinControl::ControlAtScreen(Point screen) {
    TControl* c = ControlAtPos(ScreenToClient(screen), false);
    return c ? c : this;
}

void TWinControl::GestureNotify(TMessage& m) {
    const auto* notify = reinterpret_cast<const GESTURENOTIFYSTRUCT*>(m.LParam);
    if (!notify || !handle_) return DefaultHandler(m);
    if (g_guard && g_guard(this)) {
        // Id 0 with GC_ALLGESTURES covers every gesture in one entry, whatever the controls ask
        // for.
        const GESTURECONFIG none{0, 0, GC_ALLGESTURES};
        SetGestureConfig(handle_, 0, 1, &none, sizeof none);
        m.Result = 0;
        return;
    }
    // What the control under the contact wants, and its parents' while it passes through.
    TInteractiveGestures want = 0;
    TInteractiveGestureOptions pan = 0;
    // The walk adds up wishes from the innermost control outwards and stops after the first one
    // without igoParentPassthrough. A child with igZoom (0x1) that passes through to a parent with
    // igPan (0x2) gives want 0x3, with the pan options of the parent.
    for (TControl* c = ControlAtScreen({notify->ptsLocation.x, notify->ptsLocation.y}); c;
         c = c->Parent()) {
        // Must come before want is updated: the innermost control that wants igPan sets the pan
        // options, and those of its parents are then ignored.
        if ((c->Touch.InteractiveGestures & igPan) && !(want & igPan))
            pan = c->Touch.InteractiveGestureOptions;
        want |= c->Touch.InteractiveGestures;
        if (!(c->Touch.InteractiveGestureOptions & igoParentPassthrough)) break;
    }
    std::uint32_t panBits = 0;
    if (want & igPan) {
        panBits = GC_PAN;
        if (pan & igoPanSingleFingerVertical) panBits |= GC_PAN_WITH_SINGLE_FINGER_VERTICALLY;
        if (pan & igoPanSingleFingerHorizontal) panBits |= GC_PAN_WITH_SINGLE_FINGER_HORIZONTALLY;
        if (pan & igoPanGutter) panBits |= GC_PAN_WITH_GUTTER;
        if (pan & igoPanInertia) panBits |= GC_PAN_WITH_INERTIA;
    }
    constexpr std::uint32_t allPan = GC_PAN | GC_PAN_WITH_SINGLE_FINGER_VERTICALLY |
                                     GC_PAN_WITH_SINGLE_FINGER_HORIZONTALLY | GC_PAN_WITH_GUTTER |
                                     GC_PAN_WITH_INERTIA;
    // A gesture nobody wants is blocked outright instead of being left to the system's default.
    const auto one = [&](std::uint32_t id, TInteractiveGestures g) {
        return GESTURECONFIG{id, (want & g) ? 1u : 0u, (want & g) ? 0u : 1u};
    };
    // For pan the block mask is the complement of the wanted bits: with just
    // igoPanSingleFingerVertical, GC_PAN and the vertical bit are wanted and the horizontal,
    // gutter and inertia bits blocked. Without igPan all five are blocked.
    const GESTURECONFIG config[] = {one(GID_ZOOM, igZoom),
                                    {GID_PAN, panBits, allPan & ~panBits},
                                    one(GID_ROTATE, igRotate),
                                    one(GID_TWOFINGERTAP, igTwoFingerTap),
                                    one(GID_PRESSANDTAP, igPressAndTap)};
    SetGestureConfig(handle_, 0, UINT(std::size(config)), config, sizeof(GESTURECONFIG));
    m.Result = 0;
}

void TWinControl::Gesture(TMessage& m) {
    GESTUREINFO gi;
    if (!GetGestureInfo(HGESTUREINFO(m.LParam), &gi)) return DefaultHandler(m);
    const Point at{gi.ptsLocation.x, gi.ptsLocation.y};
    // A gesture stays with the control it began on.
    TControl* target = gestureTarget_;
    // A new target is looked up at the start, or when none is remembered; later messages keep it
    // even when the fingers leave its area.
    if (!target || (gi.dwFlags & GF_BEGIN)) target = ControlAtScreen(at);
    gestureTarget_ = (gi.dwFlags & GF_END) ? nullptr : target;

    TGestureEventInfo info;
    info.GestureID = TGestureID(gi.dwID);
    info.Flags = TInteractiveGestureFlags(gi.dwFlags & (GF_BEGIN | GF_INERTIA | GF_END));
    // The meaning of the 64-bit argument depends on the gesture, so both halves are split off here
    // and read per case below.
    const auto low = std::uint32_t(gi.ullArguments), high = std::uint32_t(gi.ullArguments >> 32);
    Point tap = at;
    switch (gi.dwID) {
    case GID_ROTATE:
        info.Angle = GidRotateAngleFromArgument(gi.ullArguments);
        break;
    case GID_PRESSANDTAP:
        // The low half packs the second finger's offset from the first as two signed 16-bit
        // numbers. With at (100, 200) and low 0xFFF60014, x is +20 and y is -10, so tap is (120,
        // 190); without the casts the -10 would read as 65526.
        tap = {at.x + std::int16_t(low & 0xFFFF), at.y + std::int16_t(low >> 16)};
        break;
    case GID_PAN:
        if (gi.dwFlags & GF_INERTIA)
            info.InertiaVector = {std::int16_t(high & 0xFFFF), std::int16_t(high >> 16)};
        info.Distance = int(low);
        break;
    default:
        info.Distance = int(low);
        break;
    }
    const TInteractiveGestures gesture = GestureOf(info.GestureID);
    bool handled = false;
    for (TControl* c = target; c && !handled;) {
        // Read before the handler runs, since the handler may change the options or the parent of
        // the control.
        TControl* next =
            (c->Touch.InteractiveGestureOptions & igoParentPassthrough) ? c->Parent() : nullptr;
        if (c->Touch.InteractiveGestures & gesture) {
            // Both points are converted anew for each control, as each has its own origin.
            info.Location = c->ScreenToClient(at);
            info.TapLocation = c->ScreenToClient(tap);
            BusyScope busy(c);
            c->DoGesture(info, handled);
            // A handler that frees the control ends the gesture there.
            if (c->ComponentState() & csDestroying) break;
        }
        c = next;
    }
    // DefaultHandler still needs the gesture handle and takes care of it, so it is closed here
    // just when a control handled the gesture.
    if (!handled) return DefaultHandler(m);
    CloseGestureInfoHandle(HGESTUREINFO(m.LParam));
    m.Result = 0;
}

void TWinControl::TabletQuery(TMessage& m) {
    const TTabletOptions o =
        ControlAtScreen({GetXLParam(m.LParam), GetYLParam(m.LParam)})->EffectiveTabletOptions();
    std::uint32_t off = 0;
    // The answer lists what to switch off, so an option that is missing sets its bit. With
    // kDefaultTabletOptions the result is 0; without toFlicks it is TABLET_DISABLE_FLICKS.
    const auto unless = [&](TTabletOptions option, std::uint32_t bit) {
        if (!(o & option)) off |= bit;
    };
    unless(toPressAndHold, TABLET_DISABLE_PRESSANDHOLD);
    unless(toPenTapFeedback, TABLET_DISABLE_PENTAPFEEDBACK);
    unless(toPenBarrelFeedback, TABLET_DISABLE_PENBARRELFEEDBACK);
    unless(toTouchSwitch, TABLET_DISABLE_TOUCHSWITCH);
    unless(toFlicks, TABLET_DISABLE_FLICKS);
    unless(toSmoothScrolling, TABLET_DISABLE_SMOOTHSCROLLING);
    unless(toFlickFallbackKeys, TABLET_DISABLE_FLICKFALLBACKKEYS);
    if (o & toTouchUIForceOn) off |= TABLET_DISABLE_TOUCHUIFORCEON;
    if (o & toTouchUIForceOff) off |= TABLET_DISABLE_TOUCHUIFORCEOFF;
    m.Result = LRESULT(off);
}

} // namespace tandem

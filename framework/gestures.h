// What a control asks of touch input: the gestures it takes from the system (the window
// configures the system's recognition from the control a contact lands on), how a gesture
// reaches it (TGestureEventInfo through DoGesture / OnGesture), and the tablet's system
// gestures it leaves on. Mouse messages made from touch or pen carry ssTouch or ssPen in
// their shift state.
#pragma once

#include "framework/classes.h"
#include "platform/geometry.h"

#include <cstdint>
#include <functional>

namespace tandem {

using TInteractiveGestures = std::uint8_t;
inline constexpr TInteractiveGestures igZoom = 0x1, igPan = 0x2, igRotate = 0x4,
                                      igTwoFingerTap = 0x8, igPressAndTap = 0x10;
using TInteractiveGestureOptions = std::uint8_t;
inline constexpr TInteractiveGestureOptions igoPanSingleFingerHorizontal = 0x1,
                                            igoPanSingleFingerVertical = 0x2, igoPanInertia = 0x4,
                                            igoPanGutter = 0x8, igoParentPassthrough = 0x10;
using TTabletOptions = std::uint16_t;
inline constexpr TTabletOptions toPressAndHold = 0x1, toPenTapFeedback = 0x2,
                                toPenBarrelFeedback = 0x4, toTouchUIForceOn = 0x8,
                                toTouchUIForceOff = 0x10, toTouchSwitch = 0x20, toFlicks = 0x40,
                                toSmoothScrolling = 0x80, toFlickFallbackKeys = 0x100;
inline constexpr TTabletOptions kDefaultTabletOptions =
    toPressAndHold | toPenTapFeedback | toPenBarrelFeedback | toTouchSwitch | toFlicks |
    toSmoothScrolling | toFlickFallbackKeys;

// A control's touch settings. Without gestures of its own, and with igoParentPassthrough,
// what its parents want counts for it; with ParentTabletOptions its parent's tablet
// options are its own.
struct TTouchManager {
    TInteractiveGestures InteractiveGestures = 0;
    TInteractiveGestureOptions InteractiveGestureOptions =
        igoPanSingleFingerVertical | igoPanSingleFingerHorizontal | igoPanInertia | igoPanGutter |
        igoParentPassthrough;
    TTabletOptions TabletOptions = kDefaultTabletOptions;
    bool ParentTabletOptions = true;
};

// The system's gesture numbers.
using TGestureID = int;
inline constexpr TGestureID igiZoom = 3, igiPan = 4, igiRotate = 5, igiTwoFingerTap = 6,
                            igiPressAndTap = 7;
using TInteractiveGestureFlags = std::uint8_t;
inline constexpr TInteractiveGestureFlags gfBegin = 0x1, gfInertia = 0x2, gfEnd = 0x4;

struct TGestureEventInfo {
    TGestureID GestureID = 0;
    Point Location; // the receiving control's coordinates
    TInteractiveGestureFlags Flags = 0;
    double Angle = 0;    // rotate: radians since the gesture began, clockwise
    int Distance = 0;    // zoom, two-finger tap and pan: between the fingers
    Point InertiaVector; // pan with gfInertia
    Point TapLocation;   // press-and-tap: where the second finger tapped
};
using TGestureEvent =
    std::function<void(TObject* sender, const TGestureEventInfo& info, bool& handled)>;

// The interactive gesture a gesture number belongs to (0: none).
TInteractiveGestures GestureOf(TGestureID id);

// ssTouch or ssPen when the mouse message being handled was made from touch or pen input.
TShiftState MouseOriginShiftState();

class TWinControl;
// Asked when the system announces a gesture on a window: true blocks every gesture there
// (a running popup menu that a touch outside it did not close). Null: nothing is blocked.
using TGestureGuard = bool (*)(TWinControl* window);
void SetGestureGuard(TGestureGuard guard);

} // namespace tandem

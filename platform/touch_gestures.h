// Gesture recognition from touch contacts as a plain state machine: frames of contacts go
// in, gesture steps (the WM_GESTURE records of touch.h, before they become messages) come
// out. The window system runs one per window a gesture happens in; a control that reads raw
// contacts (the knob) may run its own on them. No clock: the frames carry their times.
//
// Calling order: SetWants (any time) · Feed once per frame, in the frames' order · Reset to
// drop what is going on.
#pragma once

#include "platform/input.h"
#include "platform/touch.h"

#include <cstdint>
#include <vector>

namespace tandem {

// Which gestures to recognise; built from a window's gesture configuration.
struct TouchGestureWants {
    bool zoom = true;
    bool pan = true;
    bool panVertical = true;    // with one finger
    bool panHorizontal = false; // with one finger
    bool rotate = false;
    bool twoFingerTap = true;
    bool pressAndTap = true;
};

struct TouchGestureStep {
    std::uint32_t id = 0;    // GID_*
    std::uint32_t flags = 0; // GF_*
    double x = 0, y = 0;     // screen pixels
    std::uint64_t argument = 0;
};

// Two fingers that go down and up within this time without moving make a two-finger tap;
// a second finger that taps within it while the first is held still, a press-and-tap.
inline constexpr std::uint32_t kTouchTapMs = 400;
// How far two fingers must spread or close (pixels), or turn (radians), before a zoom or
// a rotate begins.
inline constexpr double kZoomSlop = 16, kRotateSlop = 0.2;

class TouchGestureRecognizer {
public:
    void SetWants(const TouchGestureWants& wants) { wants_ = wants; }
    const TouchGestureWants& Wants() const { return wants_; }
    // Contacts of one frame (ids unknown to the recognizer that do not go down are
    // ignored); the steps recognised are appended to `out`.
    void Feed(const TouchContactInput* inputs, std::size_t count, std::uint32_t time,
              std::vector<TouchGestureStep>& out);
    void Reset();

    // Some contact is down.
    bool Active() const { return !contacts_.empty(); }
    // A gesture began, or a second finger came: the contacts are no mouse any more.
    bool Claimed() const { return kind_ != Kind::None || maxSeen_ >= 2; }

private:
    enum class Kind { None, Pan, Zoom, Rotate, Done };
    struct Contact {
        std::uint32_t id;
        double startX, startY, x, y;
        bool moved;
        bool up;
    };
    void Emit(std::vector<TouchGestureStep>& out, std::uint32_t id, std::uint32_t flags, double x,
              double y, std::uint64_t argument);
    void Centroid(double& x, double& y) const;
    double Distance() const;
    double Angle() const;
    bool SingleFingerPanAllowed(const Contact& c) const;
    void Recognise(std::vector<TouchGestureStep>& out);
    void Ups(std::uint32_t time, std::vector<TouchGestureStep>& out);

    TouchGestureWants wants_;
    std::vector<Contact> contacts_;
    Kind kind_ = Kind::None;
    int maxSeen_ = 0;
    bool anyMoved_ = false;
    bool pressTapped_ = false;
    std::uint32_t firstDown_ = 0, secondDown_ = 0;
    double baseDistance_ = 0, baseAngle_ = 0, baseX_ = 0, baseY_ = 0;
    double tapX_ = 0, tapY_ = 0, tapDistance_ = 0;
    double lastX_ = 0, lastY_ = 0;
    std::uint64_t lastArgument_ = 0;
};

// The angle from (x0, y0) to (x1, y1) on the screen, clockwise positive; the difference of
// two such angles folded into -pi..pi.
double TouchAngle(double x0, double y0, double x1, double y1);
double TouchAngleDifference(double a, double b);

} // namespace tandem

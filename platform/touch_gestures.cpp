/*
 * Turns the contacts of one touch sequence into gesture steps: pan, zoom, rotate, two-finger tap
 * and press-and-tap. Feed updates the contact list, then Recognise picks a gesture and reports its
 * progress, and Ups ends gestures and removes lifted contacts. The first gesture with a begin step
 * holds kind_ until it ends; Done then blocks others until a finger lands with no contacts left.
 * The angle helpers at the top also convert to and from the 16-bit rotate argument.
 */
#include "platform/touch_gestures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tandem {

namespace {

constexpr double kPi = std::numbers::pi;

std::uint64_t Rounded(double v) {
    return v <= 0 ? 0 : std::uint64_t(std::lround(v));
}

// Clamping comes before narrowing, so a large offset saturates instead of changing sign. Offsets
// (-3, 5) pack to 0x0005FFFD: x in the low word, y above it.
std::uint64_t PackPoints(double dx, double dy) {
    const auto x = std::uint16_t(std::int16_t(std::clamp(std::lround(dx), -32768L, 32767L)));
    const auto y = std::uint16_t(std::int16_t(std::clamp(std::lround(dy), -32768L, 32767L)));
    return std::uint64_t(x) | (std::uint64_t(y) << 16);
}

} // namespace

double TouchAngle(double x0, double y0, double x1, double y1) {
    return std::atan2(y1 - y0, x1 - x0);
}

// The signed turn from b to a, the short way round. fmod leaves less than one full turn, so one
// correction is enough: 170 degrees against -170 gives 340, then -20.
double TouchAngleDifference(double a, double b) {
    double d = std::fmod(a - b, 2 * kPi);
    if (d > kPi) d -= 2 * kPi;
    if (d < -kPi) d += 2 * kPi;
    return d;
}

// Maps -2 pi..2 pi onto 0..65535 and truncates. Angle 0 gives 32767.5, so 32767, which converts
// back to about -0.0001 rather than exactly 0.
std::uint64_t GidRotateAngleToArgument(double angle) {
    const double a = std::clamp(angle, -2 * kPi, 2 * kPi);
    return std::uint64_t(std::uint16_t((a + 2 * kPi) / (4 * kPi) * 65535.0));
}

double GidRotateAngleFromArgument(std::uint64_t argument) {
    return double(std::uint16_t(argument)) / 65535.0 * 4 * kPi - 2 * kPi;
}

void TouchGestureRecognizer::Reset() {
    contacts_.clear();
    kind_ = Kind::None;
    maxSeen_ = 0;
    anyMoved_ = false;
    pressTapped_ = false;
}

void TouchGestureRecognizer::Emit(std::vector<TouchGestureStep>& out, std::uint32_t id,
                                  std::uint32_t flags, double x, double y, std::uint64_t argument) {
    out.push_back({id, flags, x, y, argument});
}

// Needs at least one contact, since it divides by their number; Feed returns early on an empty
// list. Contacts lifting in the current call still count.
void TouchGestureRecognizer::Centroid(double& x, double& y) const {
    x = y = 0;
    for (const Contact& c : contacts_) {
        x += c.x;
        y += c.y;
    }
    x /= double(contacts_.size());
    y /= double(contacts_.size());
}

// Needs two contacts, and like Angle uses the first two in the list.
double TouchGestureRecognizer::Distance() const {
    return std::hypot(contacts_[1].x - contacts_[0].x, contacts_[1].y - contacts_[0].y);
}

double TouchGestureRecognizer::Angle() const {
    return TouchAngle(contacts_[0].x, contacts_[0].y, contacts_[1].x, contacts_[1].y);
}

// Judged by the whole way from the landing point, with a tie counting as vertical. A finger
// refused at first can still start a pan once its overall direction fits.
bool TouchGestureRecognizer::SingleFingerPanAllowed(const Contact& c) const {
    const bool vertical = std::fabs(c.y - c.startY) >= std::fabs(c.x - c.startX);
    return vertical ? wants_.panVertical : wants_.panHorizontal;
}

void TouchGestureRecognizer::Feed(const TouchContactInput* inputs, std::size_t count,
                                  std::uint32_t time, std::vector<TouchGestureStep>& out) {
    for (std::size_t i = 0; i < count; ++i) {
        const TouchContactInput& in = inputs[i];
        auto it = std::find_if(contacts_.begin(), contacts_.end(),
                               [&](const Contact& c) { return c.id == in.id; });
        if (it == contacts_.end()) {
            // A move or lift of an unknown contact is ignored; a sequence can start only with a
            // Down.
            if (in.phase != TouchPhase::Down) continue;
            if (contacts_.empty()) {
                // A new sequence: what the last one recognised is over.
                Reset();
                firstDown_ = time;
            }
            contacts_.push_back({in.id, in.x, in.y, in.x, in.y, false, false});
            maxSeen_ = std::max(maxSeen_, int(contacts_.size()));
            // The base values are what later movement is measured against. They are taken again if
            // a second finger lifts and another lands.
            if (contacts_.size() == 2) {
                secondDown_ = time;
                baseDistance_ = tapDistance_ = Distance();
                baseAngle_ = Angle();
                Centroid(baseX_, baseY_);
                tapX_ = baseX_;
                tapY_ = baseY_;
            }
            continue;
        }
        it->x = in.x;
        it->y = in.y;
        // Moved stays set even if the finger returns to its start, so a drag out and back is no
        // tap.
        if (std::fabs(in.x - it->startX) > kTouchSlop || std::fabs(in.y - it->startY) > kTouchSlop)
            it->moved = true;
        anyMoved_ = anyMoved_ || it->moved;
        if (in.phase == TouchPhase::Up) it->up = true;
    }
    if (contacts_.empty()) return;
    // Recognise goes first, while lifted contacts are still listed: a quick drag whose movement
    // arrives with the lift still gets its begin and move before Ups sends the end.
    Recognise(out);
    Ups(time, out);
}

void TouchGestureRecognizer::Recognise(std::vector<TouchGestureStep>& out) {
    const std::size_t n = contacts_.size();
    if (kind_ == Kind::None) {
        // maxSeen_ keeps the finger left over from a two-finger touch from starting a
        // single-finger pan.
        if (maxSeen_ == 1 && n == 1 && contacts_[0].moved && wants_.pan &&
            SingleFingerPanAllowed(contacts_[0])) {
            kind_ = Kind::Pan;
            // The pan begins at the landing point, and the switch below adds the move in the same
            // call. A finger going from (100,100) to (100,112) passes the slop of 8 and gives a
            // begin at y 100, then a step at y 112.
            lastX_ = contacts_[0].startX;
            lastY_ = contacts_[0].startY;
            Emit(out, GID_PAN, GF_BEGIN, lastX_, lastY_, 0);
        } else if (n >= 2) {
            double cx, cy;
            Centroid(cx, cy);
            // Zoom is tested before rotate, and pan last, so when several thresholds are passed at
            // once the earlier test wins.
            if (wants_.zoom && std::fabs(Distance() - baseDistance_) > kZoomSlop) {
                kind_ = Kind::Zoom;
                // Begins with the distance at landing, so the receiver can scale from there:
                // fingers going from 200 to 260 apart, if past the slop, give a begin with 200 and
                // then a step with 260.
                lastArgument_ = Rounded(baseDistance_);
                lastX_ = baseX_;
                lastY_ = baseY_;
                Emit(out, GID_ZOOM, GF_BEGIN, baseX_, baseY_, lastArgument_);
            } else if (wants_.rotate &&
                       std::fabs(TouchAngleDifference(Angle(), baseAngle_)) > kRotateSlop) {
                kind_ = Kind::Rotate;
                lastArgument_ = GidRotateAngleToArgument(0);
                lastX_ = baseX_;
                lastY_ = baseY_;
                Emit(out, GID_ROTATE, GF_BEGIN, baseX_, baseY_, lastArgument_);
            } else if (wants_.pan && (std::fabs(cx - baseX_) > kTouchSlop ||
                                      std::fabs(cy - baseY_) > kTouchSlop)) {
                kind_ = Kind::Pan;
                lastX_ = baseX_;
                lastY_ = baseY_;
                Emit(out, GID_PAN, GF_BEGIN, lastX_, lastY_, Rounded(baseDistance_));
            }
        }
    }
    double cx, cy;
    Centroid(cx, cy);
    switch (kind_) {
    case Kind::Pan:
        if (cx != lastX_ || cy != lastY_) {
            lastX_ = cx;
            lastY_ = cy;
            Emit(out, GID_PAN, 0, cx, cy, n >= 2 ? Rounded(Distance()) : 0);
        }
        break;
    case Kind::Zoom:
    case Kind::Rotate: {
        if (n < 2) break;
        const std::uint32_t id = kind_ == Kind::Zoom ? GID_ZOOM : GID_ROTATE;
        const std::uint64_t argument =
            kind_ == Kind::Zoom
                ? Rounded(Distance())
                : GidRotateAngleToArgument(TouchAngleDifference(Angle(), baseAngle_));
        // Arguments are compared after rounding, so a change too small to show in them sends
        // nothing unless the middle moved.
        if (argument != lastArgument_ || cx != lastX_ || cy != lastY_) {
            lastArgument_ = argument;
            lastX_ = cx;
            lastY_ = cy;
            Emit(out, id, 0, cx, cy, argument);
        }
        break;
    }
    default:
        break;
    }
}

void TouchGestureRecognizer::Ups(std::uint32_t time, std::vector<TouchGestureStep>& out) {
    const auto remaining =
        std::count_if(contacts_.begin(), contacts_.end(), [](const Contact& c) { return !c.up; });
    if (remaining == std::ptrdiff_t(contacts_.size())) return;
    switch (kind_) {
    case Kind::Pan:
        // A pan lasts until the last finger lifts, whereas zoom and rotate end with the first.
        if (remaining == 0) {
            Emit(out, GID_PAN, GF_END, lastX_, lastY_, 0);
            kind_ = Kind::Done;
        }
        break;
    case Kind::Zoom:
        Emit(out, GID_ZOOM, GF_END, lastX_, lastY_, lastArgument_);
        kind_ = Kind::Done;
        break;
    case Kind::Rotate:
        Emit(out, GID_ROTATE, GF_END, lastX_, lastY_, lastArgument_);
        kind_ = Kind::Done;
        break;
    case Kind::None: {
        // The second finger tapped while the first stays down where it went down.
        if (maxSeen_ == 2 && contacts_.size() == 2 && !contacts_[0].up && !contacts_[0].moved &&
            contacts_[1].up && !contacts_[1].moved && !pressTapped_ && wants_.pressAndTap &&
            time - secondDown_ <= kTouchTapMs) {
            // kind_ stays None, so this flag is what stops a second press-and-tap, or a two-finger
            // tap, in the same sequence.
            pressTapped_ = true;
            Emit(out, GID_PRESSANDTAP, GF_BEGIN | GF_END, contacts_[0].x, contacts_[0].y,
                 PackPoints(contacts_[1].x - contacts_[0].x, contacts_[1].y - contacts_[0].y));
        }
        // maxSeen_ and anyMoved_ outlast the removed contacts, so two fingers lifting in separate
        // calls can still make a tap. The time runs from the first finger's landing to the last
        // one's lift.
        if (remaining == 0 && maxSeen_ == 2 && !anyMoved_ && !pressTapped_ && wants_.twoFingerTap &&
            time - firstDown_ <= kTouchTapMs) {
            Emit(out, GID_TWOFINGERTAP, GF_BEGIN | GF_END, tapX_, tapY_, Rounded(tapDistance_));
            kind_ = Kind::Done;
        }
        break;
    }
    default:
        break;
    }
    // Removed last, because the gestures above need the positions of the lifted fingers.
    contacts_.erase(
        std::remove_if(contacts_.begin(), contacts_.end(), [](const Contact& c) { return c.up; }),
        contacts_.end());
}

} // namespace tandem

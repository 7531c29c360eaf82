// Touch input into messages: WM_TOUCH for registered windows, gestures for the others, and
// the mouse messages of the primary contact (touch.h tells what becomes of a contact).
#include "platform/touch.h"
#include "platform/touch_gestures.h"
#include "platform/window_internal.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tandem {
namespace detail {
namespace {

// One finger from touching down to lifting. It stays bound to the window it landed in, even when
// it slides over another one. InputTouch creates the entry, updates its position with each frame
// and erases it after the up has been handled.
struct ContactState {
    std::uint32_t id = 0;
    HWND target = 0; // the window it went down in
    bool primary = false;
    double startX = 0, startY = 0, x = 0, y = 0;
    std::uint32_t downTime = 0;
    // Latches once the finger leaves the slop area around its start; coming back does not reset
    // it.
    bool moved = false;
    bool promote = false;   // may still become mouse input
    bool mouseDown = false; // a promoted left-button drag runs
    bool holdAllowed = true;
};

// Feeds the contacts of one window to one recognizer. InputTouch drops it as soon as the
// recognizer is no longer active.
struct GestureSession {
    HWND target = 0;
    TouchGestureRecognizer recognizer;
};

// Touch records waiting behind a WM_TOUCH handle. The window is kept with them so that
// ForgetTouchOf can find the entries of a window.
struct PendingTouch {
    HWND hwnd;
    std::vector<TOUCHINPUT> inputs;
};

struct TouchState {
    std::vector<ContactState> contacts;
    std::vector<GestureSession> sessions; // one per window with a gesture in progress
    std::map<HTOUCHINPUT, PendingTouch> inputs;
    std::map<HGESTUREINFO, GESTUREINFO> gestures;
    // Serves both handle maps. Handles only rise, so the first key of either map is its oldest
    // entry, which Bound relies on.
    std::intptr_t nextHandle = 0x5100;
    std::uint32_t nextInstance = 1;
};

TouchState& T() {
    static TouchState t;
    return t;
}

// A window procedure that neither closes its handles nor leaves them to DefWindowProc
// would keep them for ever; the oldest go beyond this many.
constexpr std::size_t kMaxOpenHandles = 1024;

// Evicts from the lowest handle upwards. Callers insert first and then call this, so the entry
// just added survives.
template <typename Map> void Bound(Map& m) {
    while (m.size() > kMaxOpenHandles)
        m.erase(m.begin());
}

Point Rounded(double x, double y) {
    return {std::int32_t(std::lround(x)), std::int32_t(std::lround(y))};
}

// Clamps to 16 bits after rounding: 40000 becomes 32767, where a plain cast would wrap to -25536.
POINTS ToPoints(double x, double y) {
    const auto clamp16 = [](double v) {
        return std::int16_t(std::clamp(std::lround(v), -32768L, 32767L));
    };
    return {clamp16(x), clamp16(y)};
}

// Indexed by gesture id, from GID_ZOOM at 3 to GID_PRESSANDTAP at 7. The zero at index 5 leaves
// rotation off until a window asks for it.
constexpr std::uint32_t kDefaultWant[8] = {0,
                                           0,
                                           0,
                                           GC_ZOOM,
                                           GC_PAN | GC_PAN_WITH_SINGLE_FINGER_VERTICALLY |
                                               GC_PAN_WITH_GUTTER | GC_PAN_WITH_INERTIA,
                                           0,
                                           GC_TWOFINGERTAP,
                                           GC_PRESSANDTAP};

// A window's own configuration replaces the defaults as a whole. Null is accepted and gives the
// defaults, which StartSession needs if the window is gone after its notification.
std::array<std::uint32_t, 8> WantsOf(const Window* w) {
    if (w && w->gestureWant) return *w->gestureWant;
    std::array<std::uint32_t, 8> d{};
    std::copy(std::begin(kDefaultWant), std::end(kDefaultWant), d.begin());
    return d;
}

// The single-finger pan directions count only together with GC_PAN; a direction bit alone has no
// effect.
TouchGestureWants RecognizerWants(const std::array<std::uint32_t, 8>& want) {
    TouchGestureWants r;
    r.zoom = want[GID_ZOOM] & GC_ZOOM;
    r.pan = want[GID_PAN] & GC_PAN;
    r.panVertical = r.pan && (want[GID_PAN] & GC_PAN_WITH_SINGLE_FINGER_VERTICALLY);
    r.panHorizontal = r.pan && (want[GID_PAN] & GC_PAN_WITH_SINGLE_FINGER_HORIZONTALLY);
    r.rotate = want[GID_ROTATE] & GC_ROTATE;
    r.twoFingerTap = want[GID_TWOFINGERTAP] & GC_TWOFINGERTAP;
    r.pressAndTap = want[GID_PRESSANDTAP] & GC_PRESSANDTAP;
    return r;
}

// The pointer is good only until the sessions vector changes, so callers look it up again instead
// of keeping it.
GestureSession* SessionOf(HWND target) {
    for (GestureSession& s : T().sessions)
        if (s.target == target) return &s;
    return nullptr;
}

// The window learns that a gesture may begin at `p` and may configure what it wants.
GestureSession& StartSession(HWND target, double x, double y) {
    GESTURENOTIFYSTRUCT notify;
    notify.hwndTarget = target;
    notify.ptsLocation = ToPoints(x, y);
    notify.dwInstanceID = T().nextInstance++;
    SendMessage(target, WM_GESTURENOTIFY, 0, LPARAM(&notify));
    // The session is added only after the notification returns. A SetGestureConfig call made by
    // the handler is stored in the window by then, and WantsOf picks it up just below.
    T().sessions.push_back({target, {}});
    GestureSession& s = T().sessions.back();
    s.recognizer.SetWants(RecognizerWants(WantsOf(FindAlive(target))));
    return s;
}

// Builds the record that GetTouchInputInfo hands out. Coordinates and contact size are in
// hundredths of a pixel, so x = 12.34 becomes 1234. An up carries neither the in-range nor the
// move flag.
TOUCHINPUT Record(const TouchContactInput& in, const ContactState& c, std::uint32_t time) {
    TOUCHINPUT r;
    r.x = std::int32_t(std::lround(in.x * 100));
    r.y = std::int32_t(std::lround(in.y * 100));
    r.hSource = 1;
    r.dwID = in.id;
    r.dwFlags = in.phase == TouchPhase::Down   ? TOUCHEVENTF_DOWN | TOUCHEVENTF_INRANGE
                : in.phase == TouchPhase::Move ? TOUCHEVENTF_MOVE | TOUCHEVENTF_INRANGE
                                               : TOUCHEVENTF_UP;
    if (c.primary) r.dwFlags |= TOUCHEVENTF_PRIMARY;
    r.dwTime = time;
    // A negative width or height means the size is not known; the mask bit then stays off and
    // readers must ignore the contact size.
    if (in.width >= 0 && in.height >= 0) {
        r.dwMask |= TOUCHINPUTMASKF_CONTACTAREA;
        r.cxContact = std::uint32_t(std::lround(in.width * 100));
        r.cyContact = std::uint32_t(std::lround(in.height * 100));
    }
    return r;
}

// The details stay here under a new handle, and the posted message carries that handle in lParam.
// The window reads them with GetGestureInfo while the entry exists.
void PostGesture(HWND target, const TouchGestureStep& step) {
    GESTUREINFO g;
    g.dwFlags = step.flags;
    g.dwID = step.id;
    g.hwndTarget = target;
    g.ptsLocation = ToPoints(step.x, step.y);
    g.dwInstanceID = T().nextInstance;
    g.ullArguments = step.argument;
    const HGESTUREINFO h = T().nextHandle++;
    T().gestures[h] = g;
    Bound(T().gestures);
    PostInput(target, WM_GESTURE, WPARAM(step.argument), LPARAM(h));
}

// Mouse input made from a contact, marked as such for GetMessageExtraInfo.
class TouchMouse {
public:
    // PostInput copies the global value into each mouse message as it queues it, so the mark has
    // to be in place only while the input is generated. Restoring the saved value keeps later real
    // mouse input unmarked.
    TouchMouse() : saved_(G().mouseExtraInfo) {
        G().mouseExtraInfo = MI_WP_SIGNATURE | MI_TOUCH_FLAG;
    }
    ~TouchMouse() { G().mouseExtraInfo = saved_; }
    TouchMouse(const TouchMouse&) = delete;
    TouchMouse& operator=(const TouchMouse&) = delete;

private:
    std::uintptr_t saved_;
};

// Turns the primary contact into mouse input, holding the button back until its meaning is clear:
// movement makes a left drag, lifting without movement a left click, or a right click after a long
// hold. Once `promote` is cleared the contact produces no more mouse input, but a drag already
// running is carried through to its release.
void Promote(ContactState& c, TouchPhase phase, bool claimed, std::uint32_t time, HWND native) {
    // A gesture or a second finger before the contact moved: it is no mouse at all.
    if (claimed && !c.mouseDown) c.promote = false;
    if (!c.promote) return;
    TouchMouse mark;
    const Point start = Rounded(c.startX, c.startY), now = Rounded(c.x, c.y);
    switch (phase) {
    case TouchPhase::Down:
        // Only the pointer moves here. Pressing a button now would rule out the right click of a
        // press and hold.
        InputMouseMove(start, native);
        break;
    case TouchPhase::Move:
        if (!c.mouseDown && c.moved) {
            // The press is placed where and when the finger landed, not where it passed the slop,
            // so the drag picks up what was under the finger at first.
            MouseButtonAt(MouseButton::Left, true, start, native, c.downTime);
            c.mouseDown = true;
        }
        if (c.mouseDown) InputMouseMove(now, native);
        break;
    case TouchPhase::Up:
        if (c.mouseDown) {
            InputMouseMove(now, native);
            MouseButtonAt(MouseButton::Left, false, now, native, time);
        } else {
            // Unsigned subtraction survives a wrap of the clock: down at 0xFFFFFFF0 and up at 0x10
            // gives 32 ms.
            const bool held = time - c.downTime >= kPressAndHoldMs && c.holdAllowed;
            const MouseButton b = held ? MouseButton::Right : MouseButton::Left;
            // The whole click comes at once, at the starting point, so a small wobble within the
            // slop does not shift it. The press still carries the time of the touch.
            MouseButtonAt(b, true, start, native, c.downTime);
            MouseButtonAt(b, false, start, native, time);
        }
        c.mouseDown = false;
        break;
    }
}

} // namespace

// Drops what is stored for a window. Its handles become unknown, so a message still queued with
// one finds nothing in GetTouchInputInfo or GetGestureInfo.
void ForgetTouchOf(HWND hwnd) {
    TouchState& t = T();
    for (auto it = t.inputs.begin(); it != t.inputs.end();)
        it = it->second.hwnd == hwnd ? t.inputs.erase(it) : std::next(it);
    for (auto it = t.gestures.begin(); it != t.gestures.end();)
        it = it->second.hwndTarget == hwnd ? t.gestures.erase(it) : std::next(it);
    t.sessions.erase(std::remove_if(t.sessions.begin(), t.sessions.end(),
                                    [&](const GestureSession& s) { return s.target == hwnd; }),
                     t.sessions.end());
    // The contacts stay: their mouse input goes on wherever the pointer is.
}

} // namespace detail

using namespace detail;

// Handles one frame of contact changes in four passes whose order matters. Gestures are fed before
// the mouse pass, so that pass knows whether a gesture has claimed the contact, and lifted
// contacts are erased last because the earlier passes still need them. A time of 0 stands for now.
void InputTouch(const std::vector<TouchContactInput>& frame, std::uint32_t time, HWND native) {
    if (!time) time = Now();
    TouchState& t = T();
    struct Group {
        HWND hwnd;
        std::vector<TOUCHINPUT> records;
        std::vector<TouchContactInput> inputs;
    };
    std::vector<Group> groups;
    // Holds ids rather than pointers or iterators, since the contacts vector can grow while the
    // frame is being read.
    std::vector<std::pair<std::uint32_t, TouchPhase>> order; // for the mouse, afterwards

    // 1. Contacts: targets for new ones, positions for the others.
    for (const TouchContactInput& in : frame) {
        auto it = std::find_if(t.contacts.begin(), t.contacts.end(),
                               [&](const ContactState& c) { return c.id == in.id; });
        TouchContactInput input = in;
        if (it == t.contacts.end()) {
            // A move or up of an untracked contact is dropped. This also covers a finger that
            // landed on no window: it is ignored until it touches down again.
            if (in.phase != TouchPhase::Down) continue;
            LRESULT hit = HTNOWHERE;
            const Point p = Rounded(in.x, in.y);
            const HWND target = HitTest(p, native, &hit);
            if (!target) continue;
            ContactState c;
            c.id = in.id;
            c.target = target;
            // Only a finger that lands while no other is tracked is primary. If a second finger
            // joins and the first lifts, the second is not promoted in its place.
            c.primary = t.contacts.empty();
            c.promote = c.primary;
            c.startX = c.x = in.x;
            c.startY = c.y = in.y;
            c.downTime = time;
            // The window is asked once per contact, at the point of touch, and its answer holds
            // until the finger lifts. Refusing press and hold makes a long press end as a left
            // click.
            const LRESULT status =
                SendMessage(target, WM_TABLET_QUERYSYSTEMGESTURESTATUS, 0, MakeLParam(p.x, p.y));
            c.holdAllowed = !(std::uint32_t(status) & TABLET_DISABLE_PRESSANDHOLD);
            t.contacts.push_back(c);
            it = t.contacts.end() - 1;
        } else {
            // The change is made in the copy, so the record, the recognizer and the mouse pass all
            // see a move instead of a second down.
            if (in.phase == TouchPhase::Down) input.phase = TouchPhase::Move; // still down
            it->x = in.x;
            it->y = in.y;
            // Each axis is compared with the slop on its own, so a diagonal movement may be longer
            // than the slop without counting as moved.
            if (std::fabs(in.x - it->startX) > kTouchSlop ||
                std::fabs(in.y - it->startY) > kTouchSlop)
                it->moved = true;
        }
        order.push_back({in.id, input.phase});
        // A contact whose window is gone gets no touch or gesture message, but it is already in
        // `order`, so the mouse pass still handles it.
        if (!IsWindow(it->target)) continue;
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& gr) { return gr.hwnd == it->target; });
        if (g == groups.end()) {
            groups.push_back({it->target, {}, {}});
            g = groups.end() - 1;
        }
        g->records.push_back(Record(input, *it, time));
        g->inputs.push_back(input);
    }

    // 2. Per window: raw input to a registered one, gestures to the others.
    for (Group& g : groups) {
        Window* w = FindAlive(g.hwnd);
        if (!w) continue;
        if (w->touchWindow) {
            // Like the system's, a frame holds every contact on the window: those that did
            // not change are still there, as moves where they are.
            for (const ContactState& c : t.contacts) {
                if (c.target != g.hwnd ||
                    std::any_of(g.inputs.begin(), g.inputs.end(),
                                [&](const TouchContactInput& in) { return in.id == c.id; }))
                    continue;
                g.records.push_back(Record({c.id, TouchPhase::Move, c.x, c.y}, c, time));
            }
            const HTOUCHINPUT h = t.nextHandle++;
            // Taken before the records are moved into the map. The receiver gets it as wParam and
            // uses it to size its buffer for GetTouchInputInfo.
            const auto count = WPARAM(g.records.size());
            t.inputs[h] = {g.hwnd, std::move(g.records)};
            Bound(t.inputs);
            PostInput(g.hwnd, WM_TOUCH, count, LPARAM(h));
            continue;
        }
        GestureSession* s = SessionOf(g.hwnd);
        if (!s) {
            // A session begins only with a finger going down. Moves of a finger that was already
            // on the window when no session existed do not start a gesture midway.
            if (g.inputs.front().phase != TouchPhase::Down) continue;
            s = &StartSession(g.hwnd, g.inputs.front().x, g.inputs.front().y);
        }
        std::vector<TouchGestureStep> steps;
        s->recognizer.Feed(g.inputs.data(), g.inputs.size(), time, steps);
        // The steps are queued, not sent, so the window handles them when its thread next takes
        // messages.
        for (const TouchGestureStep& step : steps)
            if (IsWindow(g.hwnd)) PostGesture(g.hwnd, step);
    }

    // 3. The primary contact as the mouse.
    for (auto [id, phase] : order) {
        auto it = std::find_if(t.contacts.begin(), t.contacts.end(),
                               [&](const ContactState& c) { return c.id == id; });
        if (it == t.contacts.end() || !it->primary) continue;
        const GestureSession* s = SessionOf(it->target);
        // Lifted contacts are still in the list at this point, so a finger going up together with
        // the primary one counts as a second finger.
        const bool claimed = t.contacts.size() > 1 || (s && s->recognizer.Claimed());
        // Promote works on a copy, and the result is written back through a fresh lookup by id. A
        // reference into the vector would dangle if the contacts changed during the mouse input.
        ContactState c = *it;
        Promote(c, phase, claimed, time, native);
        if (auto again = std::find_if(t.contacts.begin(), t.contacts.end(),
                                      [&](const ContactState& k) { return k.id == id; });
            again != t.contacts.end())
            *again = c;
    }

    // 4. Contacts that went up are over; so are the gestures of windows they all left.
    for (auto [id, phase] : order)
        if (phase == TouchPhase::Up)
            t.contacts.erase(std::remove_if(t.contacts.begin(), t.contacts.end(),
                                            [&](const ContactState& c) { return c.id == id; }),
                             t.contacts.end());
    // The next finger down in such a window starts a new session and so sends WM_GESTURENOTIFY
    // again.
    t.sessions.erase(std::remove_if(t.sessions.begin(), t.sessions.end(),
                                    [](const GestureSession& s) { return !s.recognizer.Active(); }),
                     t.sessions.end());
}

// Either an integrated or an external touch digitizer is enough.
bool TouchInputAvailable() {
    return (BackendRef().TouchDevice().digitizer & (NID_INTEGRATED_TOUCH | NID_EXTERNAL_TOUCH)) !=
           0;
}

// From the next frame on the window gets WM_TOUCH in place of gestures. Registering again just
// replaces the flags.
bool RegisterTouchWindow(HWND hwnd, std::uint32_t flags) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign || !TouchInputAvailable()) return false;
    w->touchWindow = true;
    w->touchFlags = flags;
    return true;
}

bool UnregisterTouchWindow(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    if (!w || !w->touchWindow) return false;
    w->touchWindow = false;
    w->touchFlags = 0;
    return true;
}

// `flags` is optional and is written only when the result is true.
bool IsTouchWindow(HWND hwnd, std::uint32_t* flags) {
    Window* w = FindAlive(hwnd);
    if (!w || !w->touchWindow) return false;
    if (flags) *flags = w->touchFlags;
    return true;
}

// Copies at most `count` records and leaves the handle open, so it can be read again until
// CloseTouchInputHandle. With three records stored and a count of 2, the first two are copied and
// the call still succeeds.
bool GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* inputs, int size) {
    auto it = T().inputs.find(handle);
    if (it == T().inputs.end() || size != int(sizeof(TOUCHINPUT)) || (!inputs && count))
        return false;
    const std::size_t n = std::min<std::size_t>(count, it->second.inputs.size());
    std::copy_n(it->second.inputs.begin(), n, inputs);
    return true;
}

bool CloseTouchInputHandle(HTOUCHINPUT handle) {
    return T().inputs.erase(handle) > 0;
}

// Works on a copy of the current wishes and stores it only after every entry is accepted, so an
// invalid id partway leaves the window as it was.
bool SetGestureConfig(HWND hwnd, std::uint32_t, UINT count, const GESTURECONFIG* configs,
                      UINT size) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign || size != sizeof(GESTURECONFIG) || (!configs && count)) return false;
    std::array<std::uint32_t, 8> want = WantsOf(w);
    for (UINT i = 0; i < count; ++i) {
        const GESTURECONFIG& c = configs[i];
        if (c.dwID == 0) {
            // Id 0 addresses all gestures at once: GC_ALLGESTURES sets every bit, anything else
            // clears them. Entries after it in the array refine that result.
            for (std::uint32_t id = GID_ZOOM; id <= GID_PRESSANDTAP; ++id)
                want[id] = (c.dwWant & GC_ALLGESTURES) ? 0xFFFFFFFFu : 0;
            continue;
        }
        if (c.dwID < GID_ZOOM || c.dwID > GID_PRESSANDTAP) return false;
        // Wanted bits are added to the present ones, then blocked bits are removed, so a bit named
        // in both ends up off. Bits named in neither keep their state.
        want[c.dwID] = (want[c.dwID] | c.dwWant) & ~c.dwBlock;
    }
    w->gestureWant = want;
    // A gesture that begins now follows the new wishes.
    if (GestureSession* s = SessionOf(hwnd)) s->recognizer.SetWants(RecognizerWants(want));
    return true;
}

// The caller fills in the id of each entry, and the call fills in the rest, with `dwBlock` as the
// exact complement of `dwWant`. An invalid id stops the loop, leaving the entries before it
// filled.
bool GetGestureConfig(HWND hwnd, std::uint32_t, std::uint32_t, UINT* count, GESTURECONFIG* configs,
                      UINT size) {
    Window* w = FindAlive(hwnd);
    if (!w || !count || size != sizeof(GESTURECONFIG) || (!configs && *count)) return false;
    const std::array<std::uint32_t, 8> want = WantsOf(w);
    for (UINT i = 0; i < *count; ++i) {
        const std::uint32_t id = configs[i].dwID;
        if (id < GID_ZOOM || id > GID_PRESSANDTAP) return false;
        configs[i].dwWant = want[id];
        configs[i].dwBlock = ~want[id];
    }
    return true;
}

// The caller must set `cbSize` beforehand. Reading does not release the entry;
// CloseGestureInfoHandle does.
bool GetGestureInfo(HGESTUREINFO handle, GESTUREINFO* info) {
    auto it = T().gestures.find(handle);
    if (it == T().gestures.end() || !info || info->cbSize != sizeof(GESTUREINFO)) return false;
    *info = it->second;
    return true;
}

bool CloseGestureInfoHandle(HGESTUREINFO handle) {
    return T().gestures.erase(handle) > 0;
}

// Lets a program look the touch functions up by name. Without a touch digitizer every name gives
// null, as does any name not listed here, the gesture functions included.
void* GetTouchProcAddress(const char* name) {
    if (!name || !TouchInputAvailable()) return nullptr;
    const std::string n = name;
    if (n == "RegisterTouchWindow") return reinterpret_cast<void*>(&RegisterTouchWindow);
    if (n == "UnregisterTouchWindow") return reinterpret_cast<void*>(&UnregisterTouchWindow);
    if (n == "IsTouchWindow") return reinterpret_cast<void*>(&IsTouchWindow);
    if (n == "GetTouchInputInfo") return reinterpret_cast<void*>(&GetTouchInputInfo);
    if (n == "CloseTouchInputHandle") return reinterpret_cast<void*>(&CloseTouchInputHandle);
    return nullptr;
}

} // namespace tandem

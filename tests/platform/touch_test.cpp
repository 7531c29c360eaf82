// Touch input: raw records for registered windows, gestures for the others, and the mouse
// messages of the primary contact, from recorded contact sequences.
#include "platform/touch.h"

#include "platform/touch_gestures.h"
#include "test_windows.h"
#include "tests/support/touch_frames.h"

#include <cmath>
#include <numbers>
#include <string>

namespace tandem::test {
namespace {

// Drives the touch layer with scripted contact frames and compares what the windows heard against
// expected lists. A test builds a sequence of these frames and hands it to Play, which injects one
// frame at a time and pumps the queue after it. The fixture's message hook, Observe, copies the
// resulting touch, gesture and mouse messages into vectors on the fixture, and the test reads
// those afterwards. State carries over between sequences on the same window, so table-driven tests
// clear the vectors and shift each case far ahead in time.
struct Frame {
    // Holds just the contacts that changed; one left out stays as it was, like contact 7 in a
    // frame that moves contact 9 alone.
    std::vector<TouchContactInput> contacts;
    // In milliseconds; it comes back as dwTime in the touch records and decides between tap,
    // double tap and hold.
    std::uint32_t time;
};

// A mouse message as the window saw it: client point and whether it carried the signature.
struct MouseSeen {
    // Holds one mouse message in a form that compares and prints by value, so a failing EXPECT_EQ
    // shows the whole sequence.
    UINT msg;
    int x, y;
    // Needs both the pen-or-touch signature and the touch flag in the extra info; the signature
    // alone would also fit a pen.
    bool touch;
    friend bool operator==(const MouseSeen&, const MouseSeen&) = default;
};
// Messages print in hex to match the WM_ constants. The switch back to std::dec matters because
// the base sticks to the stream and would garble the coordinates.
std::ostream& operator<<(std::ostream& os, const MouseSeen& m) {
    return os << "{0x" << std::hex << m.msg << std::dec << " " << m.x << "," << m.y
              << (m.touch ? " touch}" : "}");
}

// The point is in screen coordinates, unlike MouseSeen's client point: a finger at (250, 150) is
// 250,150 here and 50,50 there.
struct GestureSeen {
    std::uint32_t id, flags;
    int x, y;
    // Its meaning depends on the gesture: finger distance for zoom and two-finger tap, an encoded
    // angle for rotate, a packed offset for press-and-tap, and 0 for the one-finger pans here.
    std::uint64_t argument;
    friend bool operator==(const GestureSeen&, const GestureSeen&) = default;
};
std::ostream& operator<<(std::ostream& os, const GestureSeen& g) {
    return os << "{gid " << g.id << " flags " << g.flags << " at " << g.x << "," << g.y << " arg "
              << g.argument << "}";
}

// WM_MOUSEMOVE is 0x200 and the range 0x201 to 0x209 holds down, up and double click of the left,
// right and middle buttons. The wheel starts at 0x20A and stays out.
bool IsButtonOrMove(UINT m) {
    return m == WM_MOUSEMOVE || (m >= WM_LBUTTONDOWN && m <= WM_MBUTTONDBLCLK);
}

class Touch : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The second value is the contact limit, read back as SM_MAXIMUMTOUCHES. The device has to
        // exist before a test can register a window for touch.
        HeadlessSetTouchDevice({NID_INTEGRATED_TOUCH | NID_MULTI_INPUT | NID_READY, 10});
        // `right` covers the screen from (200, 100) to (300, 300).
        top = Make(WS_POPUP | WS_VISIBLE, 0, {100, 100, 300, 300});
        left = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 100, 200});
        right = Make(WS_CHILD | WS_VISIBLE, top, {100, 0, 200, 200});
        // Creation and first paint are drained before the hook goes in, so the vectors start empty
        // and hold only what a test causes.
        Pump();
        Log().clear();
        OnMessage() = [this](HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT* r) {
            return Observe(h, msg, w, l, r);
        };
    }
    void TearDown() override {
        WindowTest::TearDown();
        // The device is process-wide state of the headless backend; an empty one keeps touch from
        // leaking into tests that run later.
        HeadlessSetTouchDevice({});
    }

    // Records and lets the message go on: it returns false, so default handling still closes touch
    // handles and turns contacts into gestures. Just the tablet status query is answered here.
    bool Observe(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT* r) {
        if (h == right && IsButtonOrMove(msg))
            mouse.push_back({msg, GetXLParam(l), GetYLParam(l),
                             IsPenOrTouchSignature(std::uintptr_t(GetMessageExtraInfo())) &&
                                 (std::uintptr_t(GetMessageExtraInfo()) & MI_TOUCH_FLAG)});
        if (msg == WM_TOUCH) {
            touchHandles.push_back(HTOUCHINPUT(l));
            // The low word of wParam is the number of contacts in the message, so the buffer fits
            // the frame exactly.
            std::vector<TOUCHINPUT> in(LoWord(w));
            EXPECT_TRUE(GetTouchInputInfo(HTOUCHINPUT(l), UINT(in.size()), in.data(),
                                          int(sizeof(TOUCHINPUT))));
            // The records are copied while the handle is still open; default handling closes it
            // once this hook returns.
            touches.push_back({h, in});
        }
        if (msg == WM_GESTURENOTIFY) {
            const auto* n = reinterpret_cast<const GESTURENOTIFYSTRUCT*>(l);
            notified.push_back({n->ptsLocation.x, n->ptsLocation.y});
            // The notification comes before the first gesture of a sequence, so a configuration
            // set here already governs the contacts that triggered it. An empty list leaves the
            // window's settings alone.
            if (!config.empty())
                SetGestureConfig(h, 0, UINT(config.size()), config.data(), sizeof(GESTURECONFIG));
        }
        if (msg == WM_GESTURE) {
            GESTUREINFO g;
            EXPECT_TRUE(GetGestureInfo(HGESTUREINFO(l), &g));
            gestures.push_back(
                {g.dwID, g.dwFlags, g.ptsLocation.x, g.ptsLocation.y, g.ullArguments});
        }
        if (msg == WM_TABLET_QUERYSYSTEMGESTURESTATUS) {
            *r = LRESULT(tabletStatus);
            // True makes the value in r the answer; with false the default reply would replace it
            // and tabletStatus would have no effect.
            return true;
        }
        return false;
    }

    // `offset` moves a whole sequence in time, so that sequences played one after the
    // other are far apart.
    void Play(const std::vector<Frame>& frames, std::uint32_t offset = 0) {
        for (const Frame& f : frames) {
            // Each frame is pumped before the next is injected, so its messages are handled in
            // turn, and a handler that changes the window affects the following frame.
            InputTouch(f.contacts, f.time + offset);
            Pump();
        }
    }

    HWND top = 0, left = 0, right = 0;
    // Filled for `right` alone; mouse messages reaching `top` or `left` are not recorded.
    std::vector<MouseSeen> mouse;
    // One entry per WM_TOUCH, so its size counts messages and each inner vector counts the
    // contacts of that frame.
    std::vector<std::pair<HWND, std::vector<TOUCHINPUT>>> touches;
    // Kept beyond the life of the handles on purpose, so tests can check that a closed one is
    // refused.
    std::vector<HTOUCHINPUT> touchHandles;
    std::vector<GestureSeen> gestures;
    std::vector<Point> notified;
    std::vector<GESTURECONFIG> config;
    // Bits the window answers to the system gesture query; 0 disables nothing.
    std::uint32_t tabletStatus = 0;
};

TEST_F(Touch, NothingRegistersWithoutATouchDevice) {
    const char* names[] = {"RegisterTouchWindow", "UnregisterTouchWindow", "IsTouchWindow",
                           "GetTouchInputInfo", "CloseTouchInputHandle"};
    for (const char* n : names)
        EXPECT_NE(GetTouchProcAddress(n), nullptr) << n;
    // A name outside the five is refused even while a device is present, so callers probing for
    // the pointer API find nothing.
    EXPECT_EQ(GetTouchProcAddress("GetPointerInfo"), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_MAXIMUMTOUCHES), 10);
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER) & NID_INTEGRATED_TOUCH, NID_INTEGRATED_TOUCH);

    // Taking the device away at run time has to withdraw the functions, the registration and the
    // metrics together.
    HeadlessSetTouchDevice({});
    EXPECT_FALSE(TouchInputAvailable());
    for (const char* n : names)
        EXPECT_EQ(GetTouchProcAddress(n), nullptr) << n;
    EXPECT_FALSE(RegisterTouchWindow(right, 0));
    EXPECT_FALSE(IsTouchWindow(right, nullptr));
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0);
    // Zero is the value that means slate mode, so a system without touch must answer non-zero
    // here.
    EXPECT_EQ(GetSystemMetrics(SM_CONVERTIBLESLATEMODE), 1) << "not a slate";
}

TEST_F(Touch, ARegisteredWindowGetsEachFrameAsOneMessageUntilTheContactsGoUp) {
    ASSERT_TRUE(RegisterTouchWindow(right, TWF_WANTPALM));
    std::uint32_t flags = 0;
    ASSERT_TRUE(IsTouchWindow(right, &flags));
    EXPECT_EQ(flags, TWF_WANTPALM);
    // Fractions are chosen to survive the conversion: touch records count hundredths of a pixel,
    // so 250.25 becomes 25025 and a width of 12.5 becomes 1250.
    TouchContactInput sized = Down(7, 250.25, 150.5);
    sized.width = 12.5;
    sized.height = 10;
    // The second contact moves over `left` later: it stays the window's it went down in.
    Play({{{sized, Down(9, 260, 160)}, 1000},
          {{Move(9, 150, 160)}, 1010},
          {{Up(7, 250, 150), Up(9, 150, 160)}, 1020}});

    ASSERT_EQ(touches.size(), 3u);
    for (const auto& [h, in] : touches)
        EXPECT_EQ(h, right);
    const TOUCHINPUT& a = touches[0].second.at(0);
    EXPECT_EQ(a.x, 25025);
    EXPECT_EQ(a.y, 15050);
    EXPECT_EQ(a.dwID, 7u);
    // Contact 7 is listed first in the frame and becomes the primary one; contact 9, landing with
    // it, does not.
    EXPECT_EQ(a.dwFlags, TOUCHEVENTF_DOWN | TOUCHEVENTF_INRANGE | TOUCHEVENTF_PRIMARY);
    EXPECT_EQ(a.dwTime, 1000u);
    EXPECT_EQ(a.dwMask, TOUCHINPUTMASKF_CONTACTAREA);
    EXPECT_EQ(a.cxContact, 1250u);
    EXPECT_EQ(a.cyContact, 1000u);
    const TOUCHINPUT& b = touches[0].second.at(1);
    EXPECT_EQ(b.dwFlags, TOUCHEVENTF_DOWN | TOUCHEVENTF_INRANGE) << "not the primary contact";
    EXPECT_EQ(b.dwMask, 0u) << "no contact size reported";
    EXPECT_EQ(touches[1].second.at(0).dwFlags, TOUCHEVENTF_MOVE | TOUCHEVENTF_INRANGE);
    // Screen x 150 lies over `left`, which spans 100 to 200, yet the record still goes to `right`.
    EXPECT_EQ(touches[1].second.at(0).x, 15000);
    EXPECT_EQ(touches[2].second.size(), 2u);
    // A lifted contact is no longer in range, so TOUCHEVENTF_UP stands alone.
    EXPECT_EQ(touches[2].second.at(1).dwFlags, TOUCHEVENTF_UP);
    EXPECT_TRUE(Messages(left, {WM_TOUCH}).empty());

    // DefWindowProc closed every handle; reading one again fails, as does a wrong size.
    TOUCHINPUT again;
    for (HTOUCHINPUT h : touchHandles)
        EXPECT_FALSE(GetTouchInputInfo(h, 1, &again, int(sizeof again)));
    // Closing is not repeatable: default handling closed it already, so a second close reports
    // failure.
    EXPECT_FALSE(CloseTouchInputHandle(touchHandles.front()));

    // Unregistered, the same contacts are gestures and mouse input.
    ASSERT_TRUE(UnregisterTouchWindow(right));
    // Old records are dropped so the emptiness check below speaks for the unregistered window
    // alone.
    touches.clear();
    Play({{{Down(1, 250, 150)}, 2000}, {{Up(1, 250, 150)}, 2050}});
    EXPECT_TRUE(touches.empty());
    EXPECT_EQ(notified, (std::vector<Point>{{250, 150}}));
}

TEST_F(Touch, TheFirstFingerIsTheMouse) {
    const std::uint32_t t0 = 5000;
    const std::vector<Frame> tap = {{{Down(1, 250, 150)}, t0}, {{Up(1, 250, 150)}, t0 + 80}};
    // Takes the frames by value, so the shared `tap` stays unshifted for the other cases.
    auto at = [](std::vector<Frame> frames, std::uint32_t dt) {
        for (Frame& f : frames)
            f.time += dt;
        return frames;
    };
    auto joined = [](std::vector<Frame> a, const std::vector<Frame>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Client points: `right` starts at (200, 100), so a finger at (250, 150) arrives as (50, 50).
    const MouseSeen move{WM_MOUSEMOVE, 50, 50, true}, ldown{WM_LBUTTONDOWN, 50, 50, true},
        lup{WM_LBUTTONUP, 50, 50, true}, ldbl{WM_LBUTTONDBLCLK, 50, 50, true};
    // Buttons are held back until the contact is settled, which is why a second finger leaves just
    // the move. A wobble to (255, 147) still clicks at (50, 50), where the finger landed. A drag
    // presses there too, then moves to (70, 52) for screen (270, 152), and lifting at (280, 152)
    // gives a last move before the release. Holding for exactly kPressAndHoldMs already counts as
    // a right click.
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::uint32_t tabletStatus;
        std::vector<MouseSeen> expected;
    } cases[] = {
        {"tap", tap, 0, {move, ldown, lup}},
        {"double tap", joined(tap, at(tap, 300)), 0, {move, ldown, lup, move, ldbl, lup}},
        {"two taps too far apart in time",
         joined(tap, at(tap, 2000)),
         0,
         {move, ldown, lup, move, ldown, lup}},
        {"a wobble within the slop is still a tap",
         {{{Down(1, 250, 150)}, t0}, {{Move(1, 255, 147)}, t0 + 30}, {{Up(1, 255, 147)}, t0 + 60}},
         0,
         {move, ldown, lup}},
        {"press and hold is a right click",
         {{{Down(1, 250, 150)}, t0}, {{Up(1, 250, 150)}, t0 + kPressAndHoldMs}},
         0,
         {move, {WM_RBUTTONDOWN, 50, 50, true}, {WM_RBUTTONUP, 50, 50, true}}},
        {"press and hold switched off by the window",
         {{{Down(1, 250, 150)}, t0}, {{Up(1, 250, 150)}, t0 + 1500}},
         TABLET_DISABLE_PRESSANDHOLD,
         {move, ldown, lup}},
        {"drag from where the finger went down",
         {{{Down(1, 250, 150)}, t0}, {{Move(1, 270, 152)}, t0 + 20}, {{Up(1, 280, 152)}, t0 + 40}},
         0,
         {move,
          ldown,
          {WM_MOUSEMOVE, 70, 52, true},
          {WM_MOUSEMOVE, 80, 52, true},
          {WM_LBUTTONUP, 80, 52, true}}},
        {"a second finger before the first moved: no mouse",
         {{{Down(1, 250, 150)}, t0},
          {{Down(2, 270, 150)}, t0 + 20},
          {{Move(1, 230, 150), Move(2, 290, 150)}, t0 + 40},
          {{Up(1, 230, 150), Up(2, 290, 150)}, t0 + 60}},
         0,
         {move}},
    };
    ASSERT_TRUE(RegisterTouchWindow(right, 0)); // no gestures take the contacts
    std::uint32_t offset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mouse.clear();
        // Set before playing, because the query is answered from it while the contacts are being
        // handled.
        tabletStatus = c.tabletStatus;
        // Each case starts 100 seconds after the previous one, so its first tap cannot pair with
        // an earlier one into a double click.
        Play(c.frames, offset += 100000);
        EXPECT_EQ(mouse, c.expected);
        // The high bit of the key state is set while the button is held; a sequence that loses its
        // release would show here.
        EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0) << "no button left down";
    }
}

TEST_F(Touch, GesturesFollowTheWindowsConfiguration) {
    const double pi = std::numbers::pi;
    const std::uint32_t t0 = 9000;
    // The fields are gesture id, wanted bits and blocked bits.
    const GESTURECONFIG horizontal{GID_PAN, GC_PAN_WITH_SINGLE_FINGER_HORIZONTALLY, 0};
    const GESTURECONFIG rotate{GID_ROTATE, GC_ROTATE, 0};
    // Id 0 with GC_ALLGESTURES in the blocked field turns everything off in one record.
    const GESTURECONFIG none{0, 0, GC_ALLGESTURES};
    // The fingers go from (230, 150) and (270, 150) to (250, 130) and (250, 170). The line between
    // them turns from (40, 0) to (0, 40), while its length of 40 and its centre stay put, so
    // neither zoom nor pan can claim the movement.
    const std::uint64_t quarterTurn = GidRotateAngleToArgument(pi / 2);
    struct Case {
        const char* name;
        std::vector<GESTURECONFIG> config;
        std::vector<Frame> frames;
        // A zoom reports the centre and distance of the fingers: 230 and 300 give x 265 and 70. A
        // tap gesture begins and ends in one message and uses the landing points. Press-and-tap
        // sits at the held finger and packs the offset to the second, (20, -10), as 20 in the low
        // word and -10 as 16 bits above it.
        std::vector<GestureSeen> expected;
        bool mouseButtons; // the contacts also became mouse clicks or drags
    } cases[] = {
        {"one finger pans vertically",
         {},
         {{{Down(1, 250, 150)}, t0},
          {{Move(1, 250, 170)}, t0 + 20},
          {{Move(1, 251, 190)}, t0 + 40},
          {{Up(1, 251, 190)}, t0 + 60}},
         {{GID_PAN, GF_BEGIN, 250, 150, 0},
          {GID_PAN, 0, 250, 170, 0},
          {GID_PAN, 0, 251, 190, 0},
          {GID_PAN, GF_END, 251, 190, 0}},
         false},
        {"a horizontal drag is the mouse's by default",
         {},
         {{{Down(1, 250, 150)}, t0}, {{Move(1, 280, 150)}, t0 + 20}, {{Up(1, 280, 150)}, t0 + 40}},
         {},
         true},
        {"unless the window wants horizontal pans",
         {horizontal},
         {{{Down(1, 250, 150)}, t0}, {{Move(1, 280, 150)}, t0 + 20}, {{Up(1, 280, 150)}, t0 + 40}},
         {{GID_PAN, GF_BEGIN, 250, 150, 0},
          {GID_PAN, 0, 280, 150, 0},
          {GID_PAN, GF_END, 280, 150, 0}},
         false},
        {"two fingers spreading zoom with their distance",
         {},
         {{{Down(1, 230, 150), Down(2, 270, 150)}, t0},
          {{Move(2, 300, 150)}, t0 + 20},
          {{Up(1, 230, 150), Up(2, 300, 150)}, t0 + 40}},
         {{GID_ZOOM, GF_BEGIN, 250, 150, 40},
          {GID_ZOOM, 0, 265, 150, 70},
          {GID_ZOOM, GF_END, 265, 150, 70}},
         false},
        {"a quarter turn rotates, when the window wants it",
         {rotate},
         {{{Down(1, 230, 150), Down(2, 270, 150)}, t0},
          {{Move(1, 250, 130), Move(2, 250, 170)}, t0 + 20},
          {{Up(1, 250, 130), Up(2, 250, 170)}, t0 + 40}},
         {{GID_ROTATE, GF_BEGIN, 250, 150, GidRotateAngleToArgument(0)},
          {GID_ROTATE, 0, 250, 150, quarterTurn},
          {GID_ROTATE, GF_END, 250, 150, quarterTurn}},
         false},
        {"the same turn without rotate wanted is nothing",
         {},
         {{{Down(1, 230, 150), Down(2, 270, 150)}, t0},
          {{Move(1, 250, 130), Move(2, 250, 170)}, t0 + 20},
          {{Up(1, 250, 130), Up(2, 250, 170)}, t0 + 40}},
         {},
         false},
        {"two fingers tapping",
         {},
         {{{Down(1, 230, 150), Down(2, 270, 150)}, t0},
          {{Up(1, 231, 151)}, t0 + 100},
          {{Up(2, 270, 150)}, t0 + 150}},
         {{GID_TWOFINGERTAP, GF_BEGIN | GF_END, 250, 150, 40}},
         false},
        {"two fingers resting too long are no tap",
         {},
         {{{Down(1, 230, 150), Down(2, 270, 150)}, t0},
          {{Up(1, 230, 150), Up(2, 270, 150)}, t0 + kTouchTapMs + 1}},
         {},
         false},
        {"press and tap: a second finger taps beside a held one",
         {},
         {{{Down(1, 250, 150)}, t0},
          {{Down(2, 270, 140)}, t0 + 600},
          {{Up(2, 270, 140)}, t0 + 700},
          {{Up(1, 250, 150)}, t0 + 900}},
         {{GID_PRESSANDTAP, GF_BEGIN | GF_END, 250, 150,
           std::uint64_t(20) | (std::uint64_t(std::uint16_t(-10)) << 16)}},
         false},
        {"no gestures wanted: two fingers are neither gesture nor mouse",
         {none},
         {{{Down(1, 230, 150), Down(2, 270, 150)}, t0},
          {{Move(2, 300, 150)}, t0 + 20},
          {{Up(1, 230, 150), Up(2, 300, 150)}, t0 + 40}},
         {},
         false},
    };
    std::uint32_t offset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings stay on the window and a call changes just the gestures it names. Without this
        // wipe the rotate case would leave GC_ROTATE on for the next one, which expects the same
        // turn to give nothing.
        SetGestureConfig(right, 0, 1, &none, sizeof none); // start every case from
        const GESTURECONFIG defaults[] = {{GID_ZOOM, GC_ZOOM, 0},
                                          {GID_PAN,
                                           GC_PAN | GC_PAN_WITH_SINGLE_FINGER_VERTICALLY |
                                               GC_PAN_WITH_GUTTER | GC_PAN_WITH_INERTIA,
                                           0},
                                          {GID_TWOFINGERTAP, GC_TWOFINGERTAP, 0},
                                          {GID_PRESSANDTAP, GC_PRESSANDTAP, 0}};
        SetGestureConfig(right, 0, 4, defaults, sizeof(GESTURECONFIG)); // ... the defaults
        gestures.clear();
        mouse.clear();
        notified.clear();
        // Not applied here: Observe sets it when the first finger's notification arrives, after
        // the reset above.
        config = c.config;
        Play(c.frames, offset += 100000);
        EXPECT_EQ(gestures, c.expected);
        // Must be an ASSERT, since notified[0] is read next. A second finger, landing together or
        // later, brings no second notification.
        ASSERT_EQ(notified.size(), 1u) << "one notification as the first finger lands";
        EXPECT_EQ(notified[0],
                  (Point{int(c.frames[0].contacts[0].x), int(c.frames[0].contacts[0].y)}));
        bool buttons = false;
        // Moves are ignored, because the flag speaks of clicks and drags and those show as button
        // messages.
        for (const MouseSeen& m : mouse)
            buttons = buttons || m.msg != WM_MOUSEMOVE;
        EXPECT_EQ(buttons, c.mouseButtons);
    }
}

TEST_F(Touch, AGestureConfigurationReadsBackAsSet) {
    // The caller names the gestures by id and the call fills in the wanted and blocked bits.
    GESTURECONFIG read[] = {{GID_ZOOM, 0, 0}, {GID_ROTATE, 0, 0}, {GID_PAN, 0, 0}};
    UINT count = 3;
    ASSERT_TRUE(GetGestureConfig(right, 0, 0, &count, read, sizeof(GESTURECONFIG)));
    EXPECT_EQ(read[0].dwWant, GC_ZOOM) << "the default";
    EXPECT_EQ(read[1].dwWant, 0u);
    // Bits are merged, not replaced: blocking the one-finger vertical pan removes that bit and
    // leaves the other pan defaults in place.
    const GESTURECONFIG change[] = {{GID_ROTATE, GC_ROTATE, 0},
                                    {GID_PAN, 0, GC_PAN_WITH_SINGLE_FINGER_VERTICALLY}};
    ASSERT_TRUE(SetGestureConfig(right, 0, 2, change, sizeof(GESTURECONFIG)));
    ASSERT_TRUE(GetGestureConfig(right, 0, 0, &count, read, sizeof(GESTURECONFIG)));
    EXPECT_EQ(read[0].dwWant, GC_ZOOM) << "not named, kept";
    EXPECT_EQ(read[1].dwWant, GC_ROTATE);
    EXPECT_EQ(read[2].dwWant, GC_PAN | GC_PAN_WITH_GUTTER | GC_PAN_WITH_INERTIA);
    // No gesture has id 42, so the call has to refuse the record.
    const GESTURECONFIG bad{42, 1, 0};
    EXPECT_FALSE(SetGestureConfig(right, 0, 1, &bad, sizeof bad));
    EXPECT_FALSE(SetGestureConfig(right, 0, 1, change, 4)) << "a wrong record size";

    // The argument spreads -2π to 2π over 16 bits, so an angle of 0 is not encoded as 0. One step
    // is 4π/65535, about 0.0002 radians, which is the largest error a round trip may show.
    for (double a : {-3.0, -0.5, 0.0, 0.25, 1.5, 3.1})
        EXPECT_NEAR(GidRotateAngleFromArgument(GidRotateAngleToArgument(a)), a,
                    4 * std::numbers::pi / 65535)
            << a;
}

TEST_F(Touch, AWindowThatGoesInItsOwnTouchMessageHearsNoMore) {
    ASSERT_TRUE(RegisterTouchWindow(right, 0));
    OnMessage() = [this](HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT* r) {
        // Observe runs first, as the touch records must be read before the window is destroyed.
        const bool handled = Observe(h, msg, w, l, r);
        if (msg == WM_TOUCH && h == right) DestroyWindow(right);
        return handled;
    };
    // The second and third frames find no window: the contact belonged to `right`, so its move and
    // release must be dropped and not delivered elsewhere.
    Play({{{Down(1, 250, 150)}, 100}, {{Move(1, 280, 150)}, 120}, {{Up(1, 280, 150)}, 140}});
    EXPECT_EQ(touches.size(), 1u);
    TOUCHINPUT in;
    EXPECT_FALSE(GetTouchInputInfo(touchHandles.front(), 1, &in, int(sizeof in)));
    // A button state left set would make later input look like a drag, even though no window
    // remains to hear the release.
    EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0) << "the drag's button went up all the same";
    right = 0;
}

} // namespace
} // namespace tandem::test

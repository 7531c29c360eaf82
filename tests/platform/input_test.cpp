// Input routing: hit testing, capture, focus, keys, double clicks, cursors.
#include "test_windows.h"

namespace tandem::test {
namespace {

using Msgs = std::vector<UINT>;

// Two children split the 200x200 popup at screen (100, 100) into halves. Screen point (150, 150)
// therefore lies in `left` and (250, 150) in `right`, both at client (50, 50) of their window.
class Input : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        top = Make(WS_POPUP | WS_VISIBLE, 0, {100, 100, 300, 300});
        left = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 100, 200});
        right = Make(WS_CHILD | WS_VISIBLE, top, {100, 0, 200, 200});
        // Creation messages are delivered first and then dropped, so a test's log holds only what
        // its own steps caused.
        Pump();
        Log().clear();
    }
    // Where the last mouse message of `msg` went, and its client point.
    Received Last(UINT msg) {
        // Searched from the newest entry backwards. Without a match the result has window 0, so a
        // comparison with a real window fails.
        for (auto it = Log().rbegin(); it != Log().rend(); ++it)
            if (it->msg == msg) return *it;
        return {0, 0, 0, 0};
    }
    HWND top = 0, left = 0, right = 0;
};

TEST_F(Input, MouseGoesToTheDeepestWindowUnderThePointerInClientCoordinates) {
    InputMouseMove({250, 150});
    Pump();
    Received r = Last(WM_MOUSEMOVE);
    EXPECT_EQ(r.hwnd, right);
    EXPECT_EQ(GetXLParam(r.lParam), 50);
    EXPECT_EQ(GetYLParam(r.lParam), 50);
    EXPECT_EQ(Messages(right, {WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE}),
              (Msgs{WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE}));
    // WM_SETCURSOR asks the parent first.
    EXPECT_EQ(Messages(top, {WM_SETCURSOR}), (Msgs{WM_SETCURSOR}));
}

TEST_F(Input, TransparentAndDisabledWindowsLetTheMouseThrough) {
    // `right` answers the hit test with HTTRANSPARENT. The point lies outside its sibling `left`,
    // so the next window under it is `top`.
    OnMessage() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* res) {
        if (h != right || msg != WM_NCHITTEST) return false;
        *res = HTTRANSPARENT;
        return true;
    };
    InputMouseMove({250, 150});
    Pump();
    EXPECT_EQ(Last(WM_MOUSEMOVE).hwnd, top);
    // The handler has to go before the second half, which tests the disabled state of `left`
    // alone.
    OnMessage() = nullptr;
    EnableWindow(left, false);
    InputMouseMove({150, 150});
    Pump();
    EXPECT_EQ(Last(WM_MOUSEMOVE).hwnd, top);
}

TEST_F(Input, CaptureTakesEveryMouseMessageUntilReleased) {
    EXPECT_EQ(SetCapture(left), 0);
    InputMouseMove({250, 150}); // over `right`
    InputMouseButton(MouseButton::Left, true, {250, 150});
    Pump();
    Received r = Last(WM_LBUTTONDOWN);
    EXPECT_EQ(r.hwnd, left);
    // `left` starts at screen x 100, so 250 becomes 150. That is past its own width of 100, since
    // captured coordinates are not clipped to the window.
    EXPECT_EQ(GetXLParam(r.lParam), 150) << "client coordinates of the capture window";
    EXPECT_EQ(r.wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_TRUE(Messages(right, {WM_MOUSEMOVE, WM_LBUTTONDOWN}).empty());

    // Taking the capture away tells the loser who took it.
    Log().clear();
    EXPECT_EQ(SetCapture(right), left);
    ASSERT_EQ(Messages(left, {WM_CAPTURECHANGED}), (Msgs{WM_CAPTURECHANGED}));
    // The lParam of WM_CAPTURECHANGED names the new holder.
    EXPECT_EQ(HWND(Last(WM_CAPTURECHANGED).lParam), right);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), 0);
    EXPECT_EQ(Messages(right, {WM_CAPTURECHANGED}), (Msgs{WM_CAPTURECHANGED}));
    // With the capture gone, hit testing decides again, and (150, 150) is over `left`.
    InputMouseButton(MouseButton::Left, false, {150, 150});
    Pump();
    EXPECT_EQ(Last(WM_LBUTTONUP).hwnd, left);
}

TEST_F(Input, CaptureAndFocusLeaveWindowsThatAreDestroyedHiddenOrDisabled) {
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        bool focusToParent; // else nobody has it
    } cases[] = {
        {"destroyed", [](HWND h) { DestroyWindow(h); }, true},
        {"hidden", [](HWND h) { ShowWindow(h, SW_HIDE); }, true},
        {"disabled", [](HWND h) { EnableWindow(h, false); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A child of `left`, so `left` is the parent that inherits the focus when the victim is
        // destroyed or hidden.
        HWND victim = Make(WS_CHILD | WS_VISIBLE, left, {0, 0, 10, 10});
        SetFocus(victim);
        // A return of 0 also proves that the round before left no capture behind.
        ASSERT_EQ(SetCapture(victim), 0);
        ASSERT_EQ(GetCapture(), victim);
        // Cleared after the setup, so the messages counted below come from `act` alone.
        Log().clear();
        c.act(victim);
        EXPECT_EQ(GetCapture(), 0);
        EXPECT_EQ(GetFocus(), c.focusToParent ? left : 0);
        EXPECT_EQ(Messages(victim, {WM_KILLFOCUS}), (Msgs{WM_KILLFOCUS}));
        // The holder hears that it lost the capture, once, before it goes.
        EXPECT_EQ(Messages(victim, {WM_CAPTURECHANGED}), (Msgs{WM_CAPTURECHANGED}));
    }
}

TEST_F(Input, FocusMovesWithKillThenSetAndKeysFollowIt) {
    // Some window must hold the focus first, or there would be no loser to receive WM_KILLFOCUS.
    SetFocus(left);
    Log().clear();
    EXPECT_EQ(SetFocus(right), left);
    std::vector<std::pair<HWND, UINT>> order;
    for (const Received& r : Log())
        if (r.msg == WM_KILLFOCUS || r.msg == WM_SETFOCUS) order.push_back({r.hwnd, r.msg});
    EXPECT_EQ(order,
              (std::vector<std::pair<HWND, UINT>>{{left, WM_KILLFOCUS}, {right, WM_SETFOCUS}}));

    Log().clear();
    InputKey('A', true, U'a');
    InputKey('A', false);
    // No character is passed for shift, so it adds a WM_KEYDOWN and a WM_KEYUP but no WM_CHAR.
    // Pump does not call TranslateMessage; the characters come from InputKey's third argument.
    InputKey(VK_LSHIFT, true);
    InputKey('B', true, U'B');
    InputKey('B', false);
    InputKey(VK_LSHIFT, false);
    Pump();
    EXPECT_EQ(
        Messages(right, {WM_KEYDOWN, WM_KEYUP, WM_CHAR}),
        (Msgs{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYUP}));
    // The fixed indexes need a log without other messages: 0 is A down, 1 its character, 2 A up
    // and 3 shift down.
    EXPECT_EQ(Log()[1].wParam, WPARAM(U'a'));
    EXPECT_TRUE(Messages(left, {WM_KEYDOWN}).empty());
    // The left shift key reports as VK_SHIFT; key-ups carry the transition bit.
    EXPECT_EQ(Log()[3].wParam, VK_SHIFT);
    EXPECT_TRUE(std::uint32_t(Log().back().lParam) & 0x80000000u);
    // GetKeyState is negative while a key is held, so zero or more means up.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "released again";
}

TEST_F(Input, AltMakesSystemKeys) {
    SetFocus(left);
    Log().clear();
    InputKey(VK_LMENU, true);
    InputKey('F', true, U'f');
    InputKey('F', false);
    // F goes up before Alt does, so its release is still a system key. The first and last expected
    // messages belong to the Alt key itself.
    InputKey(VK_LMENU, false);
    Pump();
    EXPECT_EQ(
        Messages(left, {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR, WM_CHAR}),
        (Msgs{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP, WM_SYSKEYUP}));
    for (const Received& r : Log())
        if (r.msg == WM_SYSKEYDOWN && r.wParam == 'F') {
            // Bit 29 of lParam is the context code, set while Alt is held down.
            EXPECT_TRUE(r.lParam & (1 << 29));
        }
}

TEST_F(Input, SecondPressInTimeAndPlaceIsADoubleClick) {
    for (int i = 0; i < 2; ++i) {
        InputMouseButton(MouseButton::Left, true, {150, 150});
        InputMouseButton(MouseButton::Left, false, {150, 150});
    }
    // The third press must not pair with the second. A double click uses up both of its presses,
    // so counting starts again with a plain WM_LBUTTONDOWN.
    InputMouseButton(MouseButton::Left, true, {150, 150});
    Pump();
    EXPECT_EQ(Messages(left, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
              (Msgs{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST_F(Input, WheelGoesUnderThePointerAndUpToTheParent) {
    // No test step has set the focus, so the pointer position alone picks the receiver.
    InputMouseWheel(-120, false, {150, 150});
    Pump();
    ASSERT_EQ(Messages(left, {WM_MOUSEWHEEL}), (Msgs{WM_MOUSEWHEEL}));
    EXPECT_EQ(GetWheelDelta(Last(WM_MOUSEWHEEL).wParam), -120);
    // In client coordinates of `left` this would be 50.
    EXPECT_EQ(GetXLParam(Last(WM_MOUSEWHEEL).lParam), 150) << "screen coordinates";
    EXPECT_EQ(Messages(top, {WM_MOUSEWHEEL}), (Msgs{WM_MOUSEWHEEL})) << "unhandled, it climbs";
}

TEST_F(Input, LeavingATrackedWindowPostsMouseLeave) {
    InputMouseMove({150, 150});
    Pump();
    // Tracking is requested while the pointer is already inside `left`. The move to (160, 150)
    // stays inside and must not trigger it; (250, 150) is over `right` and does.
    TrackMouseEvent(left, TME_LEAVE);
    InputMouseMove({160, 150});
    Pump();
    EXPECT_TRUE(Messages(left, {WM_MOUSELEAVE}).empty());
    InputMouseMove({250, 150});
    Pump();
    EXPECT_EQ(Messages(left, {WM_MOUSELEAVE}), (Msgs{WM_MOUSELEAVE}));
}

TEST_F(Input, ClassCursorAndSetCursorReachTheBackend) {
    WNDCLASS wc;
    wc.lpszClassName = "WithCursor";
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = IDC_HAND;
    RegisterClass(wc);
    HWND h = CreateWindowEx(0, "WithCursor", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, right);
    // The new window sits at the origin of `right`, which is screen (200, 100), so this point is
    // (10, 10) inside it.
    InputMouseMove({210, 110});
    Pump();
    EXPECT_EQ(HeadlessShownCursor(), IDC_HAND);
    ShowCursor(false);
    bool visible = true;
    HeadlessShownCursor(&visible);
    EXPECT_FALSE(visible);
    // Balances the hide above, so the cursor does not stay hidden for later tests.
    ShowCursor(true);
    // Created without Make, so TearDown has no entry for it.
    DestroyWindow(h);
}

TEST_F(Input, MouseInputMadeFromTouchCarriesThePenSignature) {
    std::vector<std::uintptr_t> extra;
    OnMessage() = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_LBUTTONDOWN || msg == WM_KEYDOWN) extra.push_back(GetMessageExtraInfo());
        // The handler merely observes; answering false lets DefWindowProc process the message as
        // usual.
        return false;
    };
    std::vector<std::uintptr_t> hooked;
    HHOOK hook = SetWindowsHookEx(WH_MOUSE, [&](int, WPARAM w, LPARAM l) -> LRESULT {
        if (w == WM_LBUTTONDOWN)
            hooked.push_back(reinterpret_cast<MOUSEHOOKSTRUCT*>(l)->dwExtraInfo);
        return 0;
    });
    SetFocus(left);
    const std::uintptr_t touch = MI_WP_SIGNATURE | MI_TOUCH_FLAG | 3;
    // The value applies to the mouse input that follows it. All of these events are queued before
    // Pump runs, so each must keep the value from when it was made, not the 0 set later.
    InputMouseExtraInfo(touch);
    InputMouseButton(MouseButton::Left, true, {150, 150});
    InputMouseButton(MouseButton::Left, false, {150, 150});
    InputKey('A', true); // keys are never touch-derived
    InputMouseExtraInfo(0);
    InputMouseButton(MouseButton::Left, true, {120, 180}); // apart: not a double click
    InputMouseButton(MouseButton::Left, false, {120, 180});
    Pump();
    // The hook writes to the local `hooked`, so it has to be removed before the test body ends.
    UnhookWindowsHookEx(hook);
    // Releases A so that it does not count as held in a later test. The handler ignores key-ups,
    // so `extra` keeps its three entries.
    InputKey('A', false);
    Pump();
    ASSERT_EQ(extra.size(), 3u);
    EXPECT_TRUE(IsPenOrTouchSignature(extra[0]));
    EXPECT_EQ(extra[0] & MI_TOUCH_FLAG, MI_TOUCH_FLAG);
    EXPECT_EQ(extra[1], 0u);
    EXPECT_FALSE(IsPenOrTouchSignature(extra[2]));
    EXPECT_EQ(hooked, (std::vector<std::uintptr_t>{touch, 0}));
}

TEST_F(Input, MouseActivateMayRefuseActivationAndEatTheClick) {
    // Placed clear of `top`, so (450, 150) hits this popup while `top` is the active window.
    HWND popup = Make(WS_POPUP | WS_VISIBLE, 0, {400, 100, 500, 200}, WS_EX_TOPMOST);
    SetActiveWindow(top);
    OnMessage() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (h != popup || msg != WM_MOUSEACTIVATE) return false;
        *r = MA_NOACTIVATEANDEAT;
        return true;
    };
    Log().clear();
    InputMouseButton(MouseButton::Left, true, {450, 150});
    Pump();
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_TRUE(Messages(popup, {WM_LBUTTONDOWN}).empty());
    // Undoes the press so that the button is not left down; TearDown pumps the queued release.
    InputMouseButton(MouseButton::Left, false, {450, 150});
}

} // namespace
} // namespace tandem::test

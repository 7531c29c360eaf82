// The X11 backend's touch translation, fed with recorded XInput 2.2 events (Xvfb has no
// touch device to make real ones); the window system behind it is the headless one.
// GoogleTest before Xlib (x11_touch.h): Xlib's macros (None, Bool) would break its
// declarations.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/touch.h"
#include "platform/window.h"
#include "platform/x11/x11_touch.h"

#include <vector>

namespace tandem {
namespace {

struct Seen {
    std::vector<TOUCHINPUT> inputs;
    bool shift;
};
std::vector<Seen> g_touches;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_TOUCH) {
        std::vector<TOUCHINPUT> in(LoWord(w));
        GetTouchInputInfo(HTOUCHINPUT(l), UINT(in.size()), in.data(), int(sizeof(TOUCHINPUT)));
        g_touches.push_back({in, GetKeyState(VK_SHIFT) < 0});
    }
    return DefWindowProc(h, m, w, l);
}

// A touch event as the server sends it for a touch screen, at root position (x, y).
XIDeviceEvent Recorded(int evtype, int touch, double x, double y, Time time, int mods = 0) {
    XIDeviceEvent e{};
    e.type = GenericEvent;
    e.extension = 131;
    e.evtype = evtype;
    e.time = time;
    e.deviceid = 2;  // the master pointer
    e.sourceid = 11; // the touch screen
    e.detail = touch;
    e.root = 0x2a0;
    e.event = 0x1400001;
    e.root_x = x;
    e.root_y = y;
    e.event_x = x - 100;
    e.event_y = y - 100;
    e.flags = evtype == XI_TouchBegin ? XITouchEmulatingPointer : 0;
    e.mods.effective = mods;
    return e;
}

class X11Touch : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessSetTouchDevice({NID_INTEGRATED_TOUCH | NID_MULTI_INPUT | NID_READY, 10});
        WNDCLASS wc;
        wc.lpszClassName = "X11TouchTest";
        wc.lpfnWndProc = Proc;
        RegisterClass(wc);
        window_ =
            CreateWindowEx(0, "X11TouchTest", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, 0);
        ASSERT_TRUE(RegisterTouchWindow(window_, 0));
        g_touches.clear();
    }
    void TearDown() override {
        DestroyWindow(window_);
        HeadlessSetTouchDevice({});
    }
    void Pump() {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
            DispatchMessage(&m);
    }
    HWND window_ = 0;
};

TEST_F(X11Touch, RecordedTouchEventsBecomeTheWindowsTouchInput) {
    struct Step {
        XIDeviceEvent event;
        std::uint32_t flags;
        bool shift;
    } steps[] = {
        {Recorded(XI_TouchBegin, 17, 150.5, 160.25, 5000), TOUCHEVENTF_DOWN, false},
        {Recorded(XI_TouchUpdate, 17, 152, 166.75, 5016), TOUCHEVENTF_MOVE, false},
        {Recorded(XI_TouchUpdate, 17, 152, 170, 5033, ShiftMask), TOUCHEVENTF_MOVE, true},
        {Recorded(XI_TouchEnd, 17, 152, 170, 5040), TOUCHEVENTF_UP, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event.evtype);
        g_touches.clear();
        EXPECT_TRUE(X11TranslateTouchEvent(s.event, window_));
        Pump();
        ASSERT_EQ(g_touches.size(), 1u);
        ASSERT_EQ(g_touches[0].inputs.size(), 1u);
        const TOUCHINPUT& in = g_touches[0].inputs[0];
        EXPECT_EQ(in.dwID, 17u);
        EXPECT_EQ(in.dwFlags & (TOUCHEVENTF_DOWN | TOUCHEVENTF_MOVE | TOUCHEVENTF_UP), s.flags);
        EXPECT_EQ(in.dwFlags & TOUCHEVENTF_PRIMARY, TOUCHEVENTF_PRIMARY);
        EXPECT_EQ(in.x, std::int32_t(s.event.root_x * 100));
        EXPECT_EQ(in.y, std::int32_t(s.event.root_y * 100));
        EXPECT_EQ(in.dwTime, std::uint32_t(s.event.time));
        EXPECT_EQ(g_touches[0].shift, s.shift);
    }
}

TEST_F(X11Touch, OtherInputEventsAreNotTouch) {
    for (int evtype : {XI_Motion, XI_ButtonPress, XI_TouchOwnership, XI_RawTouchBegin}) {
        EXPECT_FALSE(X11TranslateTouchEvent(Recorded(evtype, 3, 150, 150, 100), window_));
    }
    // An update of a contact that never began here belongs to nobody.
    EXPECT_TRUE(X11TranslateTouchEvent(Recorded(XI_TouchUpdate, 4, 150, 150, 100), window_));
    Pump();
    EXPECT_TRUE(g_touches.empty());
}

} // namespace
} // namespace tandem

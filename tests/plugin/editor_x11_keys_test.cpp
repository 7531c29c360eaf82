// The editor's keys on the test command's X server with real input (XTest), in the real
// library inside a host written in C: a click gives the Freq knob the keyboard, Up turns it
// as a drag would, Space goes on to the host's window, Escape gives the host its keyboard.
#include "platform/clock.h"
#include "platform/x11/x11.h"
#include "tests/plugin/c_host.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>

namespace {

bool Until(TandemPlug* plug, Display* d, const std::function<bool()>& done, int ms = 3000) {
    const std::int64_t until = tandem::TickCount() + ms;
    do {
        plug->Ops->IdleNotify(plug);
        XSync(d, False);
        if (done()) return true;
    } while (tandem::TickCount() < until);
    return false;
}

int LastParamChanged(const CHost& host, int index) {
    int value = -1;
    for (int i = 0; i < host.count; ++i)
        if (host.calls[i].kind == C_HOST_PARAM_CHANGED && host.calls[i].id == index)
            value = int(host.calls[i].value);
    return value;
}

TEST(PlugInEditorKeys, AClickedKnobTakesItsKeysAndTheRestReachTheHost) {
    Display* d = tandem::X11OpenDisplay();
    if (!d) {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
        GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
    }
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(d, &event, &error, &major, &minor));
    char message[512] = {};
    TandemCreatePlugInstanceFn entry = nullptr;
    void* module = c_host_load(TANDEM_PLUGIN_PATH, &entry, message, sizeof message);
    ASSERT_NE(module, nullptr) << message;
    static CHost host;
    c_host_init(&host, nullptr);
    TandemPlug* plug = entry(&host.host, 1);
    ASSERT_NE(plug, nullptr);

    const int left = 60, top = 60;
    Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), left, top, 500, 200, 0, 0, 0);
    XSelectInput(d, parent, KeyPressMask | FocusChangeMask);
    XMapWindow(d, parent);
    XSync(d, False);
    plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, static_cast<intptr_t>(parent));
    Until(
        plug, d, [] { return false; }, 200);

    auto focus = [&] {
        Window f = 0;
        int revert = 0;
        XGetInputFocus(d, &f, &revert);
        return f;
    };
    const Window panel = static_cast<Window>(plug->EditorHandle);
    ASSERT_TRUE(Until(plug, d, [&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(d, panel, &a) && a.map_state == IsViewable;
    }));
    // A click on the Freq knob (172, 8, 46 x 40 on the panel); the keys wait until the server
    // gave the panel the keyboard.
    int x = 0, y = 0;
    Window child = 0;
    ASSERT_TRUE(XTranslateCoordinates(d, panel, DefaultRootWindow(d), 195, 28, &x, &y, &child));
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    Until(
        plug, d, [] { return false; }, 200);
    host.count = 0;
    auto key = [&](KeySym sym) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), False, CurrentTime);
        XSync(d, False);
    };
    key(XK_Up);
    EXPECT_TRUE(Until(plug, d, [] { return LastParamChanged(host, 1) == 520; }))
        << "a wheel notch up from the default, sent as a drag's change; ";

    // Space is not the knob's: the host's window hears it.
    XSync(d, False);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
    key(XK_space);
    bool heard = false;
    Until(plug, d, [&] {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress && e.xkey.window == parent &&
                XLookupKeysym(&e.xkey, 0) == XK_space)
                heard = true;
        }
        return heard;
    });
    EXPECT_TRUE(heard);

    // Escape: the host's window has the keyboard again.
    key(XK_Escape);
    EXPECT_TRUE(Until(plug, d, [&] { return focus() == parent; }));

    plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, 0);
    plug->Ops->IdleNotify(plug);
    plug->Ops->DestroyInstance(plug);
    c_host_unload(module);
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
}

} // namespace

// The both-backends suite's X11 driver: real input through XTest on the test command's X
// server, a compositing manager for the layered cases.
#include "tests/platform/backends_test.h"

#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/x11/x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

namespace tandem::backends {
namespace {

class X11Driver final : public Driver {
public:
    ~X11Driver() override {
        if (compositor_ > 0) Compositing(false);
        if (display_) {
            XAutoRepeatOn(display_);
            XCloseDisplay(display_);
        }
        UseHeadlessBackend(); // closes the window system's connection
    }
    bool Start() override {
        display_ = X11OpenDisplay();
        if (!display_) return false;
        // Keys held across a settle must not repeat under load.
        XAutoRepeatOff(display_);
        return UseX11Backend();
    }
    HWND MakeHost() override {
        host_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), kHost.left, kHost.top,
                                unsigned(kHost.Width()), unsigned(kHost.Height()), 0, 0, kHostGray);
        XSetWindowAttributes a;
        a.override_redirect = True;
        XChangeWindowAttributes(display_, host_, CWOverrideRedirect, &a);
        XSelectInput(display_, host_, KeyPressMask | KeyReleaseMask);
        XMapWindow(display_, host_);
        XSync(display_, False);
        return HWND(host_);
    }
    void DestroyHost() override {
        XDestroyWindow(display_, host_);
        XSync(display_, False);
        Settle();
    }
    void Move(Point p) override { XTestFakeMotionEvent(display_, -1, p.x, p.y, CurrentTime); }
    void Button(MouseButton b, bool down) override {
        static const std::map<MouseButton, unsigned> buttons = {{MouseButton::Left, 1},
                                                                {MouseButton::Middle, 2},
                                                                {MouseButton::Right, 3},
                                                                {MouseButton::X1, 8},
                                                                {MouseButton::X2, 9}};
        XTestFakeButtonEvent(display_, buttons.at(b), down, CurrentTime);
    }
    void Wheel(int notches, bool horizontal) override {
        const unsigned button = horizontal ? (notches < 0 ? 6 : 7) : (notches > 0 ? 4 : 5);
        for (int i = 0; i < std::abs(notches); ++i) {
            XTestFakeButtonEvent(display_, button, True, CurrentTime);
            XTestFakeButtonEvent(display_, button, False, CurrentTime);
        }
    }
    void Key(const KeySpec& k, bool down) override {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XStringToKeysym(k.sym)), down,
                          CurrentTime);
    }
    void FocusHost() override { XSetInputFocus(display_, host_, RevertToParent, CurrentTime); }
    void GrabBy(bool grab) override {
        if (grab)
            XGrabPointer(display_, host_, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                         None, None, CurrentTime);
        else
            XUngrabPointer(display_, CurrentTime);
    }
    bool GrabKeyboardBy(bool grab) override {
        if (!grab) {
            XUngrabKeyboard(display_, CurrentTime);
            XSync(display_, False);
            return true;
        }
        const int r =
            XGrabKeyboard(display_, host_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XSync(display_, False);
        return r == GrabSuccess;
    }
    bool HostHasFocus() override {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        // The host's window or one inside it (our panel takes it when the pointer is there).
        for (int depth = 0; focus > PointerRoot && depth < 16; ++depth) {
            if (focus == host_) return true;
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(display_, focus, &root, &parent, &children, &n)) return false;
            if (children) XFree(children);
            focus = parent;
        }
        return false;
    }
    void TakeAway() override { XUnmapWindow(display_, host_); }
    void Settle() override {
        // Our requests first, so that the server has turned them into events; then a round
        // trip of the window system's connection, which queues every event sent to it
        // before. Handling may ask the server again (focus, grabs): a few rounds.
        for (int i = 0; i < 3; ++i) {
            XSync(display_, False);
            X11RoundTrip();
            Pump();
        }
    }
    void Flush() override {
        XSync(display_, False);
        X11RoundTrip();
    }
    std::vector<HostKey> HostKeys() override {
        XSync(display_, False);
        std::vector<HostKey> out;
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if ((e.type != KeyPress && e.type != KeyRelease) || !e.xkey.send_event) continue;
            std::string syms;
            for (int level = 0; level < 4; ++level) {
                const KeySym s = XkbKeycodeToKeysym(display_, KeyCode(e.xkey.keycode), 0, level);
                if (s == NoSymbol) continue;
                if (!syms.empty()) syms += "|";
                syms += XKeysymToString(s);
            }
            out.push_back({e.type == KeyPress, syms, (e.xkey.state & ShiftMask) != 0,
                           (e.xkey.state & ControlMask) != 0, (e.xkey.state & Mod1Mask) != 0});
        }
        return out;
    }
    bool HasKey(const char* sym) override {
        const KeySym s = XStringToKeysym(sym);
        return s != NoSymbol && XKeysymToKeycode(display_, s) != 0;
    }
    std::uint32_t ScreenPixel(Point p) override {
        XImage* img =
            XGetImage(display_, DefaultRootWindow(display_), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return 0xFFFFFFFF;
        const std::uint32_t v = std::uint32_t(XGetPixel(img, 0, 0)) & 0xFFFFFF;
        XDestroyImage(img);
        return v;
    }
    bool Compositing(bool on) override {
        const Atom cm = XInternAtom(display_, "_NET_WM_CM_S0", False);
        const auto running = [&] { return XGetSelectionOwner(display_, cm) != None; };
        if (on && !running()) {
            compositor_ = fork();
            if (compositor_ == 0) {
                execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
                _exit(127);
            }
        } else if (!on && compositor_ > 0) {
            kill(compositor_, SIGTERM);
            waitpid(compositor_, nullptr, 0);
            compositor_ = 0;
        }
        const std::int64_t until = TickCount() + 3000;
        while (running() != on && TickCount() < until)
            usleep(10000);
        return running() == on;
    }

private:
    Display* display_ = nullptr;
    ::Window host_ = 0;
    // Positive only while a child started here has yet to be reaped.
    pid_t compositor_ = 0;
};

} // namespace

std::unique_ptr<Driver> MakeDisplayDriver(const std::string& name) {
    return name == "x11" ? std::make_unique<X11Driver>() : nullptr;
}

std::vector<const char*> BackendNames() {
    return {"headless", "x11"};
}

} // namespace tandem::backends

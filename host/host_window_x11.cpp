#include "host/host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tandem::host {

namespace {

class X11HostWindow final : public HostWindow {
public:
    X11HostWindow(Display* d, int w, int h, const std::string& title) : dpy_(d) {
        const int screen = DefaultScreen(dpy_);
        win_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 100, 100, unsigned(w),
                                   unsigned(h), 0, BlackPixel(dpy_, screen), 0x3C4048);
        XStoreName(dpy_, win_, title.c_str());
        deleteAtom_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(dpy_, win_, &deleteAtom_, 1);
        XSelectInput(dpy_, win_, StructureNotifyMask | KeyPressMask);
        XMapWindow(dpy_, win_);
        XSync(dpy_, False);
    }
    ~X11HostWindow() override {
        if (win_) XDestroyWindow(dpy_, win_);
        XCloseDisplay(dpy_);
    }
    unsigned long Id() const override { return win_; }
    int EventFd() const override { return ConnectionNumber(dpy_); }
    bool Poll() override {
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == deleteAtom_) open_ = false;
            if (e.type == DestroyNotify && e.xdestroywindow.window == win_) {
                open_ = false;
                win_ = 0;
            }
            if (e.type == KeyPress) {
                KeySym k = XLookupKeysym(&e.xkey, 0);
                const char* name = XKeysymToString(k);
                keys_.push_back(name ? name : "?");
            }
        }
        return open_;
    }
    std::vector<std::string> TakeKeys() override { return std::move(keys_); }

private:
    Display* dpy_;
    ::Window win_ = 0;
    Atom deleteAtom_;
    bool open_ = true;
    std::vector<std::string> keys_;
};

} // namespace

std::unique_ptr<HostWindow> HostWindow::Open(int width, int height, const std::string& title) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    return std::make_unique<X11HostWindow>(d, width, height, title);
}

} // namespace tandem::host

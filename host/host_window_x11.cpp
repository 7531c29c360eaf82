#include "host/host_window.h"

#include "platform/x11/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
        XSelectInput(dpy_, win_, StructureNotifyMask | KeyPressMask | ExposureMask);
        gc_ = XCreateGC(dpy_, win_, 0, nullptr);
        XMapWindow(dpy_, win_);
        XSync(dpy_, False);
    }
    ~X11HostWindow() override {
        XFreeGC(dpy_, gc_);
        if (win_) XDestroyWindow(dpy_, win_);
        XCloseDisplay(dpy_);
    }
    unsigned long Id() const override { return win_; }
    int EventFd() const override { return ConnectionNumber(dpy_); }
    bool Wait(int ms) override {
        if (XPending(dpy_)) return true;
        pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
        return poll(&fd, 1, ms) > 0;
    }
    void Resize(int w, int h, int above) override {
        // A window manager's frame around the client (none without one).
        long frame[4] = {}; // left, right, top, bottom
        Cardinals(win_, "_NET_FRAME_EXTENTS", frame, 4);
        const int left = int(frame[0]), right = int(frame[1]), top = std::max(int(frame[2]), above),
                  bottom = int(frame[3]);
        const Rect area = WorkArea();
        const Point o = ScreenOrigin();
        const int x = std::max(area.left + left, std::min(o.x, area.right - right - w));
        const int y = std::max(area.top + top, std::min(o.y, area.bottom - bottom - h));
        // The position is the frame's under a window manager, the client's without one.
        XMoveResizeWindow(dpy_, win_, x - int(frame[0]), y - int(frame[2]), unsigned(w),
                          unsigned(h));
        XSync(dpy_, False);
    }
    void SetTitle(const std::string& title) override {
        XStoreName(dpy_, win_, title.c_str());
        XFlush(dpy_);
    }
    void ShowPicture(const PixelImage& picture, int x, int y) override {
        Picture* slot = nullptr;
        for (Picture& p : pictures_)
            if (p.at.x == x && p.at.y == y) slot = &p;
        if (!slot) slot = &pictures_.emplace_back();
        slot->image = picture;
        slot->at = {x, y};
        Draw(*slot);
    }
    bool Poll() override {
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == deleteAtom_) open_ = false;
            if (e.type == DestroyNotify && e.xdestroywindow.window == win_) {
                open_ = false;
                win_ = 0;
            }
            if (e.type == Expose && e.xexpose.count == 0)
                for (const Picture& p : pictures_)
                    Draw(p);
            if (e.type == KeyPress) {
                const char* name = XKeysymToString(XLookupKeysym(&e.xkey, 0));
                keys_.push_back({name ? name : "?", e.xkey.send_event != 0,
                                 (e.xkey.state & ShiftMask) != 0, (e.xkey.state & ControlMask) != 0,
                                 (e.xkey.state & Mod1Mask) != 0});
            }
        }
        return open_;
    }
    std::vector<HostWindowKey> TakeKeys() override { return std::move(keys_); }

    Point ScreenOrigin() override {
        int x = 0, y = 0;
        ::Window child;
        if (win_) XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
        return {x, y};
    }

    PixelImage GrabScreen(const Rect& area) override {
        const int sw = DisplayWidth(dpy_, DefaultScreen(dpy_)),
                  sh = DisplayHeight(dpy_, DefaultScreen(dpy_));
        // XGetImage fails if part of the area lies off the screen, hence the clipping; the result
        // may be smaller than asked. On a screen 1920 pixels wide, columns 1900 to 2000 give a
        // picture 20 wide.
        const Rect r = Intersect(area, {0, 0, sw, sh});
        if (r.Empty()) return {};
        XSync(dpy_, False);
        XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), r.left, r.top, unsigned(r.Width()),
                                unsigned(r.Height()), AllPlanes, ZPixmap);
        if (!img) return {};
        PixelImage out(r.Width(), r.Height());
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x)
                out.pixels[std::size_t(y) * std::size_t(r.Width()) + std::size_t(x)] =
                    0xFF000000u | (std::uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF);
        XDestroyImage(img);
        return out;
    }

    std::vector<Rect> PopupWindows() override {
        std::vector<Rect> out;
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count))
            return out;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (children[i] == win_ || !XGetWindowAttributes(dpy_, children[i], &a)) continue;
            // Menus and tooltips set override_redirect to bypass the window manager, which tells
            // them from ordinary windows. Their parent is the root, so x and y are already screen
            // coordinates.
            if (a.map_state != IsViewable || !a.override_redirect) continue;
            out.push_back({a.x, a.y, a.x + a.width, a.y + a.height});
        }
        if (children) XFree(children);
        return out;
    }

    bool FakeClick(int x, int y, int button) override {
        int event, error, major, minor;
        if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor)) return false;
        // Screen -1 means the one the pointer is on; x and y count from its root window, so a
        // point inside this window needs ScreenOrigin added first.
        XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy_, unsigned(button), True, CurrentTime);
        XTestFakeButtonEvent(dpy_, unsigned(button), False, CurrentTime);
        XSync(dpy_, False);
        return true;
    }

    bool FakeKey(const char* key) override {
        int event, error, major, minor;
        if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor)) return false;
        // An unknown name gives NoSymbol and then key code 0, which ends in false. Only the key
        // itself is pressed, without Shift or other modifiers.
        const KeyCode code = XKeysymToKeycode(dpy_, XStringToKeysym(key));
        if (!code) return false;
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        XSync(dpy_, False);
        return true;
    }

private:
    // Up to `count` 32-bit values of the property `name` of `window`; false when it has none.
    bool Cardinals(::Window window, const char* name, long* values, int count) {
        Atom type;
        int format;
        unsigned long n = 0, rest = 0;
        unsigned char* data = nullptr;
        const Atom atom = XInternAtom(dpy_, name, True);
        if (atom == None || !window ||
            XGetWindowProperty(dpy_, window, atom, 0, count, False, XA_CARDINAL, &type, &format, &n,
                               &rest, &data) != Success)
            return false;
        const bool found = data && format == 32 && n >= unsigned(count);
        if (found)
            for (int i = 0; i < count; ++i)
                values[i] = reinterpret_cast<long*>(data)[i];
        if (data) XFree(data);
        return found;
    }
    // Where windows go on the screen: the window manager's work area (without panels and
    // docks), else the whole screen.
    Rect WorkArea() {
        const int screen = DefaultScreen(dpy_);
        long area[4];
        if (Cardinals(RootWindow(dpy_, screen), "_NET_WORKAREA", area, 4) && area[2] > 0 &&
            area[3] > 0)
            return {int(area[0]), int(area[1]), int(area[0] + area[2]), int(area[1] + area[3])};
        return {0, 0, DisplayWidth(dpy_, screen), DisplayHeight(dpy_, screen)};
    }

    // 24-bit true colour with 32 bits per pixel, red in the high byte: the picture's own
    // layout. Other displays go without it.
    struct Picture {
        PixelImage image;
        Point at;
    };

    void Draw(const Picture& picture) {
        const PixelImage& img = picture.image;
        if (!win_ || img.width <= 0 || img.height <= 0) return;
        Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
        if (DefaultDepth(dpy_, DefaultScreen(dpy_)) < 24 || visual->red_mask != 0xFF0000) return;
        const std::size_t bytes = img.pixels.size() * 4;
        // XDestroyImage releases the pixel data with free, so it must get a malloc copy, never the
        // vector's own storage.
        char* data = static_cast<char*>(std::malloc(bytes));
        if (!data) return;
        std::memcpy(data, img.pixels.data(), bytes);
        XImage* image =
            XCreateImage(dpy_, visual, unsigned(DefaultDepth(dpy_, DefaultScreen(dpy_))), ZPixmap,
                         0, data, unsigned(img.width), unsigned(img.height), 32, img.width * 4);
        if (!image) {
            std::free(data);
            return;
        }
        XPutImage(dpy_, win_, gc_, image, 0, 0, picture.at.x, picture.at.y, unsigned(img.width),
                  unsigned(img.height));
        XDestroyImage(image); // frees data
        XFlush(dpy_);
    }

    Display* dpy_;
    ::Window win_ = 0;
    GC gc_;
    Atom deleteAtom_;
    bool open_ = true;
    std::vector<HostWindowKey> keys_;
    std::vector<Picture> pictures_;
};

} // namespace

// The window takes over the connection and closes it in its destructor; if no display can be
// opened, the answer is null.
std::unique_ptr<HostWindow> HostWindow::Open(int width, int height, const std::string& title) {
    Display* d = X11OpenDisplay();
    if (!d) return nullptr;
    return std::make_unique<X11HostWindow>(d, width, height, title);
}

} // namespace tandem::host

#include "platform/x11/x11.h"
#include "platform/x11/x11_connect.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_message_box.h"
#include "platform/x11/x11_touch.h"

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/input.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

namespace tandem {

namespace {

// X errors come back asynchronously; a window of a host that just went away must not end
// the process. The handler is process-wide: errors of the host's connections go on to the
// handler the host had installed. Errors on our own connection are kept with the serial of
// the request that caused them, so that a step asks whether one of its own requests failed
// (ErrorsSince), never taking an earlier request's late error for its own.
Display* g_ownDisplay = nullptr;
XErrorHandler g_hostHandler = nullptr;
XIOErrorHandler g_hostIOHandler = nullptr;
struct ErrorRecord {
    unsigned long serial;
    unsigned char code;
};
constexpr unsigned kErrorRing = 64;
ErrorRecord g_errors[kErrorRing];
unsigned g_errorCount = 0; // all of them; the ring keeps the latest

int OnXError(Display* d, XErrorEvent* e) {
    if (d != g_ownDisplay) return g_hostHandler ? g_hostHandler(d, e) : 0;
    g_errors[g_errorCount++ % kErrorRing] = {e->serial, e->error_code};
    if (DebugLogEnabled())
        DebugLog("x11: error " + std::to_string(int(e->error_code)) + " on request " +
                 std::to_string(int(e->request_code)) + " (serial " + std::to_string(e->serial) +
                 ")");
    return 0;
}

// Whether a request of ours sent at or after `first`, before `end`, failed: the caller has
// made a round trip since, so that its errors have come.
bool ErrorsSince(unsigned long first, unsigned long end) {
    const unsigned kept = std::min(g_errorCount, kErrorRing);
    for (unsigned i = 0; i < kept; ++i) {
        const ErrorRecord& r = g_errors[(g_errorCount - 1 - i) % kErrorRing];
        if (r.serial >= first && r.serial < end) return true;
    }
    return false;
}

// The server went away (killed, its socket closed): Xlib calls the process's I/O error
// handler, then the connection's exit handler, whose default ends the process. Ours only
// marks the connection lost; the Xlib call in progress returns, and from here on no call of
// ours goes to the connection (the backend's entries check g_lost). The host's handler hears
// of its own connections only: some hosts' handlers end the process.
bool g_lost = false;
int OnXIOError(Display* d) {
    if (d != g_ownDisplay) return g_hostIOHandler ? g_hostIOHandler(d) : 0;
    return 0;
}
void OnConnectionLost(Display*, void*) {
    g_lost = true;
}

struct Native {
    ::Window xid = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool usesShm = false;
    ::Window foreignParent = 0;
    bool overrideRedirect = false;
    // A layered top-level window: 32-bit ARGB pixels with a colormap of its own.
    bool argb = false;
    Colormap colormap = 0;
    std::optional<Region> shape; // as the window system asked for it
    bool alphaShaped = false;    // cut to its pixels, for want of a compositing manager
};

// Crossings the server reports for grabs starting or ending.
Bool IsGrabCrossing(Display*, XEvent* e, XPointer) {
    return (e->type == EnterNotify || e->type == LeaveNotify) &&
           (e->xcrossing.mode == NotifyGrab || e->xcrossing.mode == NotifyUngrab);
}

class X11Backend;
X11Backend* g_x11 = nullptr; // the backend in use, while it is X11

class X11Backend final : public Backend {
public:
    explicit X11Backend(Display* d) : dpy_(d) {
        screen_ = DefaultScreen(dpy_);
        root_ = RootWindow(dpy_, screen_);
        g_ownDisplay = dpy_;
        g_lost = false;
        g_hostHandler = XSetErrorHandler(OnXError);
        g_hostIOHandler = XSetIOErrorHandler(OnXIOError);
        XSetIOErrorExitHandler(dpy_, OnConnectionLost, nullptr);
        int major, minor, ev, err;
        Bool pixmaps;
        hasShape_ = XShapeQueryExtension(dpy_, &ev, &err);
        hasShm_ = XShmQueryVersion(dpy_, &major, &minor, &pixmaps) && !std::getenv("TANDEM_NO_SHM");
        hasRandr_ = XRRQueryExtension(dpy_, &randrEvent_, &err);
        // Held keys repeat as presses only, as on Windows (no release between repeats).
        XkbSetDetectableAutoRepeat(dpy_, True, nullptr);
        if (hasRandr_) XRRSelectInput(dpy_, root_, RRScreenChangeNotifyMask);
        touch_.Init(dpy_, root_);
        wmProtocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        wmDelete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        netWmName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
        netWorkarea_ = XInternAtom(dpy_, "_NET_WORKAREA", False);
        // A compositing manager owns this selection for the screen it composes.
        compositorAtom_ =
            XInternAtom(dpy_, ("_NET_WM_CM_S" + std::to_string(screen_)).c_str(), False);
        XVisualInfo argb;
        if (XMatchVisualInfo(dpy_, screen_, 32, TrueColor, &argb) &&
            argb.visual->red_mask == 0xFF0000)
            argbVisual_ = argb.visual;
        numLockMask_ = ModifierMaskOf(XK_Num_Lock);
        char empty[1] = {0};
        Pixmap blank = XCreateBitmapFromData(dpy_, root_, empty, 1, 1);
        XColor black{};
        invisible_ = XCreatePixmapCursor(dpy_, blank, blank, &black, &black, 0, 0);
        XFreePixmap(dpy_, blank);
        RefreshMonitors();
    }

    ~X11Backend() override {
        // After a loss only our memory is freed: Release and XCloseDisplay send nothing
        // then (Xlib drops the requests of a connection it saw fail, and closes no socket
        // twice), and the server's side went with the server.
        for (auto& [h, n] : natives_)
            Release(n, true);
        if (!g_lost) {
            for (auto& [h, c] : cursors_)
                XFreeCursor(dpy_, c);
            XFreeCursor(dpy_, invisible_);
        }
        XCloseDisplay(dpy_);
        // The host's handlers come back, unless the host set its own meanwhile: those stay.
        if (XErrorHandler current = XSetErrorHandler(g_hostHandler); current != OnXError)
            XSetErrorHandler(current);
        if (XIOErrorHandler current = XSetIOErrorHandler(g_hostIOHandler); current != OnXIOError)
            XSetIOErrorHandler(current);
        g_ownDisplay = nullptr;
        if (g_x11 == this) g_x11 = nullptr;
    }

    bool Lost() const { return g_lost; }

    const char* Name() const override { return "x11"; }

    unsigned long IdOf(HWND h) const {
        auto it = natives_.find(h);
        return it == natives_.end() ? 0 : it->second.xid;
    }

    bool CreateNative(HWND hwnd, const NativeParams& p) override {
        Native n;
        n.foreignParent = ::Window(p.foreignParent);
        // Popup tool windows (menus, tips) are placed by us alone; other top-level windows,
        // frameless ones included, are the window manager's to move, size and focus.
        n.overrideRedirect =
            !n.foreignParent && (p.style & WS_POPUP) && (p.exStyle & WS_EX_TOOLWINDOW);
        XSetWindowAttributes a{};
        a.background_pixmap = None; // our surface covers it; no flash of a background
        a.override_redirect = n.overrideRedirect;
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                       FocusChangeMask | StructureNotifyMask;
        unsigned long mask = CWBackPixmap | CWOverrideRedirect | CWEventMask;
        int depth = CopyFromParent;
        Visual* visual = CopyFromParent;
        // Translucent top-level windows carry their alpha to the compositing manager; a
        // window of another depth than its parent needs its own colormap and border.
        n.argb = !n.foreignParent && (p.exStyle & WS_EX_LAYERED) && argbVisual_;
        if (n.argb) {
            visual = argbVisual_;
            depth = 32;
            n.colormap = XCreateColormap(dpy_, root_, visual, AllocNone);
            a.colormap = n.colormap;
            a.border_pixel = 0;
            mask |= CWColormap | CWBorderPixel;
        }
        // Without a server the window lives on in memory only, as on the headless backend.
        if (Lost()) {
            natives_[hwnd] = n;
            return true;
        }
        const unsigned long first = NextRequest(dpy_);
        n.xid = XCreateWindow(dpy_, n.foreignParent ? n.foreignParent : root_, p.rect.left,
                              p.rect.top, unsigned(std::max(p.rect.Width(), 1)),
                              unsigned(std::max(p.rect.Height(), 1)), 0, depth, InputOutput, visual,
                              mask, &a);
        const unsigned long end = NextRequest(dpy_);
        XSync(dpy_, False);
        if (Lost() || ErrorsSince(first, end)) {
            if (n.colormap && !Lost()) XFreeColormap(dpy_, n.colormap);
            n.colormap = 0;
            n.xid = 0;
            // A host's window that is gone (destroyed by the host before it let go of our
            // editor) takes its children along: the window is made in memory, and goes when
            // the window system hears that its parent went. Any other failure is one.
            ScanDestroyed(false);
            if (Lost() || (n.foreignParent && destroyed_.count(n.foreignParent))) {
                natives_[hwnd] = n;
                return true;
            }
            DebugLog("x11: a window could not be created");
            return false;
        }
        if (n.foreignParent) WatchForeign(n.foreignParent);
        XSetWMProtocols(dpy_, n.xid, &wmDelete_, 1);
        if (!n.foreignParent && !n.overrideRedirect && !(p.style & WS_CAPTION)) {
            // A frameless window draws its own frame: no decorations from the manager.
            const long hints[5] = {2, 0, 0, 0, 0}; // flags: decorations; decorations: none
            const Atom motif = XInternAtom(dpy_, "_MOTIF_WM_HINTS", False);
            XChangeProperty(dpy_, n.xid, motif, motif, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(hints), 5);
        }
        n.gc = XCreateGC(dpy_, n.xid, 0, nullptr);
        touch_.Select(n.xid);
        natives_[hwnd] = n;
        byX_[n.xid] = hwnd;
        SetNativeTitle(hwnd, p.title);
        XFlush(dpy_);
        return true;
    }

    void DestroyNative(HWND hwnd) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end()) return;
        if (focusTaken_ && focusTaken_ == it->second.xid) GiveFocusBack();
        byX_.erase(it->second.xid);
        // A window the server destroyed with its host parent is not asked to go again.
        if (Usable(hwnd, true) != &it->second) it->second.xid = 0;
        Release(it->second, true);
        natives_.erase(it);
        if (!Lost()) XFlush(dpy_);
    }

    void ReparentNative(HWND hwnd, const NativeParams& p) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end() || Lost()) return;
        if (!Usable(hwnd, true)) {
            // The server destroyed the window with the host's window it was in (or it never
            // had one there): a new one is made where it goes now.
            Native& n = it->second;
            byX_.erase(n.xid);
            n.xid = 0;
            Release(n, true);
            natives_.erase(it);
            CreateNative(hwnd, p);
            return;
        }
        Native& n = it->second;
        n.foreignParent = ::Window(p.foreignParent);
        if (p.foreignParent) WatchForeign(::Window(p.foreignParent));
        XReparentWindow(dpy_, n.xid, p.foreignParent ? ::Window(p.foreignParent) : root_,
                        p.rect.left, p.rect.top);
        XFlush(dpy_);
    }

    void ShowNative(HWND hwnd, bool show, bool activate) override {
        Native* n = Usable(hwnd, true);
        if (!n) return;
        if (show) {
            XMapWindow(dpy_, n->xid);
            if (activate || n->overrideRedirect) XRaiseWindow(dpy_, n->xid);
        } else {
            XUnmapWindow(dpy_, n->xid);
        }
        XFlush(dpy_);
    }

    void MoveNative(HWND hwnd, const Rect& r) override {
        Native* n = Usable(hwnd, false);
        if (!n) return;
        XMoveResizeWindow(dpy_, n->xid, r.left, r.top, unsigned(std::max(r.Width(), 1)),
                          unsigned(std::max(r.Height(), 1)));
        XFlush(dpy_);
    }

    void RaiseNative(HWND hwnd) override {
        if (Native* n = Usable(hwnd, false)) XRaiseWindow(dpy_, n->xid);
    }

    void SetNativeTitle(HWND hwnd, const std::string& title) override {
        Native* n = Usable(hwnd, false);
        if (!n) return;
        XStoreName(dpy_, n->xid, title.c_str());
        XChangeProperty(dpy_, n->xid, netWmName_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    }

    void SetNativeShape(HWND hwnd, const std::optional<Region>& shape) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end() || !hasShape_) return;
        it->second.shape = shape;
        if (!Usable(hwnd, false)) return;
        // A window cut to its pixels is cut again with its next picture.
        if (!it->second.alphaShaped) ApplyShape(it->second, nullptr);
        XFlush(dpy_);
    }

    void Present(HWND hwnd, const PixelView& s, const Rect& dirty) override {
        Native* live = Usable(hwnd, false);
        if (!live || !s.bits) return;
        Native& n = *live;
        if (!EnsureImage(n, s.width, s.height)) return;
        const Rect d = Intersect(dirty, {0, 0, s.width, s.height});
        const int w = d.right - d.left;
        if (d.Empty() || w <= 0) return;
        for (int y = d.top; y < d.bottom; ++y)
            std::memcpy(n.image->data + std::size_t(y) * std::size_t(n.image->bytes_per_line) +
                            std::size_t(d.left) * 4,
                        s.bits + std::size_t(y) * std::size_t(s.stride) + std::size_t(d.left) * 4,
                        std::size_t(w) * 4);
        // Without a compositing manager the alpha of a translucent window would show as
        // black: the window is cut to the pixels that are not fully transparent instead.
        const bool cut = n.argb && !PerPixelTranslucency();
        if (cut || n.alphaShaped) {
            ApplyShape(n, cut ? &s : nullptr);
            n.alphaShaped = cut;
        }
        if (n.usesShm)
            XShmPutImage(dpy_, n.xid, n.gc, n.image, d.left, d.top, d.left, d.top,
                         unsigned(d.Width()), unsigned(d.Height()), False);
        else
            XPutImage(dpy_, n.xid, n.gc, n.image, d.left, d.top, d.left, d.top, unsigned(d.Width()),
                      unsigned(d.Height()));
        if (n.usesShm)
            XSync(dpy_, False); // the segment is written again by the next paint
        else
            XFlush(dpy_);
    }

    void SetNativeFocus(HWND hwnd) override {
        Native* n = Usable(hwnd, false);
        if (!n) return;
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy_, n->xid, &a) && a.map_state == IsViewable) {
            focusRequest_ = NextRequest(dpy_);
            XSetInputFocus(dpy_, n->xid, RevertToParent, CurrentTime);
        }
        if (!Lost()) XFlush(dpy_);
    }

    void SetNativeSizeLimits(HWND hwnd, Point minSize, Point maxSize) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end() || it->second.foreignParent || !Usable(hwnd, false)) return;
        XSizeHints* hints = XAllocSizeHints();
        if (!hints) return;
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = std::max(minSize.x, 1);
        hints->min_height = std::max(minSize.y, 1);
        hints->max_width = std::max(maxSize.x, hints->min_width);
        hints->max_height = std::max(maxSize.y, hints->min_height);
        XSetWMNormalHints(dpy_, it->second.xid, hints);
        XFree(hints);
        XFlush(dpy_);
    }

    void BeginMoveResize(HWND hwnd, int hit, Point p) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end() || it->second.foreignParent || it->second.overrideRedirect ||
            !Usable(hwnd, false))
            return;
        // The window manager's move and resize (_NET_WM_MOVERESIZE directions 0..8).
        long direction = 8; // move
        switch (hit) {
        case HTTOPLEFT:
            direction = 0;
            break;
        case HTTOP:
            direction = 1;
            break;
        case HTTOPRIGHT:
            direction = 2;
            break;
        case HTRIGHT:
            direction = 3;
            break;
        case HTBOTTOMRIGHT:
            direction = 4;
            break;
        case HTBOTTOM:
            direction = 5;
            break;
        case HTBOTTOMLEFT:
            direction = 6;
            break;
        case HTLEFT:
            direction = 7;
            break;
        default:
            break;
        }
        ReleaseGrabs();
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = it->second.xid;
        e.xclient.message_type = XInternAtom(dpy_, "_NET_WM_MOVERESIZE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = p.x;
        e.xclient.data.l[1] = p.y;
        e.xclient.data.l[2] = direction;
        e.xclient.data.l[3] = Button1;
        e.xclient.data.l[4] = 1;
        XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(dpy_);
    }

    bool GrabPointer(HWND hwnd, bool grab, bool keyboard) override {
        if (!grab) {
            ReleaseGrabs();
            return true;
        }
        Native* n = Usable(hwnd, false);
        if (!n) return false;
        const ::Window xid = n->xid;
        const int r = XGrabPointer(dpy_, xid, False,
                                   ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                       EnterWindowMask | LeaveWindowMask,
                                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (r != GrabSuccess) {
            // Asked again on every turn of a menu until it is granted: said once a refusal.
            if (!pointerRefused_)
                DebugLog("x11: the pointer grab was refused (" + std::to_string(r) + ")");
            pointerRefused_ = true;
            // The keyboard grab goes with the pointer's; the keys come through the focus.
            if (keyboard) TakeKeyboardFocus(xid, r);
            XFlush(dpy_);
            return false;
        }
        pointerRefused_ = false;
        grabbed_ = hwnd;
        if (keyboard) {
            const int k =
                XGrabKeyboard(dpy_, xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            keyboardGrabbed_ = k == GrabSuccess;
            if (!keyboardGrabbed_) TakeKeyboardFocus(xid, k);
        } else {
            if (keyboardGrabbed_) XUngrabKeyboard(dpy_, CurrentTime);
            keyboardGrabbed_ = false;
            GiveFocusBack();
        }
        // The grab request was a round trip: the crossings it caused, and those of earlier
        // grabs and releases of ours, are queued now. They are no news; later ones are.
        XEvent ignored;
        while (XCheckIfEvent(dpy_, &ignored, IsGrabCrossing, nullptr)) {
        }
        XFlush(dpy_);
        return true;
    }

    // The round trips below answer for their own request: a failed one returns 0 (its
    // error went to the handler as it came), whatever earlier requests' errors came with it.
    bool IsForeignWindow(HWND handle) override {
        if (Lost() || handle <= 0 || handle > 0xFFFFFFFF || byX_.count(::Window(handle)))
            return false;
        XWindowAttributes a;
        return XGetWindowAttributes(dpy_, ::Window(handle), &a) != 0;
    }

    bool ForeignGeometry(HWND handle, Rect* out) override {
        if (Lost() || ForeignGone(::Window(handle))) return false;
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy_, ::Window(handle), &a)) return false;
        int x = 0, y = 0;
        ::Window child;
        if (!XTranslateCoordinates(dpy_, ::Window(handle), root_, 0, 0, &x, &y, &child))
            return false;
        *out = {x, y, x + a.width, y + a.height};
        return true;
    }

    void ForwardToForeign(HWND handle, UINT msg, WPARAM w, LPARAM l) override {
        if (Lost() || ForeignGone(::Window(handle))) return;
        if (msg == WM_SETFOCUS) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy_, ::Window(handle), &a) && a.map_state == IsViewable) {
                focusRequest_ = NextRequest(dpy_);
                XSetInputFocus(dpy_, ::Window(handle), RevertToParent, CurrentTime);
            }
            XFlush(dpy_);
            return;
        }
        const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        if (!down && msg != WM_KEYUP && msg != WM_SYSKEYUP) return;
        const auto flags = std::uint32_t(l);
        KeyCode code = 0;
        for (KeySym sym : X11KeySymsOf(std::uint32_t(w), flags & (1u << 24), (flags >> 16) & 0xFF))
            if ((code = XKeysymToKeycode(dpy_, sym))) break;
        if (!code) {
            DebugLog("x11: the display has no key for virtual key " + std::to_string(w));
            return;
        }
        XEvent e{};
        e.xkey.type = down ? KeyPress : KeyRelease;
        e.xkey.display = dpy_;
        e.xkey.window = ::Window(handle);
        e.xkey.root = root_;
        e.xkey.subwindow = None;
        e.xkey.time = CurrentTime;
        e.xkey.state = KeyStateMask(std::uint32_t(w), down);
        e.xkey.keycode = code;
        e.xkey.same_screen = True;
        Point pointer;
        Rect host;
        if (GetCursorPos(&pointer) && ForeignGeometry(handle, &host)) {
            e.xkey.x_root = pointer.x;
            e.xkey.y_root = pointer.y;
            e.xkey.x = pointer.x - host.left;
            e.xkey.y = pointer.y - host.top;
        }
        XSendEvent(dpy_, ::Window(handle), True, down ? KeyPressMask : KeyReleaseMask, &e);
        XFlush(dpy_);
    }

    // The X modifier state of a key event as the key message's handler sees the keys. As X
    // reports it, the state is the one before the event: a modifier's own bit is not yet
    // set when it goes down, and still set when it comes up.
    unsigned KeyStateMask(std::uint32_t vk, bool down) const {
        const auto held = [](std::uint32_t k) { return GetKeyState(k) < 0; };
        const auto on = [](std::uint32_t k) { return (GetKeyState(k) & 1) != 0; };
        unsigned state = 0;
        if (held(VK_SHIFT)) state |= ShiftMask;
        if (held(VK_CONTROL)) state |= ControlMask;
        if (held(VK_MENU)) state |= Mod1Mask;
        if (held(VK_LWIN) || held(VK_RWIN)) state |= Mod4Mask;
        if (on(VK_CAPITAL)) state |= LockMask;
        if (on(VK_NUMLOCK)) state |= numLockMask_;
        unsigned own = 0;
        if (vk == VK_SHIFT) own = ShiftMask;
        if (vk == VK_CONTROL) own = ControlMask;
        if (vk == VK_MENU) own = Mod1Mask;
        if (vk == VK_LWIN || vk == VK_RWIN) own = Mod4Mask;
        return down ? state & ~own : state | own;
    }

    HCURSOR CreateCursor(const PixelView& img, Point hot) override {
        if (Lost()) return nextCursor_++;
        const int w = img.width, h = img.height, bpl = (w + 7) / 8;
        std::vector<char> src(std::size_t(bpl) * h), mask(std::size_t(bpl) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = img.bits + std::size_t(y) * img.stride + std::size_t(x) * 4;
                if (p[3] < 128) continue;
                mask[std::size_t(y) * bpl + x / 8] |= char(1 << (x % 8));
                if (p[0] + p[1] + p[2] >= 3 * 128)
                    src[std::size_t(y) * bpl + x / 8] |= char(1 << (x % 8));
            }
        Pixmap sp = XCreateBitmapFromData(dpy_, root_, src.data(), unsigned(w), unsigned(h));
        Pixmap mp = XCreateBitmapFromData(dpy_, root_, mask.data(), unsigned(w), unsigned(h));
        XColor white{}, black{};
        white.red = white.green = white.blue = 0xFFFF;
        Cursor c =
            XCreatePixmapCursor(dpy_, sp, mp, &white, &black, unsigned(hot.x), unsigned(hot.y));
        XFreePixmap(dpy_, sp);
        XFreePixmap(dpy_, mp);
        const HCURSOR id = nextCursor_++;
        cursors_[id] = c;
        return id;
    }

    void DestroyCursor(HCURSOR cursor) override {
        auto it = cursors_.find(cursor);
        if (it == cursors_.end()) return;
        if (!Lost()) XFreeCursor(dpy_, it->second);
        cursors_.erase(it);
    }

    void ApplyCursor(HWND hwnd, HCURSOR cursor, bool visible) override {
        Native* n = Usable(hwnd, false);
        if (!n) return;
        XDefineCursor(dpy_, n->xid, visible && cursor ? XCursorOf(cursor) : invisible_);
        XFlush(dpy_);
    }

    bool WarpPointer(Point p) override {
        if (Lost()) return false;
        XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, p.x, p.y);
        XFlush(dpy_);
        return true;
    }

    std::optional<bool> AsyncKeyDown(std::uint32_t vk) override {
        if (Lost()) return std::nullopt;
        // Buttons from the pointer, keys from the keyboard's map: both as the server has
        // them now.
        unsigned button = 0;
        switch (vk) {
        case VK_LBUTTON:
            button = Button1Mask;
            break;
        case VK_MBUTTON:
            button = Button2Mask;
            break;
        case VK_RBUTTON:
            button = Button3Mask;
            break;
        case VK_XBUTTON1:
        case VK_XBUTTON2:
            return std::nullopt; // the core protocol has no mask for buttons 8 and 9
        default:
            break;
        }
        if (button) {
            ::Window r, c;
            int rx, ry, wx, wy;
            unsigned mask = 0;
            if (!XQueryPointer(dpy_, root_, &r, &c, &rx, &ry, &wx, &wy, &mask)) return false;
            return (mask & button) != 0;
        }
        std::vector<KeySym> syms;
        switch (vk) {
        case VK_SHIFT:
            syms = {XK_Shift_L, XK_Shift_R};
            break;
        case VK_CONTROL:
            syms = {XK_Control_L, XK_Control_R};
            break;
        case VK_MENU:
            syms = {XK_Alt_L, XK_Alt_R, XK_ISO_Level3_Shift};
            break;
        default:
            syms = X11KeySymsOf(vk, false, 0);
            break;
        }
        if (syms.empty()) return std::nullopt;
        char map[32];
        XQueryKeymap(dpy_, map);
        for (KeySym s : syms)
            if (KeyCode c = XKeysymToKeycode(dpy_, s); c && (map[c / 8] & (1 << (c % 8))))
                return true;
        return false;
    }

    std::vector<MonitorRecord> Monitors() override { return monitors_; }
    TouchDeviceInfo TouchDevice() override { return touch_.Device(); }

    bool PerPixelTranslucency() override {
        // A round trip: asked again at most every 200 ms, so that a manager that starts or
        // stops is seen soon without a query per picture.
        const std::int64_t now = TickCount();
        if (Lost()) return false;
        if (compositorCheckedMs_ < 0 || now - compositorCheckedMs_ >= 200) {
            compositing_ = XGetSelectionOwner(dpy_, compositorAtom_) != None;
            compositorCheckedMs_ = now;
        }
        return compositing_ && argbVisual_;
    }

    // Waits until the server has answered everything asked so far, and queues the events it
    // sent before: input it already processed (from any client) is then ours to poll.
    void RoundTrip() {
        if (!Lost()) XSync(dpy_, False);
    }

    int DisplayFrequency() override {
        if (!hasRandr_ || Lost()) return 0;
        XRRScreenConfiguration* c = XRRGetScreenInfo(dpy_, root_);
        if (!c) return 0;
        const int rate = XRRConfigCurrentRate(c);
        XRRFreeScreenConfigInfo(c);
        return rate;
    }

    // A lost connection's socket stays readable (its end) until it is closed: not waited on.
    int EventFd() override { return Lost() ? -1 : ConnectionNumber(dpy_); }

    int ShowMessageBox(const std::string& text, const std::string& caption, UINT type) override {
        const int result = Lost() ? -1 : X11MessageBox(DisplayString(dpy_), text, caption);
        return result >= 0 ? result : Backend::ShowMessageBox(text, caption, type);
    }

    void Poll() override {
        if (Lost()) {
            Forget();
            return;
        }
        while (!Lost() && XPending(dpy_)) {
            // A press is handled before anything after it is routed, as the system's own
            // queue does: its handler may take the capture that the following moves and the
            // release must reach (the server's implicit grab sends them to our window even
            // outside it). A press nobody takes holds the connection back only briefly.
            if (InputButtonDownQueued()) {
                if (heldSince_ < 0) heldSince_ = TickCount();
                if (TickCount() - heldSince_ < kMaxHoldMs) return;
            }
            heldSince_ = -1;
            XEvent e;
            XNextEvent(dpy_, &e);
            Handle(e);
        }
        if (Lost()) Forget();
    }

    // Whether the window system has let go of everything on the lost server.
    bool Forgotten() const { return forgotten_; }

private:
    void ReleaseGrabs() {
        if (!Lost()) {
            if (grabbed_) XUngrabPointer(dpy_, CurrentTime);
            if (keyboardGrabbed_) XUngrabKeyboard(dpy_, CurrentTime);
            XFlush(dpy_);
        }
        grabbed_ = 0;
        keyboardGrabbed_ = false;
        GiveFocusBack();
        if (!Lost()) XFlush(dpy_);
    }

    // Once, after the server went: every window of ours on it went with it. The windows
    // embedded in a host's window go as when the host destroys that window (the editor is
    // gone from the host), our own top-level windows live on in memory, a grab ends.
    void Forget() {
        if (forgotten_) return;
        forgotten_ = true;
        DebugLog("x11: the connection to the X server was lost; the editor is gone, the "
                 "instance works on");
        for (auto& [h, n] : natives_)
            n.xid = 0;
        byX_.clear();
        std::vector<::Window> parents;
        for (auto& [w, watched] : watched_)
            parents.push_back(w);
        watched_.clear();
        if (grabbed_) GrabEnded();
        for (::Window w : parents)
            InputForeignGone(HWND(w));
    }

    // The native window of `hwnd` while it has an X window on a live connection, and, when
    // it sits in a host's window, while neither is known to be destroyed: events not handled
    // yet are looked through first (`sync`: after a round trip, for a host that destroyed its
    // window just before calling us). The requests that would fail are then not sent, so
    // no error reaches the handler, ours or a host's that replaced it.
    Native* Usable(HWND hwnd, bool sync) {
        if (Lost()) return nullptr;
        auto it = natives_.find(hwnd);
        if (it == natives_.end() || !it->second.xid) return nullptr;
        Native& n = it->second;
        if (!n.foreignParent) return &n;
        ScanDestroyed(sync);
        if (Lost() || destroyed_.count(n.xid) || destroyed_.count(n.foreignParent)) return nullptr;
        return &n;
    }

    bool ForeignGone(::Window w) {
        ScanDestroyed(false);
        return destroyed_.count(w) > 0;
    }

    static Bool NoteDestroyed(Display*, XEvent* e, XPointer self) {
        if (e->type == DestroyNotify)
            reinterpret_cast<X11Backend*>(self)->destroyed_.insert(e->xdestroywindow.window);
        return False; // nothing is taken out of the queue
    }

    void ScanDestroyed(bool sync) {
        if (sync)
            XSync(dpy_, False);
        else
            XEventsQueued(dpy_, QueuedAfterReading);
        if (Lost()) return;
        XEvent e;
        XCheckIfEvent(dpy_, &e, NoteDestroyed, XPointer(this));
    }

    // The keyboard grab of a popup (a menu) was refused, as after another client's grab:
    // the keys come to it through the input focus instead, which goes back when the grab
    // ends (or the popup goes, when no grab came of it). The first refusal is reported.
    void TakeKeyboardFocus(::Window xid, int refusal) {
        if (!keyboardRefusalReported_)
            DebugLog("x11: the keyboard grab was refused (" + std::to_string(refusal) +
                     "); the keys come to the popup through the focus (reported once)");
        keyboardRefusalReported_ = true;
        ::Window before = 0;
        int revert = 0;
        XGetInputFocus(dpy_, &before, &revert);
        if (before == xid) return;
        if (!focusTaken_) focusBefore_ = before;
        focusTaken_ = xid;
        focusRequest_ = NextRequest(dpy_);
        XSetInputFocus(dpy_, xid, RevertToParent, CurrentTime);
    }

    // Back to the window that had the focus before a popup took it, unless the user put it
    // somewhere else meanwhile (the popup's going leaves it on the root).
    void GiveFocusBack() {
        if (!focusTaken_) return;
        const ::Window taken = focusTaken_, before = focusBefore_;
        focusTaken_ = focusBefore_ = 0;
        if (Lost()) return;
        ::Window now = 0;
        int revert = 0;
        XGetInputFocus(dpy_, &now, &revert);
        if (now != taken && now != root_ && now != None && now != PointerRoot) return;
        if (before == None || before == PointerRoot) return;
        XWindowAttributes a;
        const unsigned long first = NextRequest(dpy_);
        const Status got = XGetWindowAttributes(dpy_, before, &a);
        if (!got || ErrorsSince(first, NextRequest(dpy_)) || Lost() || a.map_state != IsViewable)
            return;
        focusRequest_ = NextRequest(dpy_);
        XSetInputFocus(dpy_, before, RevertToParent, CurrentTime);
    }

    // The pointer grab ended without our asking: its window became unviewable (the host
    // unmapped our parent), or another client has the pointer now.
    void GrabEnded() {
        const HWND lost = grabbed_;
        ReleaseGrabs(); // what is left of it: the keyboard, or a grab the focus change ends
        InputGrabLost(lost);
    }

    // After a crossing or an unmap while we hold the grab: still ours only while its window
    // can be seen (the server ends a grab whose window cannot).
    void CheckGrab() {
        Native* n = Usable(grabbed_, false);
        XWindowAttributes a;
        if (!n || !XGetWindowAttributes(dpy_, n->xid, &a) || a.map_state != IsViewable) GrabEnded();
    }

    bool FocusIsOurs() {
        if (Lost()) return false;
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        return byX_.count(focus) > 0;
    }

    // The modifier bit a key (Num Lock) sets, 0 when it sets none.
    unsigned ModifierMaskOf(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        XModifierKeymap* map = XGetModifierMapping(dpy_);
        unsigned mask = 0;
        if (map && code) {
            for (int m = 0; m < 8 && !mask; ++m)
                for (int k = 0; k < map->max_keypermod; ++k)
                    if (map->modifiermap[m * map->max_keypermod + k] == code) mask = 1u << m;
        }
        if (map) XFreeModifiermap(map);
        return mask;
    }

    // Sets the window's bounding shape: the shape the window system gave, cut to the
    // pixels of `alpha` that are not fully transparent when it is given.
    void ApplyShape(Native& n, const PixelView* alpha) {
        if (!hasShape_) return;
        std::optional<Region> shape = n.shape;
        if (alpha) {
            Region opaque;
            for (int y = 0; y < alpha->height; ++y) {
                const std::uint8_t* row = alpha->bits + std::size_t(y) * std::size_t(alpha->stride);
                for (int x = 0; x < alpha->width;) {
                    while (x < alpha->width && row[std::size_t(x) * 4 + 3] == 0)
                        ++x;
                    const int start = x;
                    while (x < alpha->width && row[std::size_t(x) * 4 + 3] != 0)
                        ++x;
                    if (x > start) opaque.Add(Rect{start, y, x, y + 1});
                }
            }
            if (shape)
                shape->IntersectWith(opaque);
            else
                shape = std::move(opaque);
        }
        if (!shape) {
            XShapeCombineMask(dpy_, n.xid, ShapeBounding, 0, 0, None, ShapeSet);
            return;
        }
        std::vector<XRectangle> rects;
        for (const Rect& r : shape->Rects())
            rects.push_back({short(r.left), short(r.top), (unsigned short)r.Width(),
                             (unsigned short)r.Height()});
        XShapeCombineRectangles(dpy_, n.xid, ShapeBounding, 0, 0, rects.data(), int(rects.size()),
                                ShapeSet, YXBanded);
    }

    void Release(Native& n, bool destroyWindow) {
        if (Lost()) destroyWindow = false; // nothing of ours is left on a lost server
        if (n.image) {
            if (n.usesShm) {
                if (!Lost()) XShmDetach(dpy_, &n.shm);
                XDestroyImage(n.image);
                shmdt(n.shm.shmaddr);
            } else {
                XDestroyImage(n.image);
            }
            n.image = nullptr;
        }
        if (n.gc) XFreeGC(dpy_, n.gc);
        n.gc = nullptr;
        if (destroyWindow && n.xid) XDestroyWindow(dpy_, n.xid);
        if (destroyWindow && n.colormap) XFreeColormap(dpy_, n.colormap);
        if (destroyWindow || Lost()) n.colormap = 0;
    }

    bool EnsureImage(Native& n, int w, int h) {
        if (n.image && n.image->width == w && n.image->height == h) return true;
        if (n.image) {
            const ::Window xid = n.xid;
            GC gc = n.gc;
            n.gc = nullptr;
            Release(n, false);
            n.gc = gc;
            n.xid = xid;
        }
        if (w <= 0 || h <= 0) return false;
        Visual* visual = n.argb ? argbVisual_ : DefaultVisual(dpy_, screen_);
        const int depth = n.argb ? 32 : DefaultDepth(dpy_, screen_);
        if (depth < 24 || visual->red_mask != 0xFF0000) {
            DebugLog("x11: only 24 and 32 bit true-colour displays are drawn on");
            return false;
        }
        if (hasShm_) {
            n.image = XShmCreateImage(dpy_, visual, unsigned(depth), ZPixmap, nullptr, &n.shm,
                                      unsigned(w), unsigned(h));
            if (n.image) {
                n.shm.shmid =
                    shmget(IPC_PRIVATE, std::size_t(n.image->bytes_per_line) * h, IPC_CREAT | 0600);
                n.shm.shmaddr = n.image->data = static_cast<char*>(shmat(n.shm.shmid, nullptr, 0));
                n.shm.readOnly = False;
                const unsigned long first = NextRequest(dpy_);
                const bool attached =
                    n.shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy_, &n.shm);
                const unsigned long end = NextRequest(dpy_);
                XSync(dpy_, False);
                shmctl(n.shm.shmid, IPC_RMID, nullptr); // gone once both sides detach
                if (attached && !ErrorsSince(first, end) && !Lost()) {
                    n.usesShm = true;
                    return true;
                }
                // A remote display cannot share memory: plain images from now on.
                if (n.shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(n.shm.shmaddr);
                n.image->data = nullptr;
                XDestroyImage(n.image);
                n.image = nullptr;
                hasShm_ = false;
            }
        }
        char* data = static_cast<char*>(std::calloc(std::size_t(w) * h, 4));
        n.image = XCreateImage(dpy_, visual, unsigned(depth), ZPixmap, 0, data, unsigned(w),
                               unsigned(h), 32, w * 4);
        n.usesShm = false;
        return n.image != nullptr;
    }

    void WatchForeign(::Window f) {
        if (watched_.count(f) || Lost()) return;
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy_, f, &a)) return;
        // Add to what the host listens for; StructureNotify tells us when it goes.
        XSelectInput(dpy_, f, a.your_event_mask | StructureNotifyMask);
        watched_.insert({f, true});
    }

    Cursor XCursorOf(HCURSOR c) {
        auto it = cursors_.find(c);
        if (it != cursors_.end()) return it->second;
        unsigned shape = XC_left_ptr;
        switch (c) {
        case IDC_IBEAM:
            shape = XC_xterm;
            break;
        case IDC_WAIT:
            shape = XC_watch;
            break;
        case IDC_CROSS:
            shape = XC_crosshair;
            break;
        case IDC_UPARROW:
            shape = XC_sb_up_arrow;
            break;
        case IDC_SIZENWSE:
            shape = XC_bottom_right_corner;
            break;
        case IDC_SIZENESW:
            shape = XC_bottom_left_corner;
            break;
        case IDC_SIZEWE:
            shape = XC_sb_h_double_arrow;
            break;
        case IDC_SIZENS:
            shape = XC_sb_v_double_arrow;
            break;
        case IDC_SIZEALL:
            shape = XC_fleur;
            break;
        case IDC_NO:
            shape = XC_X_cursor;
            break;
        case IDC_HAND:
            shape = XC_hand2;
            break;
        default:
            break;
        }
        Cursor x = XCreateFontCursor(dpy_, shape);
        cursors_[c] = x;
        return x;
    }

    void RefreshMonitors() {
        monitors_.clear();
        const int sw = DisplayWidth(dpy_, screen_), sh = DisplayHeight(dpy_, screen_);
        const int mm = DisplayWidthMM(dpy_, screen_);
        const std::uint32_t raw = mm > 0 ? std::uint32_t(sw * 25.4 / mm + 0.5) : 96;
        std::uint32_t effective = 96;
        if (const char* res = XResourceManagerString(dpy_)) {
            if (const char* dpi = std::strstr(res, "Xft.dpi:"))
                effective = std::uint32_t(std::atoi(dpi + 8));
            if (effective < 48) effective = 96;
        }
        if (hasRandr_) {
            int n = 0;
            if (XRRMonitorInfo* m = XRRGetMonitors(dpy_, root_, True, &n)) {
                for (int i = 0; i < n; ++i) {
                    MonitorRecord r;
                    r.monitor = {m[i].x, m[i].y, m[i].x + m[i].width, m[i].y + m[i].height};
                    r.primary = m[i].primary;
                    r.dpiX = r.dpiY = effective;
                    r.rawDpiX = r.rawDpiY =
                        m[i].mwidth > 0 ? std::uint32_t(m[i].width * 25.4 / m[i].mwidth + 0.5)
                                        : raw;
                    monitors_.push_back(r);
                }
                XRRFreeMonitors(m);
            }
        }
        if (monitors_.empty() && XineramaIsActive(dpy_)) {
            int n = 0;
            if (XineramaScreenInfo* s = XineramaQueryScreens(dpy_, &n)) {
                for (int i = 0; i < n; ++i) {
                    MonitorRecord r;
                    r.monitor = {s[i].x_org, s[i].y_org, s[i].x_org + s[i].width,
                                 s[i].y_org + s[i].height};
                    r.primary = i == 0;
                    r.dpiX = r.dpiY = effective;
                    r.rawDpiX = r.rawDpiY = raw;
                    monitors_.push_back(r);
                }
                XFree(s);
            }
        }
        if (monitors_.empty())
            monitors_.push_back(
                {{0, 0, sw, sh}, {0, 0, sw, sh}, effective, effective, raw, raw, true});
        if (std::none_of(monitors_.begin(), monitors_.end(), [](auto& m) { return m.primary; }))
            monitors_.front().primary = true;
        // The work area the window manager publishes, cut to each monitor.
        Rect work{0, 0, sw, sh};
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, root_, netWorkarea_, 0, 4, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data && count >= 4 && format == 32) {
            auto* v = reinterpret_cast<long*>(data);
            work = {int(v[0]), int(v[1]), int(v[0] + v[2]), int(v[1] + v[3])};
        }
        if (data) XFree(data);
        for (auto& m : monitors_) {
            m.work = Intersect(m.monitor, work);
            if (m.work.Empty()) m.work = m.monitor;
        }
    }

    HWND Ours(::Window w) const {
        auto it = byX_.find(w);
        return it == byX_.end() ? 0 : it->second;
    }

    void Modifiers(unsigned state) {
        InputModifiers(state & ShiftMask, state & ControlMask, state & Mod1Mask);
    }

    void Handle(XEvent& e) {
        if (touch_.Handle(e, [this](::Window w) { return Ours(w); })) {
            if (touch_.TakeDevicesChanged())
                for (auto& [h, n] : natives_)
                    if (n.xid) touch_.Select(n.xid);
            return;
        }
        if (hasRandr_ && e.type == randrEvent_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&e);
            RefreshMonitors();
            return;
        }
        switch (e.type) {
        case DestroyNotify: {
            const ::Window w = e.xdestroywindow.window;
            destroyed_.erase(w);
            if (watched_.count(w)) {
                watched_.erase(w);
                // Our windows inside it went with it: nothing to destroy on the server.
                for (auto& [h, n] : natives_)
                    if (n.foreignParent == w) {
                        byX_.erase(n.xid);
                        n.xid = 0;
                    }
                InputForeignGone(HWND(w));
                return;
            }
            if (HWND h = Ours(w)) {
                natives_[h].xid = 0;
                byX_.erase(w);
                InputNativeDestroyed(h);
            }
            return;
        }
        case UnmapNotify:
            // Our window, its host parent, or a window of ours inside it went out of sight.
            if (grabbed_) CheckGrab();
            break;
        case EnterNotify:
        case LeaveNotify:
            // Our own grabs' crossings were dropped when we grabbed: one now means that
            // the server ended ours. A plain leave may be the window going out of sight.
            if (grabbed_ && e.xcrossing.mode != NotifyNormal)
                GrabEnded();
            else if (grabbed_ && e.type == LeaveNotify && Ours(e.xany.window) == grabbed_)
                CheckGrab();
            break;
        default:
            break;
        }
        const HWND h = Ours(e.xany.window);
        if (!h) return;
        switch (e.type) {
        case Expose:
            InputNativeExposed(h, {e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                   e.xexpose.y + e.xexpose.height});
            break;
        case ConfigureNotify: {
            const Native& n = natives_[h];
            Rect r{e.xconfigure.x, e.xconfigure.y, e.xconfigure.x + e.xconfigure.width,
                   e.xconfigure.y + e.xconfigure.height};
            if (!n.foreignParent && !e.xconfigure.send_event) {
                int x = 0, y = 0;
                ::Window child;
                if (XTranslateCoordinates(dpy_, n.xid, root_, 0, 0, &x, &y, &child))
                    r = {x, y, x + e.xconfigure.width, y + e.xconfigure.height};
            }
            InputNativeMoved(h, r);
            break;
        }
        case MotionNotify: {
            // Only the latest of a burst of moves matters, but only of moves that follow each
            // other: a move is never taken ahead of a press or release queued before it.
            while (XEventsQueued(dpy_, QueuedAlready) > 0) {
                XEvent next;
                XPeekEvent(dpy_, &next);
                if (next.type != MotionNotify || next.xmotion.window != e.xmotion.window) break;
                XNextEvent(dpy_, &e);
            }
            Modifiers(e.xmotion.state);
            InputMouseMove({e.xmotion.x_root, e.xmotion.y_root}, h);
            break;
        }
        case EnterNotify:
            Modifiers(e.xcrossing.state);
            InputMouseMove({e.xcrossing.x_root, e.xcrossing.y_root}, h);
            break;
        case LeaveNotify:
            if (e.xcrossing.mode == NotifyNormal && !GetCapture()) InputMouseLeftWindows();
            break;
        case ButtonPress:
        case ButtonRelease: {
            const bool down = e.type == ButtonPress;
            const Point p{e.xbutton.x_root, e.xbutton.y_root};
            Modifiers(e.xbutton.state);
            switch (e.xbutton.button) {
            case Button1:
                InputMouseButton(MouseButton::Left, down, p, h);
                break;
            case Button2:
                InputMouseButton(MouseButton::Middle, down, p, h);
                break;
            case Button3:
                InputMouseButton(MouseButton::Right, down, p, h);
                break;
            case Button4:
                if (down) InputMouseWheel(WHEEL_DELTA, false, p, h);
                break;
            case Button5:
                if (down) InputMouseWheel(-WHEEL_DELTA, false, p, h);
                break;
            case 6:
                if (down) InputMouseWheel(-WHEEL_DELTA, true, p, h);
                break;
            case 7:
                if (down) InputMouseWheel(WHEEL_DELTA, true, p, h);
                break;
            case 8:
                InputMouseButton(MouseButton::X1, down, p, h);
                break;
            case 9:
                InputMouseButton(MouseButton::X2, down, p, h);
                break;
            default:
                break;
            }
            break;
        }
        case KeyPress:
        case KeyRelease: {
            const bool down = e.type == KeyPress;
            Modifiers(e.xkey.state);
            bool extended = false;
            const std::uint32_t vk = X11VirtualKey(XLookupKeysym(&e.xkey, 0), &extended);
            char buf[8];
            KeySym shifted = NoSymbol;
            XLookupString(&e.xkey, buf, sizeof buf, &shifted, nullptr);
            if (!vk) break;
            const char32_t text = down ? X11KeyText(shifted, e.xkey.state & ControlMask) : 0;
            InputKey(vk, down, text, e.xkey.keycode >= 8 ? e.xkey.keycode - 8 : 0, extended);
            break;
        }
        case FocusIn:
        case FocusOut: {
            if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) break;
            // A change the server made before our latest focus request was superseded by
            // it: taking it now would move the focus away from where the program just put it.
            if (e.xfocus.serial < focusRequest_) break;
            // The keyboard went to a window not ours while we hold the pointer: the capture
            // ends, as when another program is activated.
            if (e.type == FocusOut && grabbed_ == h && e.xfocus.detail != NotifyInferior &&
                e.xfocus.detail != NotifyPointer && !FocusIsOurs())
                GrabEnded();
            const bool in = e.type == FocusIn;
            if (!natives_[h].foreignParent && !natives_[h].overrideRedirect)
                InputNativeActivate(h, in);
            InputNativeFocus(h, in);
            break;
        }
        case ClientMessage:
            if (e.xclient.message_type == wmProtocols_ && Atom(e.xclient.data.l[0]) == wmDelete_)
                InputNativeClose(h);
            break;
        default:
            break;
        }
    }

    Display* dpy_;
    int screen_;
    ::Window root_;
    bool hasShape_ = false, hasShm_ = false, hasRandr_ = false;
    int randrEvent_ = 0;
    Atom wmProtocols_, wmDelete_, netWmName_, utf8_, netWorkarea_, compositorAtom_;
    Visual* argbVisual_ = nullptr;
    unsigned numLockMask_ = 0;
    bool compositing_ = false;
    std::int64_t compositorCheckedMs_ = -1;
    HWND grabbed_ = 0;               // the native window holding our pointer grab
    unsigned long focusRequest_ = 0; // serial of our latest XSetInputFocus
    static constexpr std::int64_t kMaxHoldMs = 250;
    std::int64_t heldSince_ = -1; // when reading stopped behind a queued press; -1: not
    bool keyboardGrabbed_ = false;
    bool pointerRefused_ = false, keyboardRefusalReported_ = false;
    ::Window focusTaken_ = 0;  // the popup that has the focus in place of a keyboard grab
    ::Window focusBefore_ = 0; // and who had it before
    Cursor invisible_;
    std::unordered_map<HWND, Native> natives_;
    std::unordered_map<::Window, HWND> byX_;
    std::map<::Window, bool> watched_;
    // Windows the server reports destroyed in events still queued (ScanDestroyed).
    std::set<::Window> destroyed_;
    bool forgotten_ = false;
    std::map<HCURSOR, Cursor> cursors_;
    HCURSOR nextCursor_ = 0x20000;
    std::vector<MonitorRecord> monitors_;
    X11Touch touch_;
};

} // namespace

_XDisplay* X11OpenDisplay(const char* name, int deadlineMs) {
    std::string why;
    if (ProbeX11Server(name, deadlineMs, &why) != X11Probe::Answered) {
        DebugLog("x11: " + why);
        return nullptr;
    }
    // A server busy with a burst of clients refuses some (EAGAIN from a full listen queue,
    // or a reset); no server at all (no socket, refused) is not asked again.
    for (int attempt = 0;; ++attempt) {
        errno = 0;
        if (Display* d = XOpenDisplay(name)) return d;
        const bool busy =
            errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNRESET || errno == EINTR;
        if (!busy || attempt == 5) return nullptr;
        usleep(useconds_t(10000) << attempt);
    }
}

bool UseX11Backend(const char* display) {
    Display* d = X11OpenDisplay(display);
    if (!d) return false;
    auto backend = std::make_unique<X11Backend>(d);
    X11Backend* raw = backend.get();
    if (!SetBackend(std::move(backend))) {
        DebugLog("x11: windows exist already; the window system stays on its backend");
        return false;
    }
    g_x11 = raw;
    return true;
}

bool X11ConnectionLost() {
    return g_x11 && g_x11->Lost() && g_x11->Forgotten();
}

unsigned long X11WindowId(HWND hwnd) {
    return g_x11 ? g_x11->IdOf(hwnd) : 0;
}

void X11RoundTrip() {
    if (g_x11) g_x11->RoundTrip();
}

} // namespace tandem

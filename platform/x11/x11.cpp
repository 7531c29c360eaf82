#include "platform/x11/x11.h"
#include "platform/x11/x11_message_box.h"

#include "platform/backend.h"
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

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

namespace tandem {

namespace {

// X errors come back asynchronously; a window of a host that just went away must not end
// the process. Errors on our own connection are counted so that a step can tell whether it
// failed. The handler is process-wide: errors of the host's connections go on to the handler
// the host had installed, which is put back when the backend goes.
int g_xErrors = 0;
Display* g_ownDisplay = nullptr;
XErrorHandler g_hostHandler = nullptr;
int OnXError(Display* d, XErrorEvent* e) {
    if (d != g_ownDisplay && g_hostHandler) return g_hostHandler(d, e);
    ++g_xErrors;
    if (DebugLogEnabled())
        DebugLog("X error " + std::to_string(int(e->error_code)) + " on request " +
                 std::to_string(int(e->request_code)));
    return 0;
}

struct Native {
    ::Window xid = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool usesShm = false;
    ::Window foreignParent = 0;
    bool overrideRedirect = false;
};

std::uint32_t VirtualKey(KeySym k, bool* extended) {
    *extended = false;
    if (k >= XK_a && k <= XK_z) return std::uint32_t('A' + (k - XK_a));
    if (k >= XK_A && k <= XK_Z) return std::uint32_t('A' + (k - XK_A));
    if (k >= XK_0 && k <= XK_9) return std::uint32_t('0' + (k - XK_0));
    if (k >= XK_F1 && k <= XK_F24) return std::uint32_t(VK_F1 + (k - XK_F1));
    if (k >= XK_KP_0 && k <= XK_KP_9) return std::uint32_t(VK_NUMPAD0 + (k - XK_KP_0));
    switch (k) {
    case XK_BackSpace:
        return VK_BACK;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return VK_TAB;
    case XK_Return:
        return VK_RETURN;
    case XK_KP_Enter:
        *extended = true;
        return VK_RETURN;
    case XK_Escape:
        return VK_ESCAPE;
    case XK_space:
        return VK_SPACE;
    case XK_Shift_L:
        return VK_LSHIFT;
    case XK_Shift_R:
        return VK_RSHIFT;
    case XK_Control_L:
        return VK_LCONTROL;
    case XK_Control_R:
        *extended = true;
        return VK_RCONTROL;
    case XK_Alt_L:
    case XK_Meta_L:
        return VK_LMENU;
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:
        *extended = true;
        return VK_RMENU;
    case XK_Super_L:
        return VK_LWIN;
    case XK_Super_R:
        return VK_RWIN;
    case XK_Menu:
        return VK_APPS;
    case XK_Pause:
        return VK_PAUSE;
    case XK_Caps_Lock:
        return VK_CAPITAL;
    case XK_Num_Lock:
        return VK_NUMLOCK;
    case XK_Scroll_Lock:
        return VK_SCROLL;
    case XK_Print:
        return VK_SNAPSHOT;
    case XK_Left:
        *extended = true;
        return VK_LEFT;
    case XK_Up:
        *extended = true;
        return VK_UP;
    case XK_Right:
        *extended = true;
        return VK_RIGHT;
    case XK_Down:
        *extended = true;
        return VK_DOWN;
    case XK_Prior:
        *extended = true;
        return VK_PRIOR;
    case XK_Next:
        *extended = true;
        return VK_NEXT;
    case XK_Home:
        *extended = true;
        return VK_HOME;
    case XK_End:
        *extended = true;
        return VK_END;
    case XK_Insert:
        *extended = true;
        return VK_INSERT;
    case XK_Delete:
        *extended = true;
        return VK_DELETE;
    case XK_KP_Left:
        return VK_LEFT;
    case XK_KP_Up:
        return VK_UP;
    case XK_KP_Right:
        return VK_RIGHT;
    case XK_KP_Down:
        return VK_DOWN;
    case XK_KP_Prior:
        return VK_PRIOR;
    case XK_KP_Next:
        return VK_NEXT;
    case XK_KP_Home:
        return VK_HOME;
    case XK_KP_End:
        return VK_END;
    case XK_KP_Insert:
        return VK_INSERT;
    case XK_KP_Delete:
        return VK_DELETE;
    case XK_KP_Begin:
        return VK_CLEAR;
    case XK_KP_Multiply:
        return VK_MULTIPLY;
    case XK_KP_Add:
        return VK_ADD;
    case XK_KP_Separator:
        return VK_SEPARATOR;
    case XK_KP_Subtract:
        return VK_SUBTRACT;
    case XK_KP_Decimal:
        return VK_DECIMAL;
    case XK_KP_Divide:
        *extended = true;
        return VK_DIVIDE;
    case XK_semicolon:
        return VK_OEM_1;
    case XK_equal:
        return VK_OEM_PLUS;
    case XK_comma:
        return VK_OEM_COMMA;
    case XK_minus:
        return VK_OEM_MINUS;
    case XK_period:
        return VK_OEM_PERIOD;
    case XK_slash:
        return VK_OEM_2;
    case XK_grave:
        return VK_OEM_3;
    case XK_bracketleft:
        return VK_OEM_4;
    case XK_backslash:
        return VK_OEM_5;
    case XK_bracketright:
        return VK_OEM_6;
    case XK_apostrophe:
        return VK_OEM_7;
    default:
        return 0;
    }
}

// The character a key types, from its shifted key symbol.
char32_t KeyText(KeySym k, bool ctrl) {
    if (ctrl) {
        if (k >= XK_a && k <= XK_z) return char32_t(1 + (k - XK_a));
        if (k >= XK_A && k <= XK_Z) return char32_t(1 + (k - XK_A));
    }
    if (k >= 0x20 && k <= 0x7E) return char32_t(k);
    if (k >= 0xA0 && k <= 0xFF) return char32_t(k);
    if ((k & 0xFF000000) == 0x01000000) return char32_t(k & 0x00FFFFFF);
    if (k >= XK_KP_0 && k <= XK_KP_9) return char32_t('0' + (k - XK_KP_0));
    switch (k) {
    case XK_BackSpace:
        return 8;
    case XK_Tab:
        return 9;
    case XK_Return:
    case XK_KP_Enter:
        return 13;
    case XK_Escape:
        return 27;
    case XK_KP_Multiply:
        return '*';
    case XK_KP_Add:
        return '+';
    case XK_KP_Subtract:
        return '-';
    case XK_KP_Decimal:
        return '.';
    case XK_KP_Divide:
        return '/';
    case XK_KP_Space:
        return ' ';
    default:
        return 0;
    }
}

KeySym KeySymOfVk(std::uint32_t vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F24) return XK_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_RETURN:
        return XK_Return;
    case VK_ESCAPE:
        return XK_Escape;
    case VK_SPACE:
        return XK_space;
    case VK_TAB:
        return XK_Tab;
    case VK_BACK:
        return XK_BackSpace;
    case VK_LEFT:
        return XK_Left;
    case VK_RIGHT:
        return XK_Right;
    case VK_UP:
        return XK_Up;
    case VK_DOWN:
        return XK_Down;
    case VK_SHIFT:
        return XK_Shift_L;
    case VK_CONTROL:
        return XK_Control_L;
    case VK_MENU:
        return XK_Alt_L;
    default:
        return NoSymbol;
    }
}

class X11Backend final : public Backend {
public:
    explicit X11Backend(Display* d) : dpy_(d) {
        screen_ = DefaultScreen(dpy_);
        root_ = RootWindow(dpy_, screen_);
        g_ownDisplay = dpy_;
        g_hostHandler = XSetErrorHandler(OnXError);
        int major, minor, ev, err;
        Bool pixmaps;
        hasShape_ = XShapeQueryExtension(dpy_, &ev, &err);
        hasShm_ = XShmQueryVersion(dpy_, &major, &minor, &pixmaps) && !std::getenv("TANDEM_NO_SHM");
        hasRandr_ = XRRQueryExtension(dpy_, &randrEvent_, &err);
        // Held keys repeat as presses only, as on Windows (no release between repeats).
        XkbSetDetectableAutoRepeat(dpy_, True, nullptr);
        if (hasRandr_) XRRSelectInput(dpy_, root_, RRScreenChangeNotifyMask);
        wmProtocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        wmDelete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        netWmName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
        netWorkarea_ = XInternAtom(dpy_, "_NET_WORKAREA", False);
        char empty[1] = {0};
        Pixmap blank = XCreateBitmapFromData(dpy_, root_, empty, 1, 1);
        XColor black{};
        invisible_ = XCreatePixmapCursor(dpy_, blank, blank, &black, &black, 0, 0);
        XFreePixmap(dpy_, blank);
        RefreshMonitors();
    }

    ~X11Backend() override {
        for (auto& [h, n] : natives_)
            Release(n, true);
        for (auto& [h, c] : cursors_)
            XFreeCursor(dpy_, c);
        XFreeCursor(dpy_, invisible_);
        XCloseDisplay(dpy_);
        XSetErrorHandler(g_hostHandler);
        g_ownDisplay = nullptr;
    }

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
        g_xErrors = 0;
        n.xid =
            XCreateWindow(dpy_, n.foreignParent ? n.foreignParent : root_, p.rect.left, p.rect.top,
                          unsigned(std::max(p.rect.Width(), 1)),
                          unsigned(std::max(p.rect.Height(), 1)), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixmap | CWOverrideRedirect | CWEventMask, &a);
        XSync(dpy_, False);
        if (!n.xid || g_xErrors) {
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
        natives_[hwnd] = n;
        byX_[n.xid] = hwnd;
        SetNativeTitle(hwnd, p.title);
        XFlush(dpy_);
        return true;
    }

    void DestroyNative(HWND hwnd) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end()) return;
        Release(it->second, true);
        byX_.erase(it->second.xid);
        natives_.erase(it);
        XFlush(dpy_);
    }

    void ReparentNative(HWND hwnd, const NativeParams& p) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end()) return;
        it->second.foreignParent = ::Window(p.foreignParent);
        if (p.foreignParent) WatchForeign(::Window(p.foreignParent));
        XReparentWindow(dpy_, it->second.xid, p.foreignParent ? ::Window(p.foreignParent) : root_,
                        p.rect.left, p.rect.top);
        XFlush(dpy_);
    }

    void ShowNative(HWND hwnd, bool show, bool activate) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end()) return;
        if (show) {
            XMapWindow(dpy_, it->second.xid);
            if (activate || it->second.overrideRedirect) XRaiseWindow(dpy_, it->second.xid);
        } else {
            XUnmapWindow(dpy_, it->second.xid);
        }
        XFlush(dpy_);
    }

    void MoveNative(HWND hwnd, const Rect& r) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end()) return;
        XMoveResizeWindow(dpy_, it->second.xid, r.left, r.top, unsigned(std::max(r.Width(), 1)),
                          unsigned(std::max(r.Height(), 1)));
        XFlush(dpy_);
    }

    void RaiseNative(HWND hwnd) override {
        auto it = natives_.find(hwnd);
        if (it != natives_.end()) XRaiseWindow(dpy_, it->second.xid);
    }

    void SetNativeTitle(HWND hwnd, const std::string& title) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end()) return;
        XStoreName(dpy_, it->second.xid, title.c_str());
        XChangeProperty(dpy_, it->second.xid, netWmName_, utf8_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    }

    void SetNativeShape(HWND hwnd, const std::optional<Region>& shape) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end() || !hasShape_) return;
        if (!shape) {
            XShapeCombineMask(dpy_, it->second.xid, ShapeBounding, 0, 0, None, ShapeSet);
        } else {
            std::vector<XRectangle> rects;
            for (const Rect& r : shape->Rects())
                rects.push_back({short(r.left), short(r.top), (unsigned short)r.Width(),
                                 (unsigned short)r.Height()});
            XShapeCombineRectangles(dpy_, it->second.xid, ShapeBounding, 0, 0, rects.data(),
                                    int(rects.size()), ShapeSet, YXBanded);
        }
        XFlush(dpy_);
    }

    void Present(HWND hwnd, const PixelView& s, const Rect& dirty) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end() || !s.bits) return;
        Native& n = it->second;
        if (!EnsureImage(n, s.width, s.height)) return;
        const Rect d = Intersect(dirty, {0, 0, s.width, s.height});
        const int w = d.right - d.left;
        if (d.Empty() || w <= 0) return;
        for (int y = d.top; y < d.bottom; ++y)
            std::memcpy(n.image->data + std::size_t(y) * std::size_t(n.image->bytes_per_line) +
                            std::size_t(d.left) * 4,
                        s.bits + std::size_t(y) * std::size_t(s.stride) + std::size_t(d.left) * 4,
                        std::size_t(w) * 4);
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
        auto it = natives_.find(hwnd);
        if (it == natives_.end()) return;
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy_, it->second.xid, &a) && a.map_state == IsViewable)
            XSetInputFocus(dpy_, it->second.xid, RevertToParent, CurrentTime);
        XFlush(dpy_);
    }

    void SetNativeSizeLimits(HWND hwnd, Point minSize, Point maxSize) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end() || it->second.foreignParent) return;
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
        if (it == natives_.end() || it->second.foreignParent || it->second.overrideRedirect) return;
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
        XUngrabPointer(dpy_, CurrentTime);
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

    bool GrabPointer(HWND hwnd, bool grab) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end()) return false;
        if (!grab) {
            XUngrabPointer(dpy_, CurrentTime);
            XFlush(dpy_);
            return true;
        }
        const int r = XGrabPointer(dpy_, it->second.xid, False,
                                   ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                       EnterWindowMask | LeaveWindowMask,
                                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        XFlush(dpy_);
        return r == GrabSuccess;
    }

    bool IsForeignWindow(HWND handle) override {
        if (handle <= 0 || handle > 0xFFFFFFFF || byX_.count(::Window(handle))) return false;
        g_xErrors = 0;
        XWindowAttributes a;
        const Status ok = XGetWindowAttributes(dpy_, ::Window(handle), &a);
        return ok && !g_xErrors;
    }

    bool ForeignGeometry(HWND handle, Rect* out) override {
        g_xErrors = 0;
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy_, ::Window(handle), &a) || g_xErrors) return false;
        int x = 0, y = 0;
        ::Window child;
        if (!XTranslateCoordinates(dpy_, ::Window(handle), root_, 0, 0, &x, &y, &child) ||
            g_xErrors)
            return false;
        *out = {x, y, x + a.width, y + a.height};
        return true;
    }

    void ForwardToForeign(HWND handle, UINT msg, WPARAM w, LPARAM) override {
        if (msg == WM_SETFOCUS) {
            XWindowAttributes a;
            g_xErrors = 0;
            if (XGetWindowAttributes(dpy_, ::Window(handle), &a) && !g_xErrors &&
                a.map_state == IsViewable)
                XSetInputFocus(dpy_, ::Window(handle), RevertToParent, CurrentTime);
            XFlush(dpy_);
            return;
        }
        const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        if (!down && msg != WM_KEYUP && msg != WM_SYSKEYUP) return;
        const KeySym sym = KeySymOfVk(std::uint32_t(w));
        if (sym == NoSymbol) return;
        XEvent e{};
        e.xkey.type = down ? KeyPress : KeyRelease;
        e.xkey.display = dpy_;
        e.xkey.window = ::Window(handle);
        e.xkey.root = root_;
        e.xkey.time = CurrentTime;
        e.xkey.keycode = XKeysymToKeycode(dpy_, sym);
        e.xkey.same_screen = True;
        XSendEvent(dpy_, ::Window(handle), True, down ? KeyPressMask : KeyReleaseMask, &e);
        XFlush(dpy_);
    }

    HCURSOR CreateCursor(const PixelView& img, Point hot) override {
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
        XFreeCursor(dpy_, it->second);
        cursors_.erase(it);
    }

    void ApplyCursor(HWND hwnd, HCURSOR cursor, bool visible) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end()) return;
        XDefineCursor(dpy_, it->second.xid, visible && cursor ? XCursorOf(cursor) : invisible_);
        XFlush(dpy_);
    }

    bool WarpPointer(Point p) override {
        XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, p.x, p.y);
        XFlush(dpy_);
        return true;
    }

    std::vector<MonitorRecord> Monitors() override { return monitors_; }

    int DisplayFrequency() override {
        if (!hasRandr_) return 0;
        XRRScreenConfiguration* c = XRRGetScreenInfo(dpy_, root_);
        if (!c) return 0;
        const int rate = XRRConfigCurrentRate(c);
        XRRFreeScreenConfigInfo(c);
        return rate;
    }

    int EventFd() override { return ConnectionNumber(dpy_); }

    int ShowMessageBox(const std::string& text, const std::string& caption, UINT type) override {
        const int result = X11MessageBox(DisplayString(dpy_), text, caption);
        return result >= 0 ? result : Backend::ShowMessageBox(text, caption, type);
    }

    void Poll() override {
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            Handle(e);
        }
    }

private:
    void Release(Native& n, bool destroyWindow) {
        if (n.image) {
            if (n.usesShm) {
                XShmDetach(dpy_, &n.shm);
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
        Visual* visual = DefaultVisual(dpy_, screen_);
        const int depth = DefaultDepth(dpy_, screen_);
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
                g_xErrors = 0;
                const bool attached =
                    n.shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy_, &n.shm);
                XSync(dpy_, False);
                shmctl(n.shm.shmid, IPC_RMID, nullptr); // gone once both sides detach
                if (attached && !g_xErrors) {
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
        if (watched_.count(f)) return;
        XWindowAttributes a;
        g_xErrors = 0;
        if (!XGetWindowAttributes(dpy_, f, &a) || g_xErrors) return;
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
        if (hasRandr_ && e.type == randrEvent_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&e);
            RefreshMonitors();
            return;
        }
        switch (e.type) {
        case DestroyNotify: {
            const ::Window w = e.xdestroywindow.window;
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
            // Only the latest of a burst of moves matters.
            while (XCheckTypedWindowEvent(dpy_, e.xmotion.window, MotionNotify, &e)) {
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
            const std::uint32_t vk = VirtualKey(XLookupKeysym(&e.xkey, 0), &extended);
            char buf[8];
            KeySym shifted = NoSymbol;
            XLookupString(&e.xkey, buf, sizeof buf, &shifted, nullptr);
            if (!vk) break;
            const char32_t text = down ? KeyText(shifted, e.xkey.state & ControlMask) : 0;
            InputKey(vk, down, text, e.xkey.keycode >= 8 ? e.xkey.keycode - 8 : 0, extended);
            break;
        }
        case FocusIn:
        case FocusOut: {
            if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) break;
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
    Atom wmProtocols_, wmDelete_, netWmName_, utf8_, netWorkarea_;
    Cursor invisible_;
    std::unordered_map<HWND, Native> natives_;
    std::unordered_map<::Window, HWND> byX_;
    std::map<::Window, bool> watched_;
    std::map<HCURSOR, Cursor> cursors_;
    HCURSOR nextCursor_ = 0x20000;
    std::vector<MonitorRecord> monitors_;
};

X11Backend* g_x11 = nullptr;

} // namespace

bool UseX11Backend(const char* display) {
    Display* d = XOpenDisplay(display);
    if (!d) return false;
    auto backend = std::make_unique<X11Backend>(d);
    X11Backend* raw = backend.get();
    if (!SetBackend(std::move(backend))) return false;
    g_x11 = raw;
    return true;
}

unsigned long X11WindowId(HWND hwnd) {
    return g_x11 ? g_x11->IdOf(hwnd) : 0;
}

} // namespace tandem

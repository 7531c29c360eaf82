// The win32 backend's system side: the only file of the window system that sees
// <windows.h>. See native.h for the contract.
//
// Index:
//   [SECTION] state         windows, events, the busy and pump flags
//   [SECTION] input         system messages turned into events
//   [SECTION] thread        the hidden window, wakes, timers, the modal wait
//   [SECTION] windows       creation, placement, pixels, shapes, capture
//   [SECTION] host windows, cursors, monitors, boxes
#include "platform/win32/native.h"

#include "platform/win32/wide.h"
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace tandem::win32 {

namespace {

// [SECTION] state

constexpr UINT kWakeMessage = WM_APP + 0x3A1;
constexpr UINT_PTR kPumpTimer = 1;

struct Native {
    bool caption = false, layered = false, noActivate = false, child = false;
    bool trackingLeave = false;
    bool destroying = false; // our own DestroyWindow runs
    HCURSOR cursor = nullptr;
    bool cursorSet = false;
    POINT minTrack{0, 0}, maxTrack{0, 0};
    bool limits = false;
    // The pixels last presented, in a section GDI can blit from.
    HDC memoryDC = nullptr;
    HBITMAP section = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    std::uint8_t* sectionBits = nullptr;
    std::int32_t width = 0, height = 0;
};

struct State {
    Sink* sink = nullptr;
    HINSTANCE instance = nullptr;
    std::wstring windowClass, wakeClass;
    HWND wake = nullptr;
    std::unordered_map<HWND, Native> windows;
    std::deque<NativeEvent> events;
    int callDepth = 0;    // inside a call of the backend
    bool pumping = false; // Sink::Pump runs
    bool waiting = false; // a modal wait of ours dispatches
    bool wakeMissed = false;
    bool laterPosted = false;
    HWND capture = nullptr;
    HWND keyboardGrab = nullptr;
    HHOOK messageHook = nullptr;  // redirects keys to a grab, the wheel to what is under it
    HHOOK captureWatch = nullptr; // sees the host hide a window our capture is in
    bool ownCaptureChange = false;
};

State& S() {
    static State s;
    return s;
}

void GrabKeyboard(HWND h);
void WatchCapture(bool on);

Native* Find(HWND h) {
    auto it = S().windows.find(h);
    return it == S().windows.end() ? nullptr : &it->second;
}

bool MayPump() {
    const State& s = S();
    return s.sink && !s.pumping && !s.waiting && s.callDepth == 0;
}

void RunPump() {
    State& s = S();
    s.pumping = true;
    s.sink->Pump();
    s.pumping = false;
}

void Push(NativeEvent e) {
    S().events.push_back(e);
}

// After input: the host's loop dispatched it, so the window system runs now.
void PumpIfFree() {
    if (!S().events.empty() && MayPump()) RunPump();
}

// After what the system reports from inside one of its calls (focus, activation, a move, a
// window going along with the host's): the call is not over yet, so the window system runs
// when the loop comes round again.
void PumpLater() {
    State& s = S();
    if (!s.events.empty() && !s.laterPosted && s.wake) {
        s.laterPosted = true;
        PostMessageW(s.wake, kWakeMessage, 0, 0);
    }
}

void FreeSection(Native& n) {
    if (n.memoryDC) {
        SelectObject(n.memoryDC, n.oldBitmap);
        DeleteDC(n.memoryDC);
    }
    if (n.section) DeleteObject(n.section);
    n.memoryDC = nullptr;
    n.section = nullptr;
    n.sectionBits = nullptr;
    n.width = n.height = 0;
}

bool EnsureSection(Native& n, std::int32_t w, std::int32_t h) {
    if (n.section && n.width == w && n.height == h) return true;
    FreeSection(n);
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h; // top-down, as the surfaces are
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    n.section = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!n.section) return false;
    n.memoryDC = CreateCompatibleDC(nullptr);
    n.oldBitmap = SelectObject(n.memoryDC, n.section);
    n.sectionBits = static_cast<std::uint8_t*>(bits);
    n.width = w;
    n.height = h;
    return true;
}

// The client area's rectangle in the parent's client coordinates (screen for top-level).
NativeRect ClientPlace(HWND h, const Native& n) {
    RECT c{};
    GetClientRect(h, &c);
    POINT p{0, 0};
    ClientToScreen(h, &p);
    if (n.child) ScreenToClient(GetParent(h), &p);
    return {p.x, p.y, p.x + (c.right - c.left), p.y + (c.bottom - c.top)};
}

// The window rectangle that gives the client area `r`.
RECT OuterOf(HWND h, const Native& n, const NativeRect& r) {
    RECT out{r.left, r.top, r.right, r.bottom};
    if (n.caption)
        AdjustWindowRectEx(&out, DWORD(GetWindowLongPtrW(h, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(h, GWL_EXSTYLE)));
    return out;
}

// [SECTION] input

void Modifiers(NativeEvent& e) {
    e.shift = GetKeyState(VK_SHIFT) < 0;
    e.ctrl = GetKeyState(VK_CONTROL) < 0;
    e.alt = GetKeyState(VK_MENU) < 0;
}

NativeEvent MouseEvent(NativeEvent::Kind kind, HWND h, LPARAM l, bool screenPoint) {
    NativeEvent e;
    e.kind = kind;
    e.window = NativeWindow(h);
    POINT p{short(LOWORD(l)), short(HIWORD(l))};
    if (!screenPoint) ClientToScreen(h, &p);
    e.x = p.x;
    e.y = p.y;
    // Mouse input the system made from pen or touch carries that signature.
    e.extraInfo = std::uintptr_t(GetMessageExtraInfo());
    Modifiers(e);
    return e;
}

// The character a key types: the host's loop translated the key before dispatching it, so
// the character waits in the queue already.
char32_t TakeCharacter(HWND from) {
    MSG m;
    char32_t text = 0;
    while (PeekMessageW(&m, from, WM_CHAR, WM_SYSDEADCHAR, PM_REMOVE)) {
        if (m.message != WM_CHAR && m.message != WM_SYSCHAR) continue; // dead keys
        const auto unit = char32_t(m.wParam & 0xFFFF);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            MSG low;
            if (PeekMessageW(&low, from, m.message, m.message, PM_REMOVE) &&
                (low.wParam & 0xFFFF) >= 0xDC00 && (low.wParam & 0xFFFF) <= 0xDFFF)
                return 0x10000 + ((unit - 0xD800) << 10) + (char32_t(low.wParam & 0xFFFF) - 0xDC00);
            return 0;
        }
        text = unit;
        break;
    }
    return text;
}

void KeyEvent(HWND target, UINT msg, WPARAM w, LPARAM l) {
    NativeEvent e;
    e.kind = NativeEvent::Key;
    e.window = NativeWindow(target);
    e.down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
    e.scan = (std::uint32_t(l) >> 16) & 0xFF;
    e.extended = (l >> 24) & 1;
    std::uint32_t vk = std::uint32_t(w) & 0xFF;
    // Left and right modifiers apart, as the window system keeps them.
    if (vk == VK_SHIFT) {
        vk = MapVirtualKeyW(e.scan, MAPVK_VSC_TO_VK_EX);
        if (vk != VK_LSHIFT && vk != VK_RSHIFT) vk = VK_LSHIFT;
    } else if (vk == VK_CONTROL) {
        vk = e.extended ? VK_RCONTROL : VK_LCONTROL;
    } else if (vk == VK_MENU) {
        vk = e.extended ? VK_RMENU : VK_LMENU;
    }
    e.vk = vk;
    Modifiers(e);
    if (e.down) e.text = TakeCharacter(target);
    Push(e);
}

int ButtonOf(UINT msg, WPARAM w) {
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        return 1;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return 2;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return 3;
    default:
        return HIWORD(w) == XBUTTON2 ? 5 : 4;
    }
}

void PaintFromSection(HWND h, Native& n) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // The window system paints its surface ahead of this; before a first picture exists,
    // the surface it holds is shown.
    if (!n.section) {
        const std::uint8_t* bits = nullptr;
        std::int32_t w = 0, hh = 0, stride = 0;
        if (S().sink->SurfaceOf(NativeWindow(h), &bits, &w, &hh, &stride) &&
            EnsureSection(n, w, hh))
            for (std::int32_t y = 0; y < hh; ++y)
                std::memcpy(n.sectionBits + std::size_t(y) * w * 4, bits + std::size_t(y) * stride,
                            std::size_t(w) * 4);
    }
    if (n.section && !n.layered)
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, n.memoryDC, ps.rcPaint.left, ps.rcPaint.top,
               SRCCOPY);
    EndPaint(h, &ps);
}

LRESULT CALLBACK WindowProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    Native* n = Find(h);
    if (!n) return DefWindowProcW(h, msg, w, l);
    State& s = S();
    switch (msg) {
    case WM_MOUSEMOVE:
        if (!n->trackingLeave) {
            TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, h, 0};
            n->trackingLeave = TrackMouseEvent(&t);
        }
        Push(MouseEvent(NativeEvent::MouseMove, h, l, false));
        break;
    case WM_MOUSELEAVE:
        n->trackingLeave = false;
        Push(MouseEvent(NativeEvent::MouseLeft, h, 0, false));
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP: {
        NativeEvent e = MouseEvent(NativeEvent::Button, h, l, false);
        e.button = ButtonOf(msg, w);
        e.down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
                 msg == WM_XBUTTONDOWN;
        Push(e);
        break;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
        // Where the pointer was as the message was queued: Wine hands the horizontal wheel's
        // position over in client coordinates, not the screen's.
        NativeEvent e = MouseEvent(NativeEvent::Wheel, h, LPARAM(GetMessagePos()), true);
        e.delta = GET_WHEEL_DELTA_WPARAM(w);
        e.horizontal = msg == WM_MOUSEHWHEEL;
        Push(e);
        break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        KeyEvent(h, msg, w, l);
        PumpIfFree();
        return 0; // the window system answers keys; no system menu from here
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
        return 0; // taken with their key
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // The keyboard going to a window not ours ends the capture held meanwhile, as when
        // another program is activated (a running popup's is kept: it has the keyboard).
        if (msg == WM_KILLFOCUS && s.capture && !s.keyboardGrab && !Find(HWND(w))) ReleaseCapture();
        // A window that never activates is given no keyboard by the system either (Wine
        // activates one when another window goes): the window system decides on its own.
        if (n->noActivate) break;
        NativeEvent e;
        e.kind = NativeEvent::Focus;
        e.window = NativeWindow(h);
        e.down = msg == WM_SETFOCUS;
        Push(e);
        break;
    }
    case WM_ACTIVATE:
        if (!n->child && !n->noActivate) {
            NativeEvent e;
            e.kind = NativeEvent::Activate;
            e.window = NativeWindow(h);
            e.down = LOWORD(w) != WA_INACTIVE;
            Push(e);
        }
        break;
    case WM_MOUSEACTIVATE:
        if (n->noActivate) return MA_NOACTIVATE;
        break;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(l);
        // Our own moves are known already; the user's and the host's are news.
        if (s.callDepth == 0 && (~pos->flags & (SWP_NOMOVE | SWP_NOSIZE))) {
            NativeEvent e;
            e.kind = NativeEvent::Moved;
            e.window = NativeWindow(h);
            e.rect = ClientPlace(h, *n);
            Push(e);
        }
        break;
    }
    case WM_CLOSE: {
        NativeEvent e;
        e.kind = NativeEvent::Close;
        e.window = NativeWindow(h);
        Push(e);
        PumpLater();
        return 0;
    }
    case WM_DESTROY:
        if (!n->destroying) {
            // The host destroyed its window, and ours inside it with it.
            NativeEvent e;
            e.kind = NativeEvent::Destroyed;
            e.window = NativeWindow(h);
            Push(e);
        }
        if (s.capture == h) s.capture = nullptr;
        if (s.keyboardGrab == h) GrabKeyboard(nullptr);
        break;
    case WM_NCDESTROY: {
        FreeSection(*n);
        s.windows.erase(h);
        const LRESULT r = DefWindowProcW(h, msg, w, l);
        PumpLater();
        return r;
    }
    case WM_PAINT:
        PaintFromSection(h, *n);
        return 0;
    case WM_ERASEBKGND:
        return 1; // the surface covers everything
    case WM_SETCURSOR:
        if (LOWORD(l) == HTCLIENT && HWND(w) == h && n->cursorSet) {
            SetCursor(n->cursor);
            return TRUE;
        }
        break;
    case WM_CAPTURECHANGED:
        if (!s.ownCaptureChange && s.capture == h && HWND(l) != h) {
            s.capture = nullptr;
            GrabKeyboard(nullptr);
            WatchCapture(false);
            NativeEvent e;
            e.kind = NativeEvent::CaptureLost;
            e.window = NativeWindow(h);
            Push(e);
        }
        break;
    case WM_GETMINMAXINFO:
        if (n->limits) {
            auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
            RECT lo = OuterOf(h, *n, {0, 0, n->minTrack.x, n->minTrack.y});
            RECT hi = OuterOf(h, *n, {0, 0, n->maxTrack.x, n->maxTrack.y});
            mmi->ptMinTrackSize = {lo.right - lo.left, lo.bottom - lo.top};
            mmi->ptMaxTrackSize = {hi.right - hi.left, hi.bottom - hi.top};
            return 0;
        }
        break;
    default:
        break;
    }
    const LRESULT r = DefWindowProcW(h, msg, w, l);
    const bool input = (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE;
    if (input)
        PumpIfFree();
    else
        PumpLater();
    return r;
}

bool IsKeyboardMessage(UINT m) {
    return m >= WM_KEYFIRST && m <= WM_KEYLAST;
}

// The messages the thread's loop takes (the host's loop or a modal one of ours), before they
// are dispatched: while a popup of ours holds the keyboard, keys go to it, whichever window
// has the focus (the host's, usually), and so do the characters the loop's translation makes
// of them; the wheel goes to our window under the pointer, where the system would send it to
// the window with the focus.
LRESULT CALLBACK MessageHook(int code, WPARAM w, LPARAM l) {
    State& s = S();
    if (code == HC_ACTION && w == PM_REMOVE) {
        auto* m = reinterpret_cast<MSG*>(l);
        if (s.keyboardGrab && IsKeyboardMessage(m->message) && m->hwnd != s.keyboardGrab)
            m->hwnd = s.keyboardGrab;
        if ((m->message == WM_MOUSEWHEEL || m->message == WM_MOUSEHWHEEL) && !s.capture &&
            !Find(m->hwnd)) {
            const HWND under = WindowFromPoint(m->pt);
            if (Find(under)) m->hwnd = under;
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}

void GrabKeyboard(HWND h) {
    S().keyboardGrab = h;
}

// While we hold the capture: the host hiding a window it is in ends it, as the system does
// when the window itself goes.
LRESULT CALLBACK CaptureWatch(int code, WPARAM w, LPARAM l) {
    State& s = S();
    if (code == HC_ACTION && s.capture) {
        const auto* c = reinterpret_cast<const CWPSTRUCT*>(l);
        const bool hiding =
            (c->message == WM_SHOWWINDOW && !c->wParam) ||
            (c->message == WM_WINDOWPOSCHANGING &&
             (reinterpret_cast<const WINDOWPOS*>(c->lParam)->flags & SWP_HIDEWINDOW));
        if (hiding && (c->hwnd == s.capture || IsChild(c->hwnd, s.capture))) ReleaseCapture();
    }
    return CallNextHookEx(nullptr, code, w, l);
}

void WatchCapture(bool on) {
    State& s = S();
    if (on && !s.captureWatch)
        s.captureWatch =
            SetWindowsHookExW(WH_CALLWNDPROC, CaptureWatch, nullptr, GetCurrentThreadId());
    if (!on && s.captureWatch) {
        UnhookWindowsHookEx(s.captureWatch);
        s.captureWatch = nullptr;
    }
}

// [SECTION] thread

LRESULT CALLBACK WakeProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    State& s = S();
    if (msg == kWakeMessage || (msg == WM_TIMER && w == kPumpTimer)) {
        if (msg == WM_TIMER)
            KillTimer(h, kPumpTimer);
        else if (s.sink)
            s.sink->WakeTaken();
        s.laterPosted = false;
        if (MayPump())
            RunPump();
        else
            s.wakeMissed = true; // the call we are in comes back for it
        return 0;
    }
    return DefWindowProcW(h, msg, w, l);
}

} // namespace

bool Start(Sink* sink) {
    State& s = S();
    if (s.wake) {
        s.sink = sink;
        return true;
    }
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&WindowProc), &s.instance);
    // Class names of our own per module: another library built on this code may be loaded
    // into the same host.
    wchar_t suffix[32];
    swprintf(suffix, 32, L"%p", static_cast<void*>(s.instance));
    s.windowClass = std::wstring(L"TandemWindow.") + suffix;
    s.wakeClass = std::wstring(L"TandemWake.") + suffix;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = s.instance;
    wc.hCursor = nullptr; // set per window on WM_SETCURSOR
    wc.lpszClassName = s.windowClass.c_str();
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    wc.lpfnWndProc = WakeProc;
    wc.lpszClassName = s.wakeClass.c_str();
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    s.wake = CreateWindowExW(0, s.wakeClass.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             s.instance, nullptr);
    s.messageHook = SetWindowsHookExW(WH_GETMESSAGE, MessageHook, nullptr, GetCurrentThreadId());
    s.sink = sink;
    return s.wake != nullptr;
}

void Stop() {
    State& s = S();
    s.callDepth++;
    std::vector<HWND> all;
    for (auto& [h, n] : s.windows)
        all.push_back(h);
    for (HWND h : all) {
        if (Native* n = Find(h)) n->destroying = true;
        DestroyWindow(h);
    }
    s.windows.clear();
    GrabKeyboard(nullptr);
    WatchCapture(false);
    if (s.messageHook) UnhookWindowsHookEx(s.messageHook);
    s.messageHook = nullptr;
    if (s.wake) DestroyWindow(s.wake);
    s.wake = nullptr;
    UnregisterClassW(s.windowClass.c_str(), s.instance);
    UnregisterClassW(s.wakeClass.c_str(), s.instance);
    s.events.clear();
    s.sink = nullptr;
    s.callDepth--;
}

void WakeFromAnyThread(std::uintptr_t target) {
    PostMessageW(HWND(target), kWakeMessage, 0, 0);
}

std::uintptr_t WakeTarget() {
    return std::uintptr_t(S().wake);
}

void ArmTimer(int ms) {
    State& s = S();
    if (!s.wake) return;
    if (ms < 0)
        KillTimer(s.wake, kPumpTimer);
    else
        SetTimer(s.wake, kPumpTimer, UINT(std::max(ms, int(USER_TIMER_MINIMUM))), nullptr);
}

void EnterBusy() {
    ++S().callDepth;
}

void LeaveBusy() {
    State& s = S();
    if (--s.callDepth == 0 && s.wakeMissed && !s.pumping && !s.waiting && s.wake) {
        s.wakeMissed = false;
        PostMessageW(s.wake, kWakeMessage, 0, 0);
    }
}

bool WaitAndDispatch(int ms) {
    State& s = S();
    const DWORD r = MsgWaitForMultipleObjectsEx(0, nullptr, ms < 0 ? INFINITE : DWORD(ms),
                                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    bool any = r == WAIT_OBJECT_0;
    // A modal loop's dispatch: the host's windows go on painting meanwhile. Our own windows'
    // messages become events; nothing runs the window system from inside. Moves the user
    // makes meanwhile are reported.
    const int depth = s.callDepth;
    const bool wasWaiting = s.waiting;
    s.callDepth = 0;
    s.waiting = true;
    MSG m;
    for (int i = 0; i < 256; ++i) {
        // The quit message stays for the host's loop.
        if (!PeekMessageW(&m, nullptr, 0, WM_QUIT - 1, PM_REMOVE) &&
            !PeekMessageW(&m, nullptr, WM_QUIT + 1, 0xFFFFFFFF, PM_REMOVE))
            break;
        any = true;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    s.waiting = wasWaiting;
    s.callDepth = depth;
    return any;
}

bool QuitPending() {
    MSG m;
    return PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

bool TakeEvent(NativeEvent* out) {
    State& s = S();
    if (s.events.empty()) return false;
    *out = s.events.front();
    s.events.pop_front();
    return true;
}

// [SECTION] windows

NativeWindow Create(const CreateParams& p) {
    State& s = S();
    if (!s.wake) return 0;
    Native n;
    n.child = p.parent != 0;
    n.caption = !n.child && p.caption;
    n.layered = !n.child && p.layered;
    n.noActivate = p.noActivate;
    DWORD style = n.child ? (WS_CHILD | WS_CLIPSIBLINGS)
                          : (n.caption ? WS_OVERLAPPEDWINDOW : WS_POPUP) | WS_CLIPSIBLINGS;
    DWORD ex = 0;
    if (p.toolWindow) ex |= WS_EX_TOOLWINDOW;
    if (p.topmost && !n.child) ex |= WS_EX_TOPMOST;
    if (n.layered) ex |= WS_EX_LAYERED;
    if (p.noActivate) ex |= WS_EX_NOACTIVATE;
    if (p.transparent && n.layered) ex |= WS_EX_TRANSPARENT;
    RECT outer{p.rect.left, p.rect.top, p.rect.right, p.rect.bottom};
    if (n.caption) AdjustWindowRectEx(&outer, style, FALSE, ex);
    const std::wstring title = Wide(p.title);
    HWND h = CreateWindowExW(ex, s.windowClass.c_str(), title.c_str(), style, outer.left, outer.top,
                             std::max<LONG>(outer.right - outer.left, 1),
                             std::max<LONG>(outer.bottom - outer.top, 1), HWND(p.parent), nullptr,
                             s.instance, nullptr);
    if (!h) return 0;
    s.windows[h] = n;
    return NativeWindow(h);
}

void Destroy(NativeWindow w) {
    Native* n = Find(HWND(w));
    if (!n) return;
    n->destroying = true;
    DestroyWindow(HWND(w));
}

void Reparent(NativeWindow w, NativeWindow parent, const NativeRect& rect) {
    const HWND h = HWND(w);
    Native* n = Find(h);
    if (!n) return;
    LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    style &= ~LONG_PTR(WS_CHILD | WS_POPUP | WS_OVERLAPPEDWINDOW);
    style |= parent ? WS_CHILD : (n->caption ? WS_OVERLAPPEDWINDOW : WS_POPUP);
    n->child = parent != 0;
    // A child first loses its parent's clipping, a top-level first becomes a child.
    if (parent) SetWindowLongPtrW(h, GWL_STYLE, style);
    SetParent(h, HWND(parent));
    if (!parent) SetWindowLongPtrW(h, GWL_STYLE, style);
    const RECT outer = OuterOf(h, *n, rect);
    SetWindowPos(h, nullptr, outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Show(NativeWindow w, bool show, bool activate) {
    const HWND h = HWND(w);
    Native* n = Find(h);
    if (!n) return;
    ShowWindow(h, !show ? SW_HIDE : (activate && !n->noActivate) ? SW_SHOW : SW_SHOWNA);
}

void Move(NativeWindow w, const NativeRect& r) {
    const HWND h = HWND(w);
    Native* n = Find(h);
    if (!n) return;
    const RECT outer = OuterOf(h, *n, r);
    SetWindowPos(h, nullptr, outer.left, outer.top, std::max<LONG>(outer.right - outer.left, 1),
                 std::max<LONG>(outer.bottom - outer.top, 1), SWP_NOZORDER | SWP_NOACTIVATE);
}

void Raise(NativeWindow w) {
    if (Find(HWND(w)))
        SetWindowPos(HWND(w), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void SetTitle(NativeWindow w, const std::string& title) {
    if (Find(HWND(w))) SetWindowTextW(HWND(w), Wide(title).c_str());
}

void SetShape(NativeWindow w, bool whole, const std::vector<NativeRect>& rects) {
    const HWND h = HWND(w);
    if (!Find(h)) return;
    if (whole) {
        SetWindowRgn(h, nullptr, TRUE);
        return;
    }
    // Window regions are in window coordinates, frame included.
    RECT wr{}, cr{};
    GetWindowRect(h, &wr);
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    const int dx = origin.x - wr.left, dy = origin.y - wr.top;
    (void)cr;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const NativeRect& r : rects) {
        HRGN piece = CreateRectRgn(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
        CombineRgn(region, region, piece, RGN_OR);
        DeleteObject(piece);
    }
    SetWindowRgn(h, region, TRUE); // the system owns the region now
}

void Present(NativeWindow w, const std::uint8_t* bits, std::int32_t width, std::int32_t height,
             std::int32_t stride, const NativeRect& dirty) {
    const HWND h = HWND(w);
    Native* n = Find(h);
    if (!n || !bits || !EnsureSection(*n, width, height)) return;
    const NativeRect d{std::max(dirty.left, 0), std::max(dirty.top, 0),
                       std::min(dirty.right, width), std::min(dirty.bottom, height)};
    if (d.right <= d.left || d.bottom <= d.top) return;
    GdiFlush(); // the section is written while GDI may still read it
    for (std::int32_t y = d.top; y < d.bottom; ++y)
        std::memcpy(n->sectionBits + (std::size_t(y) * width + d.left) * 4,
                    bits + std::size_t(y) * stride + std::size_t(d.left) * 4,
                    std::size_t(d.right - d.left) * 4);
    if (n->layered) {
        // Premultiplied B, G, R, A: what a per-pixel alpha layered window takes as it is.
        SIZE size{width, height};
        POINT source{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(h, nullptr, nullptr, &size, n->memoryDC, &source, 0, &blend, ULW_ALPHA);
        return;
    }
    HDC dc = GetDC(h);
    BitBlt(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, n->memoryDC, d.left, d.top,
           SRCCOPY);
    ReleaseDC(h, dc);
}

void SetFocus(NativeWindow w) {
    if (Find(HWND(w)) && IsWindowVisible(HWND(w))) ::SetFocus(HWND(w));
}

void SetSizeLimits(NativeWindow w, std::int32_t minW, std::int32_t minH, std::int32_t maxW,
                   std::int32_t maxH) {
    Native* n = Find(HWND(w));
    if (!n || n->child) return;
    n->limits = true;
    n->minTrack = {LONG(std::max(minW, 1)), LONG(std::max(minH, 1))};
    n->maxTrack = {std::max(LONG(maxW), n->minTrack.x), std::max(LONG(maxH), n->minTrack.y)};
}

void BeginMoveResize(NativeWindow w, int hitTest, std::int32_t x, std::int32_t y) {
    const HWND h = HWND(w);
    Native* n = Find(h);
    if (!n || n->child) return;
    Capture(0, false);
    // The system's own move and size loop; it returns when the user lets go.
    const WPARAM command = hitTest >= HTLEFT && hitTest <= HTBOTTOMRIGHT
                               ? (SC_SIZE | WPARAM(hitTest - HTLEFT + WMSZ_LEFT))
                               : (SC_MOVE | HTCAPTION);
    SendMessageW(h, WM_SYSCOMMAND, command, MAKELPARAM(x, y));
    if ((n = Find(h))) {
        NativeEvent e;
        e.kind = NativeEvent::Moved;
        e.window = w;
        e.rect = ClientPlace(h, *n);
        Push(e);
    }
}

bool Capture(NativeWindow w, bool keyboard) {
    State& s = S();
    s.ownCaptureChange = true;
    if (!w) {
        if (s.capture) ReleaseCapture();
        s.capture = nullptr;
        GrabKeyboard(nullptr);
        WatchCapture(false);
        s.ownCaptureChange = false;
        return true;
    }
    const HWND h = HWND(w);
    if (!Find(h) || !IsWindowVisible(h)) {
        s.ownCaptureChange = false;
        return false;
    }
    ::SetCapture(h);
    s.ownCaptureChange = false;
    if (GetCapture() != h) return false;
    s.capture = h;
    GrabKeyboard(keyboard ? h : nullptr);
    WatchCapture(true);
    return true;
}

// [SECTION] host windows, cursors, monitors, boxes

bool IsForeign(NativeWindow w) {
    const HWND h = HWND(w);
    return h && IsWindow(h) && !Find(h) && h != S().wake;
}

bool ClientOnScreen(NativeWindow w, NativeRect* out) {
    const HWND h = HWND(w);
    RECT c{};
    POINT p{0, 0};
    if (!IsWindow(h) || !GetClientRect(h, &c) || !ClientToScreen(h, &p)) return false;
    *out = {p.x, p.y, p.x + c.right - c.left, p.y + c.bottom - c.top};
    return true;
}

void SendToWindow(NativeWindow w, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
    if (IsWindow(HWND(w))) SendMessageW(HWND(w), msg, wParam, lParam);
}

void FocusWindow(NativeWindow w) {
    if (IsWindow(HWND(w))) ::SetFocus(HWND(w));
}

NativeCursor CreateCursorFromPixels(const std::uint8_t* bits, std::int32_t width,
                                    std::int32_t height, std::int32_t stride, std::int32_t hotX,
                                    std::int32_t hotY) {
    if (!bits || width <= 0 || height <= 0) return 0;
    // Pixels with alpha from 128 on are drawn, opaque, in their colour.
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = width;
    h.bV5Height = -height;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* colourBits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS,
                                      &colourBits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!colour) return 0;
    const int maskStride = ((width + 15) / 16) * 2;
    std::vector<std::uint8_t> mask(std::size_t(maskStride) * height, 0xFF);
    auto* out = static_cast<std::uint8_t*>(colourBits);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = bits + std::size_t(y) * stride + std::size_t(x) * 4;
            std::uint8_t* q = out + (std::size_t(y) * width + x) * 4;
            if (p[3] >= 128) {
                for (int k = 0; k < 3; ++k)
                    q[k] = std::uint8_t(std::min(255, p[k] * 255 / p[3]));
                q[3] = 255;
                mask[std::size_t(y) * maskStride + x / 8] &= std::uint8_t(~(0x80 >> (x % 8)));
            } else {
                q[0] = q[1] = q[2] = q[3] = 0;
            }
        }
    HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, mask.data());
    ICONINFO info{FALSE, DWORD(hotX), DWORD(hotY), maskBitmap, colour};
    HICON cursor = CreateIconIndirect(&info);
    DeleteObject(maskBitmap);
    DeleteObject(colour);
    return NativeCursor(cursor);
}

void DestroyCursor(NativeCursor c) {
    if (c) DestroyIcon(HICON(c));
}

NativeCursor SystemCursor(std::intptr_t id) {
    return NativeCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(id)));
}

void SetWindowCursor(NativeWindow w, NativeCursor c) {
    Native* n = Find(HWND(w));
    if (!n) return;
    n->cursor = HCURSOR(c);
    n->cursorSet = true;
    POINT p;
    if (GetCursorPos(&p) && WindowFromPoint(p) == HWND(w)) SetCursor(n->cursor);
}

bool WarpPointer(std::int32_t x, std::int32_t y) {
    return SetCursorPos(x, y) != 0;
}

bool ComposesAlpha() {
    // Windows blends layered windows with their per-pixel alpha; Wine's X11 driver shows
    // them opaque, cut to their pixels that are not fully transparent.
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return !wine;
}

bool KeyDownNow(std::uint32_t vk) {
    return GetAsyncKeyState(int(vk)) < 0;
}

namespace {

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

GetDpiForMonitorFn DpiQuery() {
    // From Windows 8.1 on; older systems and Wine without it fall back to the screen's.
    static GetDpiForMonitorFn fn = [] {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    return fn;
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* out = reinterpret_cast<std::vector<NativeMonitor>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    NativeMonitor m;
    m.monitor = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                 info.rcMonitor.bottom};
    m.work = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    m.primary = info.dwFlags & MONITORINFOF_PRIMARY;
    HDC screen = GetDC(nullptr);
    m.dpiX = m.rawDpiX = UINT(GetDeviceCaps(screen, LOGPIXELSX));
    m.dpiY = m.rawDpiY = UINT(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    if (GetDpiForMonitorFn query = DpiQuery()) {
        UINT x = 0, y = 0;
        if (SUCCEEDED(query(monitor, 0, &x, &y)) && x && y) m.dpiX = x, m.dpiY = y;
        if (SUCCEEDED(query(monitor, 2, &x, &y)) && x && y) m.rawDpiX = x, m.rawDpiY = y;
    }
    out->push_back(m);
    return TRUE;
}

} // namespace

std::vector<NativeMonitor> Monitors() {
    std::vector<NativeMonitor> out;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&out));
    return out;
}

int DisplayFrequency() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
    return mode.dmDisplayFrequency > 1 ? int(mode.dmDisplayFrequency) : 0;
}

int ShowMessageBox(const std::string& text, const std::string& caption, std::uint32_t type) {
    return MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), type);
}

} // namespace tandem::win32

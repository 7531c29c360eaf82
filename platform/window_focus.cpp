// Input state: capture, keyboard focus, activation, mouse tracking, key state and the
// cursor.
#include "platform/input.h"
#include "platform/window_internal.h"

#include "platform/debug_log.h"

namespace tandem {
namespace detail {

// Keeps the input state shared through G(): the capture, focus, active and hover windows and the
// cursor. The capture, focus and activation setters store the new window first and then send the
// old one its message, so a handler already reads the new state. Since handlers can destroy
// windows or change the state again, SetFocus and SetActiveWindow check both before telling the
// new window. RootNative finds the native window that the backend needs for grabs, focus and the
// cursor shape.
HWND RootNative(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    while (w && !w->native) {
        Window* p = ParentOf(w);
        // The climb stops below a foreign parent, so the answer is the topmost window of our own
        // even when it is not native.
        if (!p || p->foreign) break;
        w = p;
    }
    return w ? w->handle : 0;
}

bool IsPopupNative(HWND native) {
    const Window* w = FindAlive(native);
    return w && w->native && !w->parent && (w->style & WS_POPUP) && !(w->style & WS_CHILD);
}

void ApplyCursor() {
    // The capture holder decides where the cursor shows, even while the pointer is over another
    // window.
    HWND target = G().capture ? G().capture : G().hover;
    HWND native = RootNative(target);
    if (native) BackendRef().ApplyCursor(native, G().cursor, G().cursorCount >= 0);
}

} // namespace detail

using namespace detail;

HWND SetCapture(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    const HWND old = G().capture;
    if (!w || w->foreign || w->destroying) return 0;
    if (old == hwnd) return old;
    // The new grab replaces the one held for the old window, so nothing is released first;
    // a grab the system refuses leaves everything as it was.
    const HWND native = RootNative(hwnd);
    // A menu asks again on each of its turns: a refusal is said once until a grab succeeds.
    static bool refused = false;
    if (!native || !BackendRef().GrabPointer(native, true, IsPopupNative(native))) {
        if (!refused) DebugLog("SetCapture: the system refused the pointer grab");
        refused = true;
        return 0;
    }
    refused = false;
    G().capture = hwnd;
    if (IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
    return old;
}

bool ReleaseCapture() {
    const HWND old = G().capture;
    if (!old) return true;
    G().capture = 0;
    // With the capture already cleared, an InputGrabLost call that follows returns early and
    // WM_CAPTURECHANGED is not sent twice.
    BackendRef().GrabPointer(RootNative(old), false, false);
    if (IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() {
    return G().capture;
}

HWND SetFocus(HWND hwnd) {
    const HWND old = G().focus;
    if (hwnd) {
        Window* w = FindAlive(hwnd);
        if (!w) w = ForeignNode(hwnd);
        if (!w || w->destroying || w->messageOnly) return 0;
        if (w->foreign) {
            // The keyboard goes to the host's window: none of ours keeps it.
            G().focus = 0;
            if (IsWindow(old)) SendMessage(old, WM_KILLFOCUS, 0, 0);
            BackendRef().ForwardToForeign(hwnd, WM_SETFOCUS, 0, 0);
            return old;
        }
    }
    if (hwnd == old) return old;
    if (hwnd) {
        HWND top = GetAncestor(hwnd, GA_ROOT);
        // Activation comes before the focus change, and its handlers may destroy hwnd, hence the
        // check after it. A root with WS_CHILD is embedded in a host window and is not activated
        // here.
        if (top != G().active && !(GetWindowLongPtr(top, GWL_STYLE) & WS_CHILD))
            SetActiveWindow(top);
        if (!IsWindow(hwnd)) return 0;
    }
    G().focus = hwnd;
    if (IsWindow(old)) SendMessage(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus or destroyed hwnd; then the new window
    // hears nothing.
    if (hwnd && G().focus == hwnd && IsWindow(hwnd)) {
        if (HWND n = RootNative(hwnd)) BackendRef().SetNativeFocus(n);
        SendMessage(hwnd, WM_SETFOCUS, WPARAM(old), 0);
    }
    return old;
}

HWND GetFocus() {
    return G().focus;
}

HWND SetActiveWindow(HWND hwnd) {
    const HWND old = G().active;
    if (hwnd && !IsWindow(hwnd)) return 0;
    // The root stands in for its children, so asking for a child of the active window changes
    // nothing.
    if (hwnd) hwnd = GetAncestor(hwnd, GA_ROOT);
    if (hwnd == old) return old;
    G().active = hwnd;
    if (IsWindow(old)) {
        SendMessage(old, WM_NCACTIVATE, 0, 0);
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(hwnd));
    }
    if (hwnd && G().active == hwnd && IsWindow(hwnd)) {
        SendMessage(hwnd, WM_NCACTIVATE, 1, 0);
        SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, LPARAM(old));
    }
    return old;
}

HWND GetActiveWindow() {
    return G().active;
}

bool TrackMouseEvent(HWND hwnd, UINT flags) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    if (flags & TME_CANCEL) {
        w->trackLeave = false;
        return true;
    }
    if (flags & TME_LEAVE) {
        // With the pointer already elsewhere TrackHover would see no leave, so the message is
        // posted at once. Otherwise the flag lasts for one leave.
        if (G().hover != hwnd)
            PostInput(hwnd, WM_MOUSELEAVE, 0, 0);
        else
            w->trackLeave = true;
    }
    return true;
}

std::int16_t GetKeyState(std::uint32_t vk) {
    const std::uint8_t s = State().keys[vk & 0xFF];
    // A held key that is toggled on, 0x81, gives 0x8001.
    return std::int16_t((s & 0x80 ? 0x8000 : 0) | (s & 1));
}

std::int16_t GetAsyncKeyState(std::uint32_t vk) {
    vk &= 0xFF;
    const std::optional<bool> down = BackendRef().AsyncKeyDown(vk);
    const bool isDown = down ? *down : (G().keys[vk] & 0x80) != 0;
    return std::int16_t(isDown ? 0x8000 : 0);
}

void InputGrabLost(HWND native) {
    const HWND holder = G().capture;
    // A native of 0 matches any holder; otherwise only a capture inside that native window is
    // dropped.
    if (!holder || (native && RootNative(holder) != native)) return;
    G().capture = 0;
    // What the system left of the grab (a keyboard grab beside it) goes too.
    BackendRef().GrabPointer(native ? native : RootNative(holder), false, false);
    if (IsWindow(holder)) SendMessage(holder, WM_CAPTURECHANGED, 0, 0);
}

HCURSOR LoadCursor(HCURSOR id) {
    return id;
}

HCURSOR CreateCursorFromPixels(const PixelView& image, std::int32_t hotX, std::int32_t hotY) {
    if (!image.bits || image.width <= 0 || image.height <= 0) return 0;
    return BackendRef().CreateCursor(image, {hotX, hotY});
}

bool DestroyCursor(HCURSOR cursor) {
    if (cursor < 0x10000) return false; // shared cursors stay
    // The arrow goes in first so that the current cursor does not name a destroyed one.
    if (G().cursor == cursor) SetCursor(IDC_ARROW);
    BackendRef().DestroyCursor(cursor);
    return true;
}

HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR old = G().cursor;
    G().cursor = cursor;
    if (old != cursor) ApplyCursor();
    return old;
}

HCURSOR GetCursor() {
    return G().cursor;
}

int ShowCursor(bool show) {
    const bool was = G().cursorCount >= 0;
    G().cursorCount += show ? 1 : -1;
    // Only crossing zero reaches the backend: from 0, two hides give -2, one show gives -1 and is
    // still hidden, the next gives 0 and shows it.
    if (was != (G().cursorCount >= 0)) ApplyCursor();
    return G().cursorCount;
}

bool GetCursorPos(Point* p) {
    if (!p) return false;
    *p = G().cursorPos;
    return true;
}

bool SetCursorPos(std::int32_t x, std::int32_t y) {
    G().cursorPos = {x, y};
    return BackendRef().WarpPointer({x, y});
}

bool GetClipCursor(Rect* out) {
    if (!out) return false;
    *out = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
            GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    return true;
}

std::uint32_t GetDoubleClickTime() {
    return 500;
}

} // namespace tandem

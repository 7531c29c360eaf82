// Native input into messages: hit testing, pointer and button routing (capture, non-client
// areas, double clicks, mouse activation), the wheel, keys and characters, and the changes
// the system made to native windows.
#include "platform/input.h"
#include "platform/window_internal.h"

#include <algorithm>
#include <cstdlib>

namespace tandem {
namespace detail {

// Turns native input reports into window messages. A pointer report goes to the capture holder or,
// without one, through hit testing, hover tracking, WM_SETCURSOR and, for a press, mouse
// activation, before it is posted. Keys go to the focus window, then the active one, then a popup
// holding the capture. SetKey records a button or key before its message is built, so the flags
// from MouseKeys and the Alt bit already include the change. Messages sent on the way can destroy
// windows, so RouteMouse checks its target again after them.
WPARAM MouseKeys() {
    WPARAM k = 0;
    if (G().keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
    if (G().keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
    if (G().keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
    if (G().keys[VK_XBUTTON1] & 0x80) k |= MK_XBUTTON1;
    if (G().keys[VK_XBUTTON2] & 0x80) k |= MK_XBUTTON2;
    if (G().keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
    if (G().keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
    return k;
}

// Bit 0x80 means held and bit 1 is the toggle, which flips only when an up key goes down. Starting
// from 0, a press gives 0x81, its auto-repeat stays 0x81, the release leaves 0x01 and the next
// press gives 0x80.
void SetKey(std::uint32_t vk, bool down) {
    vk &= 0xFF;
    if (down && !(G().keys[vk] & 0x80)) G().keys[vk] ^= 1;
    G().keys[vk] = std::uint8_t((G().keys[vk] & 1) | (down ? 0x80 : 0));
}

namespace {

// The deepest visible, enabled window under `p` (coordinates of w's parent client area)
// that does not answer HTTRANSPARENT; *hit receives its hit-test code.
HWND HitWindow(Window* w, Point p, Point screen, LRESULT* hit) {
    if (!w || w->dead || w->messageOnly) return 0;
    if (!w->foreign) {
        if (!(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) return 0;
        // A layered window that is transparent to the mouse lets every click through.
        if ((w->exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) ==
            (WS_EX_LAYERED | WS_EX_TRANSPARENT))
            return 0;
        if (!w->rect.Contains(p)) return 0;
        if (w->shape && !w->shape->Contains({p.x - w->rect.left, p.y - w->rect.top})) return 0;
    }
    // Child rectangles are relative to this client area: with rect.left 100 and client.left 4, a
    // p.x of 150 becomes 46 for the children.
    const Point inClient{p.x - w->rect.left - w->client.left, p.y - w->rect.top - w->client.top};
    if (w->foreign || w->client.Contains({p.x - w->rect.left, p.y - w->rect.top})) {
        // Children are asked in list order and the first hit wins. The loop runs over a copy
        // because a WM_NCHITTEST handler may change the list.
        for (HWND c : std::vector<HWND>(w->children))
            if (HWND found = HitWindow(Find(c), inClient, screen, hit)) return found;
    }
    if (w->foreign || w->dead) return 0;
    LRESULT code = SendMessage(w->handle, WM_NCHITTEST, 0, MakeLParam(screen.x, screen.y));
    // The window may have destroyed itself while answering; HitTest keeps it allocated.
    if (code == HTTRANSPARENT || w->dead) return 0;
    *hit = code;
    return w->handle;
}

HWND HitTestWithin(Point screen, HWND native, LRESULT* hit) {
    *hit = HTNOWHERE;
    std::vector<HWND> order = G().topLevels;
    if (native) {
        // The system already told us the native window; still honour our own children.
        order.erase(std::remove(order.begin(), order.end(), native), order.end());
        order.insert(order.begin(), native);
    }
    for (HWND h : order) {
        Window* w = Find(h);
        if (!w) continue;
        Point p = screen;
        if (w->foreign) {
            Rect geo;
            if (!BackendRef().ForeignGeometry(h, &geo) || !geo.Contains(screen)) continue;
            // Foreign nodes track their place so that the children below map right.
            w->rect = geo;
            w->client = {0, 0, geo.Width(), geo.Height()};
        } else if (Window* parent = ParentOf(w); parent && parent->foreign) {
            Rect geo;
            if (!BackendRef().ForeignGeometry(parent->handle, &geo)) continue;
            // A top-level window inside a foreign parent keeps its rect relative to that parent,
            // so the screen point is shifted by the parent's position.
            p = {screen.x - geo.left, screen.y - geo.top};
        }
        if (HWND found = HitWindow(w, p, screen, hit)) return found;
        // Once the reported native window has no hit, the windows behind it are not tried.
        if (native && h == native) return 0;
    }
    return 0;
}

} // namespace

HWND HitTest(Point screen, HWND native, LRESULT* hit) {
    HWND found = 0;
    {
        // The scope keeps windows destroyed by a WM_NCHITTEST handler allocated while HitWindow
        // still holds pointers to them; it ends before the result is checked.
        DeliveryScope scope;
        found = HitTestWithin(screen, native, hit);
    }
    return IsWindow(found) ? found : 0;
}

// Hover is switched before the leave is posted. The request is used up here: a window hears one
// WM_MOUSELEAVE and must call TrackMouseEvent again for the next.
void TrackHover(HWND now) {
    if (now == G().hover) return;
    HWND old = G().hover;
    G().hover = now;
    Window* w = FindAlive(old);
    if (w && w->trackLeave) {
        w->trackLeave = false;
        PostInput(old, WM_MOUSELEAVE, 0, 0);
    }
}

} // namespace detail

using namespace detail;

namespace {

UINT ButtonMessage(MouseButton b, bool down, bool dbl) {
    switch (b) {
    case MouseButton::Left:
        return down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
    case MouseButton::Right:
        return down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
    case MouseButton::Middle:
        return down ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
    default:
        return down ? (dbl ? WM_XBUTTONDBLCLK : WM_XBUTTONDOWN) : WM_XBUTTONUP;
    }
}

// Double clicks of the right, middle and X buttons become plain non-client presses; only the left
// button keeps its double click.
UINT NonClient(UINT clientMsg) {
    switch (clientMsg) {
    case WM_MOUSEMOVE:
        return WM_NCMOUSEMOVE;
    case WM_LBUTTONDOWN:
        return WM_NCLBUTTONDOWN;
    case WM_LBUTTONUP:
        return WM_NCLBUTTONUP;
    case WM_LBUTTONDBLCLK:
        return WM_NCLBUTTONDBLCLK;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        return WM_NCRBUTTONDOWN;
    case WM_RBUTTONUP:
        return WM_NCRBUTTONUP;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        return WM_NCMBUTTONDOWN;
    case WM_MBUTTONUP:
        return WM_NCMBUTTONUP;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
        return WM_NCXBUTTONDOWN;
    case WM_XBUTTONUP:
        return WM_NCXBUTTONUP;
    default:
        return clientMsg;
    }
}

std::uint32_t ButtonVk(MouseButton b) {
    switch (b) {
    case MouseButton::Left:
        return VK_LBUTTON;
    case MouseButton::Right:
        return VK_RBUTTON;
    case MouseButton::Middle:
        return VK_MBUTTON;
    case MouseButton::X1:
        return VK_XBUTTON1;
    default:
        return VK_XBUTTON2;
    }
}

void RouteMouse(UINT clientMsg, WPARAM extra, Point screen, HWND native, MouseButton button,
                std::uint32_t now) {
    G().cursorPos = screen;
    // A captured pointer skips the hit test and keeps HTCLIENT, so the holder gets client messages
    // even when the pointer is outside it, with coordinates that may be negative.
    LRESULT hit = HTCLIENT;
    HWND target = G().capture;
    if (!target) {
        target = HitTest(screen, native, &hit);
        TrackHover(target);
    }
    if (!target) return;
    const bool isDown = clientMsg == WM_LBUTTONDOWN || clientMsg == WM_RBUTTONDOWN ||
                        clientMsg == WM_MBUTTONDOWN || clientMsg == WM_XBUTTONDOWN;
    if (!G().capture) {
        SendMessage(target, WM_SETCURSOR, WPARAM(target),
                    MakeLParam(std::int32_t(hit), std::int32_t(clientMsg)));
        // SetCursor applies nothing for an unchanged shape, so the cursor is applied here for a
        // pointer that has moved into another native window.
        ApplyCursor();
    }
    if (!IsWindow(target)) return;
    if (isDown && !G().capture) {
        HWND top = GetAncestor(target, GA_ROOT);
        Window* tw = FindAlive(top);
        if (tw && top != G().active && !(tw->exStyle & WS_EX_NOACTIVATE)) {
            LRESULT r = SendMessage(target, WM_MOUSEACTIVATE, WPARAM(top),
                                    MakeLParam(std::int32_t(hit), std::int32_t(clientMsg)));
            if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && IsWindow(top)) {
                if (tw->style & WS_CHILD) {
                    // An embedded window: the host owns activation; take the focus.
                    if (!(G().focus == top || IsChild(top, G().focus))) SetFocus(top);
                } else {
                    SetActiveWindow(top);
                }
            }
            // The two EAT answers swallow the press: it is not posted and does not count as the
            // first of a double click.
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
        }
    }
    if (!IsWindow(target)) return;
    UINT msg = clientMsg;
    if (isDown) {
        Window* w = FindAlive(target);
        // X1 then X2 is two single clicks: the extra button word must match too.
        const bool dbl = w && (w->classStyle & CS_DBLCLKS) && G().lastClick.hwnd == target &&
                         G().lastClick.msg == clientMsg && G().lastClick.xButton == extra &&
                         now - G().lastClick.time <= GetDoubleClickTime() &&
                         std::abs(G().lastClick.pt.x - screen.x) <= 2 &&
                         std::abs(G().lastClick.pt.y - screen.y) <= 2;
        if (dbl) {
            msg = ButtonMessage(button, true, true);
            // Clearing the window makes a third quick press a single click again instead of a
            // second double click.
            G().lastClick.hwnd = 0;
        } else {
            G().lastClick = {target, clientMsg, extra, now, screen};
        }
    }
    if (hit == HTCLIENT) {
        Point p = screen;
        ScreenToClient(target, &p);
        PostInput(target, msg, MouseKeys() | extra, MakeLParam(p.x, p.y));
    } else {
        PostInput(target, NonClient(msg), WPARAM(hit) | extra, MakeLParam(screen.x, screen.y));
    }
}

} // namespace

namespace detail {

void MouseButtonAt(MouseButton button, bool down, Point screen, HWND native, std::uint32_t time) {
    SetKey(ButtonVk(button), down);
    WPARAM extra = 0;
    // Both X buttons share their messages; the high word of wParam tells them apart.
    if (button == MouseButton::X1) extra = WPARAM(XBUTTON1) << 16;
    if (button == MouseButton::X2) extra = WPARAM(XBUTTON2) << 16;
    RouteMouse(ButtonMessage(button, down, false), extra, screen, native, button, time);
}

} // namespace detail

void InputMouseMove(Point screen, HWND native) {
    RouteMouse(WM_MOUSEMOVE, 0, screen, native, MouseButton::Left, Now());
}

void InputMouseButton(MouseButton button, bool down, Point screen, HWND native) {
    MouseButtonAt(button, down, screen, native, Now());
}

bool InputButtonDownQueued() {
    auto q = MyQueue();
    std::lock_guard lock(q->mutex);
    return std::any_of(q->posted.begin(), q->posted.end(), [](const Queued& m) {
        switch (m.msg.message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
        case WM_NCXBUTTONDOWN:
            // Only entries marked as input count; the same message queued without that mark is not
            // reported.
            return m.input;
        default:
            return false;
        }
    });
}

void InputMouseWheel(int delta, bool horizontal, Point screen, HWND native) {
    G().cursorPos = screen;
    LRESULT hit;
    HWND target = G().capture ? G().capture : HitTest(screen, native, &hit);
    if (!target) target = G().focus;
    if (!target) return;
    // Going through 16 bits keeps the sign of a negative delta out of the higher bits: -120
    // becomes 0xFF88, in wParam 0xFF880000.
    PostInput(target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
              MouseKeys() | (WPARAM(std::uint16_t(std::int16_t(delta))) << 16),
              MakeLParam(screen.x, screen.y));
}

void InputMouseLeftWindows() {
    TrackHover(0);
}

void InputMouseExtraInfo(std::uintptr_t extraInfo) {
    G().mouseExtraInfo = extraInfo;
}

void InputKey(std::uint32_t vk, bool down, char32_t text, std::uint32_t scanCode, bool extended) {
    // Read before SetKey overwrites it; it becomes the previous-state bit 30 of lParam.
    const bool wasDown = G().keys[vk & 0xFF] & 0x80;
    SetKey(vk, down);
    // The plain code follows both sides: letting go of left Shift while the right one is held
    // keeps VK_SHIFT down.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT)
        SetKey(VK_SHIFT, (G().keys[VK_LSHIFT] | G().keys[VK_RSHIFT]) & 0x80);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL)
        SetKey(VK_CONTROL, (G().keys[VK_LCONTROL] | G().keys[VK_RCONTROL]) & 0x80);
    if (vk == VK_LMENU || vk == VK_RMENU)
        SetKey(VK_MENU, (G().keys[VK_LMENU] | G().keys[VK_RMENU]) & 0x80);
    std::uint32_t sendVk = vk;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) sendVk = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) sendVk = VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) sendVk = VK_MENU;
    HWND target = G().focus ? G().focus : G().active;
    // A running popup (a menu) has the keyboard grabbed: keys come while the host's window
    // has the focus, and go to the popup.
    if (!target && G().capture && IsPopupNative(RootNative(G().capture))) target = G().capture;
    if (!target) return;
    const bool alt = G().keys[VK_MENU] & 0x80;
    const bool ctrl = G().keys[VK_CONTROL] & 0x80;
    // Alt makes a system key unless Ctrl is also held; F10 (VK_F1 + 9) is one in either case. The
    // VK_MENU test covers the release of Alt, when its held bit is already clear.
    const bool sys = (alt && !ctrl) || sendVk == VK_F1 + 9 || (sendVk == VK_MENU && !ctrl);
    const UINT msg = sys ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    // For scan code 0x1E without Alt, a first press gives 0x001E0001 and the release 0xC01E0001.
    const LPARAM l = LPARAM(std::uint32_t(1 | ((scanCode & 0xFF) << 16) |
                                          (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                                          (wasDown ? 1u << 30 : 0) | (down ? 0 : 1u << 31)));
    PostInput(target, msg, sendVk, l);
    if (down && text) {
        const UINT charMsg = sys ? WM_SYSCHAR : WM_CHAR;
        if (text >= 0x10000) {
            // Beyond 16 bits the character goes out as a UTF-16 surrogate pair: U+1F600 gives v
            // 0xF600, then 0xD83D and 0xDE00.
            const char32_t v = text - 0x10000;
            PostInput(target, charMsg, WPARAM(0xD800 + (v >> 10)), l);
            PostInput(target, charMsg, WPARAM(0xDC00 + (v & 0x3FF)), l);
        } else {
            PostInput(target, charMsg, WPARAM(text), l);
        }
    }
}

// Brings the modifier state in line with the given flags without posting key messages. On release
// both sides are cleared, or InputKey would rebuild the plain code from a stale side; on press the
// flags do not tell the side, so neither is set.
void InputModifiers(bool shift, bool ctrl, bool alt) {
    auto sync = [](std::uint32_t vk, std::uint32_t left, std::uint32_t right, bool down) {
        if (bool(G().keys[vk] & 0x80) == down) return;
        SetKey(vk, down);
        if (!down) {
            SetKey(left, false);
            SetKey(right, false);
        }
    };
    sync(VK_SHIFT, VK_LSHIFT, VK_RSHIFT, shift);
    sync(VK_CONTROL, VK_LCONTROL, VK_RCONTROL, ctrl);
    sync(VK_MENU, VK_LMENU, VK_RMENU, alt);
}

// A focus already on a child stays there. A loss counts only when the focus is still in this
// window, so a late report cannot clear the focus another window has taken.
void InputNativeFocus(HWND native, bool gained) {
    if (gained) {
        if (!(G().focus == native || IsChild(native, G().focus))) SetFocus(native);
    } else if (G().focus == native || IsChild(native, G().focus)) {
        SetFocus(0);
    }
}

void InputNativeActivate(HWND native, bool active) {
    if (active) {
        SetActiveWindow(native);
    } else if (G().active == native) {
        SetActiveWindow(0);
        // The list is copied and each handle tested, as a WM_ACTIVATEAPP handler may create or
        // destroy windows.
        for (HWND h : std::vector<HWND>(G().topLevels))
            if (IsWindow(h)) SendMessage(h, WM_ACTIVATEAPP, 0, 0);
    }
}

void InputNativeMoved(HWND native, const Rect& rect) {
    Window* w = FindAlive(native);
    if (!w || !w->native) return;
    if (w->rect == rect) return;
    // Through the usual path so that the window hears WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE;
    // the backend already knows the place, so it is set first.
    const Rect old = w->rect;
    SetWindowPos(native, 0, rect.left, rect.top, rect.Width(), rect.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    (void)old;
}

void InputNativeExposed(HWND native, const Rect& rect) {
    Window* w = FindAlive(native);
    if (!w || !w->native) return;
    // The surface still holds the pixels: show them again.
    Presented(w, Intersect(rect, {0, 0, w->surface.image.width, w->surface.image.height}));
}

void InputNativeClose(HWND native) {
    // Closing is only asked for here: the message is queued, and what happens is up to its
    // handling.
    if (IsWindow(native)) PostInput(native, WM_CLOSE, 0, 0);
}

void InputNativeDestroyed(HWND native) {
    Window* w = FindAlive(native);
    // A window already destroyed from our side is not found alive, so the report ends here.
    if (!w) return;
    DestroyWindow(native); // the backend knows its side is gone already
}

void InputForeignGone(HWND foreign) {
    Window* w = Find(foreign);
    if (!w || !w->foreign) return;
    // The backend knows that the system took our windows in it along.
    UnregisterForeign(foreign);
}

} // namespace tandem

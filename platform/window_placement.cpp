// Placement: SetWindowPos and what builds on it, rectangles, point mapping, hit queries and
// window regions.
#include "platform/window_internal.h"

#include <algorithm>

namespace tandem {

namespace detail {

// Climbs from w to the top, adding each window's position and each parent's client offset. A child
// at (10,20) without a frame, in a parent at (100,100) whose client starts at (4,24), gives
// (114,144). On failure `out` is left alone.
bool ClientOrigin(Window* w, Point* out) {
    Point p{w->client.left, w->client.top};
    Window* cur = w;
    while (true) {
        p.x += cur->rect.left;
        p.y += cur->rect.top;
        Window* par = ParentOf(cur);
        if (!par) break;
        // A foreign parent's geometry is already in screen coordinates, so the climb ends there.
        if (par->foreign) {
            Rect geo;
            if (!BackendRef().ForeignGeometry(par->handle, &geo)) return false;
            p.x += geo.left;
            p.y += geo.top;
            break;
        }
        p.x += par->client.left;
        p.y += par->client.top;
        cur = par;
    }
    *out = p;
    return true;
}

} // namespace detail

using namespace detail;

// Runs in a fixed order: ask the window, compute the client area, restack, show or hide, update
// the native window, invalidate, activate, then report. Messages sent on the way run window
// procedures that may destroy the window, so `w` is looked up again after them and must not be
// kept across a new one.
bool SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                  std::int32_t cy, UINT flags) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign || w->messageOnly) return false;
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    // Fills in the current values so that the handler of WM_WINDOWPOSCHANGING sees the real
    // rectangle, not ignored arguments.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = w->rect.Width();
        wp.cy = w->rect.Height();
    }
    if (!(flags & SWP_NOSENDCHANGING)) SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
    if (!(w = FindAlive(hwnd))) return false;
    // The handler may have edited the record; its flags, position and size count from here on.
    flags = wp.flags;
    const Rect oldRect = w->rect;
    // Taken before anything changes, because the area to uncover below depends on the old state.
    const bool wasVisible = Visible(w);
    Rect next = w->rect;
    if (!(flags & SWP_NOMOVE)) next = next.Offset(wp.x - next.left, wp.y - next.top);
    if (!(flags & SWP_NOSIZE)) {
        // Negative sizes become zero.
        next.right = next.left + std::max(wp.cx, 0);
        next.bottom = next.top + std::max(wp.cy, 0);
    }
    const bool moved = next.left != oldRect.left || next.top != oldRect.top;
    const bool sized = next.Width() != oldRect.Width() || next.Height() != oldRect.Height();
    // A pure move skips this: the client rectangle is relative to the window's own corner and
    // stays valid.
    if (sized || (flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS nc;
        nc.rgrc[0] = next;
        nc.lppos = &wp;
        SendMessage(hwnd, WM_NCCALCSIZE, 1, LPARAM(&nc));
        if (!(w = FindAlive(hwnd))) return false;
        // The answer comes back in the same coordinates as `next`; it is cut to the window and
        // made relative. For a window {100,100,500,400}, an answer of {104,124,496,396} gives the
        // client {4,24,396,296}.
        w->client = Intersect(nc.rgrc[0], next).Offset(-next.left, -next.top);
        if (nc.rgrc[0].Empty()) w->client = {0, 0, 0, 0};
    }
    // Stored only now, so during the messages above the window still reports its old rectangle.
    w->rect = next;
    if (!(flags & SWP_NOZORDER) && !w->messageOnly) {
        auto& list = SiblingList(w);
        // The style bit has to be settled before LinkTop, which keeps topmost windows above the
        // others.
        if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
        Unlink(w);
        if (insertAfter == HWND_BOTTOM) {
            list.push_back(hwnd);
        } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
                   insertAfter == HWND_NOTOPMOST) {
            LinkTop(w);
        } else {
            // Lists run topmost first, so the place just below `insertAfter` is the one after it:
            // in A, B, C, putting C after A gives A, C, B. A window not found among the siblings
            // means the top.
            auto it = std::find(list.begin(), list.end(), insertAfter);
            list.insert(it == list.end() ? list.begin() : it + 1, hwnd);
        }
        if (w->native) BackendRef().RaiseNative(hwnd);
    }
    bool showChanged = false;
    if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
        w->style |= WS_VISIBLE;
        showChanged = true;
    }
    if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
        w->style &= ~WS_VISIBLE;
        showChanged = true;
        // A grab on a window that cannot be seen ends on X11 by itself; same everywhere.
        if (G().capture && (G().capture == hwnd || IsChild(hwnd, G().capture))) ReleaseCapture();
        if (!(w = FindAlive(hwnd))) return false;
        // Focus must not stay in a hidden subtree. It goes to the parent if that is one of ours,
        // otherwise nowhere.
        if (G().focus && (G().focus == hwnd || IsChild(hwnd, G().focus))) {
            Window* p = ParentOf(w);
            SetFocus(p && !p->foreign ? p->handle : 0);
            if (!(w = FindAlive(hwnd))) return false;
        }
        if (G().active == hwnd) G().active = 0;
    }
    if (w->native) {
        if (moved || sized) {
            w->surface.Resize(next.Width(), next.Height());
            BackendRef().MoveNative(hwnd, next);
        }
        if (showChanged)
            BackendRef().ShowNative(hwnd, w->style & WS_VISIBLE, !(flags & SWP_NOACTIVATE));
    }
    // Takes ancestors into account: a window shown inside a hidden parent needs no painting yet.
    const bool nowVisible = Visible(w);
    if (!(flags & SWP_NOREDRAW)) {
        // The parent repaints what the window used to cover, and further down also what lies
        // behind its new place.
        if (wasVisible && (moved || sized || !nowVisible)) InvalidateBehind(w, oldRect);
        if (nowVisible && (moved || sized || showChanged || (flags & SWP_FRAMECHANGED))) {
            InvalidateWhole(w);
            InvalidateBehind(w, next);
        }
    }
    if (showChanged && nowVisible && !(flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) &&
        !(w->exStyle & WS_EX_NOACTIVATE))
        SetActiveWindow(hwnd);
    // The placement is already done, so a window destroyed during activation still counts as
    // success.
    if (!(w = FindAlive(hwnd))) return true;
    // SWP_NOMOVE and SWP_NOSIZE are added from what really changed: a MoveWindow to the same
    // corner with a new size reports SWP_NOMOVE.
    WINDOWPOS done{hwnd,
                   insertAfter,
                   w->rect.left,
                   w->rect.top,
                   w->rect.Width(),
                   w->rect.Height(),
                   flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE)};
    // A call that changed nothing and left the stacking alone sends no message.
    if (moved || sized || showChanged || !(flags & SWP_NOZORDER) || (flags & SWP_FRAMECHANGED))
        SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, LPARAM(&done));
    return true;
}

bool MoveWindow(HWND hwnd, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                bool repaint) {
    return SetWindowPos(hwnd, 0, x, y, w, h,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool GetWindowRect(HWND hwnd, Rect* out) {
    Window* w = FindAlive(hwnd);
    if (!w || !out) return false;
    if (w->foreign) return BackendRef().ForeignGeometry(hwnd, out);
    Point o;
    // ClientOrigin gives the client corner; taking off the client offset leads back to the
    // window's own corner.
    if (!ClientOrigin(w, &o)) return false;
    *out = Rect{0, 0, w->rect.Width(), w->rect.Height()}.Offset(o.x - w->client.left,
                                                                o.y - w->client.top);
    return true;
}

bool GetClientRect(HWND hwnd, Rect* out) {
    Window* w = FindAlive(hwnd);
    if (!w || !out) return false;
    if (w->foreign) {
        Rect geo;
        if (!BackendRef().ForeignGeometry(hwnd, &geo)) return false;
        *out = {0, 0, geo.Width(), geo.Height()};
        return true;
    }
    *out = {0, 0, w->client.Width(), w->client.Height()};
    return true;
}

// Unlike GetWindowRect, this gives the rectangle in the parent's client coordinates, as stored.
bool GetWindowBounds(HWND hwnd, Rect* out) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign || !out) return false;
    *out = w->rect;
    return true;
}

bool ClientToScreen(HWND hwnd, Point* p) {
    Window* w = FindAlive(hwnd);
    Point o;
    if (!w || !p) return false;
    if (w->foreign) {
        Rect geo;
        if (!BackendRef().ForeignGeometry(hwnd, &geo)) return false;
        o = {geo.left, geo.top};
    } else if (!ClientOrigin(w, &o)) {
        return false;
    }
    p->x += o.x;
    p->y += o.y;
    return true;
}

bool ScreenToClient(HWND hwnd, Point* p) {
    // Maps the client corner to the screen, then subtracts it.
    Point o{0, 0};
    if (!ClientToScreen(hwnd, &o) || !p) return false;
    p->x -= o.x;
    p->y -= o.y;
    return true;
}

// A zero handle stands for the screen. With origins (100,50) and (30,20) the shift is (70,30), so
// (5,5) becomes (75,35). The packed shift is returned; 0 can mean failure or no shift.
int MapWindowPoints(HWND from, HWND to, Point* points, int count) {
    Point a{0, 0}, b{0, 0};
    if (from && !ClientToScreen(from, &a)) return 0;
    if (to && !ClientToScreen(to, &b)) return 0;
    for (int i = 0; i < count; ++i) {
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
    return MakeLParam(a.x - b.x, a.y - b.y);
}

HWND WindowFromPoint(Point screen) {
    LRESULT hit;
    return HitTest(screen, 0, &hit);
}

// Looks at direct children only and by rectangle, without asking them for a hit test. A point on
// no visible child gives the parent if inside its client area, otherwise 0.
HWND ChildWindowFromPoint(HWND parent, Point client) {
    Window* w = FindAlive(parent);
    if (!w) return 0;
    for (HWND c : w->children) {
        Window* cw = Find(c);
        if (cw && (cw->style & WS_VISIBLE) && cw->rect.Contains(client)) return c;
    }
    return Rect{0, 0, w->client.Width(), w->client.Height()}.Contains(client) ? parent : 0;
}

bool SetWindowRgn(HWND hwnd, std::optional<Region> region, bool redraw) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    // Invalidates the full rectangle behind, since a new shape may uncover any part of it.
    if (Visible(w) && redraw) InvalidateBehind(w, w->rect);
    w->shape = std::move(region);
    if (w->native) BackendRef().SetNativeShape(hwnd, w->shape);
    if (redraw) InvalidateWhole(w);
    return true;
}

bool GetWindowRgn(HWND hwnd, Region* out) {
    Window* w = FindAlive(hwnd);
    // False also when the window has no region set.
    if (!w || !w->shape || !out) return false;
    *out = *w->shape;
    return true;
}

} // namespace tandem

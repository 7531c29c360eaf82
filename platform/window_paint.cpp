// Invalidation and update regions: what paints next, and the calls that invalidate,
// validate and paint now. BeginPaint and the drawing itself are in gdi.cpp.
#include "platform/window_internal.h"

namespace tandem {
namespace detail {

// Invalidates the area `r` (in w's parent's client coordinates) of whatever shows it: the
// parent, or for a top-level window nothing (the screen behind is not ours).
void InvalidateBehind(Window* w, const Rect& r) {
    // `r` needs no conversion, as w's rect is already in the parent's client coordinates. All
    // children are included so that siblings lying under the area repaint too.
    Window* p = ParentOf(w);
    if (p && !p->foreign)
        InvalidateInternal(p, Region(r), RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

// Marks or clears an area in w and, through recursion, in its descendants, each in its own client
// coordinates. A hidden window records nothing, so whoever shows it has to invalidate it again, as
// SetWindowPos does.
void InvalidateInternal(Window* w, const Region& clientRegion, UINT flags) {
    if (!w || w->foreign || w->dead || !Visible(w)) return;
    const Rect clientBox{0, 0, w->client.Width(), w->client.Height()};
    Region r = clientRegion;
    r.IntersectWith(clientBox);
    // RDW_ALLCHILDREN beats RDW_NOCHILDREN; with neither, children are included unless the parent
    // clips them out.
    const bool children =
        (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (flags & RDW_INVALIDATE) {
        if (!r.Empty()) {
            w->update.Add(r);
            ++w->paintSerial;
            if (flags & RDW_ERASE) w->erase = true;
        }
        // A client area that fills the whole window leaves no frame to paint.
        if ((flags & RDW_FRAME) && w->client != Rect{0, 0, w->rect.Width(), w->rect.Height()}) {
            w->ncPaint = true;
            ++w->paintSerial;
        }
        WakeOwner(w);
    }
    if (flags & RDW_VALIDATE) {
        w->update.Subtract(r);
        // The pending erase goes only with the last of the update region; a frame still to be
        // painted stays unless RDW_NOFRAME is given.
        if (w->update.Empty()) w->erase = false;
        if (flags & RDW_NOFRAME) w->ncPaint = false;
        ++w->paintSerial;
    }
    if (!children) return;
    for (HWND c : std::vector<HWND>(w->children)) {
        Window* cw = FindAlive(c);
        if (!cw) continue;
        Region cr = r;
        // From the parent's client coordinates to the child's: with rect.left 10 and client.left
        // 2, a span of 50..100 becomes 38..88. The recursive call then clips it to the child.
        cr.Offset(-(cw->rect.left + cw->client.left), -(cw->rect.top + cw->client.top));
        InvalidateInternal(cw, cr, flags);
    }
}

void InvalidateWhole(Window* w) {
    if (!w) return;
    InvalidateInternal(w, Region(Rect{0, 0, w->client.Width(), w->client.Height()}),
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// Depth-first search, parent before children and topmost child first. A hidden window or one with
// redraw off hides its whole subtree from the search; a foreign one is never returned, but its
// children are looked at.
Window* PaintCandidate(Window* w, HWND filter, bool inFilter) {
    if (!w || w->dead || w->redrawOff) return nullptr;
    if (!w->foreign && (!(w->style & WS_VISIBLE) || w->messageOnly)) return nullptr;
    // Once the filter window is met, everything below it matches too. Windows that don't match are
    // still descended through, since the filter window may lie deeper.
    inFilter = inFilter || filter == 0 || w->handle == filter;
    if (!w->foreign && inFilter && w->thread == ThisThread() && (!w->update.Empty() || w->ncPaint))
        return w;
    for (HWND c : w->children)
        if (Window* found = PaintCandidate(Find(c), filter, inFilter)) return found;
    return nullptr;
}

Window* FindPaint(HWND filter) {
    for (HWND h : G().topLevels)
        if (Window* found = PaintCandidate(Find(h), filter, false)) return found;
    return nullptr;
}

} // namespace detail

using namespace detail;

bool InvalidateRect(HWND hwnd, const Rect* rect, bool erase) {
    return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool InvalidateRgn(HWND hwnd, const Region* region, bool erase) {
    return RedrawWindow(hwnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool ValidateRect(HWND hwnd, const Rect* rect) {
    // Only the window itself is validated; its children keep their update regions.
    return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

bool RedrawWindow(HWND hwnd, const Rect* rect, const Region* region, UINT flags) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    // The region wins over the rectangle; with neither, the whole client area is meant.
    Region r =
        region ? *region : Region(rect ? *rect : Rect{0, 0, w->client.Width(), w->client.Height()});
    InvalidateInternal(w, r, flags);
    // Runs WM_PAINT handlers before returning, so the window may be gone afterwards; the result is
    // true all the same.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return true;
}

bool UpdateWindow(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    // The window, then its children, like the queue would hand them out.
    for (int guard = 0; guard < 64; ++guard) {
        // A handler that never validates would be found again and again; the guard stops after 64
        // messages and leaves the rest pending.
        Window* p = PaintCandidate(w, hwnd, true);
        if (!p) break;
        MSG m{p->handle, WM_PAINT, 0, 0, Now(), G().cursorPos};
        DispatchMessage(&m);
        // The handler may have destroyed the window, so the pointer is looked up afresh.
        if (!(w = FindAlive(hwnd))) break;
    }
    return true;
}

bool GetUpdateRect(HWND hwnd, Rect* out, bool erase) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    // Written even when nothing is pending; the return value tells the two apart.
    if (out) *out = w->update.Bounds();
    (void)erase;
    return !w->update.Empty();
}

int GetUpdateRgn(HWND hwnd, Region* out, bool erase) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return 0;
    if (out) *out = w->update;
    (void)erase;
    // The values of NULLREGION, SIMPLEREGION and COMPLEXREGION; 0 above is ERROR.
    return w->update.Empty() ? 1 : w->update.IsRect() ? 2 : 3;
}

bool ScrollWindowEx(HWND hwnd, std::int32_t dx, std::int32_t dy, const Rect* clip) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    // Repainting the area gives the same pixels as moving them and keeps one path.
    (void)dx;
    (void)dy;
    return InvalidateRect(hwnd, clip, false);
}

} // namespace tandem

// The window tree: classes, creating and destroying windows, parents, owners and z-order,
// styles, showing and enabling, foreign nodes, and DefWindowProc.
#include "platform/window_internal.h"

#include "platform/debug_log.h"
#include "platform/touch.h"

#include <algorithm>
#include <cstring>

namespace tandem {

// Keeps every window as a node in shared state reached through G(): a map from handle to Window,
// and ordered handle lists for the top level and for each window's children. Windows at the top
// level or directly inside a foreign window get a native window and surface from the backend;
// deeper ones share the surface of their nearest native ancestor. Creation links the node first
// and then sends the creation messages, while destruction hides it, lets go of input, sends the
// farewell messages and moves it to a graveyard. A message handler may destroy the window it is
// called for, so handles are looked up again after sends.
std::unique_ptr<Backend> MakeHeadlessBackend();

namespace detail {

Backend& BackendRef() {
    // Without a backend set beforehand, the first use settles on the headless one; SetBackend can
    // still replace it while none of our windows live.
    if (!G().backend) G().backend = MakeHeadlessBackend();
    return *G().backend;
}

// Decides who gets a native window: a top-level window, or one whose direct parent is foreign. A
// parent handle that no longer resolves gives false.
bool IsNativePlace(const Window* w) {
    if (w->messageOnly || w->foreign) return false;
    if (w->parent == 0) return true;
    const Window* p = Find(w->parent);
    return p && p->foreign;
}

Window* ParentOf(const Window* w) {
    return w->parent ? Find(w->parent) : nullptr;
}

// The reference is to the live list, so it goes stale in meaning once w->parent changes. A
// message-only window falls through to the top-level list although it is never linked there.
std::vector<HWND>& SiblingList(Window* w) {
    Window* p = ParentOf(w);
    return p ? p->children : G().topLevels;
}

// Call this while w->parent still names the old parent, or the handle stays behind in that list.
// Removing a handle that is not listed does nothing.
void Unlink(Window* w) {
    auto& list = SiblingList(w);
    list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
}

// Topmost windows stay above the others in the top-level list.
void LinkTop(Window* w) {
    auto& list = SiblingList(w);
    auto pos = list.begin();
    // The front of a list is the top of the z-order. With topmost T1 and T2 ahead of A, a plain
    // window N gives T1, T2, N, A; a topmost window or a child goes straight to the front.
    if (!ParentOf(w) && !(w->exStyle & WS_EX_TOPMOST)) {
        while (pos != list.end()) {
            Window* o = Find(*pos);
            if (!o || !(o->exStyle & WS_EX_TOPMOST)) break;
            ++pos;
        }
    }
    list.insert(pos, w->handle);
}

NativeParams ParamsOf(Window* w) {
    NativeParams p;
    Window* parent = ParentOf(w);
    p.foreignParent = parent && parent->foreign ? parent->handle : 0;
    p.rect = w->rect;
    p.style = w->style;
    p.exStyle = w->exStyle;
    p.title = w->title;
    return p;
}

void BecomeNative(Window* w) {
    w->surface.Resize(w->rect.Width(), w->rect.Height());
    // When the backend refuses, native stays false and NativeOf returns null for this window and
    // those inside it, so they have no surface to draw on.
    w->native = BackendRef().CreateNative(w->handle, ParamsOf(w));
    // The shape may have been set while the window was nested and had no native window to carry
    // it.
    if (w->native && w->shape) BackendRef().SetNativeShape(w->handle, w->shape);
}

void DropNative(Window* w) {
    if (w->native) BackendRef().DestroyNative(w->handle);
    w->native = false;
    w->surface = {};
}

// A window shows only if its ancestors do too; a foreign ancestor counts as shown and ends the
// walk. Null also gives true, so callers must check the window first.
bool Visible(const Window* w) {
    for (; w; w = ParentOf(w)) {
        if (w->foreign) return true;
        if (!(w->style & WS_VISIBLE) || w->messageOnly) return false;
    }
    return true;
}

namespace {
Rect WindowShapeBounds(const Window* w, Point origin) {
    return Rect{0, 0, w->rect.Width(), w->rect.Height()}.Offset(origin.x, origin.y);
}

} // namespace

// The origin is the window's top left corner in the coordinates wanted. A shape is kept relative
// to the window, so it has to be moved along before the two are intersected.
Region WindowArea(const Window* w, Point origin) {
    Region r(WindowShapeBounds(w, origin));
    if (w->shape) {
        Region s = *w->shape;
        s.Offset(origin.x, origin.y);
        r.IntersectWith(s);
    }
    return r;
}

void Surface::Resize(std::int32_t w, std::int32_t h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == image.width && h == image.height) return;
    PixelImage next(w, h, 0xFF000000u);
    // Rows are copied one at a time because the two images differ in stride. Going from 100x50 to
    // 80x60 copies 50 rows of 80 pixels, and rows 50 to 59 keep the fill value.
    for (std::int32_t y = 0; y < std::min(h, image.height); ++y)
        std::memcpy(&next.pixels[std::size_t(y) * w], &image.pixels[std::size_t(y) * image.width],
                    std::size_t(std::min(w, image.width)) * 4);
    image = std::move(next);
}

// Gives null for 0, for an unknown handle and for a dead node, so a non-null result is a live
// window or a foreign node.
Window* Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto it = G().windows.find(hwnd);
    return it == G().windows.end() || it->second->dead ? nullptr : it->second.get();
}

Window* FindAlive(HWND hwnd) {
    return Find(hwnd);
}

// Finds the window whose surface carries w, and where w's top left corner lies in it. A child at
// left 10 in a native parent whose client area starts at 5 gets x = 15. The origin is written only
// on success.
Window* NativeOf(Window* w, Point* origin) {
    Point o{0, 0};
    while (w && !w->native && !w->foreign) {
        Window* p = ParentOf(w);
        if (!p || p->foreign) return nullptr; // a window the backend could not carry
        o.x += w->rect.left + p->client.left;
        o.y += w->rect.top + p->client.top;
        w = p;
    }
    // The loop never climbs onto a foreign node, so one is met here only when passed in itself,
    // and it counts only if it has a surface.
    if (!w || (w->foreign && !w->surface.image.width)) return nullptr;
    if (origin) *origin = o;
    return w;
}

// Works in the coordinates of the carrying surface: take the window's own area, subtract its
// children if it clips them, then at each ancestor cut to the client area and subtract the
// siblings above.
Region VisibleRegion(Window* w, bool clientOnly) {
    Point o;
    Window* n = NativeOf(w, &o);
    if (!n || !Visible(w)) return {};
    Region r = clientOnly ? Region(w->client.Offset(o.x, o.y)) : WindowArea(w, o);
    // The client rectangle knows nothing of the shape, whereas WindowArea in the other case has
    // applied it already.
    if (clientOnly && w->shape) r.IntersectWith(WindowArea(w, o));
    if (w->style & WS_CLIPCHILDREN) {
        for (HWND c : w->children) {
            Window* cw = Find(c);
            if (!cw || !(cw->style & WS_VISIBLE)) continue;
            r.Subtract(WindowArea(
                cw, {o.x + w->client.left + cw->rect.left, o.y + w->client.top + cw->rect.top}));
        }
    }
    Window* cur = w;
    Point curOrigin = o;
    while (cur != n) {
        Window* p = ParentOf(cur);
        // Undoes one step of NativeOf: with x = 15, a left of 10 and a parent client offset of 5,
        // the parent's origin is 0. The parent exists, because NativeOf walked the same links to
        // reach n.
        Point po{curOrigin.x - cur->rect.left - p->client.left,
                 curOrigin.y - cur->rect.top - p->client.top};
        r.IntersectWith(p->client.Offset(po.x, po.y));
        if (p->shape) r.IntersectWith(WindowArea(p, po));
        for (HWND s : p->children) {
            // Siblings ahead in the list lie above and cover this window; those after it lie below
            // and take nothing away.
            if (s == cur->handle) break;
            Window* sw = Find(s);
            if (!sw || !(sw->style & WS_VISIBLE)) continue;
            r.Subtract(WindowArea(
                sw, {po.x + p->client.left + sw->rect.left, po.y + p->client.top + sw->rect.top}));
        }
        cur = p;
        curOrigin = po;
    }
    // Keeps drawing inside the pixels that exist, whatever the window rectangles say.
    r.IntersectWith(Rect{0, 0, n->surface.image.width, n->surface.image.height});
    return r;
}

// A top-level rect is already in screen coordinates. Inside a foreign window it is relative to
// that window, whose position is asked of the backend each time. Null or a failed query gives 0,
// 0.
Point SurfaceScreenOrigin(Window* n) {
    if (!n) return {};
    if (n->foreign) {
        Rect geo;
        if (BackendRef().ForeignGeometry(n->handle, &geo)) return {geo.left, geo.top};
        return {};
    }
    Window* p = ParentOf(n);
    if (p && p->foreign) {
        Point po = SurfaceScreenOrigin(p);
        return {po.x + n->rect.left, po.y + n->rect.top};
    }
    return {n->rect.left, n->rect.top};
}

void Presented(Window* n, const Rect& dirty) {
    if (n && n->native && !dirty.Empty())
        BackendRef().Present(n->handle, n->surface.image.View(), dirty);
}

Window* RegisterForeign(HWND handle, const Rect& screenClient, bool withSurface) {
    // Registering a known handle again refreshes its geometry in the same node, so pointers and
    // children stay valid, and the handle is not listed twice.
    auto& slot = G().windows[handle];
    if (!slot) slot = std::make_unique<Window>();
    Window* w = slot.get();
    w->handle = handle;
    w->foreign = true;
    w->dead = false;
    w->rect = screenClient;
    w->client = {0, 0, screenClient.Width(), screenClient.Height()};
    w->thread = ThisThread();
    if (withSurface) w->surface.Resize(screenClient.Width(), screenClient.Height());
    if (std::find(G().topLevels.begin(), G().topLevels.end(), handle) == G().topLevels.end())
        G().topLevels.push_back(handle);
    return w;
}

void UnregisterForeign(HWND handle) {
    Window* w = Find(handle);
    if (!w || !w->foreign) return;
    // Iterates over a copy, since each DestroyWindow unlinks the child from the original list.
    for (HWND c : std::vector<HWND>(w->children))
        DestroyWindow(c);
    G().topLevels.erase(std::remove(G().topLevels.begin(), G().topLevels.end(), handle),
                        G().topLevels.end());
    // A child's WM_DESTROY may have reported the same foreign window gone already.
    auto it = G().windows.find(handle);
    if (it == G().windows.end()) return;
    it->second->dead = true;
    // The graveyard keeps the object alive after its handle stops resolving, so a Window pointer
    // still held further up the call stack does not dangle until the graveyard is emptied.
    G().graveyard.push_back(std::move(it->second));
    G().windows.erase(it);
    FreeGraveyard();
}

const std::vector<HWND>& TopLevels() {
    return G().topLevels;
}

// Turns a handle into a foreign node on first use, after the backend confirms it and gives its
// geometry. One of our own windows gives null, and the new node has no surface.
Window* ForeignNode(HWND handle) {
    if (Window* w = Find(handle)) return w->foreign ? w : nullptr;
    Rect geo;
    if (!BackendRef().IsForeignWindow(handle) || !BackendRef().ForeignGeometry(handle, &geo))
        return nullptr;
    return RegisterForeign(handle, geo, false);
}

// Parent P with child C receives WM_DESTROY for P, WM_DESTROY and WM_NCDESTROY for C, then
// WM_NCDESTROY for P. The caller must have set the destroying flag on the window.
void DestroyRecursive(HWND hwnd) {
    Deliver(hwnd, WM_DESTROY, 0, 0);
    Window* w = Find(hwnd);
    if (!w) return;
    for (HWND c : std::vector<HWND>(w->children)) {
        Window* cw = Find(c);
        if (!cw) continue;
        // Children do not pass through DestroyWindow here, so the flag is set by hand: it makes a
        // nested DestroyWindow return false and keeps new windows from being created under the
        // child.
        cw->destroying = true;
        DestroyRecursive(c);
    }
    auto& timers = State().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.hwnd == hwnd; }),
                 timers.end());
    // Capture taken again during WM_DESTROY is still announced as lost.
    if (G().capture == hwnd) ReleaseCapture();
    Deliver(hwnd, WM_NCDESTROY, 0, 0);
    w = Find(hwnd);
    if (!w) return;
    // A WM_NCDESTROY handler can still have taken focus or capture, so the shared handles are
    // cleared here without further messages.
    if (G().hover == hwnd) G().hover = 0;
    if (G().capture == hwnd) G().capture = 0;
    if (G().focus == hwnd) G().focus = 0;
    if (G().active == hwnd) G().active = 0;
    if (G().lastClick.hwnd == hwnd) G().lastClick.hwnd = 0;
    ForgetTouchOf(hwnd);
    // Both calls need the node intact: the native window is found by its handle, and the sibling
    // list through w->parent.
    DropNative(w);
    Unlink(w);
    {
        std::lock_guard lock(G().postMutex);
        G().windowThread.erase(hwnd);
    }
    auto it = G().windows.find(hwnd);
    it->second->dead = true;
    G().graveyard.push_back(std::move(it->second));
    G().windows.erase(it);
}

} // namespace detail

using namespace detail;

// ---- backend ----------------------------------------------------------------------------

bool SetBackend(std::unique_ptr<Backend> backend) {
    // Native windows belong to the backend that made them, so a live window of ours blocks the
    // change; foreign nodes do not. On refusal the backend passed in is destroyed with the
    // argument.
    for (auto& [h, w] : G().windows)
        if (!w->foreign && !w->dead) return false;
    G().backend = std::move(backend);
    return true;
}

Backend& CurrentBackend() {
    return BackendRef();
}

void ShutDownWindowSystem() {
    ReleaseCapture();
    // Top-level and embedded windows, each taking its children and owned windows along; a
    // WM_DESTROY that makes a window again is met by the next round.
    for (int round = 0; round < 8; ++round) {
        // Handles are collected first because DestroyWindow erases from the map being walked. One
        // already taken along by its owner is simply refused later.
        std::vector<HWND> roots;
        for (auto& [h, w] : G().windows) {
            if (w->foreign || w->dead) continue;
            const Window* p = ParentOf(w.get());
            if (!p || p->foreign) roots.push_back(h);
        }
        if (roots.empty()) break;
        for (HWND h : roots)
            DestroyWindow(h);
    }
    // Foreign nodes and timers belong to the backend and the thread that go now.
    for (auto it = G().windows.begin(); it != G().windows.end();)
        it = it->second->foreign ? G().windows.erase(it) : std::next(it);
    G().topLevels.clear();
    if (ThreadState* s = StateIfMade()) {
        s->timers.clear();
        s->hooks.clear();
    }
    G().classes.clear();
    G().focus = G().active = G().hover = 0;
    // Goes after the windows, since dropping a native window calls the backend, and BackendRef
    // would make a headless one if it were gone.
    G().backend.reset();
    ForgetThreadEnds();
    FreeGraveyard();
}

// ---- classes and windows ----------------------------------------------------------------

bool RegisterClass(const WNDCLASS& wc) {
    if (wc.lpszClassName.empty() || G().classes.count(wc.lpszClassName)) return false;
    G().classes[wc.lpszClassName] = wc;
    return true;
}

// Existing windows go on working, because creation copied the procedure, style, cursor and
// background out of the class.
bool UnregisterClass(const std::string& name) {
    return G().classes.erase(name) > 0;
}

bool GetClassInfo(const std::string& name, WNDCLASS* out) {
    auto it = G().classes.find(name);
    if (it == G().classes.end()) return false;
    if (out) *out = it->second;
    return true;
}

// Sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE in that order, then shows the
// window if asked. It returns 0 if the class or parent is unusable, a handler refuses, or the
// window is gone by the end.
HWND CreateWindowEx(std::uint32_t exStyle, const std::string& className, const std::string& title,
                    std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, HWND parent, std::intptr_t id, void* createParams) {
    auto cls = G().classes.find(className);
    if (cls == G().classes.end()) {
        DebugLog("CreateWindowEx: unknown class " + className);
        return 0;
    }
    auto w = std::make_unique<Window>();
    w->handle = G().nextHandle++;
    w->className = className;
    w->proc = cls->second.lpfnWndProc;
    w->classStyle = cls->second.style;
    w->classCursor = cls->second.hCursor;
    w->background = cls->second.background;
    // The visible bit is held back so that ShowWindow at the end sees a change; with the bit
    // already set it would return early and send nothing.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->id = id;
    w->title = title;
    w->thread = ThisThread();
    if (parent == HWND_MESSAGE) {
        w->messageOnly = true;
    } else if (parent) {
        Window* p = Find(parent);
        if (!p) p = ForeignNode(parent);
        if (!p || p->destroying) {
            DebugLog("CreateWindowEx: parent is not a window");
            return 0;
        }
        // Without WS_CHILD the given window becomes the owner and the new one stays top-level. A
        // foreign window is always a true parent, and the style is then forced to match.
        if ((style & WS_CHILD) || p->foreign)
            w->parent = p->handle;
        else
            w->owner = p->handle;
        if (p->foreign) w->style = (w->style | WS_CHILD) & ~WS_POPUP;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    w->rect = {x, y, x + width, y + height};
    // Provisional: the client area covers the whole window until WM_NCCALCSIZE has been answered.
    w->client = {0, 0, width, height};
    const HWND h = w->handle;
    Window* raw = w.get();
    // The node must be in the map before the first message, so that handlers can use the handle.
    G().windows[h] = std::move(w);
    {
        std::lock_guard lock(G().postMutex);
        G().windowThread[h] = raw->thread;
    }
    if (!raw->messageOnly) LinkTop(raw);
    if (IsNativePlace(raw)) BecomeNative(raw);

    CREATESTRUCT cs{createParams,      parent, height, width, y, x, style, title.c_str(),
                    className.c_str(), exStyle};
    if (!SendMessage(h, WM_NCCREATE, 0, LPARAM(&cs))) {
        DestroyWindow(h);
        return 0;
    }
    if (Window* cw = Find(h)) {
        NCCALCSIZE_PARAMS nc;
        nc.rgrc[0] = cw->rect;
        SendMessage(h, WM_NCCALCSIZE, 0, LPARAM(&nc));
        if ((cw = Find(h))) {
            // The handler answers in the same coordinates as rect. For a window at 100,100 to
            // 300,200 and an answer of 104,120 to 296,196, the stored client area is 4,20 to
            // 196,96, relative to the window.
            Rect c = Intersect(nc.rgrc[0], cw->rect);
            cw->client = c.Offset(-cw->rect.left, -cw->rect.top);
        }
    }
    // A handler may have destroyed the window already; DestroyWindow then just returns false.
    if (!IsWindow(h) || SendMessage(h, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(h);
        return 0;
    }
    if (Window* cw = Find(h)) {
        SendMessage(h, WM_SIZE, SIZE_RESTORED, MakeLParam(cw->client.Width(), cw->client.Height()));
        if ((cw = Find(h)))
            SendMessage(h, WM_MOVE, 0,
                        MakeLParam(cw->rect.left + cw->client.left, cw->rect.top + cw->client.top));
    }
    if (!IsWindow(h)) return 0;
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    return IsWindow(h) ? h : 0;
}

// The destroying flag makes a second call from a handler return false. Everything after the first
// step looks the window up again, as hiding it and destroying owned windows both run handlers.
bool DestroyWindow(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign || w->destroying) return false;
    w->destroying = true;
    // Owned top-level windows go first, as with the system.
    std::vector<HWND> owned;
    for (auto& [h, o] : G().windows)
        if (!o->dead && o->owner == hwnd) owned.push_back(h);
    for (HWND o : owned)
        DestroyWindow(o);

    if ((w = Find(hwnd)) && (w->style & WS_VISIBLE))
        SetWindowPos(hwnd, 0, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (G().capture && (G().capture == hwnd || IsChild(hwnd, G().capture))) ReleaseCapture();
    if (G().focus && (G().focus == hwnd || IsChild(hwnd, G().focus))) {
        w = Find(hwnd);
        Window* p = w ? ParentOf(w) : nullptr;
        // Focus passes to the parent only if that is our own window and is not being destroyed
        // itself; otherwise it is cleared.
        SetFocus(p && !p->foreign && !p->destroying ? p->handle : 0);
    }
    if (G().active == hwnd) G().active = 0;
    {
        DeliveryScope scope;
        DestroyRecursive(hwnd);
    }
    return true;
}

bool IsWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    return w && !w->foreign;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FindAlive(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE:
        // CreateWindowEx takes 0 here as a refusal and destroys the window.
        return 1;
    case WM_NCCALCSIZE:
        // Leaves the proposed rectangle untouched, so the client area fills the window.
        return 0;
    case WM_TOUCH:
        CloseTouchInputHandle(HTOUCHINPUT(lParam));
        return 0;
    case WM_GESTURE:
        CloseGestureInfoHandle(HGESTUREINFO(lParam));
        return 0;
    case WM_NCHITTEST: {
        Point p{GetXLParam(lParam), GetYLParam(lParam)};
        Rect wr;
        GetWindowRect(hwnd, &wr);
        Point local{p.x - wr.left, p.y - wr.top};
        if (w->client.Contains(local)) return HTCLIENT;
        return wr.Contains(p) ? HTBORDER : HTNOWHERE;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // A negative background means the class has none, and 0 reports that nothing was erased.
        if (w->background < 0) return 0;
        Rect box;
        GetClipBox(HDC(wParam), &box);
        FillSolidRect(HDC(wParam), box, std::uint32_t(w->background));
        return 1;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        // WM_MOVE and WM_SIZE are derived here, so a procedure that keeps WM_WINDOWPOSCHANGED to
        // itself does not get them from this step. The window is looked up again in between
        // because the WM_MOVE handler may destroy it.
        if (!(wp->flags & SWP_NOMOVE))
            SendMessage(hwnd, WM_MOVE, 0,
                        MakeLParam(w->rect.left + w->client.left, w->rect.top + w->client.top));
        if ((w = Find(hwnd)) && !(wp->flags & SWP_NOSIZE))
            SendMessage(hwnd, WM_SIZE, (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                        MakeLParam(w->client.Width(), w->client.Height()));
        return 0;
    }
    case WM_SETCURSOR: {
        Window* p = ParentOf(w);
        // The parent is asked first, up the chain, and a nonzero answer settles the cursor for its
        // children.
        if ((w->style & WS_CHILD) && p && !p->foreign &&
            SendMessage(p->handle, msg, wParam, lParam))
            return 1;
        // The cast keeps the sign of negative hit codes: a low word of 0xFFFF becomes -1.
        const auto hit = std::int16_t(LoWord(WPARAM(lParam)));
        if (hit == HTCLIENT) {
            if (w->classCursor) {
                SetCursor(w->classCursor);
                return 1;
            }
            return 0;
        }
        HCURSOR c = IDC_ARROW;
        switch (hit) {
        case HTLEFT:
        case HTRIGHT:
            c = IDC_SIZEWE;
            break;
        case HTTOP:
        case HTBOTTOM:
            c = IDC_SIZENS;
            break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            c = IDC_SIZENWSE;
            break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            c = IDC_SIZENESW;
            break;
        default:
            break;
        }
        SetCursor(c);
        return 0;
    }
    case WM_MOUSEACTIVATE: {
        Window* p = ParentOf(w);
        if ((w->style & WS_CHILD) && p && !p->foreign) {
            LRESULT r = SendMessage(p->handle, msg, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
        // Focus already inside the window is left alone, so activation does not take it away from
        // a child.
        if (LoWord(wParam) != WA_INACTIVE && !(G().focus == hwnd || IsChild(hwnd, G().focus)))
            SetFocus(hwnd);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
        Window* p = ParentOf(w);
        // An unhandled wheel message climbs from child to parent until a procedure keeps it or our
        // topmost ancestor is reached.
        if ((w->style & WS_CHILD) && p && !p->foreign)
            return SendMessage(p->handle, msg, wParam, lParam);
        return 0;
    }
    case WM_SETREDRAW:
        w->redrawOff = wParam == 0;
        return 0;
    case WM_SETTEXT:
        SetWindowText(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 1;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_NCACTIVATE:
        return 1;
    case WM_NCLBUTTONDOWN: {
        // The caption moves the window, the borders size it; the system does it for a
        // top-level window, which then reports its new place.
        const auto hit = LRESULT(wParam);
        const bool sizing = hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
        if ((hit == HTCAPTION || sizing) && w->native && !(w->style & WS_MAXIMIZE)) {
            // Our capture has to end first, because the backend hands the pointer over for the
            // move or resize.
            if (G().capture) ReleaseCapture();
            BackendRef().BeginMoveResize(hwnd, int(hit), {GetXLParam(lParam), GetYLParam(lParam)});
        }
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc || !IsWindow(hwnd)) return 0;
    DeliveryScope scope;
    return proc(hwnd, msg, wParam, lParam);
}

std::intptr_t GetWindowLongPtr(HWND hwnd, int index) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return 0;
    switch (index) {
    case GWL_STYLE:
        // Going through a signed 32-bit value makes a style with the top bit set negative;
        // SetWindowLongPtr cuts it back to 32 bits, so the value survives a round trip.
        return std::intptr_t(std::int32_t(w->style));
    case GWL_EXSTYLE:
        return std::intptr_t(w->exStyle);
    case GWLP_WNDPROC:
        return reinterpret_cast<std::intptr_t>(w->proc);
    case GWLP_ID:
        return w->id;
    case GWLP_USERDATA:
        return w->userData;
    case GWLP_HWNDPARENT:
        return w->owner;
    default:
        return 0;
    }
}

// Returns the previous value, so 0 may mean either failure or that the old value was 0.
std::intptr_t SetWindowLongPtr(HWND hwnd, int index, std::intptr_t value) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return 0;
    std::intptr_t old = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWL_STYLE: {
        // The visible bit keeps its current state whatever the caller passes: writing 0 to a shown
        // window leaves just WS_VISIBLE. Showing and hiding need the messages and native calls
        // that ShowWindow leads to.
        const bool visible = w->style & WS_VISIBLE;
        w->style = (std::uint32_t(value) & ~WS_VISIBLE) | (visible ? WS_VISIBLE : 0);
        SendMessage(hwnd, WM_STYLECHANGED, WPARAM(GWL_STYLE), 0);
        break;
    }
    case GWL_EXSTYLE:
        w->exStyle = std::uint32_t(value);
        SendMessage(hwnd, WM_STYLECHANGED, WPARAM(GWL_EXSTYLE), 0);
        break;
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_ID:
        w->id = value;
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    case GWLP_HWNDPARENT:
        // Despite the index name this changes the owner, not the parent, so the tree and the
        // sibling lists stay as they are.
        w->owner = value;
        break;
    default:
        return 0;
    }
    return old;
}

bool SetWindowText(HWND hwnd, const std::string& text) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    w->title = text;
    if (w->native) BackendRef().SetNativeTitle(hwnd, text);
    return true;
}

std::string GetWindowText(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    return w ? w->title : std::string();
}

std::string GetClassName(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    return w ? w->className : std::string();
}

// Falls back to the owner for a window without a parent, whereas GetAncestor with GA_PARENT
// reports the parent alone.
HWND GetParent(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    if (!w) return 0;
    return w->parent ? w->parent : w->owner;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Window* w = FindAlive(hwnd);
    if (!w) return 0;
    if (flags == GA_PARENT) return w->parent;
    Window* top = w;
    while (Window* p = ParentOf(top)) {
        // Stops below a foreign window, so the root is one of ours even when embedded.
        if (p->foreign) break;
        top = p;
    }
    if (flags == GA_ROOTOWNER)
        while (Window* o = Find(top->owner))
            top = o;
    return top->handle;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    Window* w = FindAlive(hwnd);
    if (!w) return 0;
    if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
    if (cmd == GW_OWNER) return w->owner;
    // Message-only windows are in no sibling list, so they have no neighbours to report.
    if (w->messageOnly) return 0;
    auto& list = SiblingList(w);
    auto it = std::find(list.begin(), list.end(), hwnd);
    if (it == list.end()) return 0;
    switch (cmd) {
    case GW_HWNDFIRST:
        return list.front();
    case GW_HWNDLAST:
        return list.back();
    // Next means one step down in z-order, as the list runs from top to bottom.
    case GW_HWNDNEXT:
        return it + 1 == list.end() ? 0 : *(it + 1);
    case GW_HWNDPREV:
        return it == list.begin() ? 0 : *(it - 1);
    default:
        return 0;
    }
}

std::vector<HWND> GetChildren(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->children : std::vector<HWND>{};
}

// True at any depth below the parent, but not for the window itself; owner links do not count.
bool IsChild(HWND parent, HWND hwnd) {
    Window* w = Find(hwnd);
    if (!parent) return false;
    while (w && w->parent) {
        if (w->parent == parent) return true;
        w = Find(w->parent);
    }
    return false;
}

// Returns the previous parent, so 0 stands both for a refusal and for a window that was top-level
// before.
HWND SetParent(HWND hwnd, HWND newParent) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign || w->destroying) return 0;
    Window* np = nullptr;
    if (newParent) {
        np = Find(newParent);
        if (!np) np = ForeignNode(newParent);
        // The last two tests prevent a cycle: putting A under its own child B would make the walks
        // up the parents endless.
        if (!np || np->destroying || np->messageOnly || newParent == hwnd ||
            IsChild(hwnd, newParent)) {
            DebugLog("SetParent: the new parent is not a window that can take this one");
            return 0;
        }
    }
    const HWND old = w->parent;
    if (old == newParent) return old;
    const bool wasVisible = Visible(w);
    // Must happen before the window is unlinked, while its old parent and place can still be
    // found.
    if (wasVisible) InvalidateBehind(w, w->rect);
    const bool wasNative = w->native;
    Unlink(w);
    w->parent = newParent;
    if (newParent)
        w->style = (w->style | WS_CHILD) & ~WS_POPUP;
    else
        w->style &= ~WS_CHILD;
    LinkTop(w);
    const bool nowNative = IsNativePlace(w);
    // Leaving a native place drops the native window and its surface, entering one makes both, and
    // moving between two keeps them and only reparents. A move between nested places needs nothing
    // from the backend.
    if (wasNative && !nowNative)
        DropNative(w);
    else if (!wasNative && nowNative)
        BecomeNative(w);
    else if (wasNative && nowNative)
        BackendRef().ReparentNative(hwnd, ParamsOf(w));
    // A native window just made is not yet shown, so the visible style has to be carried over to
    // it, without activation.
    if (w->native && (w->style & WS_VISIBLE)) BackendRef().ShowNative(hwnd, true, false);
    if (G().focus && (G().focus == hwnd || IsChild(hwnd, G().focus)) && w->native)
        BackendRef().SetNativeFocus(hwnd);
    InvalidateWhole(w);
    return old;
}

bool ShowWindow(HWND hwnd, int cmd) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    const bool was = w->style & WS_VISIBLE;
    const bool show = cmd != SW_HIDE;
    // No change means no messages and no native call. The comparison uses the window's own bit, so
    // a shown child of a hidden parent counts as shown.
    if (show == was) return was;
    if (show && w->native && !ParentOf(w)) {
        // Limits for sizing by the user, asked for as the system asks.
        MINMAXINFO mmi{};
        mmi.ptMaxSize = mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                              GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        mmi.ptMinTrackSize = {1, 1};
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
        // The WM_GETMINMAXINFO handler may have destroyed the window.
        if (!(w = FindAlive(hwnd))) return false;
        BackendRef().SetNativeSizeLimits(hwnd, mmi.ptMinTrackSize, mmi.ptMaxTrackSize);
    }
    SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    const bool activate = show && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE;
    SetWindowPos(hwnd, 0, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) |
                     (activate ? 0 : SWP_NOACTIVATE));
    return was;
}

bool IsWindowVisible(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    return w && !w->foreign && Visible(w);
}

bool EnableWindow(HWND hwnd, bool enable) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    const bool wasDisabled = w->style & WS_DISABLED;
    // Already in the wanted state: disabled with enable false compares true with true and returns.
    // Otherwise the bit has to change.
    if (wasDisabled == !enable) return wasDisabled;
    if (!enable) {
        w->style |= WS_DISABLED;
        // Focus and capture are taken from the window and its descendants before WM_ENABLE tells
        // it, so a disabled window does not keep receiving input through them.
        if (G().focus && (G().focus == hwnd || IsChild(hwnd, G().focus))) SetFocus(0);
        if (G().capture && (G().capture == hwnd || IsChild(hwnd, G().capture))) ReleaseCapture();
    } else {
        w->style &= ~WS_DISABLED;
    }
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

// Looks at the window's own bit only; a disabled ancestor is not reflected here.
bool IsWindowEnabled(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    return w && !w->foreign && !(w->style & WS_DISABLED);
}

} // namespace tandem

// The window tree, messages, queues, input routing, focus, capture, invalidation, timers
// and hooks, shared by every backend.
#include "platform/input.h"
#include "platform/window_internal.h"

#include "platform/clock.h"
#include "platform/debug_log.h"

#ifdef _WIN32
#include <chrono>
#include <condition_variable>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace tandem {

// Keeps a tree of windows addressed by handle and moves messages to their window procedures.
// Backend events enter through the Input functions, which update key, cursor and hover state, find
// the target and queue a message for its thread; PeekMessage takes it out and DispatchMessage
// calls the procedure, while SendMessage calls it directly on the owning thread. Paint, timer and
// quit messages are made up on demand from state once nothing queued matches. A handler may
// destroy windows, so a Window pointer held across a send must be looked up again by handle.
// Destroyed windows stay allocated until the outermost delivery ends. Other threads may post, but
// the window tree has no lock.
std::unique_ptr<Backend> MakeHeadlessBackend();

namespace detail {
namespace {

// ---- global state (GUI thread, except the post side) -----------------------------------

struct ThreadQueue {
    // Guards the fields below that other threads also touch: the posted messages, the quit flag
    // with its code and, on Windows, wake.
    std::mutex mutex;
    std::deque<MSG> posted;
    // A flag rather than a queued message, so that PeekMessage can hand out WM_QUIT after posted
    // messages, painting and due timers.
    bool quit = false;
    int quitCode = 0;
#ifdef _WIN32
    // No eventfd on Windows, and no backend with a descriptor yet: a condition wakes the
    // waiting thread.
    std::condition_variable woken;
    // Remembers a wake that comes while nobody waits. An invalidation wakes the thread without
    // queuing a message, so without this flag it would go unnoticed.
    bool wake = false;
    // The flag is set under the lock, so the waiting thread cannot test it, miss the change and
    // then go to sleep.
    void Wake() {
        {
            std::lock_guard lock(mutex);
            wake = true;
        }
        woken.notify_all();
    }
#else
    int wakeFd = -1;
    ThreadQueue() {
        // The descriptor counts wakes: several before a wait leave it readable, and a single read
        // resets it. Non-blocking, so that neither the read nor the write can hang.
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~ThreadQueue() {
        if (wakeFd >= 0) close(wakeFd);
    }
    void Wake() {
        std::uint64_t one = 1;
        if (wakeFd >= 0) [[maybe_unused]]
            auto n = write(wakeFd, &one, sizeof one);
    }
#endif
};

// A timer of the thread that set it. Window 0 marks a thread timer, which is known by its id
// alone.
struct Timer {
    HWND hwnd = 0;
    std::uintptr_t id = 0;
    std::uint32_t interval = 0;
    // Absolute time on the TickCount clock, moved forward when PeekMessage removes the timer's
    // message.
    std::int64_t dueMs = 0;
    TIMERPROC proc = nullptr;
};

struct Hook {
    HHOOK handle;
    int id;
    HookProc proc;
};

// Timers and hooks belong to the thread that set them: another thread neither sees them nor can
// remove them.
struct ThreadState {
    std::vector<Timer> timers;
    std::vector<Hook> hooks; // newest first
    // Raised before use, so the first id given to a thread timer is 0x7F01.
    std::uintptr_t nextTimerId = 0x7F00;
    // The message last fetched or dispatched, from which GetMessageTime and GetMessagePos answer.
    MSG current;
};

// Guards g_queues and g_windowThread. It is released before a queue's own mutex is taken, and
// keeping the two apart rules out a deadlock between them.
std::mutex g_postMutex;
// Shared pointers, so that a thread which is posting keeps the queue alive even if the owner ends
// and its entry is erased meanwhile.
std::unordered_map<std::uint64_t, std::shared_ptr<ThreadQueue>> g_queues;
// Repeats Window::thread under a lock, so that PostMessage on another thread need not touch the
// unlocked g_windows.
std::unordered_map<HWND, std::uint64_t> g_windowThread; // which thread's queue a window uses

std::unordered_map<HWND, std::unique_ptr<Window>> g_windows;
// Destroyed windows, already out of g_windows but still allocated for callers further up the stack
// that hold a pointer to them.
std::vector<std::unique_ptr<Window>> g_graveyard;
std::vector<HWND> g_topLevels; // native and foreign, topmost first
std::map<std::string, WNDCLASS> g_classes;
std::unique_ptr<Backend> g_backend;
// Deliveries in progress, nested ones included. The graveyard may be emptied only at zero.
int g_sendDepth = 0;
// Own and foreign handles share g_windows and must not coincide. With 64-bit handles, counting
// starts at 2^33, above what fits in 32 bits.
HWND g_nextHandle = HWND(sizeof(HWND) >= 8 ? (std::int64_t(1) << 33) : 0x70000000);
HHOOK g_nextHook = 1;

// Handles instead of pointers, 0 for none. DestroyRecursive clears those that name the dying
// window, so they do not outlive it.
HWND g_capture = 0, g_focus = 0, g_active = 0, g_hover = 0;
HCURSOR g_cursor = IDC_ARROW;
int g_cursorCount = 0;
Point g_cursorPos;
// Bit 0x80 says the key is down; bit 1 flips on each new press, as needed for keys such as Caps
// Lock.
std::uint8_t g_keys[256] = {};
// The last button press, which RouteMouse compares with the next one to recognise a double click.
struct {
    HWND hwnd = 0;
    UINT msg = 0;
    std::uint32_t time = 0;
    Point pt;
} g_lastClick;

ThreadState& State() {
    thread_local ThreadState s;
    return s;
}

// Thread ids of our own: the system reuses a finished thread's id, and the next thread must
// not inherit that thread's queue (its posted messages, a pending quit). The queue goes when
// its thread ends.
std::atomic<std::uint64_t> g_nextThread{1};
struct ThreadIdentity {
    std::uint64_t id = g_nextThread.fetch_add(1);
    // Erasing the entry makes later PostThreadMessage calls for this id return false. Ids count
    // upward, so a new thread does not get this one.
    ~ThreadIdentity() {
        std::lock_guard lock(g_postMutex);
        g_queues.erase(id);
    }
};

std::uint64_t ThisThread() {
    thread_local ThreadIdentity me;
    return me.id;
}

// Creates the queue on first use, so that input can be stored for a thread that has not fetched a
// message yet.
std::shared_ptr<ThreadQueue> QueueFor(std::uint64_t thread) {
    std::lock_guard lock(g_postMutex);
    auto& q = g_queues[thread];
    if (!q) q = std::make_shared<ThreadQueue>();
    return q;
}

// Looked up once per thread and then kept, which saves taking g_postMutex on each fetch.
std::shared_ptr<ThreadQueue> MyQueue() {
    thread_local std::shared_ptr<ThreadQueue> q = QueueFor(ThisThread());
    return q;
}

// Cut to 32 bits and so wraps after about 49.7 days. Compare times by unsigned subtraction, which
// stays right across the wrap.
std::uint32_t Now() {
    return std::uint32_t(TickCount());
}

void FreeGraveyard() {
    if (g_sendDepth == 0) g_graveyard.clear();
}

// The first use fixes a headless backend if none was set, so there is something to call even
// without a display.
Backend& BackendRef() {
    if (!g_backend) g_backend = MakeHeadlessBackend();
    return *g_backend;
}

// True for top-level windows and direct children of a foreign window. Other children have no
// system window and draw into the surface of an ancestor.
bool IsNativePlace(const Window* w) {
    if (w->messageOnly || w->foreign) return false;
    if (w->parent == 0) return true;
    const Window* p = Find(w->parent);
    return p && p->foreign;
}

// Null both for a window without a parent and for one whose parent is already dead.
Window* ParentOf(const Window* w) {
    return w->parent ? Find(w->parent) : nullptr;
}

// Returns the list itself, so that edits through it change the z-order. Lists run from topmost to
// bottom, for children as for top-level windows.
std::vector<HWND>& SiblingList(Window* w) {
    Window* p = ParentOf(w);
    return p ? p->children : g_topLevels;
}

void Unlink(Window* w) {
    auto& list = SiblingList(w);
    list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
}

// Topmost windows stay above the others in the top-level list.
void LinkTop(Window* w) {
    auto& list = SiblingList(w);
    auto pos = list.begin();
    // A new ordinary window goes below the leading topmost ones: with T1, T2, A in the list it
    // lands between T2 and A. Among the children of a window it goes right to the front.
    if (!ParentOf(w) && !(w->exStyle & WS_EX_TOPMOST)) {
        while (pos != list.end()) {
            Window* o = Find(*pos);
            if (!o || !(o->exStyle & WS_EX_TOPMOST)) break;
            ++pos;
        }
    }
    list.insert(pos, w->handle);
}

// For a child of a foreign window the rectangle is relative to that parent; for a top-level window
// it is in screen coordinates.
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

// The surface gets its size before the backend is called. If the backend refuses, native stays
// false and NativeOf finds nothing to draw on.
void BecomeNative(Window* w) {
    w->surface.Resize(w->rect.Width(), w->rect.Height());
    w->native = BackendRef().CreateNative(w->handle, ParamsOf(w));
    if (w->native && w->shape) BackendRef().SetNativeShape(w->handle, w->shape);
}

// Discards the surface as well, so a window that becomes native again has to be repainted in full.
void DropNative(Window* w) {
    if (w->native) BackendRef().DestroyNative(w->handle);
    w->native = false;
    w->surface = {};
}

// Needs WS_VISIBLE on the window and on its ancestors up to the root. A foreign ancestor ends the
// walk with true, since its state is the host's affair.
bool Visible(const Window* w) {
    for (; w; w = ParentOf(w)) {
        if (w->foreign) return true;
        if (!(w->style & WS_VISIBLE) || w->messageOnly) return false;
    }
    return true;
}

Rect WindowShapeBounds(const Window* w, Point origin) {
    return Rect{0, 0, w->rect.Width(), w->rect.Height()}.Offset(origin.x, origin.y);
}

// The shape is stored relative to the window's corner and so has to move with the origin before it
// is cut with the rectangle.
Region WindowArea(const Window* w, Point origin) {
    Region r(WindowShapeBounds(w, origin));
    if (w->shape) {
        Region s = *w->shape;
        s.Offset(origin.x, origin.y);
        r.IntersectWith(s);
    }
    return r;
}

// Needed after an invalidation, which leaves its mark on the window and not in the queue: a
// waiting thread would not learn of it. A thread without a queue is left alone.
void WakeOwner(const Window* w) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard lock(g_postMutex);
        auto it = g_queues.find(w->thread);
        if (it != g_queues.end()) q = it->second;
    }
    if (q) q->Wake();
}

// Runs just the first hook of this kind at or after `from`. Later ones run when that hook calls
// CallNextHookEx, which comes back here with the next index.
LRESULT CallHooks(int id, std::size_t from, int code, WPARAM wParam, LPARAM lParam) {
    auto& hooks = State().hooks;
    for (std::size_t i = from; i < hooks.size(); ++i)
        if (hooks[i].id == id) {
            HookProc proc = hooks[i].proc; // the hook may unhook itself
            return proc(code, wParam, lParam);
        }
    return 0;
}

bool HasHook(int id) {
    for (auto& h : State().hooks)
        if (h.id == id) return true;
    return false;
}

// While one lives, destroyed windows stay allocated: code below it may still hold them.
struct DeliveryScope {
    DeliveryScope() { ++g_sendDepth; }
    ~DeliveryScope() {
        --g_sendDepth;
        FreeGraveyard();
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

// The one path by which sent and dispatched messages reach a window's procedure. The scope keeps
// the window allocated even if the procedure destroys it.
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return 0;
    WNDPROC proc = w->proc ? w->proc : DefWindowProc;
    DeliveryScope scope;
    return proc(hwnd, msg, wParam, lParam);
}

void InvalidateInternal(Window* w, const Region& clientRegion, UINT flags);

// Invalidates the area `r` (in w's parent's client coordinates) of whatever shows it: the
// parent, or for a top-level window nothing (the screen behind is not ours).
void InvalidateBehind(Window* w, const Rect& r) {
    // The background belongs to the parent: moving or hiding a child uncovers pixels that the
    // parent and its other children must draw again.
    Window* p = ParentOf(w);
    if (p && !p->foreign)
        InvalidateInternal(p, Region(r), RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE);
}

void InvalidateInternal(Window* w, const Region& clientRegion, UINT flags) {
    // Hidden windows collect no damage; becoming visible through SetWindowPos invalidates the
    // whole window instead.
    if (!w || w->foreign || w->dead || !Visible(w)) return;
    const Rect clientBox{0, 0, w->client.Width(), w->client.Height()};
    Region r = clientRegion;
    r.IntersectWith(clientBox);
    // RDW_ALLCHILDREN includes the children and, without it, RDW_NOCHILDREN leaves them out. With
    // neither flag, children are included unless the parent clips them out of its own drawing.
    const bool children =
        (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (flags & RDW_INVALIDATE) {
        if (!r.Empty()) {
            w->update.Add(r);
            ++w->paintSerial;
            if (flags & RDW_ERASE) w->erase = true;
        }
        // Without a border the client area fills the window and there is no frame to paint.
        if ((flags & RDW_FRAME) && w->client != Rect{0, 0, w->rect.Width(), w->rect.Height()}) {
            w->ncPaint = true;
            // The serial counts changes to the paint state. DispatchMessage compares it to see
            // whether a handler invalidated or validated anything.
            ++w->paintSerial;
        }
        WakeOwner(w);
    }
    if (flags & RDW_VALIDATE) {
        // Validation takes the region away again, and a pending erase is dropped once nothing is
        // left to paint.
        w->update.Subtract(r);
        if (w->update.Empty()) w->erase = false;
        if (flags & RDW_NOFRAME) w->ncPaint = false;
        ++w->paintSerial;
    }
    if (!children) return;
    for (HWND c : std::vector<HWND>(w->children)) {
        Window* cw = FindAlive(c);
        if (!cw) continue;
        Region cr = r;
        // Into the child's client coordinates: with the child at x = 10 and its client area 2
        // further in, the parent's x = 15 becomes 3. The recursion then clips to the child's own
        // area.
        cr.Offset(-(cw->rect.left + cw->client.left), -(cw->rect.top + cw->client.top));
        InvalidateInternal(cw, cr, flags);
    }
}

void InvalidateWhole(Window* w) {
    if (!w) return;
    InvalidateInternal(w, Region(Rect{0, 0, w->client.Width(), w->client.Height()}),
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// Depth first with the window before its children, so that parents paint under them. Hidden
// windows and those with redraw off stop the search for their whole subtree. Windows of other
// threads are passed over, but their children are still looked at.
Window* PaintCandidate(Window* w, HWND filter, bool inFilter) {
    if (!w || w->dead || w->redrawOff) return nullptr;
    if (!w->foreign && (!(w->style & WS_VISIBLE) || w->messageOnly)) return nullptr;
    // Once the filter window is reached, its descendants match too.
    inFilter = inFilter || filter == 0 || w->handle == filter;
    if (!w->foreign && inFilter && w->thread == ThisThread() && (!w->update.Empty() || w->ncPaint))
        return w;
    for (HWND c : w->children)
        if (Window* found = PaintCandidate(Find(c), filter, inFilter)) return found;
    return nullptr;
}

Window* FindPaint(HWND filter) {
    for (HWND h : g_topLevels)
        if (Window* found = PaintCandidate(Find(h), filter, false)) return found;
    return nullptr;
}

// 0 accepts all windows, -1 just messages without a window, and another handle that window with
// its descendants.
bool InFilter(HWND msgHwnd, HWND filter) {
    if (filter == 0) return true;
    if (filter == HWND(-1)) return msgHwnd == 0;
    return msgHwnd == filter || IsChild(filter, msgHwnd);
}

bool InRange(UINT msg, UINT min, UINT max) {
    // Both bounds zero means no filter, as in the Windows API.
    if (min == 0 && max == 0) return true;
    return msg >= min && msg <= max;
}

bool IsMouseMessage(UINT m) {
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
           (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONUP);
}

// ---- input helpers ----------------------------------------------------------------------

WPARAM MouseKeys() {
    // Built from g_keys, so callers must record a button change first: a press then carries its
    // own flag and a release no longer does.
    WPARAM k = 0;
    if (g_keys[VK_LBUTTON] & 0x80) k |= MK_LBUTTON;
    if (g_keys[VK_RBUTTON] & 0x80) k |= MK_RBUTTON;
    if (g_keys[VK_MBUTTON] & 0x80) k |= MK_MBUTTON;
    if (g_keys[VK_XBUTTON1] & 0x80) k |= MK_XBUTTON1;
    if (g_keys[VK_XBUTTON2] & 0x80) k |= MK_XBUTTON2;
    if (g_keys[VK_SHIFT] & 0x80) k |= MK_SHIFT;
    if (g_keys[VK_CONTROL] & 0x80) k |= MK_CONTROL;
    return k;
}

// Flips the toggle bit only when the key was up. Auto-repeat sends further presses without a
// release, and they must not toggle Caps Lock back and forth.
void SetKey(std::uint32_t vk, bool down) {
    vk &= 0xFF;
    if (down && !(g_keys[vk] & 0x80)) g_keys[vk] ^= 1;
    g_keys[vk] = std::uint8_t((g_keys[vk] & 1) | (down ? 0x80 : 0));
}

void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FindAlive(hwnd);
    if (!w) return;
    auto q = QueueFor(w->thread);
    {
        std::lock_guard lock(q->mutex);
        // Stamped with the cursor position at queuing time, which GetMessagePos later reports even
        // if the pointer has moved on.
        MSG m{hwnd, msg, wParam, lParam, Now(), g_cursorPos};
        // Like the system, keep only the latest of consecutive pointer moves.
        if (msg == WM_MOUSEMOVE && !q->posted.empty() && q->posted.back().message == WM_MOUSEMOVE &&
            q->posted.back().hwnd == hwnd)
            q->posted.back() = m;
        else
            q->posted.push_back(m);
    }
    q->Wake();
}

// The deepest visible, enabled window under `p` (coordinates of w's parent client area)
// that does not answer HTTRANSPARENT; *hit receives its hit-test code.
HWND HitWindow(Window* w, Point p, Point screen, LRESULT* hit) {
    if (!w || w->dead || w->messageOnly) return 0;
    if (!w->foreign) {
        // A disabled window is skipped together with its children, so the search goes on with what
        // lies behind it.
        if (!(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) return 0;
        // A layered window that is transparent to the mouse lets every click through.
        if ((w->exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) ==
            (WS_EX_LAYERED | WS_EX_TRANSPARENT))
            return 0;
        if (!w->rect.Contains(p)) return 0;
        if (w->shape && !w->shape->Contains({p.x - w->rect.left, p.y - w->rect.top})) return 0;
    }
    // Children are placed relative to the client area. With the window at 100 and its client area
    // 4 further in, p.x = 150 becomes 46.
    const Point inClient{p.x - w->rect.left - w->client.left, p.y - w->rect.top - w->client.top};
    if (w->foreign || w->client.Contains({p.x - w->rect.left, p.y - w->rect.top})) {
        // A copy, because the WM_NCHITTEST handlers called below may create, reorder or destroy
        // children during the loop. The first hit wins, since the topmost child comes first.
        for (HWND c : std::vector<HWND>(w->children))
            if (HWND found = HitWindow(Find(c), inClient, screen, hit)) return found;
    }
    if (w->foreign || w->dead) return 0;
    // Asked after the children, so a parent answers just for points that none of them took. The
    // message carries screen coordinates.
    LRESULT code = SendMessage(w->handle, WM_NCHITTEST, 0, MakeLParam(screen.x, screen.y));
    // The window may have destroyed itself while answering; HitTest keeps it allocated.
    if (code == HTTRANSPARENT || w->dead) return 0;
    *hit = code;
    return w->handle;
}

HWND HitTestWithin(Point screen, HWND native, LRESULT* hit);

// Windows destroyed by their own hit-test answers stay allocated until the walk is over.
HWND HitTest(Point screen, HWND native, LRESULT* hit) {
    HWND found = 0;
    {
        DeliveryScope scope;
        found = HitTestWithin(screen, native, hit);
    }
    // The window found may have been destroyed before the scope ended, so the handle is checked
    // once more.
    return IsWindow(found) ? found : 0;
}

HWND HitTestWithin(Point screen, HWND native, LRESULT* hit) {
    *hit = HTNOWHERE;
    // A copy: hit-test handlers may change the top-level list while it is walked.
    std::vector<HWND> order = g_topLevels;
    if (native) {
        // The system already told us the native window; still honour our own children.
        order.erase(std::remove(order.begin(), order.end(), native), order.end());
        // Put first even when it is missing from the list, as is the case for a native window
        // embedded in a foreign one.
        order.insert(order.begin(), native);
    }
    for (HWND h : order) {
        Window* w = Find(h);
        if (!w) continue;
        Point p = screen;
        if (w->foreign) {
            Rect geo;
            // Asked afresh for each test, since the host may have moved its window.
            if (!BackendRef().ForeignGeometry(h, &geo) || !geo.Contains(screen)) continue;
            // Foreign nodes track their place so that the children below map right.
            w->rect = geo;
            w->client = {0, 0, geo.Width(), geo.Height()};
        } else if (Window* parent = ParentOf(w); parent && parent->foreign) {
            // An embedded window is placed relative to its foreign parent, so the screen point is
            // made relative too before it is compared with the rectangle.
            Rect geo;
            if (!BackendRef().ForeignGeometry(parent->handle, &geo)) continue;
            p = {screen.x - geo.left, screen.y - geo.top};
        }
        if (HWND found = HitWindow(w, p, screen, hit)) return found;
        // The system has already decided that the pointer is over this window. If it declines the
        // point, windows behind it must not get it.
        if (native && h == native) return 0;
    }
    return 0;
}

// Climbs to the nearest ancestor with a system window. If there is none, the outermost of our own
// windows is returned.
HWND RootNative(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    while (w && !w->native) {
        Window* p = ParentOf(w);
        if (!p || p->foreign) break;
        w = p;
    }
    return w ? w->handle : 0;
}

void ApplyCursor() {
    // During a capture the capturing window decides on the cursor, wherever the pointer is.
    HWND target = g_capture ? g_capture : g_hover;
    HWND native = RootNative(target);
    if (native) BackendRef().ApplyCursor(native, g_cursor, g_cursorCount >= 0);
}

// Leave tracking works once per request: the flag is cleared before WM_MOUSELEAVE is queued, and
// the window must call TrackMouseEvent again for the next one.
void TrackHover(HWND now) {
    if (now == g_hover) return;
    HWND old = g_hover;
    g_hover = now;
    Window* w = FindAlive(old);
    if (w && w->trackLeave) {
        w->trackLeave = false;
        PostInput(old, WM_MOUSELEAVE, 0, 0);
    }
}

void DestroyRecursive(HWND hwnd);

} // namespace

// ---- internal interface -----------------------------------------------------------------

void Surface::Resize(std::int32_t w, std::int32_t h) {
    // Negative sizes count as empty.
    w = std::max(w, 0);
    h = std::max(h, 0);
    // An unchanged size keeps the pixels and avoids a copy, so this may be called on a plain move.
    if (w == image.width && h == image.height) return;
    // What both sizes share is kept. From 100x50 to 80x60, 50 rows of 80 pixels are copied, 320
    // bytes each, and the 10 new rows keep the fill. The copy goes row by row because the row
    // length differs.
    PixelImage next(w, h, 0xFF000000u);
    for (std::int32_t y = 0; y < std::min(h, image.height); ++y)
        std::memcpy(&next.pixels[std::size_t(y) * w], &image.pixels[std::size_t(y) * image.width],
                    std::size_t(std::min(w, image.width)) * 4);
    image = std::move(next);
}

// Returns null for 0, unknown and dead handles, so a null check is enough after a handler has run.
// Foreign nodes are found too, and callers that need a window of ours must test for them.
Window* Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() || it->second->dead ? nullptr : it->second.get();
}

Window* FindAlive(HWND hwnd) {
    return Find(hwnd);
}

// Finds the window whose surface `w` draws into. The offsets add up on the way, so origin receives
// the place of w's top-left corner on that surface.
Window* NativeOf(Window* w, Point* origin) {
    Point o{0, 0};
    while (w && !w->native && !w->foreign) {
        Window* p = ParentOf(w);
        if (!p || p->foreign) return nullptr; // a window the backend could not carry
        o.x += w->rect.left + p->client.left;
        o.y += w->rect.top + p->client.top;
        w = p;
    }
    // A foreign window serves as a drawing target only if it was registered with a surface.
    if (!w || (w->foreign && !w->surface.image.width)) return nullptr;
    if (origin) *origin = o;
    return w;
}

// In the coordinates of the surface that NativeOf finds. The area is cut down by the window's
// shape, its children if it clips them, its ancestors' client areas, the siblings above it and
// above its ancestors, and the surface's edges.
Region VisibleRegion(Window* w, bool clientOnly) {
    Point o;
    Window* n = NativeOf(w, &o);
    if (!n || !Visible(w)) return {};
    Region r = clientOnly ? Region(w->client.Offset(o.x, o.y)) : WindowArea(w, o);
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
        // Steps back from the window's corner to the parent's. With the corner at 60 on the
        // surface, the window at 50 and the parent's client area at 4, the parent starts at 6.
        Point po{curOrigin.x - cur->rect.left - p->client.left,
                 curOrigin.y - cur->rect.top - p->client.top};
        r.IntersectWith(p->client.Offset(po.x, po.y));
        if (p->shape) r.IntersectWith(WindowArea(p, po));
        for (HWND s : p->children) {
            // Siblings listed earlier lie above and cover this one; from the window itself onward
            // the rest lies below.
            if (s == cur->handle) break;
            Window* sw = Find(s);
            if (!sw || !(sw->style & WS_VISIBLE)) continue;
            r.Subtract(WindowArea(
                sw, {po.x + p->client.left + sw->rect.left, po.y + p->client.top + sw->rect.top}));
        }
        cur = p;
        curOrigin = po;
    }
    // The surface may be smaller than the window's area, and drawing must not run past its pixels.
    r.IntersectWith(Rect{0, 0, n->surface.image.width, n->surface.image.height});
    return r;
}

// Screen position of a surface's top-left pixel. For an embedded window the foreign parent's place
// is added; if the backend does not know that place, a default point is used.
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

// May be called again for a known handle: the node and its children stay, and its place is
// refreshed. New nodes go to the end of the top-level list, below the others.
Window* RegisterForeign(HWND handle, const Rect& screenClient, bool withSurface) {
    auto& slot = g_windows[handle];
    if (!slot) slot = std::make_unique<Window>();
    Window* w = slot.get();
    w->handle = handle;
    w->foreign = true;
    w->dead = false;
    w->rect = screenClient;
    w->client = {0, 0, screenClient.Width(), screenClient.Height()};
    w->thread = ThisThread();
    if (withSurface) w->surface.Resize(screenClient.Width(), screenClient.Height());
    if (std::find(g_topLevels.begin(), g_topLevels.end(), handle) == g_topLevels.end())
        g_topLevels.push_back(handle);
    return w;
}

void UnregisterForeign(HWND handle) {
    Window* w = Find(handle);
    if (!w || !w->foreign) return;
    // Our windows inside go first, while the node is still there to serve as their parent. The
    // list is copied because destroying a child takes it out.
    for (HWND c : std::vector<HWND>(w->children))
        DestroyWindow(c);
    g_topLevels.erase(std::remove(g_topLevels.begin(), g_topLevels.end(), handle),
                      g_topLevels.end());
    // A child's WM_DESTROY may have reported the same foreign window gone already.
    auto it = g_windows.find(handle);
    if (it == g_windows.end()) return;
    it->second->dead = true;
    g_graveyard.push_back(std::move(it->second));
    g_windows.erase(it);
    FreeGraveyard();
}

const std::vector<HWND>& TopLevels() {
    return g_topLevels;
}

namespace {

// Registers a foreign window the first time it is named as a parent or focus target. Returns null
// for a handle of our own and for one the backend does not recognise.
Window* ForeignNode(HWND handle) {
    if (Window* w = Find(handle)) return w->foreign ? w : nullptr;
    Rect geo;
    if (!BackendRef().IsForeignWindow(handle) || !BackendRef().ForeignGeometry(handle, &geo))
        return nullptr;
    return RegisterForeign(handle, geo, false);
}

// WM_DESTROY reaches a parent before its children and WM_NCDESTROY after them, so a parent can
// still use its children in the first and is the last to go in the second. After each handler the
// window is looked up again, as it may be gone.
void DestroyRecursive(HWND hwnd) {
    Deliver(hwnd, WM_DESTROY, 0, 0);
    Window* w = Find(hwnd);
    if (!w) return;
    for (HWND c : std::vector<HWND>(w->children)) {
        Window* cw = Find(c);
        if (!cw) continue;
        // Stops a handler from destroying this child a second time or giving it new children.
        cw->destroying = true;
        DestroyRecursive(c);
    }
    auto& timers = State().timers;
    // Removed before WM_NCDESTROY, and SetTimer refuses a window being destroyed, so no timer
    // message turns up for a dead handle.
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.hwnd == hwnd; }),
                 timers.end());
    Deliver(hwnd, WM_NCDESTROY, 0, 0);
    w = Find(hwnd);
    if (!w) return;
    // Cleared silently here; DestroyWindow has already handed on focus and capture with their
    // messages where it could.
    if (g_hover == hwnd) g_hover = 0;
    if (g_capture == hwnd) g_capture = 0;
    if (g_focus == hwnd) g_focus = 0;
    if (g_active == hwnd) g_active = 0;
    if (g_lastClick.hwnd == hwnd) g_lastClick.hwnd = 0;
    DropNative(w);
    Unlink(w);
    {
        std::lock_guard lock(g_postMutex);
        // From here on PostMessage returns false for this handle, on other threads as well.
        g_windowThread.erase(hwnd);
    }
    auto it = g_windows.find(hwnd);
    // Marked dead and moved, not freed: DestroyWindow holds a DeliveryScope, and the memory goes
    // when the outermost scope ends.
    it->second->dead = true;
    g_graveyard.push_back(std::move(it->second));
    g_windows.erase(it);
}

} // namespace
} // namespace detail

using namespace detail;

// ---- backend ----------------------------------------------------------------------------

bool SetBackend(std::unique_ptr<Backend> backend) {
    // The system windows behind existing windows belong to the old backend and could not be
    // carried over. Foreign nodes do not stand in the way.
    for (auto& [h, w] : g_windows)
        if (!w->foreign && !w->dead) return false;
    g_backend = std::move(backend);
    return true;
}

Backend& CurrentBackend() {
    return BackendRef();
}

// ---- classes and windows ----------------------------------------------------------------

bool RegisterClass(const WNDCLASS& wc) {
    // A name can be registered once; unregister it first to replace the class.
    if (wc.lpszClassName.empty() || g_classes.count(wc.lpszClassName)) return false;
    g_classes[wc.lpszClassName] = wc;
    return true;
}

bool UnregisterClass(const std::string& name) {
    // Existing windows are unaffected, as they copied the procedure, style, cursor and background
    // when they were created.
    return g_classes.erase(name) > 0;
}

bool GetClassInfo(const std::string& name, WNDCLASS* out) {
    auto it = g_classes.find(name);
    if (it == g_classes.end()) return false;
    if (out) *out = it->second;
    return true;
}

HWND CreateWindowEx(std::uint32_t exStyle, const std::string& className, const std::string& title,
                    std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, HWND parent, std::intptr_t id, void* createParams) {
    auto cls = g_classes.find(className);
    if (cls == g_classes.end()) {
        DebugLog("CreateWindowEx: unknown class " + className);
        return 0;
    }
    auto w = std::make_unique<Window>();
    // Handles count upward and are not reused, so an old handle cannot come to mean a newer
    // window.
    w->handle = g_nextHandle++;
    w->className = className;
    w->proc = cls->second.lpfnWndProc;
    w->classStyle = cls->second.style;
    w->classCursor = cls->second.hCursor;
    w->background = cls->second.background;
    // Created hidden even when asked to be visible. ShowWindow at the end does the showing, after
    // the window has set itself up.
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
        // A parent that is being destroyed has perhaps already walked its children; a new one
        // would be left over.
        if (!p || p->destroying) {
            DebugLog("CreateWindowEx: parent is not a window");
            return 0;
        }
        // Without WS_CHILD the given window becomes the owner: it does not contain the new window
        // but takes it along when destroyed. Inside a foreign window there is no such choice.
        if ((style & WS_CHILD) || p->foreign)
            w->parent = p->handle;
        else
            w->owner = p->handle;
        if (p->foreign) w->style = (w->style | WS_CHILD) & ~WS_POPUP;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    w->rect = {x, y, x + width, y + height};
    // The client area is the whole window until WM_NCCALCSIZE says otherwise.
    w->client = {0, 0, width, height};
    const HWND h = w->handle;
    Window* raw = w.get();
    // Registered before the first message, since SendMessage finds windows by handle. `raw` stays
    // usable up to the first send; after that only the handle may be relied on.
    g_windows[h] = std::move(w);
    {
        std::lock_guard lock(g_postMutex);
        g_windowThread[h] = raw->thread;
    }
    if (!raw->messageOnly) LinkTop(raw);
    if (IsNativePlace(raw)) BecomeNative(raw);

    // Points at the caller's strings and parameters, so handlers must not keep these pointers
    // after the creation messages.
    CREATESTRUCT cs{createParams,      parent, height, width, y, x, style, title.c_str(),
                    className.c_str(), exStyle};
    // Zero from WM_NCCREATE refuses the window. DefWindowProc answers 1, so a procedure that
    // handles this message has to pass it on or do the same.
    if (!SendMessage(h, WM_NCCREATE, 0, LPARAM(&cs))) {
        DestroyWindow(h);
        return 0;
    }
    if (Window* cw = Find(h)) {
        NCCALCSIZE_PARAMS nc;
        nc.rgrc[0] = cw->rect;
        SendMessage(h, WM_NCCALCSIZE, 0, LPARAM(&nc));
        if ((cw = Find(h))) {
            // The answer is in the window's outer coordinates and is stored relative to its
            // corner: a window from 100 to 500 with an answer of 104 to 496 gets a client area
            // from 4 to 396. The intersection keeps it inside the window.
            Rect c = Intersect(nc.rgrc[0], cw->rect);
            cw->client = c.Offset(-cw->rect.left, -cw->rect.top);
        }
    }
    // -1 from WM_CREATE refuses the window at this later stage. If it destroyed itself already,
    // DestroyWindow does nothing.
    if (!IsWindow(h) || SendMessage(h, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(h);
        return 0;
    }
    if (Window* cw = Find(h)) {
        // Sent even though nothing changed, so that layout code in WM_SIZE and WM_MOVE runs once
        // before the window is shown.
        SendMessage(h, WM_SIZE, SIZE_RESTORED, MakeLParam(cw->client.Width(), cw->client.Height()));
        if ((cw = Find(h)))
            SendMessage(h, WM_MOVE, 0,
                        MakeLParam(cw->rect.left + cw->client.left, cw->rect.top + cw->client.top));
    }
    if (!IsWindow(h)) return 0;
    if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    // Showing runs handlers too, and one of them may have destroyed the window.
    return IsWindow(h) ? h : 0;
}

bool DestroyWindow(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign || w->destroying) return false;
    // Set before the first message goes out: a handler that calls DestroyWindow on the same window
    // again gets false instead of a second round.
    w->destroying = true;
    // Owned top-level windows go first, as with the system.
    std::vector<HWND> owned;
    // Collected first, because destroying a window erases it from the map that is being walked.
    for (auto& [h, o] : g_windows)
        if (!o->dead && o->owner == hwnd) owned.push_back(h);
    for (HWND o : owned)
        DestroyWindow(o);

    // Hiding first has the area behind repainted and lets go of capture and focus while the window
    // can still answer messages.
    if ((w = Find(hwnd)) && (w->style & WS_VISIBLE))
        SetWindowPos(hwnd, 0, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A second check, for windows that were hidden already and so skipped the step above.
    if (g_capture && (g_capture == hwnd || IsChild(hwnd, g_capture))) ReleaseCapture();
    if (g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus))) {
        w = Find(hwnd);
        Window* p = w ? ParentOf(w) : nullptr;
        // Focus falls back to the parent unless that is foreign or going as well; otherwise no
        // window has it.
        SetFocus(p && !p->foreign && !p->destroying ? p->handle : 0);
    }
    if (g_active == hwnd) g_active = 0;
    {
        // Keeps the whole subtree allocated until the recursion has unwound, instead of freeing a
        // window after each single message.
        DeliveryScope scope;
        DestroyRecursive(hwnd);
    }
    return true;
}

bool IsWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    // Foreign nodes do not count, although Find returns them.
    return w && !w->foreign;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FindAlive(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE:
        return 1;
    case WM_NCCALCSIZE:
        // Leaves the proposed rectangle as it is, so the client area fills the window. A window
        // that wants a border must shrink the rectangle itself.
        return 0;
    case WM_NCHITTEST: {
        Point p{GetXLParam(lParam), GetYLParam(lParam)};
        Rect wr;
        GetWindowRect(hwnd, &wr);
        // Compared relative to the window's corner, since the client rectangle is stored that way.
        // What lies outside it but within the window is border.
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
        // A negative background means none. Returning 0 says that nothing was erased.
        if (w->background < 0) return 0;
        Rect box;
        GetClipBox(HDC(wParam), &box);
        FillSolidRect(HDC(wParam), box, std::uint32_t(w->background));
        return 1;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        // WM_MOVE and WM_SIZE come from here. A procedure that handles WM_WINDOWPOSCHANGED without
        // passing it on receives neither of them after a change of place.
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
        // The parent is asked first and may settle the cursor for its children. As its default
        // handling does the same, the question climbs to the outermost window before a class
        // cursor is applied.
        if ((w->style & WS_CHILD) && p && !p->foreign &&
            SendMessage(p->handle, msg, wParam, lParam))
            return 1;
        // Hit codes can be negative, such as HTTRANSPARENT with -1, so the low word is read as
        // signed.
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
        // Ancestors may decide for a child; the first answer other than zero stands. With none, a
        // click activates.
        if ((w->style & WS_CHILD) && p && !p->foreign) {
            LRESULT r = SendMessage(p->handle, msg, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
        // Activation brings the keyboard along, but a descendant that already has the focus keeps
        // it.
        if (LoWord(wParam) != WA_INACTIVE && !(g_focus == hwnd || IsChild(hwnd, g_focus)))
            SetFocus(hwnd);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
        Window* p = ParentOf(w);
        // Wheel messages climb from child to parent until a window handles them, so a panel
        // scrolls while the pointer is over a control inside it.
        if ((w->style & WS_CHILD) && p && !p->foreign)
            return SendMessage(p->handle, msg, wParam, lParam);
        return 0;
    }
    case WM_SETREDRAW:
        // While off, PaintCandidate skips the window and its children. Damage still collects and
        // is painted once redraw is on again, provided something fetches messages.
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
        // The eight border and corner codes are consecutive, from HTLEFT (10) to HTBOTTOMRIGHT
        // (17).
        const bool sizing = hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
        if ((hit == HTCAPTION || sizing) && w->native && !(w->style & WS_MAXIMIZE)) {
            // The capture has to go first, or our own grab would compete with the system's move
            // loop for the pointer.
            if (g_capture) ReleaseCapture();
            BackendRef().BeginMoveResize(hwnd, int(hit), {GetXLParam(lParam), GetYLParam(lParam)});
        }
        return 0;
    }
    default:
        return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // For subclassing: a replacement procedure calls the one it replaced. It bypasses hooks, and
    // the scope protects the window as in Deliver.
    if (!proc || !IsWindow(hwnd)) return 0;
    DeliveryScope scope;
    return proc(hwnd, msg, wParam, lParam);
}

std::intptr_t GetWindowLongPtr(HWND hwnd, int index) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return 0;
    switch (index) {
    case GWL_STYLE:
        // Sign-extended through 32 bits, so a style with the top bit set, such as WS_POPUP, reads
        // as negative. Cast to 32 bits before comparing.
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

std::intptr_t SetWindowLongPtr(HWND hwnd, int index, std::intptr_t value) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return 0;
    std::intptr_t old = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWL_STYLE: {
        const bool visible = w->style & WS_VISIBLE;
        // Visibility cannot be changed here: the old bit is kept, because showing needs the
        // backend calls and messages of ShowWindow.
        w->style = (std::uint32_t(value) & ~WS_VISIBLE) | (visible ? WS_VISIBLE : 0);
        SendMessage(hwnd, WM_STYLECHANGED, WPARAM(GWL_STYLE), 0);
        break;
    }
    case GWL_EXSTYLE:
        w->exStyle = std::uint32_t(value);
        SendMessage(hwnd, WM_STYLECHANGED, WPARAM(GWL_EXSTYLE), 0);
        break;
    case GWLP_WNDPROC:
        // With null, Deliver falls back to DefWindowProc.
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_ID:
        w->id = value;
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    case GWLP_HWNDPARENT:
        // Changes the owner, despite the name of the index; the containing parent is changed by
        // SetParent.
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

HWND GetParent(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    if (!w) return 0;
    // Gives the owner for a window without a parent. Use GA_PARENT where only the containing
    // window is meant.
    return w->parent ? w->parent : w->owner;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Window* w = FindAlive(hwnd);
    if (!w) return 0;
    if (flags == GA_PARENT) return w->parent;
    Window* top = w;
    while (Window* p = ParentOf(top)) {
        // The root is the outermost window of ours; the host's window around an embedded one is
        // not counted.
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
    // Message-only windows are in no sibling list.
    if (w->messageOnly) return 0;
    auto& list = SiblingList(w);
    auto it = std::find(list.begin(), list.end(), hwnd);
    if (it == list.end()) return 0;
    switch (cmd) {
    case GW_HWNDFIRST:
        return list.front();
    case GW_HWNDLAST:
        return list.back();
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

bool IsChild(HWND parent, HWND hwnd) {
    Window* w = Find(hwnd);
    // A window is not its own child, and 0 has no children. Callers that mean the window or
    // something inside it test both.
    if (!parent) return false;
    while (w && w->parent) {
        if (w->parent == parent) return true;
        w = Find(w->parent);
    }
    return false;
}

HWND SetParent(HWND hwnd, HWND newParent) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign || w->destroying) return 0;
    Window* np = nullptr;
    if (newParent) {
        np = Find(newParent);
        if (!np) np = ForeignNode(newParent);
        // A window cannot move into itself or its descendants, since that would make a loop and
        // the upward walks over parents would not end.
        if (!np || np->destroying || np->messageOnly || newParent == hwnd ||
            IsChild(hwnd, newParent)) {
            DebugLog("SetParent: the new parent is not a window that can take this one");
            return 0;
        }
    }
    const HWND old = w->parent;
    if (old == newParent) return old;
    const bool wasVisible = Visible(w);
    // Has to come before the unlinking: afterwards the old parent, which must repaint this area,
    // could no longer be reached from the window.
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
    // Moving between a native place and the inside of another window creates or drops the system
    // window. Between two native places it is kept and just moved over.
    if (wasNative && !nowNative)
        DropNative(w);
    else if (!wasNative && nowNative)
        BecomeNative(w);
    else if (wasNative && nowNative)
        BackendRef().ReparentNative(hwnd, ParamsOf(w));
    // A system window made by BecomeNative has yet to be shown if ours is marked visible. This
    // does not activate it.
    if (w->native && (w->style & WS_VISIBLE)) BackendRef().ShowNative(hwnd, true, false);
    // The new system window needs the keyboard when the focused window is in this subtree, or key
    // input would stay with the old one.
    if (g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus)) && w->native)
        BackendRef().SetNativeFocus(hwnd);
    InvalidateWhole(w);
    return old;
}

bool ShowWindow(HWND hwnd, int cmd) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    const bool was = w->style & WS_VISIBLE;
    const bool show = cmd != SW_HIDE;
    // Returns the former state, not success, so false is normal for a window that was hidden.
    if (show == was) return was;
    if (show && w->native && !ParentOf(w)) {
        // Limits for sizing by the user, asked for as the system asks.
        MINMAXINFO mmi{};
        mmi.ptMaxSize = mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                              GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        // Values in force if the window leaves WM_GETMINMAXINFO alone: from 1x1 up to the size of
        // the virtual screen.
        mmi.ptMinTrackSize = {1, 1};
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
        if (!(w = FindAlive(hwnd))) return false;
        BackendRef().SetNativeSizeLimits(hwnd, mmi.ptMinTrackSize, mmi.ptMaxTrackSize);
    }
    SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    const bool activate = show && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE;
    // SetWindowPos sets the visible bit, calls the backend and sends the remaining messages, so
    // that both ways of showing a window behave alike.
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
    // Nothing to do when the state is already as asked: disabled and asked to disable, or enabled
    // and asked to enable.
    if (wasDisabled == !enable) return wasDisabled;
    if (!enable) {
        // Set before focus and capture are given up, so their handlers already see the window as
        // disabled.
        w->style |= WS_DISABLED;
        if (g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus))) SetFocus(0);
        if (g_capture && (g_capture == hwnd || IsChild(hwnd, g_capture))) ReleaseCapture();
    } else {
        w->style &= ~WS_DISABLED;
    }
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    return w && !w->foreign && !(w->style & WS_DISABLED);
}

// ---- placement --------------------------------------------------------------------------

bool SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                  std::int32_t cy, UINT flags) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign || w->messageOnly) return false;
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    // Filled in even for parts that do not change, so WM_WINDOWPOSCHANGING handlers see the real
    // place and not the caller's filler values.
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
    // The handler may have altered place, size and flags; from here on its version counts.
    flags = wp.flags;
    const Rect oldRect = w->rect;
    const bool wasVisible = Visible(w);
    Rect next = w->rect;
    if (!(flags & SWP_NOMOVE)) next = next.Offset(wp.x - next.left, wp.y - next.top);
    if (!(flags & SWP_NOSIZE)) {
        next.right = next.left + std::max(wp.cx, 0);
        next.bottom = next.top + std::max(wp.cy, 0);
    }
    const bool moved = next.left != oldRect.left || next.top != oldRect.top;
    const bool sized = next.Width() != oldRect.Width() || next.Height() != oldRect.Height();
    // The client area depends on the size, not on the position, so a plain move leaves it as it
    // is. SWP_FRAMECHANGED asks again at the same size.
    if (sized || (flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS nc;
        nc.rgrc[0] = next;
        nc.lppos = &wp;
        SendMessage(hwnd, WM_NCCALCSIZE, 1, LPARAM(&nc));
        if (!(w = FindAlive(hwnd))) return false;
        // Stored relative to the new corner, as at creation. This happens before the window's own
        // rectangle is updated, so during WM_NCCALCSIZE the window still reports the old one.
        w->client = Intersect(nc.rgrc[0], next).Offset(-next.left, -next.top);
        if (nc.rgrc[0].Empty()) w->client = {0, 0, 0, 0};
    }
    w->rect = next;
    if (!(flags & SWP_NOZORDER) && !w->messageOnly) {
        auto& list = SiblingList(w);
        // The style bit has to be right before LinkTop runs, since it decides on which side of the
        // topmost group the window lands.
        if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
        // Taken out first, so that the search for insertAfter and the insertion below work on a
        // list without this window.
        Unlink(w);
        if (insertAfter == HWND_BOTTOM) {
            list.push_back(hwnd);
        } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST ||
                   insertAfter == HWND_NOTOPMOST) {
            LinkTop(w);
        } else {
            auto it = std::find(list.begin(), list.end(), insertAfter);
            // Directly below the named sibling: with A, B in the list, inserting after A gives A,
            // X, B. If it is no sibling, the window goes to the front.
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
        if (g_capture && (g_capture == hwnd || IsChild(hwnd, g_capture))) ReleaseCapture();
        if (!(w = FindAlive(hwnd))) return false;
        if (g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus))) {
            Window* p = ParentOf(w);
            // The focus moves up to the parent, since keys must not go to a window that cannot be
            // seen.
            SetFocus(p && !p->foreign ? p->handle : 0);
            if (!(w = FindAlive(hwnd))) return false;
        }
        if (g_active == hwnd) g_active = 0;
    }
    if (w->native) {
        if (moved || sized) {
            // The surface must have the new size before the backend is told, as that call may lead
            // to the window being presented.
            w->surface.Resize(next.Width(), next.Height());
            BackendRef().MoveNative(hwnd, next);
        }
        if (showChanged)
            BackendRef().ShowNative(hwnd, w->style & WS_VISIBLE, !(flags & SWP_NOACTIVATE));
    }
    const bool nowVisible = Visible(w);
    if (!(flags & SWP_NOREDRAW)) {
        // The parent repaints the old place when the window left it or disappeared. The new place
        // is handled below.
        if (wasVisible && (moved || sized || !nowVisible)) InvalidateBehind(w, oldRect);
        if (nowVisible && (moved || sized || showChanged || (flags & SWP_FRAMECHANGED))) {
            InvalidateWhole(w);
            InvalidateBehind(w, next);
        }
    }
    // Embedded and child windows are not activated by being shown, because their top-level window
    // or the host decides on that.
    if (showChanged && nowVisible && !(flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) &&
        !(w->exStyle & WS_EX_NOACTIVATE))
        SetActiveWindow(hwnd);
    if (!(w = FindAlive(hwnd))) return true;
    // Carries the place actually reached, and adds SWP_NOMOVE or SWP_NOSIZE for what stayed the
    // same. DefWindowProc relies on these flags to choose between WM_MOVE and WM_SIZE.
    WINDOWPOS done{hwnd,
                   insertAfter,
                   w->rect.left,
                   w->rect.top,
                   w->rect.Width(),
                   w->rect.Height(),
                   flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE)};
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

namespace {
// Screen position of w's client area top-left.
bool ClientOrigin(Window* w, Point* out) {
    // Adds the window's offset and the client offset of its parent at each level. A foreign parent
    // ends the climb with its own screen place, and makes this fail if the backend does not know
    // it.
    Point p{w->client.left, w->client.top};
    Window* cur = w;
    while (true) {
        p.x += cur->rect.left;
        p.y += cur->rect.top;
        Window* par = ParentOf(cur);
        if (!par) break;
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
} // namespace

bool GetWindowRect(HWND hwnd, Rect* out) {
    Window* w = FindAlive(hwnd);
    if (!w || !out) return false;
    if (w->foreign) return BackendRef().ForeignGeometry(hwnd, out);
    // Steps back from the client area by its offset to reach the outer corner.
    Point o;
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

bool GetWindowBounds(HWND hwnd, Rect* out) {
    // The stored rectangle: relative to the parent for a child, unlike the screen coordinates of
    // GetWindowRect.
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
    Point o{0, 0};
    // Gets the client origin by mapping 0,0 to the screen, then subtracts it. A failed lookup
    // leaves the point untouched.
    if (!ClientToScreen(hwnd, &o) || !p) return false;
    p->x -= o.x;
    p->y -= o.y;
    return true;
}

int MapWindowPoints(HWND from, HWND to, Point* points, int count) {
    Point a{0, 0}, b{0, 0};
    if (from && !ClientToScreen(from, &a)) return 0;
    if (to && !ClientToScreen(to, &b)) return 0;
    for (int i = 0; i < count; ++i) {
        // 0 stands for the screen, whose origin is 0,0. From a client area at 100 to one at 30, a
        // point at 5 becomes 75.
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
    // The shift packed into two 16-bit halves. It is 0 on failure but also when both windows share
    // an origin, so 0 alone does not prove an error.
    return MakeLParam(a.x - b.x, a.y - b.y);
}

HWND WindowFromPoint(Point screen) {
    LRESULT hit;
    return HitTest(screen, 0, &hit);
}

HWND ChildWindowFromPoint(HWND parent, Point client) {
    Window* w = FindAlive(parent);
    if (!w) return 0;
    // Looks one level down and sends no hit-test message, unlike WindowFromPoint. The first match
    // is the topmost.
    for (HWND c : w->children) {
        Window* cw = Find(c);
        if (cw && (cw->style & WS_VISIBLE) && cw->rect.Contains(client)) return c;
    }
    return Rect{0, 0, w->client.Width(), w->client.Height()}.Contains(client) ? parent : 0;
}

bool SetWindowRgn(HWND hwnd, std::optional<Region> region, bool redraw) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    // The old outline is still in force here. A smaller new shape uncovers parts that the parent
    // must repaint.
    if (Visible(w) && redraw) InvalidateBehind(w, w->rect);
    w->shape = std::move(region);
    if (w->native) BackendRef().SetNativeShape(hwnd, w->shape);
    if (redraw) InvalidateWhole(w);
    return true;
}

bool GetWindowRgn(HWND hwnd, Region* out) {
    Window* w = FindAlive(hwnd);
    if (!w || !w->shape || !out) return false;
    *out = *w->shape;
    return true;
}

// ---- messages ---------------------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FindAlive(hwnd);
    if (!w) return 0;
    if (w->foreign) {
        BackendRef().ForwardToForeign(hwnd, msg, wParam, lParam);
        return 0;
    }
    // The tree and the window procedures are meant for the owning thread, so a call from another
    // one is logged and dropped with 0, not passed across.
    if (w->thread != ThisThread()) {
        DebugLog("SendMessage from another thread is not supported; use PostMessage");
        return 0;
    }
    if (HasHook(WH_CALLWNDPROC)) {
        // The hook sees the message before the procedure does, and its result does not stop the
        // delivery.
        CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
        CallHooks(WH_CALLWNDPROC, 0, HC_ACTION, 1, LPARAM(&cwp));
    }
    return Deliver(hwnd, msg, wParam, lParam);
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard lock(g_postMutex);
        std::uint64_t thread = ThisThread();
        // Without a window the message goes to the calling thread's own queue, created here if
        // need be.
        if (hwnd) {
            auto it = g_windowThread.find(hwnd);
            if (it == g_windowThread.end()) return false;
            thread = it->second;
        }
        auto& slot = g_queues[thread];
        if (!slot) slot = std::make_shared<ThreadQueue>();
        q = slot;
    }
    {
        std::lock_guard lock(q->mutex);
        // Posted messages carry no cursor position: g_cursorPos has no lock and this may be
        // another thread.
        q->posted.push_back(MSG{hwnd, msg, wParam, lParam, Now(), {}});
    }
    q->Wake();
    return true;
}

bool PostThreadMessage(std::uint64_t threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard lock(g_postMutex);
        auto it = g_queues.find(threadId);
        // Unlike PostMessage this creates no queue, so an id that never had one, or whose thread
        // has ended, gives false.
        if (it == g_queues.end()) return false;
        q = it->second;
    }
    {
        std::lock_guard lock(q->mutex);
        q->posted.push_back(MSG{0, msg, wParam, lParam, Now(), {}});
    }
    q->Wake();
    return true;
}

std::uint64_t GetCurrentThreadId() {
    // Makes sure the queue exists before the id is given out; otherwise PostThreadMessage to it
    // would fail.
    MyQueue();
    return ThisThread();
}

void PostQuitMessage(int exitCode) {
    auto q = MyQueue();
    {
        std::lock_guard lock(q->mutex);
        q->quit = true;
        q->quitCode = exitCode;
    }
    q->Wake();
}

bool PeekMessage(MSG* out, HWND hwnd, UINT min, UINT max, UINT remove) {
    // Lets the backend queue new input first. The order after that is posted and input messages,
    // painting, timers and last WM_QUIT.
    BackendRef().Poll();
    auto q = MyQueue();
    const bool doRemove = remove & PM_REMOVE;
    // Posted and input messages, in arrival order.
    while (true) {
        // The lock is held just while one message is taken out, so hooks run without it and may
        // post messages themselves.
        MSG m;
        bool found = false;
        {
            std::lock_guard lock(q->mutex);
            for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
                if (!InFilter(it->hwnd, hwnd) || !InRange(it->message, min, max)) continue;
                m = *it;
                // Erasing invalidates the iterator, hence the break right after.
                if (doRemove) q->posted.erase(it);
                found = true;
                break;
            }
        }
        if (!found) break;
        if (doRemove && IsMouseMessage(m.message) && HasHook(WH_MOUSE)) {
            const bool nc = m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCXBUTTONUP;
            // Non-client messages carry their hit code in the low word of wParam; client messages
            // are by definition HTCLIENT.
            MOUSEHOOKSTRUCT mh{m.pt, m.hwnd, nc ? UINT(LoWord(m.wParam)) : UINT(HTCLIENT), 0};
            // A result other than zero swallows the message, which has already been removed; the
            // search goes on with the next one.
            if (CallHooks(WH_MOUSE, 0, HC_ACTION, m.message, LPARAM(&mh))) continue;
        }
        // Gets a pointer to the copy that is handed out, so the hook can change the message, for
        // example to suppress it.
        if (doRemove && HasHook(WH_GETMESSAGE))
            CallHooks(WH_GETMESSAGE, 0, HC_ACTION, PM_REMOVE, LPARAM(&m));
        State().current = m;
        if (out) *out = m;
        return true;
    }
    if (InRange(WM_PAINT, min, max)) {
        // Built anew from the update regions and not removed even with PM_REMOVE: it comes back
        // until the window has been painted or validated. The filter for thread messages excludes
        // it.
        if (Window* w = FindPaint(hwnd == HWND(-1) ? 0 : hwnd); w && hwnd != HWND(-1)) {
            MSG m{w->handle, WM_PAINT, 0, 0, Now(), g_cursorPos};
            if (out) *out = m;
            return true;
        }
    }
    if (InRange(WM_TIMER, min, max)) {
        const std::int64_t now = TickCount();
        for (Timer& t : State().timers) {
            if (t.dueMs > now || !InFilter(t.hwnd, hwnd)) continue;
            MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), Now(), g_cursorPos};
            // Counted from now and not from the missed time: after a 35 ms delay a 10 ms timer
            // gives one message, not three. When just peeking, the timer stays due.
            if (doRemove) t.dueMs = now + t.interval;
            if (out) *out = m;
            return true;
        }
    }
    {
        std::lock_guard lock(q->mutex);
        // Tested without regard to the filters, so a loop that waits for one kind of message still
        // hears that it should end. Removing it clears the request.
        if (q->quit) {
            MSG m{0, WM_QUIT, WPARAM(q->quitCode), 0, Now(), g_cursorPos};
            if (doRemove) q->quit = false;
            if (out) *out = m;
            return true;
        }
    }
    return false;
}

bool GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
    const bool filtered = hwnd != 0 || min != 0 || max != 0;
    while (!PeekMessage(msg, hwnd, min, max, PM_REMOVE)) {
        const std::int64_t before = TickCount();
        WaitMessage(-1);
        // The wait ends at once while messages the filter leaves alone are queued; without a
        // pause that would be a busy loop for as long as they stay.
        if (filtered && TickCount() == before)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // False for WM_QUIT alone, which ends the usual loop. The pointer must not be null, as it is
    // read here.
    return msg->message != WM_QUIT;
}

bool TranslateMessage(const MSG*) {
    // Characters are queued with their key when the input arrives.
    return false;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    // A timer procedure replaces the window procedure and also works for thread timers, which have
    // no window.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, Now());
        return 0;
    }
    Window* w = FindAlive(msg->hwnd);
    if (!w || w->foreign) return 0;
    State().current = *msg;
    if (msg->message == WM_PAINT) {
        w->beganPaint = false;
        // The serial from before the call shows whether the handler changed the paint state. If it
        // did, its new damage must survive the clean-up below.
        const std::uint64_t serial = w->paintSerial;
        LRESULT r = Deliver(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
        // A window procedure that neither painted nor invalidated again would be asked
        // again for ever: what it left unpainted counts as painted.
        if ((w = FindAlive(msg->hwnd)) && !w->beganPaint && w->paintSerial == serial) {
            w->update.Clear();
            w->erase = false;
            w->ncPaint = false;
        }
        return r;
    }
    return Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool WaitMessage(int timeoutMs) {
    auto q = MyQueue();
    {
        std::lock_guard lock(q->mutex);
        // Checked before sleeping, as the messages may have come while no one was waiting.
        if (!q->posted.empty() || q->quit) return true;
    }
    // Damage does not show in the queue, so it is looked for separately.
    if (FindPaint(0)) return true;
    const std::int64_t now = TickCount();
    for (const Timer& t : State().timers) {
        // Shortens the wait to the next timer: with 100 ms asked for and a timer due in 30 ms it
        // becomes 30. An overdue timer gives 0 and returns at once, and a negative timeout waits
        // without limit if there are no timers.
        const std::int64_t left = std::max<std::int64_t>(t.dueMs - now, 0);
        if (timeoutMs < 0 || left < timeoutMs) timeoutMs = int(left);
    }
    if (timeoutMs == 0) return true;
#ifdef _WIN32
    BackendRef().Poll();
    std::unique_lock lock(q->mutex);
    // Rechecked under the lock on each wake-up, which covers spurious ones and wakes sent before
    // the wait began.
    const auto ready = [&] { return q->wake || !q->posted.empty() || q->quit; };
    bool any = true;
    if (timeoutMs < 0)
        q->woken.wait(lock, ready);
    else
        any = q->woken.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    // Used up here, so that the next wait sleeps again. The result is false when the time ran out,
    // even if it ran out for a timer.
    q->wake = false;
    return any;
#else
    pollfd fds[2] = {{q->wakeFd, POLLIN, 0}, {BackendRef().EventFd(), POLLIN, 0}};
    // A backend without a descriptor gives a negative one and is then left out of the poll.
    const int n = fds[1].fd >= 0 ? 2 : 1;
    // Backends may hold events already read from their connection: poll them first.
    BackendRef().Poll();
    {
        std::lock_guard lock(q->mutex);
        if (!q->posted.empty()) return true;
    }
    const int r = poll(fds, nfds_t(n), timeoutMs);
    if (fds[0].revents & POLLIN) {
        std::uint64_t v;
        // Resets the counter; left readable, it would end the next waits immediately.
        [[maybe_unused]] auto got = read(q->wakeFd, &v, sizeof v);
    }
    return r > 0;
#endif
}

bool ProcessPendingMessages() {
    MSG m;
    int guard = 0;
    // Runs until nothing is left and does not block, for hosts that call in at intervals. After
    // WM_QUIT it returns false, with the request consumed.
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) return false;
        TranslateMessage(&m);
        DispatchMessage(&m);
        // Windows that invalidate themselves while painting keep the queue non-empty;
        // leave the rest for the next step instead of spinning here.
        if (++guard > 10000) break;
    }
    return true;
}

int BackendEventFd() {
    return BackendRef().EventFd();
}
std::uint32_t GetMessageTime() {
    return State().current.time;
}
Point GetMessagePos() {
    return State().current.pt;
}
LPARAM GetMessageExtraInfo() {
    return 0;
}

// ---- input state ------------------------------------------------------------------------

HWND SetCapture(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    const HWND old = g_capture;
    if (!w || w->foreign || w->destroying) return old;
    if (old == hwnd) return old;
    // Set before the messages, so that handlers asking GetCapture see the new state.
    g_capture = hwnd;
    if (IsWindow(old)) {
        // The old grab is released only when the capture moves to another system window; within
        // one, the grab can stay.
        if (HWND n = RootNative(old); n && n != RootNative(hwnd))
            BackendRef().GrabPointer(n, false);
        SendMessage(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
    }
    // The WM_CAPTURECHANGED handler may have captured or released again, in which case its choice
    // stands.
    if (g_capture == hwnd)
        if (HWND n = RootNative(hwnd)) BackendRef().GrabPointer(n, true);
    return old;
}

bool ReleaseCapture() {
    const HWND old = g_capture;
    if (!old) return true;
    // Cleared first, so a handler that calls ReleaseCapture again finds nothing to do.
    g_capture = 0;
    if (HWND n = RootNative(old)) BackendRef().GrabPointer(n, false);
    if (IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() {
    return g_capture;
}

HWND SetFocus(HWND hwnd) {
    const HWND old = g_focus;
    if (hwnd) {
        Window* w = FindAlive(hwnd);
        if (!w) w = ForeignNode(hwnd);
        if (!w || w->destroying || w->messageOnly) return 0;
        if (w->foreign) {
            // The keyboard goes to the host's window: none of ours keeps it.
            g_focus = 0;
            if (IsWindow(old)) SendMessage(old, WM_KILLFOCUS, 0, 0);
            BackendRef().ForwardToForeign(hwnd, WM_SETFOCUS, 0, 0);
            return old;
        }
    }
    if (hwnd == old) return old;
    // The top-level window is activated first, because default WM_ACTIVATE handling focuses that
    // window itself. Setting g_focus afterwards makes the requested window win. An embedded root
    // has WS_CHILD and leaves activation to the host.
    if (hwnd) {
        HWND top = GetAncestor(hwnd, GA_ROOT);
        if (top != g_active && !(GetWindowLongPtr(top, GWL_STYLE) & WS_CHILD)) SetActiveWindow(top);
        if (!IsWindow(hwnd)) return 0;
    }
    g_focus = hwnd;
    if (IsWindow(old)) SendMessage(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus or destroyed the window, so WM_SETFOCUS
    // goes out only if this choice still holds.
    if (hwnd && g_focus == hwnd && IsWindow(hwnd)) {
        if (HWND n = RootNative(hwnd)) BackendRef().SetNativeFocus(n);
        SendMessage(hwnd, WM_SETFOCUS, WPARAM(old), 0);
    }
    return old;
}

HWND GetFocus() {
    return g_focus;
}

HWND SetActiveWindow(HWND hwnd) {
    const HWND old = g_active;
    if (hwnd && !IsWindow(hwnd)) return 0;
    // A child cannot be active itself; its outermost window is taken instead.
    if (hwnd) hwnd = GetAncestor(hwnd, GA_ROOT);
    if (hwnd == old) return old;
    // Set before the messages: a focus change made in a handler then finds the window active and
    // does not start over. The check further down notices if a handler activated another one.
    g_active = hwnd;
    if (IsWindow(old)) {
        SendMessage(old, WM_NCACTIVATE, 0, 0);
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, LPARAM(hwnd));
    }
    if (hwnd && g_active == hwnd && IsWindow(hwnd)) {
        SendMessage(hwnd, WM_NCACTIVATE, 1, 0);
        SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, LPARAM(old));
    }
    return old;
}

HWND GetActiveWindow() {
    return g_active;
}

bool TrackMouseEvent(HWND hwnd, UINT flags) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    if (flags & TME_CANCEL) {
        w->trackLeave = false;
        return true;
    }
    if (flags & TME_LEAVE) {
        // The pointer is not over the window, so a leave would not come by itself; it is queued at
        // once to keep the caller from waiting for it.
        if (g_hover != hwnd)
            PostInput(hwnd, WM_MOUSELEAVE, 0, 0);
        else
            w->trackLeave = true;
    }
    return true;
}

std::int16_t GetKeyState(std::uint32_t vk) {
    const std::uint8_t s = g_keys[vk & 0xFF];
    // Bit 0x8000 makes the result negative while the key is down; bit 1 is the toggle state.
    return std::int16_t((s & 0x80 ? 0x8000 : 0) | (s & 1));
}

std::int16_t GetAsyncKeyState(std::uint32_t vk) {
    // Reports the same recorded state without the toggle bit, so it is no fresher than the last
    // input event.
    return std::int16_t(GetKeyState(vk) & 0x8000);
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
    // Switched away before the backend frees it, so that the current cursor does not name a
    // destroyed one.
    if (g_cursor == cursor) SetCursor(IDC_ARROW);
    BackendRef().DestroyCursor(cursor);
    return true;
}

HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR old = g_cursor;
    g_cursor = cursor;
    if (old != cursor) ApplyCursor();
    return old;
}

HCURSOR GetCursor() {
    return g_cursor;
}

int ShowCursor(bool show) {
    // A counter, not a switch: two hides need two shows. The backend is told only when the sign
    // changes, that is between 0 and -1.
    const bool was = g_cursorCount >= 0;
    g_cursorCount += show ? 1 : -1;
    if (was != (g_cursorCount >= 0)) ApplyCursor();
    return g_cursorCount;
}

bool GetCursorPos(Point* p) {
    if (!p) return false;
    *p = g_cursorPos;
    return true;
}

bool SetCursorPos(std::int32_t x, std::int32_t y) {
    // Recorded at once, so GetCursorPos gives the new place even if the backend cannot move the
    // pointer and returns false.
    g_cursorPos = {x, y};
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

// ---- paint ------------------------------------------------------------------------------

bool InvalidateRect(HWND hwnd, const Rect* rect, bool erase) {
    return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool InvalidateRgn(HWND hwnd, const Region* region, bool erase) {
    return RedrawWindow(hwnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool ValidateRect(HWND hwnd, const Rect* rect) {
    return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

bool RedrawWindow(HWND hwnd, const Rect* rect, const Region* region, UINT flags) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    Region r =
        region ? *region : Region(rect ? *rect : Rect{0, 0, w->client.Width(), w->client.Height()});
    InvalidateInternal(w, r, flags);
    // Paints before returning; without these flags the painting waits for the message loop.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return true;
}

bool UpdateWindow(HWND hwnd) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    // The window, then its children, like the queue would hand them out.
    for (int guard = 0; guard < 64; ++guard) {
        Window* p = PaintCandidate(w, hwnd, true);
        if (!p) break;
        MSG m{p->handle, WM_PAINT, 0, 0, Now(), g_cursorPos};
        DispatchMessage(&m);
        if (!(w = FindAlive(hwnd))) break;
    }
    return true;
}

bool GetUpdateRect(HWND hwnd, Rect* out, bool erase) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return false;
    if (out) *out = w->update.Bounds();
    (void)erase;
    // Reports pending damage and leaves it in place.
    return !w->update.Empty();
}

int GetUpdateRgn(HWND hwnd, Region* out, bool erase) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return 0;
    if (out) *out = w->update;
    (void)erase;
    // The Windows codes for an empty, a rectangular and a complex region; 0 is an error.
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

// ---- timers and hooks -------------------------------------------------------------------

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t elapseMs, TIMERPROC proc) {
    if (hwnd && !IsWindow(hwnd)) return 0;
    if (Window* w = FindAlive(hwnd); w && w->destroying) return 0;
    // At least 10 ms, so that a zero interval does not make the timer due on each fetch and keep
    // the thread from sleeping.
    elapseMs = std::clamp<std::uint32_t>(elapseMs, 10, 0x7FFFFFFF);
    auto& timers = State().timers;
    if (!hwnd) {
        auto it = std::find_if(timers.begin(), timers.end(),
                               [&](const Timer& t) { return t.hwnd == 0 && t.id == id; });
        // For a thread timer the given id counts only if such a timer exists and is to be
        // restarted. Otherwise a new one is issued, and the caller must use the returned id to
        // stop it.
        if (id == 0 || it == timers.end()) id = ++State().nextTimerId;
    }
    for (Timer& t : timers)
        if (t.hwnd == hwnd && t.id == id) {
            // Setting an existing timer restarts it with the new interval instead of adding a
            // second one.
            t.interval = elapseMs;
            t.dueMs = TickCount() + elapseMs;
            t.proc = proc;
            return hwnd ? (id ? id : 1) : id;
        }
    timers.push_back(Timer{hwnd, id, elapseMs, TickCount() + elapseMs, proc});
    return hwnd ? (id ? id : 1) : id;
}

bool KillTimer(HWND hwnd, std::uintptr_t id) {
    auto& timers = State().timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end()) return false;
    timers.erase(it);
    return true;
}

HHOOK SetWindowsHookEx(int idHook, HookProc proc) {
    if (!proc || (idHook != WH_CALLWNDPROC && idHook != WH_MOUSE && idHook != WH_GETMESSAGE))
        return 0;
    auto& hooks = State().hooks;
    // At the front, so the newest hook runs first and decides whether older ones run at all.
    hooks.insert(hooks.begin(), Hook{g_nextHook++, idHook, std::move(proc)});
    return hooks.front().handle;
}

bool UnhookWindowsHookEx(HHOOK hook) {
    auto& hooks = State().hooks;
    auto it =
        std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == hooks.end()) return false;
    hooks.erase(it);
    return true;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    auto& hooks = State().hooks;
    // Continues with the next older hook of the same kind. An unknown handle gives 0, also when a
    // hook removed itself before calling this.
    for (std::size_t i = 0; i < hooks.size(); ++i)
        if (hooks[i].handle == hook) return CallHooks(hooks[i].id, i + 1, code, wParam, lParam);
    return 0;
}

// ---- monitors and metrics -----------------------------------------------------------------

namespace {
std::vector<MonitorRecord> Monitors() {
    auto m = BackendRef().Monitors();
    // Callers use front() without a check, so the list must not be empty. With no monitor known,
    // one of 1024x768 at 96 DPI stands in.
    if (m.empty()) m.push_back({{0, 0, 1024, 768}, {0, 0, 1024, 768}, 96, 96, 96, 96, true});
    return m;
}
std::int64_t Distance(const Rect& r, Point p) {
    // Right and bottom edges are exclusive, hence the +1: with right = 1024 the last pixel is
    // 1023, and x = 1030 is 7 away. The result is squared, which is enough for comparing.
    std::int64_t dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    std::int64_t dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}
} // namespace

std::vector<HMONITOR> EnumDisplayMonitors() {
    std::vector<HMONITOR> out;
    // A monitor handle is its place in the list plus 1, so that 0 can mean none. It holds only as
    // long as the backend keeps the order.
    for (std::size_t i = 0; i < Monitors().size(); ++i)
        out.push_back(HMONITOR(i + 1));
    return out;
}

HMONITOR MonitorFromPoint(Point p, std::uint32_t flags) {
    auto ms = Monitors();
    std::size_t best = 0, primary = 0;
    std::int64_t bestD = -1;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        if (ms[i].primary) primary = i;
        if (ms[i].monitor.Contains(p)) return HMONITOR(i + 1);
        std::int64_t d = Distance(ms[i].monitor, p);
        // Strictly nearer, so the earlier monitor wins a tie; the negative start value lets the
        // first one in.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    if (flags == MONITOR_DEFAULTTONULL) return 0;
    return HMONITOR((flags == MONITOR_DEFAULTTOPRIMARY ? primary : best) + 1);
}

HMONITOR MonitorFromRect(const Rect& r, std::uint32_t flags) {
    auto ms = Monitors();
    std::int64_t bestArea = 0;
    HMONITOR best = 0;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        Rect in = Intersect(ms[i].monitor, r);
        std::int64_t a = std::int64_t(in.Width()) * in.Height();
        // The largest overlap wins. Areas are 64 bits wide, since the product of two 32-bit
        // lengths could overflow.
        if (a > bestArea) {
            bestArea = a;
            best = HMONITOR(i + 1);
        }
    }
    if (best) return best;
    // Without an overlap the middle of the rectangle decides, and the flags apply there.
    return MonitorFromPoint({r.left + r.Width() / 2, r.top + r.Height() / 2}, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, std::uint32_t flags) {
    Rect r;
    if (!GetWindowRect(hwnd, &r))
        return flags == MONITOR_DEFAULTTONULL ? 0 : MonitorFromPoint({}, flags);
    return MonitorFromRect(r, flags);
}

bool GetMonitorInfo(HMONITOR monitor, MONITORINFO* out) {
    auto ms = Monitors();
    // Rejects 0 and handles beyond the list, for example after a monitor was unplugged.
    if (monitor < 1 || std::size_t(monitor) > ms.size() || !out) return false;
    const auto& m = ms[std::size_t(monitor) - 1];
    out->rcMonitor = m.monitor;
    out->rcWork = m.work;
    out->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    return true;
}

bool GetDpiForMonitor(HMONITOR monitor, MonitorDpiType type, std::uint32_t* x, std::uint32_t* y) {
    auto ms = Monitors();
    if (monitor < 1 || std::size_t(monitor) > ms.size()) return false;
    const auto& m = ms[std::size_t(monitor) - 1];
    const bool raw = type == MDT_RAW_DPI;
    if (x) *x = raw ? m.rawDpiX : m.dpiX;
    if (y) *y = raw ? m.rawDpiY : m.dpiY;
    return true;
}

int GetDisplayFrequency() {
    return BackendRef().DisplayFrequency();
}

int GetSystemMetrics(int index) {
    auto ms = Monitors();
    // The first monitor serves as primary if none is marked so. The virtual screen is the union of
    // the monitors, so its left and top may be negative.
    Rect primary = ms.front().monitor, virt;
    for (const auto& m : ms) {
        if (m.primary) primary = m.monitor;
        virt = Union(virt, m.monitor);
    }
    switch (index) {
    case SM_CXSCREEN:
        return primary.Width();
    case SM_CYSCREEN:
        return primary.Height();
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_XVIRTUALSCREEN:
        return virt.left;
    case SM_YVIRTUALSCREEN:
        return virt.top;
    case SM_CXVIRTUALSCREEN:
        return virt.Width();
    case SM_CYVIRTUALSCREEN:
        return virt.Height();
    case SM_CMONITORS:
        return int(ms.size());
    case SM_CONVERTIBLESLATEMODE:
        return 1; // not a slate
    default:
        return 0; // no touch digitizer, no tablet, not docked
    }
}

Rect GetWorkArea() {
    auto ms = Monitors();
    for (const auto& m : ms)
        if (m.primary) return m.work;
    return ms.front().work;
}

bool IsProcessDpiAware() {
    return true;
}

int GetScreenPPI() {
    auto ms = Monitors();
    for (const auto& m : ms)
        if (m.primary) return int(m.dpiY);
    return int(ms.front().dpiY);
}

// ---- input ------------------------------------------------------------------------------

namespace {

// A double click counts as such only on the press; the release is the ordinary one.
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
        // Only the left button keeps its double click outside the client area; for the others it
        // arrives as a plain press.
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

// Common path of moves and buttons: find the target, let it set the cursor, activate it on a
// press, detect double clicks, then queue the message. The earlier steps are sent at once, the
// mouse message itself is queued.
void RouteMouse(UINT clientMsg, WPARAM extra, Point screen, HWND native, MouseButton button) {
    g_cursorPos = screen;
    LRESULT hit = HTCLIENT;
    HWND target = g_capture;
    // With a capture there is no hit test: hit stays HTCLIENT, so the capturing window gets client
    // messages even for points outside it, and the hover does not change.
    if (!target) {
        target = HitTest(screen, native, &hit);
        TrackHover(target);
    }
    if (!target) return;
    const bool isDown = clientMsg == WM_LBUTTONDOWN || clientMsg == WM_RBUTTONDOWN ||
                        clientMsg == WM_MBUTTONDOWN || clientMsg == WM_XBUTTONDOWN;
    if (!g_capture) {
        // Sent before the mouse message, so the cursor is right when the window sees the move. The
        // high word names the message that caused it.
        SendMessage(target, WM_SETCURSOR, WPARAM(target),
                    MakeLParam(std::int32_t(hit), std::int32_t(clientMsg)));
        ApplyCursor();
    }
    if (!IsWindow(target)) return;
    if (isDown && !g_capture) {
        HWND top = GetAncestor(target, GA_ROOT);
        Window* tw = FindAlive(top);
        // A press in a window that is not active asks it first whether it wants to become so. The
        // press itself is dropped for the two answers that eat it.
        if (tw && top != g_active && !(tw->exStyle & WS_EX_NOACTIVATE)) {
            LRESULT r = SendMessage(target, WM_MOUSEACTIVATE, WPARAM(top),
                                    MakeLParam(std::int32_t(hit), std::int32_t(clientMsg)));
            if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && IsWindow(top)) {
                if (tw->style & WS_CHILD) {
                    // An embedded window: the host owns activation; take the focus.
                    if (!(g_focus == top || IsChild(top, g_focus))) SetFocus(top);
                } else {
                    SetActiveWindow(top);
                }
            }
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
        }
    }
    if (!IsWindow(target)) return;
    UINT msg = clientMsg;
    if (isDown) {
        Window* w = FindAlive(target);
        const std::uint32_t now = Now();
        // A second press of the same button within 500 ms and 2 pixels each way, and only for
        // classes that ask for double clicks. The unsigned difference stays right when the time
        // wraps.
        const bool dbl = w && (w->classStyle & CS_DBLCLKS) && g_lastClick.hwnd == target &&
                         g_lastClick.msg == clientMsg &&
                         now - g_lastClick.time <= GetDoubleClickTime() &&
                         std::abs(g_lastClick.pt.x - screen.x) <= 2 &&
                         std::abs(g_lastClick.pt.y - screen.y) <= 2;
        if (dbl) {
            msg = ButtonMessage(button, true, true);
            // Forgotten after a double click, so a third quick press starts a new pair.
            g_lastClick.hwnd = 0;
        } else {
            g_lastClick = {target, clientMsg, now, screen};
        }
    }
    if (hit == HTCLIENT) {
        Point p = screen;
        ScreenToClient(target, &p);
        PostInput(target, msg, MouseKeys() | extra, MakeLParam(p.x, p.y));
    } else {
        // Outside the client area the position stays in screen coordinates and wParam carries the
        // hit code instead of the key flags.
        PostInput(target, NonClient(msg), WPARAM(hit) | extra, MakeLParam(screen.x, screen.y));
    }
}

} // namespace

void InputMouseMove(Point screen, HWND native) {
    RouteMouse(WM_MOUSEMOVE, 0, screen, native, MouseButton::Left);
}

void InputMouseButton(MouseButton button, bool down, Point screen, HWND native) {
    // Recorded before routing, because the message's key flags are read from this state.
    SetKey(ButtonVk(button), down);
    WPARAM extra = 0;
    // The two extra buttons share one message, and the high word of wParam tells them apart.
    if (button == MouseButton::X1) extra = WPARAM(XBUTTON1) << 16;
    if (button == MouseButton::X2) extra = WPARAM(XBUTTON2) << 16;
    RouteMouse(ButtonMessage(button, down, false), extra, screen, native, button);
}

void InputMouseWheel(int delta, bool horizontal, Point screen, HWND native) {
    // The wheel goes to the capturing window, else to the one under the pointer, and to the
    // focused window if there is none. No cursor or hover change goes with it.
    g_cursorPos = screen;
    LRESULT hit;
    HWND target = g_capture ? g_capture : HitTest(screen, native, &hit);
    if (!target) target = g_focus;
    if (!target) return;
    // The signed step sits in the high word of wParam: -120 becomes 0xFF88. The cast through 16
    // bits keeps its sign from spilling over the key flags.
    PostInput(target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
              MouseKeys() | (WPARAM(std::uint16_t(std::int16_t(delta))) << 16),
              MakeLParam(screen.x, screen.y));
}

void InputMouseLeftWindows() {
    TrackHover(0);
}

void InputKey(std::uint32_t vk, bool down, char32_t text, std::uint32_t scanCode, bool extended) {
    // Read before the state changes, since it tells auto-repeat from a new press.
    const bool wasDown = g_keys[vk & 0xFF] & 0x80;
    SetKey(vk, down);
    // The general Shift, Ctrl and Alt keys stay down as long as either side is: with both Shifts
    // held, letting go of one does not end Shift.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT)
        SetKey(VK_SHIFT, (g_keys[VK_LSHIFT] | g_keys[VK_RSHIFT]) & 0x80);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL)
        SetKey(VK_CONTROL, (g_keys[VK_LCONTROL] | g_keys[VK_RCONTROL]) & 0x80);
    if (vk == VK_LMENU || vk == VK_RMENU)
        SetKey(VK_MENU, (g_keys[VK_LMENU] | g_keys[VK_RMENU]) & 0x80);
    // Windows receive the general code for a modifier; left and right can be asked for through
    // GetKeyState.
    std::uint32_t sendVk = vk;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) sendVk = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) sendVk = VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) sendVk = VK_MENU;
    // With no focused window the active one gets the keys. Without either the state is still
    // recorded, but no message is queued.
    HWND target = g_focus ? g_focus : g_active;
    if (!target) return;
    const bool alt = g_keys[VK_MENU] & 0x80;
    const bool ctrl = g_keys[VK_CONTROL] & 0x80;
    // Alt without Ctrl makes a system key, as do F10 and Alt itself. Ctrl with Alt is left out,
    // because that is how AltGr arrives and its characters are normal text.
    const bool sys = (alt && !ctrl) || sendVk == VK_F1 + 9 || (sendVk == VK_MENU && !ctrl);
    const UINT msg = sys ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    // The layout of the Windows API: repeat count 1, scan code from bit 16, extended in bit 24,
    // Alt in 29, formerly down in 30, release in 31. Scan code 0x1E gives 0x001E0001 on a first
    // press and 0xC01E0001 on release.
    const LPARAM l = LPARAM(std::uint32_t(1 | ((scanCode & 0xFF) << 16) |
                                          (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                                          (wasDown ? 1u << 30 : 0) | (down ? 0 : 1u << 31)));
    PostInput(target, msg, sendVk, l);
    if (down && text) {
        const UINT charMsg = sys ? WM_SYSCHAR : WM_CHAR;
        if (text >= 0x10000) {
            // Characters above 0xFFFF go out as two messages with a surrogate pair: U+1F600 leaves
            // 0xF600, which gives 0xD83D and then 0xDE00.
            const char32_t v = text - 0x10000;
            PostInput(target, charMsg, WPARAM(0xD800 + (v >> 10)), l);
            PostInput(target, charMsg, WPARAM(0xDC00 + (v & 0x3FF)), l);
        } else {
            PostInput(target, charMsg, WPARAM(text), l);
        }
    }
}

void InputModifiers(bool shift, bool ctrl, bool alt) {
    // Corrects modifiers that changed while another program had the keyboard. A release clears
    // both sides; a press sets just the general key, since the side is not known. No messages are
    // sent.
    auto sync = [](std::uint32_t vk, std::uint32_t left, std::uint32_t right, bool down) {
        if (bool(g_keys[vk] & 0x80) == down) return;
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

void InputNativeFocus(HWND native, bool gained) {
    if (gained) {
        // A window inside that already has the focus keeps it, so the system's report does not
        // pull it up to the outer window.
        if (!(g_focus == native || IsChild(native, g_focus))) SetFocus(native);
    } else if (g_focus == native || IsChild(native, g_focus)) {
        SetFocus(0);
    }
}

void InputNativeActivate(HWND native, bool active) {
    if (active) {
        SetActiveWindow(native);
    } else if (g_active == native) {
        SetActiveWindow(0);
        // A copy, and each handle is checked, since the handlers may destroy windows on the way.
        for (HWND h : std::vector<HWND>(g_topLevels))
            if (IsWindow(h)) SendMessage(h, WM_ACTIVATEAPP, 0, 0);
    }
}

void InputNativeMoved(HWND native, const Rect& rect) {
    Window* w = FindAlive(native);
    if (!w || !w->native) return;
    // Ends the echo: a move made by SetWindowPos is already recorded when the system reports it
    // back.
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
    // Queued rather than destroyed at once, so the window can ask or refuse in its WM_CLOSE
    // handler. DefWindowProc destroys it.
    if (IsWindow(native)) PostInput(native, WM_CLOSE, 0, 0);
}

void InputNativeDestroyed(HWND native) {
    Window* w = FindAlive(native);
    if (!w) return;
    DestroyWindow(native); // the backend knows its side is gone already
}

void InputForeignGone(HWND foreign) {
    Window* w = Find(foreign);
    // A window of our own with this handle is left alone; its end is reported through
    // InputNativeDestroyed.
    if (!w || !w->foreign) return;
    // The backend knows that the system took our windows in it along.
    UnregisterForeign(foreign);
}

} // namespace tandem

// Message queues: one per thread, posted and input messages in arrival order, sent messages
// straight to the window procedure, and the loop calls (PeekMessage, GetMessage,
// DispatchMessage, WaitMessage).
#include "platform/window_internal.h"

#include "platform/clock.h"
#include "platform/debug_log.h"

#ifdef _WIN32
#include <chrono>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tandem {
namespace detail {

Globals& G() {
    static Globals g;
    return g;
}

// Per-thread objects: trivial thread-locals pointing at what G() owns. A thread's state and
// queue go when it ends, through a key of the system rather than thread-local objects with
// destructors: those would keep a library that uses the window system loaded after its host
// unloads it, and its shutdown from running.
namespace {

thread_local std::uint64_t t_id = 0;
thread_local ThreadState* t_state = nullptr; // owned by G().threadStates
thread_local ThreadQueue* t_queue = nullptr; // owned by G().queues

// Thread ids of our own: the system reuses a finished thread's id, and the next thread must
// not inherit that thread's queue (its posted messages, a pending quit).
std::atomic<std::uint64_t> g_nextThread{1};

void EndThread(void* value) {
    const auto id = std::uint64_t(reinterpret_cast<std::uintptr_t>(value));
    std::unique_ptr<ThreadState> state; // both freed outside the lock
    std::shared_ptr<ThreadQueue> queue;
    {
        std::lock_guard lock(G().postMutex);
        if (auto s = G().threadStates.find(id); s != G().threadStates.end()) {
            state = std::move(s->second);
            G().threadStates.erase(s);
        }
        if (auto q = G().queues.find(id); q != G().queues.end()) {
            queue = std::move(q->second);
            G().queues.erase(q);
        }
    }
    t_state = nullptr;
    t_queue = nullptr;
}

// Not under postMutex: a thread may learn its id while holding it (PostMessage).
void WatchThreadEnd(std::uint64_t id) {
    std::lock_guard lock(G().threadEndMutex);
    if (!G().threadEndKeyMade)
        G().threadEndKeyMade = pthread_key_create(&G().threadEndKey, EndThread) == 0;
    if (G().threadEndKeyMade)
        pthread_setspecific(G().threadEndKey, reinterpret_cast<void*>(std::uintptr_t(id)));
}

} // namespace

std::uint64_t ThisThread() {
    if (!t_id) {
        t_id = g_nextThread.fetch_add(1);
        WatchThreadEnd(t_id);
    }
    return t_id;
}

ThreadState& State() {
    if (!t_state) {
        const std::uint64_t id = ThisThread();
        auto state = std::make_unique<ThreadState>();
        t_state = state.get();
        std::lock_guard lock(G().postMutex);
        G().threadStates[id] = std::move(state);
    }
    return *t_state;
}

ThreadState* StateIfMade() {
    return t_state;
}

void ForgetThreadEnds() {
    std::lock_guard lock(G().threadEndMutex);
    if (G().threadEndKeyMade) pthread_key_delete(G().threadEndKey);
    G().threadEndKeyMade = false;
}

#ifdef _WIN32
void ThreadQueue::Wake() {
    {
        std::lock_guard lock(mutex);
        wake = true;
    }
    woken.notify_all();
}
#else
ThreadQueue::ThreadQueue() {
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}
ThreadQueue::~ThreadQueue() {
    if (wakeFd >= 0) close(wakeFd);
}
void ThreadQueue::Wake() {
    std::uint64_t one = 1;
    if (wakeFd >= 0) [[maybe_unused]]
        auto n = write(wakeFd, &one, sizeof one);
}
#endif

std::shared_ptr<ThreadQueue> QueueFor(std::uint64_t thread) {
    std::lock_guard lock(G().postMutex);
    auto& q = G().queues[thread];
    if (!q) q = std::make_shared<ThreadQueue>();
    return q;
}

std::shared_ptr<ThreadQueue> MyQueue() {
    if (t_queue) return t_queue->shared_from_this();
    std::shared_ptr<ThreadQueue> q = QueueFor(ThisThread());
    t_queue = q.get();
    return q;
}

std::uint32_t Now() {
    return std::uint32_t(TickCount());
}

void FreeGraveyard() {
    if (G().sendDepth == 0) G().graveyard.clear();
}

void WakeOwner(const Window* w) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard lock(G().postMutex);
        auto it = G().queues.find(w->thread);
        if (it != G().queues.end()) q = it->second;
    }
    if (q) q->Wake();
}

DeliveryScope::DeliveryScope() {
    ++G().sendDepth;
}
DeliveryScope::~DeliveryScope() {
    --G().sendDepth;
    FreeGraveyard();
}

LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FindAlive(hwnd);
    if (!w || w->foreign) return 0;
    WNDPROC proc = w->proc ? w->proc : DefWindowProc;
    DeliveryScope scope;
    return proc(hwnd, msg, wParam, lParam);
}

bool InFilter(HWND msgHwnd, HWND filter) {
    if (filter == 0) return true;
    if (filter == HWND(-1)) return msgHwnd == 0;
    return msgHwnd == filter || IsChild(filter, msgHwnd);
}

bool InRange(UINT msg, UINT min, UINT max) {
    if (min == 0 && max == 0) return true;
    return msg >= min && msg <= max;
}

bool IsMouseMessage(UINT m) {
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
           (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONUP);
}

void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FindAlive(hwnd);
    if (!w) return;
    auto q = QueueFor(w->thread);
    {
        std::lock_guard lock(q->mutex);
        Queued m{MSG{hwnd, msg, wParam, lParam, Now(), G().cursorPos}, true,
                 IsMouseMessage(msg) ? G().mouseExtraInfo : 0, G().keys};
        // Like the system, keep only the latest of consecutive pointer moves.
        if (msg == WM_MOUSEMOVE && !q->posted.empty() &&
            q->posted.back().msg.message == WM_MOUSEMOVE && q->posted.back().msg.hwnd == hwnd)
            q->posted.back() = m;
        else
            q->posted.push_back(m);
    }
    q->Wake();
}

} // namespace detail

using namespace detail;

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = FindAlive(hwnd);
    if (!w) return 0;
    if (w->foreign) {
        BackendRef().ForwardToForeign(hwnd, msg, wParam, lParam);
        return 0;
    }
    if (w->thread != ThisThread()) {
        DebugLog("SendMessage from another thread is not supported; use PostMessage");
        return 0;
    }
    if (HasHook(WH_CALLWNDPROC)) {
        CWPSTRUCT cwp{lParam, wParam, msg, hwnd};
        CallHooks(WH_CALLWNDPROC, 0, HC_ACTION, 1, LPARAM(&cwp));
    }
    return Deliver(hwnd, msg, wParam, lParam);
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard lock(G().postMutex);
        std::uint64_t thread = ThisThread();
        if (hwnd) {
            auto it = G().windowThread.find(hwnd);
            if (it == G().windowThread.end()) return false;
            thread = it->second;
        }
        auto& slot = G().queues[thread];
        if (!slot) slot = std::make_shared<ThreadQueue>();
        q = slot;
    }
    {
        std::lock_guard lock(q->mutex);
        q->posted.push_back(Queued{MSG{hwnd, msg, wParam, lParam, Now(), {}}});
    }
    q->Wake();
    return true;
}

bool PostThreadMessage(std::uint64_t threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ThreadQueue> q;
    {
        std::lock_guard lock(G().postMutex);
        auto it = G().queues.find(threadId);
        if (it == G().queues.end()) return false;
        q = it->second;
    }
    {
        std::lock_guard lock(q->mutex);
        q->posted.push_back(Queued{MSG{0, msg, wParam, lParam, Now(), {}}});
    }
    q->Wake();
    return true;
}

std::uint64_t GetCurrentThreadId() {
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
    BackendRef().Poll();
    auto q = MyQueue();
    const bool doRemove = remove & PM_REMOVE;
    // Posted and input messages, in arrival order.
    while (true) {
        Queued taken;
        bool found = false;
        {
            std::lock_guard lock(q->mutex);
            for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
                if (!InFilter(it->msg.hwnd, hwnd) || !InRange(it->msg.message, min, max)) continue;
                taken = *it;
                if (doRemove) q->posted.erase(it);
                found = true;
                break;
            }
        }
        if (!found) break;
        MSG& m = taken.msg;
        if (doRemove) {
            // The handler of an input message sees the keys as they were when it came.
            if (taken.input) State().keys = taken.keys;
            State().currentExtraInfo = taken.extraInfo;
        }
        if (doRemove && IsMouseMessage(m.message) && HasHook(WH_MOUSE)) {
            const bool nc = m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCXBUTTONUP;
            MOUSEHOOKSTRUCT mh{m.pt, m.hwnd, nc ? UINT(LoWord(m.wParam)) : UINT(HTCLIENT),
                               taken.extraInfo};
            if (CallHooks(WH_MOUSE, 0, HC_ACTION, m.message, LPARAM(&mh))) continue;
        }
        if (doRemove && HasHook(WH_GETMESSAGE))
            CallHooks(WH_GETMESSAGE, 0, HC_ACTION, PM_REMOVE, LPARAM(&m));
        State().current = m;
        if (out) *out = m;
        return true;
    }
    // The quit comes once the posts are through, before paints: a window that invalidates
    // itself while painting must not hold it back.
    {
        std::lock_guard lock(q->mutex);
        if (q->quit) {
            MSG m{0, WM_QUIT, WPARAM(q->quitCode), 0, Now(), G().cursorPos};
            if (doRemove) q->quit = false;
            if (out) *out = m;
            return true;
        }
    }
    if (InRange(WM_PAINT, min, max)) {
        if (Window* w = FindPaint(hwnd == HWND(-1) ? 0 : hwnd); w && hwnd != HWND(-1)) {
            MSG m{w->handle, WM_PAINT, 0, 0, Now(), G().cursorPos};
            if (out) *out = m;
            return true;
        }
    }
    if (InRange(WM_TIMER, min, max)) {
        const std::int64_t now = TickCount();
        for (Timer& t : State().timers) {
            if (t.dueMs > now || !InFilter(t.hwnd, hwnd)) continue;
            MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), Now(), G().cursorPos};
            if (doRemove) t.dueMs = now + t.interval;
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
    return msg->message != WM_QUIT;
}

bool TranslateMessage(const MSG*) {
    // Characters are queued with their key when the input arrives.
    return false;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, Now());
        return 0;
    }
    Window* w = FindAlive(msg->hwnd);
    if (!w || w->foreign) return 0;
    State().current = *msg;
    if (msg->message == WM_PAINT) {
        w->beganPaint = false;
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
        if (!q->posted.empty() || q->quit) return true;
    }
    if (FindPaint(0)) return true;
    const std::int64_t now = TickCount();
    for (const Timer& t : State().timers) {
        const std::int64_t left = std::max<std::int64_t>(t.dueMs - now, 0);
        if (timeoutMs < 0 || left < timeoutMs) timeoutMs = int(left);
    }
    if (timeoutMs == 0) return true;
#ifdef _WIN32
    BackendRef().Poll();
    std::unique_lock lock(q->mutex);
    const auto ready = [&] { return q->wake || !q->posted.empty() || q->quit; };
    bool any = true;
    if (timeoutMs < 0)
        q->woken.wait(lock, ready);
    else
        any = q->woken.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    q->wake = false;
    return any;
#else
    pollfd fds[2] = {{q->wakeFd, POLLIN, 0}, {BackendRef().EventFd(), POLLIN, 0}};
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
        [[maybe_unused]] auto got = read(q->wakeFd, &v, sizeof v);
    }
    return r > 0;
#endif
}

bool ProcessPendingMessages() {
    MSG m;
    int guard = 0;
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
    return LPARAM(State().currentExtraInfo);
}

} // namespace tandem

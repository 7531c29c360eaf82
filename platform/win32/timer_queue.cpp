// Timer-queue timers on Windows: the system's own default timer queue (its callbacks on the
// system's timer thread) and the multimedia timer resolution.
#include "platform/timer_queue.h"

#include "platform/win32/windows_api.h"

#include <mmsystem.h>

#include <mutex>
#include <unordered_map>

namespace tandem {

namespace {

struct Entry {
    TimerQueueCallback callback;
    void* param;
    HANDLE handle = nullptr;
    HTIMERQUEUETIMER id = 0;
    bool oneShot = false;
    bool deletedInside = false; // its own callback deleted it: freed when that returns
};

// The entry whose callback this thread is running, so that a callback that deletes its own
// timer does not wait for itself.
thread_local Entry* t_running = nullptr;

std::mutex g_mutex;
std::unordered_map<HTIMERQUEUETIMER, Entry*> g_timers;
HTIMERQUEUETIMER g_next = 1;

void CALLBACK Fire(PVOID param, BOOLEAN) {
    auto* e = static_cast<Entry*>(param);
    Entry* outer = t_running;
    t_running = e;
    e->callback(e->param);
    t_running = outer;
    if (e->deletedInside) {
        delete e;
        return;
    }
    // A one-shot timer is gone once it fired, unless a delete took it meanwhile (which then
    // frees it once this returns).
    if (e->oneShot) {
        bool mine = false;
        {
            std::lock_guard lock(g_mutex);
            mine = g_timers.erase(e->id) > 0;
        }
        if (mine) {
            ::DeleteTimerQueueTimer(nullptr, e->handle, nullptr);
            delete e;
        }
    }
}

} // namespace

HTIMERQUEUETIMER CreateTimerQueueTimer(TimerQueueCallback callback, void* param,
                                       std::uint32_t dueMs, std::uint32_t periodMs) {
    if (!callback) return 0;
    auto* e = new Entry{callback, param};
    e->oneShot = periodMs == 0;
    // Held until the entry is in the list: a callback that comes at once finds it there.
    std::lock_guard lock(g_mutex);
    if (!::CreateTimerQueueTimer(&e->handle, nullptr, Fire, e, dueMs, periodMs,
                                 WT_EXECUTEINTIMERTHREAD)) {
        delete e;
        return 0;
    }
    const HTIMERQUEUETIMER h = g_next++;
    e->id = h;
    g_timers[h] = e;
    return h;
}

bool ChangeTimerQueueTimer(HTIMERQUEUETIMER timer, std::uint32_t dueMs, std::uint32_t periodMs) {
    std::lock_guard lock(g_mutex);
    auto it = g_timers.find(timer);
    return it != g_timers.end() &&
           ::ChangeTimerQueueTimer(nullptr, it->second->handle, dueMs, periodMs);
}

bool DeleteTimerQueueTimer(HTIMERQUEUETIMER timer, bool wait) {
    Entry* e = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_timers.find(timer);
        if (it == g_timers.end()) return false;
        e = it->second;
        g_timers.erase(it);
    }
    // The system then starts no more callbacks. Waiting from inside the timer's own callback
    // would never end: the entry goes after that callback returns, from the system's side.
    if (t_running == e) {
        ::DeleteTimerQueueTimer(nullptr, e->handle, nullptr);
        e->deletedInside = true;
    } else if (wait) {
        ::DeleteTimerQueueTimer(nullptr, e->handle, INVALID_HANDLE_VALUE);
        delete e;
    } else if (::DeleteTimerQueueTimer(nullptr, e->handle, nullptr)) {
        delete e; // no callback was under way
    }
    // Otherwise a callback runs on the timer thread right now, and nothing tells when it is
    // done: its entry stays allocated (a few bytes per timer deleted that way).
    return true;
}

bool timeGetDevCaps(TIMECAPS* caps) {
    if (!caps) return false;
    ::TIMECAPS system{};
    if (::timeGetDevCaps(&system, sizeof system) != TIMERR_NOERROR) return false;
    caps->wPeriodMin = system.wPeriodMin;
    caps->wPeriodMax = system.wPeriodMax;
    return true;
}

bool timeBeginPeriod(std::uint32_t ms) {
    return ::timeBeginPeriod(ms) == TIMERR_NOERROR;
}

bool timeEndPeriod(std::uint32_t ms) {
    return ::timeEndPeriod(ms) == TIMERR_NOERROR;
}

} // namespace tandem

/*
 * Runs timer callbacks on a single worker thread, started by the first successful Create. The free
 * timer functions forward to one shared TimerQueue, whose mutex guards the timer map, the running
 * handle and the stop flag. Run sleeps until the earliest due time and calls that timer with the
 * mutex released. Create and Change signal wake_ so that it looks again; done_ tells a waiting
 * Delete that a callback has ended.
 */
#include "platform/timer_queue.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace tandem {

namespace {

using Clock = std::chrono::steady_clock;

// The due time is on the steady clock, so setting the system clock does not move it.
struct Entry {
    TimerQueueCallback callback;
    void* param;
    Clock::time_point due;
    std::uint32_t period;
};

class TimerQueue {
public:
    ~TimerQueue() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so Run cannot test the flag and then fall asleep just after the
            // notification. The join lets a running callback finish before the members are
            // destroyed.
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    HTIMERQUEUETIMER Create(TimerQueueCallback cb, void* param, std::uint32_t due,
                            std::uint32_t period) {
        if (!cb) return 0;
        std::lock_guard lock(mutex_);
        // Run needs the mutex held here, so its first scan already finds the new timer.
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        const HTIMERQUEUETIMER h = next_++;
        timers_[h] = Entry{cb, param, Clock::now() + std::chrono::milliseconds(due), period};
        wake_.notify_all();
        return h;
    }

    bool Change(HTIMERQUEUETIMER h, std::uint32_t due, std::uint32_t period) {
        std::lock_guard lock(mutex_);
        auto it = timers_.find(h);
        // A one-shot timer leaves the map before its callback runs, so it cannot be re-armed from
        // there.
        if (it == timers_.end()) return false;
        it->second.due = Clock::now() + std::chrono::milliseconds(due);
        it->second.period = period;
        wake_.notify_all();
        return true;
    }

    bool Delete(HTIMERQUEUETIMER h, bool wait) {
        std::unique_lock lock(mutex_);
        // A one-shot timer leaves the list when it fires; while its callback runs, it exists.
        const bool erased = timers_.erase(h) != 0;
        if (!erased && running_ != h) return false;
        // On the timer thread itself this wait would block the very callback it waits for.
        if (wait && std::this_thread::get_id() != thread_.get_id())
            done_.wait(lock, [&] { return running_ != h; });
        return true;
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            auto nextDue = Clock::time_point::max();
            HTIMERQUEUETIMER dueTimer = 0;
            for (auto& [h, e] : timers_)
                if (e.due < nextDue) {
                    nextDue = e.due;
                    dueTimer = h;
                }
            if (!dueTimer) {
                wake_.wait(lock);
                continue;
            }
            if (Clock::now() < nextDue) {
                wake_.wait_until(lock, nextDue);
                // The map may have changed during the sleep, so the choice is made afresh.
                continue;
            }
            // A copy, because the callback may delete its own timer while the mutex is free.
            Entry e = timers_[dueTimer];
            // With period 10 and due time 100, a call starting at 135 would be followed by 110;
            // that is past, so the next is 145.
            if (e.period)
                timers_[dueTimer].due = e.due + std::chrono::milliseconds(e.period);
            else
                timers_.erase(dueTimer);
            // A slow callback must not make a periodic timer catch up in a burst.
            if (e.period && timers_.count(dueTimer) && timers_[dueTimer].due < Clock::now())
                timers_[dueTimer].due = Clock::now() + std::chrono::milliseconds(e.period);
            // Set before unlocking, so Delete finds a one-shot timer either in the map or here.
            running_ = dueTimer;
            lock.unlock();
            e.callback(e.param);
            lock.lock();
            running_ = 0;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::map<HTIMERQUEUETIMER, Entry> timers_;
    HTIMERQUEUETIMER next_ = 1;
    HTIMERQUEUETIMER running_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

TimerQueue& Queue() {
    static TimerQueue q;
    return q;
}

} // namespace

HTIMERQUEUETIMER CreateTimerQueueTimer(TimerQueueCallback callback, void* param,
                                       std::uint32_t dueMs, std::uint32_t periodMs) {
    return Queue().Create(callback, param, dueMs, periodMs);
}

bool ChangeTimerQueueTimer(HTIMERQUEUETIMER timer, std::uint32_t dueMs, std::uint32_t periodMs) {
    return Queue().Change(timer, dueMs, periodMs);
}

bool DeleteTimerQueueTimer(HTIMERQUEUETIMER timer, bool wait) {
    return Queue().Delete(timer, wait);
}

bool timeGetDevCaps(TIMECAPS* caps) {
    if (!caps) return false;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return true;
}

// Keeps no state: 0 is refused, other values are accepted without effect.
bool timeBeginPeriod(std::uint32_t ms) {
    return ms >= 1;
}
bool timeEndPeriod(std::uint32_t ms) {
    return ms >= 1;
}

} // namespace tandem

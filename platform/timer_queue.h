// Timer-queue timers: callbacks on one timer thread, at a due time and then periodically,
// and the system timer resolution. The callbacks run on that thread; they may post messages
// to windows (PostMessage) but must not touch windows otherwise.
#pragma once

#include <cstdint>

namespace tandem {

using TimerQueueCallback = void (*)(void* param);
using HTIMERQUEUETIMER = std::intptr_t;

// First call after `dueMs`, then every `periodMs` (0: once). 0 when it cannot be made.
HTIMERQUEUETIMER CreateTimerQueueTimer(TimerQueueCallback callback, void* param,
                                       std::uint32_t dueMs, std::uint32_t periodMs);
bool ChangeTimerQueueTimer(HTIMERQUEUETIMER timer, std::uint32_t dueMs, std::uint32_t periodMs);
// With `wait`, returns only after a callback that is running has ended (not when called
// from that callback itself). No callback of the timer starts after this returns.
bool DeleteTimerQueueTimer(HTIMERQUEUETIMER timer, bool wait);

struct TIMECAPS {
    std::uint32_t wPeriodMin;
    std::uint32_t wPeriodMax;
};
bool timeGetDevCaps(TIMECAPS* caps);
// Requests for a finer system timer; the timer thread here wakes to the millisecond anyway.
bool timeBeginPeriod(std::uint32_t ms);
bool timeEndPeriod(std::uint32_t ms);

} // namespace tandem

#include "host/rt_guard.h"

// The flag, the counters and the interposers live in C (rt_guard_hooks.c): the C library's
// declarations of malloc and the lock calls carry C++ exception specifications that a C++
// definition would have to repeat exactly.
extern "C" {
void tandem_rt_set_armed(int armed);
int tandem_rt_armed(void);
void tandem_rt_hits(std::uint64_t* allocations, std::uint64_t* frees, std::uint64_t* locks,
                    std::uint64_t* blocking, const char** firstLock, const char** firstBlocking);
void tandem_rt_reset(void);
int tandem_rt_watches_locks(void);
}

namespace tandem::rt {

bool WatchesAllocations() {
    return true;
}

bool WatchesLocks() {
    return tandem_rt_watches_locks() != 0;
}

void Arm() {
    tandem_rt_set_armed(1);
}

void Disarm() {
    tandem_rt_set_armed(0);
}

bool Armed() {
    return tandem_rt_armed() != 0;
}

GuardHits Hits() {
    GuardHits hits;
    tandem_rt_hits(&hits.allocations, &hits.frees, &hits.locks, &hits.blocking, &hits.firstLock,
                   &hits.firstBlocking);
    return hits;
}

void ResetHits() {
    tandem_rt_reset();
}

} // namespace tandem::rt

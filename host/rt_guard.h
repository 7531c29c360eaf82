// A watch on the real-time rules of an audio callback: while a thread is armed, every heap
// allocation, free, lock and blocking call it makes is counted. Tests and the validator arm the
// audio thread around RenderEffect and fail on any count.
//
// Use: link tandem_rt_guard into the executable (the interposed functions must live in the
// main program so that a loaded plug-in binds to them), then on the audio thread
//   { rt::ScopedArm arm; plug->Ops->RenderEffect(...); }
// and read rt::Hits() afterwards.
//
// Watched in plain builds: malloc, calloc, realloc, free and the aligned allocators (operator
// new and delete reach malloc and free); the pthread lock calls (not the try-locks); and the
// calls that sleep or wait: sleeps and sched_yield, condition, semaphore and thread waits,
// file and socket reads and writes, open and close, poll, select and epoll, and futex waits,
// sleeps and reads made through syscall() (the C++ library's atomic waits). Under the address
// sanitizer the allocator is seen through the runtime's hooks; under the thread sanitizer the
// same, and locks and blocking calls are not watched (its runtime must see them itself).
#pragma once

#include <cstdint>

namespace tandem::rt {

struct GuardHits {
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
    std::uint64_t locks = 0;
    std::uint64_t blocking = 0;
    const char* firstLock = nullptr; // the function's name, e.g. "pthread_mutex_lock"
    const char* firstBlocking = nullptr;
    std::uint64_t Total() const { return allocations + frees + locks + blocking; }
};

// Whether this build sees allocations at all, and locks and blocking calls.
bool WatchesAllocations();
bool WatchesLocks();

// Arming is per thread; hits of every armed thread add up.
void Arm();
void Disarm();
bool Armed();

GuardHits Hits();
void ResetHits();

class ScopedArm {
public:
    ScopedArm() { Arm(); }
    ~ScopedArm() { Disarm(); }
    ScopedArm(const ScopedArm&) = delete;
    ScopedArm& operator=(const ScopedArm&) = delete;
};

} // namespace tandem::rt

// A watch on the real-time rules of an audio callback: while a thread is armed, every heap
// allocation, free and lock it makes is counted. Tests and the validator arm the audio thread
// around RenderEffect and fail on any count.
//
// Use: link tandem_rt_guard into the executable (the interposed functions must live in the
// main program so that a loaded plug-in binds to them), then on the audio thread
//   { rt::ScopedArm arm; plug->Ops->RenderEffect(...); }
// and read rt::Hits() afterwards.
//
// In plain builds malloc, calloc, realloc, free, the aligned allocators and the pthread lock
// calls are interposed (operator new and delete reach malloc and free). Under the address or
// thread sanitizer, whose runtimes own the allocator, allocations and frees are seen through
// the sanitizer's hooks and locks are not watched.
#pragma once

#include <cstdint>

namespace tandem::rt {

struct GuardHits {
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
    std::uint64_t locks = 0;
    std::uint64_t Total() const { return allocations + frees + locks; }
};

// Whether this build sees allocations at all, and locks.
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

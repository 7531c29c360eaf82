// The real-time guard counts what an armed thread does, and only that.
#include "host/rt_guard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace tandem::rt {
namespace {

// Called through volatile pointers so that the compiler cannot drop a malloc/free pair.
void* (*volatile allocate)(std::size_t) = std::malloc;
void (*volatile release)(void*) = std::free;

TEST(RtGuard, CountsAllocationsAndFreesOfTheArmedThreadOnly) {
    ResetHits();
    void* unarmed = allocate(32);
    release(unarmed);
    EXPECT_EQ(Hits().Total(), 0u);

    Arm();
    void* block = allocate(32);
    release(block);
    int* object = new int(3);
    delete object;
    release(nullptr);
    Disarm();
    const GuardHits hits = Hits();
    EXPECT_EQ(hits.allocations, 2u);
    EXPECT_EQ(hits.frees, 2u);
}

TEST(RtGuard, OtherThreadsStayUncountedWhileOneIsArmed) {
    ResetHits();
    ScopedArm arm;
    std::thread other([] {
        for (int i = 0; i < 100; ++i)
            release(allocate(16));
    });
    other.join();
    const GuardHits hits = Hits();
    // Starting and joining the thread may allocate on this one; the other thread's 200 calls
    // must not show.
    EXPECT_LT(hits.Total(), 20u);
    EXPECT_TRUE(Armed());
}

TEST(RtGuard, CountsLocksWhereTheBuildWatchesThem) {
    if (!WatchesLocks()) GTEST_SKIP() << "locks are not watched under this sanitizer";
    std::mutex mutex;
    ResetHits();
    {
        ScopedArm arm;
        mutex.lock();
        mutex.unlock();
    }
    EXPECT_FALSE(Armed());
    EXPECT_EQ(Hits().locks, 1u);
    EXPECT_EQ(Hits().allocations, 0u);
}

} // namespace
} // namespace tandem::rt

// The real-time guard counts what an armed thread does, and only that.
#include "host/rt_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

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
    EXPECT_STREQ(Hits().firstLock, "pthread_mutex_lock");

    // A try-lock never waits, so it is what an audio thread may use.
    ResetHits();
    {
        ScopedArm arm;
        ASSERT_TRUE(mutex.try_lock());
        mutex.unlock();
    }
    EXPECT_EQ(Hits().Total(), 0u);
}

// Each call that may sleep or wait, made once on an armed thread, is counted under its name.
TEST(RtGuard, CountsCallsThatSleepOrWait) {
    if (!WatchesLocks()) GTEST_SKIP() << "blocking calls are not watched under this sanitizer";
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::mutex mutex;
    std::condition_variable condition;
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"nanosleep",
         [] {
             const timespec t{0, 1000};
             ::nanosleep(&t, nullptr);
         }},
        {"usleep", [] { ::usleep(1); }},
        {"sched_yield", [] { ::sched_yield(); }},
        {"write", [&] { EXPECT_EQ(::write(pipeEnds[1], "x", 1), 1); }},
        {"read",
         [&] {
             char c;
             EXPECT_EQ(::read(pipeEnds[0], &c, 1), 1);
         }},
        {"poll",
         [&] {
             pollfd p{pipeEnds[0], POLLIN, 0};
             ::poll(&p, 1, 0);
         }},
        {"syscall(SYS_futex",
         [] {
             int word = 0;
             const timespec t{0, 1000};
             ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, &t);
         }},
        // std::condition_variable waits with a timeout through a condition wait of the C
        // library (its clock variant where there is one).
        {"pthread_cond_",
         [&] {
             std::unique_lock lock(mutex);
             condition.wait_for(lock, std::chrono::microseconds(1));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetHits();
        {
            ScopedArm arm;
            c.call();
        }
        const GuardHits hits = Hits();
        EXPECT_GE(hits.blocking, 1u);
        ASSERT_NE(hits.firstBlocking, nullptr);
        EXPECT_EQ(std::string(hits.firstBlocking).rfind(c.name, 0), 0u) << hits.firstBlocking;
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// The C++ library's atomic wait yields, then sleeps in a futex system call, while the value
// stays.
TEST(RtGuard, SeesAnAtomicWaitThatSleeps) {
    if (!WatchesLocks()) GTEST_SKIP() << "blocking calls are not watched under this sanitizer";
    std::atomic<int> flag{0};
    ResetHits();
    std::thread notifier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        flag = 1;
        flag.notify_all();
    });
    {
        ScopedArm arm;
        flag.wait(0);
    }
    notifier.join();
    const GuardHits hits = Hits();
    EXPECT_GE(hits.blocking, 1u);
}

} // namespace
} // namespace tandem::rt

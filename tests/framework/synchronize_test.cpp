// Calls from worker threads run on the main thread.
#include "framework/classes.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tandem {
namespace {

TEST(Synchronize, WorkerCallsRunOnTheMainThreadAndSynchronizeWaitsForThem) {
    SetMainThread();
    const auto main = std::this_thread::get_id();
    std::atomic<int> ran{0};
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        Queue([&] { ++ran; });
        Synchronize([&] {
            ranOn = std::this_thread::get_id();
            ++ran;
        });
        returned = true; // only after the main thread ran it
    });
    while (!returned) {
        const bool any = CheckSynchronize();
        if (!any) WaitMessage(5); // the worker's post wakes this up
    }
    worker.join();
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(ranOn, main);
    EXPECT_FALSE(CheckSynchronize()) << "nothing left";
    int direct = 0;
    Synchronize([&] { ++direct; });
    EXPECT_EQ(direct, 1) << "from the main thread itself it runs at once";
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    }
}

} // namespace
} // namespace tandem

/*
 * Reads the steady clock, which changes to the system time do not move.
 */
#include "platform/clock.h"

#include <chrono>

namespace tandem {

std::int64_t QueryPerformanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t QueryPerformanceFrequency() {
    // Must match the nanoseconds counted above: 5,000,000 counts are 5 ms.
    return 1'000'000'000;
}

std::int64_t TickCount() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace tandem

// Clocks: a high-resolution counter for measuring intervals, and a millisecond tick count.
// Both are monotonic and may be read from any thread.
#pragma once

#include <cstdint>

namespace tandem {

std::int64_t QueryPerformanceCounter();
std::int64_t QueryPerformanceFrequency(); // counts per second
std::int64_t TickCount();                 // milliseconds since an arbitrary start

} // namespace tandem

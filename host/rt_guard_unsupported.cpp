// The real-time watch where no call can be interposed (Windows): arming is kept, nothing is
// counted, and the watch says so.
#include "host/rt_guard.h"

namespace tandem::rt {
namespace {
thread_local bool t_armed = false;
} // namespace

bool WatchesAllocations() {
    return false;
}
bool WatchesLocks() {
    return false;
}
void Arm() {
    t_armed = true;
}
void Disarm() {
    t_armed = false;
}
bool Armed() {
    return t_armed;
}
GuardHits Hits() {
    return {};
}
void ResetHits() {}

} // namespace tandem::rt

// The real-time check needs the watch of host/rt_guard.h, which interposes the C library's
// allocator, lock and blocking calls in the host executable; a Windows process's imports
// cannot be interposed that way, so the check is skipped there.
#include "host/validate/checks.h"

namespace tandem::validate {

CheckResult CheckRealTime(const CheckContext&) {
    return {Status::Skip, "the real-time watch interposes the C library's allocator and locks, "
                          "which this platform does not let a host do"};
}

} // namespace tandem::validate

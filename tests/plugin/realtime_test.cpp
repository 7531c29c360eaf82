// The real library's render entry under the real-time sanitizer: the entry is marked
// non-blocking in this build, so an allocation, lock or system call anywhere below it
// aborts the process and fails the test.
#include "tests/plugin/render_drive.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void AllocatesInARealTimeContext() [[clang::nonblocking]] {
    // Through a volatile pointer, so that the allocation cannot be optimised away.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    std::free(allocate(64));
}

TEST(RealTime, TheSanitizerCatchesAnAllocation) {
    EXPECT_DEATH(AllocatesInARealTimeContext(), "RealtimeSanitizer");
}

TEST(RealTime, RenderingNeitherAllocatesNorLocks) {
    tandem::test::DriveRenderEntry(5, 400,
                                   [](TandemPlug* plug, const float* in, float* out, int32_t n) {
                                       plug->Ops->RenderEffect(plug, in, out, n);
                                   });
}

} // namespace

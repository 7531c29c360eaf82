// The real library's render entry with the allocation and lock interceptor armed around every
// call: the render path must neither allocate, free nor lock, whatever the host changed
// between blocks.
#include "host/rt_guard.h"
#include "tests/plugin/render_drive.h"

#include <gtest/gtest.h>

namespace tandem {
namespace {

TEST(RenderGuard, RenderingNeitherAllocatesNorLocks) {
    if (!rt::WatchesAllocations()) GTEST_SKIP() << "this build cannot see allocations";
    rt::ResetHits();
    test::DriveRenderEntry(11, 600, [](TandemPlug* plug, const float* in, float* out, int32_t n) {
        rt::ScopedArm arm;
        plug->Ops->RenderEffect(plug, in, out, n);
    });
    const rt::GuardHits hits = rt::Hits();
    EXPECT_EQ(hits.allocations, 0u);
    EXPECT_EQ(hits.frees, 0u);
    EXPECT_EQ(hits.locks, 0u) << (rt::WatchesLocks() ? ""
                                                     : "(locks are not watched in this build)");
}

} // namespace
} // namespace tandem

// The real library's render entry with the allocation and lock interceptor armed around every
// call: the render path must neither allocate, free nor lock, whatever the host changed
// between blocks.
#include "host/rt_guard.h"
#include "tests/plugin/c_host.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tandem {
namespace {

TEST(RenderGuard, RenderingNeitherAllocatesNorLocks) {
    if (!rt::WatchesAllocations()) GTEST_SKIP() << "this build cannot see allocations";
    CHost host;
    c_host_init(&host, nullptr);
    char error[256];
    TandemCreatePlugInstanceFn entry = nullptr;
    void* module = c_host_load(TANDEM_PLUGIN_PATH, &entry, error, sizeof error);
    ASSERT_NE(module, nullptr) << error;
    TandemPlug* plug = entry(&host.host, 1);
    std::mt19937 random(11);
    std::vector<float> in(2 * 4096), out(2 * 4096);
    for (float& s : in)
        s = static_cast<float>(random() % 2001) / 1000.0f - 1.0f;
    rt::ResetHits();
    for (int block = 0; block < 600; ++block) {
        plug->Ops->ParamExchange(plug, static_cast<int32_t>(random() % 4),
                                 static_cast<int32_t>(random() % 1025), TANDEM_PARAM_TAKE);
        if (block % 60 == 0) plug->Ops->Dispatch(plug, TANDEM_PLUG_SAMPLE_RATE, 0, 22050 + block);
        const auto length = static_cast<int32_t>(1 + random() % 4096);
        rt::ScopedArm arm;
        plug->Ops->RenderEffect(plug, in.data(), block % 2 ? in.data() : out.data(), length);
    }
    const rt::GuardHits hits = rt::Hits();
    EXPECT_EQ(hits.allocations, 0u);
    EXPECT_EQ(hits.frees, 0u);
    EXPECT_EQ(hits.locks, 0u) << (rt::WatchesLocks() ? ""
                                                     : "(locks are not watched in this build)");
    plug->Ops->DestroyInstance(plug);
}

} // namespace
} // namespace tandem

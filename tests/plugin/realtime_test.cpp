// The real library's render entry under the real-time sanitizer: the entry is marked
// non-blocking in this build, so an allocation, lock or system call anywhere below it
// aborts the process and fails the test.
#include "tests/plugin/c_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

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
    CHost host;
    c_host_init(&host, nullptr);
    char error[256];
    TandemCreatePlugInstanceFn entry = nullptr;
    void* module = c_host_load(TANDEM_PLUGIN_PATH, &entry, error, sizeof error);
    ASSERT_NE(module, nullptr) << error;
    TandemPlug* plug = entry(&host.host, 1);
    std::mt19937 random(5);
    std::vector<float> in(2 * 4096), out(2 * 4096);
    for (float& s : in)
        s = static_cast<float>(random() % 2001) / 1000.0f - 1.0f;
    for (int block = 0; block < 400; ++block) {
        // Changes between blocks exercise every request the audio thread carries out.
        plug->Ops->ParamExchange(plug, static_cast<int32_t>(random() % 4),
                                 static_cast<int32_t>(random() % 1025), TANDEM_PARAM_TAKE);
        if (block % 50 == 0) plug->Ops->Dispatch(plug, TANDEM_PLUG_SAMPLE_RATE, 0, 44100 + block);
        const int32_t length = static_cast<int32_t>(1 + random() % 4096);
        plug->Ops->RenderEffect(plug, in.data(), block % 2 ? in.data() : out.data(), length);
    }
    plug->Ops->DestroyInstance(plug);
}

} // namespace

// Drives the real library's render entry as a busy host does: random block lengths, in place
// and not, with parameter and sample-rate changes between blocks. `render` makes each call,
// so that a test can watch it (armed interceptor, real-time sanitizer).
#pragma once

#include "tests/plugin/c_host.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tandem::test {

template <typename Render> void DriveRenderEntry(unsigned seed, int blocks, Render render) {
    CHost host;
    c_host_init(&host, nullptr);
    char error[256];
    TandemCreatePlugInstanceFn entry = nullptr;
    void* module = c_host_load(TANDEM_PLUGIN_PATH, &entry, error, sizeof error);
    ASSERT_NE(module, nullptr) << error;
    TandemPlug* plug = entry(&host.host, 1);
    ASSERT_NE(plug, nullptr);
    std::mt19937 random(seed);
    std::vector<float> in(2 * 4096), out(2 * 4096);
    for (float& s : in)
        s = static_cast<float>(random() % 2001) / 1000.0f - 1.0f;
    for (int block = 0; block < blocks; ++block) {
        plug->Ops->ParamExchange(plug, static_cast<int32_t>(random() % 4),
                                 static_cast<int32_t>(random() % 1025), TANDEM_PARAM_TAKE);
        if (block % 50 == 0) plug->Ops->Dispatch(plug, TANDEM_PLUG_SAMPLE_RATE, 0, 22050 + block);
        const auto length = static_cast<int32_t>(1 + random() % 4096);
        render(plug, in.data(), block % 2 ? in.data() : out.data(), length);
    }
    plug->Ops->DestroyInstance(plug);
}

} // namespace tandem::test

// Parameter changes from two threads while the audio thread renders: no torn coefficient
// set, no lost state clear, no data race (this suite also runs under the thread sanitizer).
#include "host/memory_stream.h"
#include "plugin/filter_plug.h"
#include "tests/plugin/c_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace tandem {
namespace {

TEST(Concurrency, RenderingWhileTwoThreadsChangeParameters) {
    CHost host;
    c_host_init(&host, nullptr);
    auto* plug = new TTestPlug(1, &host.host);
    plug->Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, 48000);
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0}, bad{0};

    std::thread audio([&] {
        std::mt19937 random(1);
        std::uniform_real_distribution<float> noise(-1, 1);
        std::vector<float> in(2 * 512), out(2 * 512);
        while (!done.load()) {
            for (float& s : in)
                s = noise(random);
            const int length = 1 + static_cast<int>(random() % 512);
            plug->RenderEffect(in.data(), out.data(), length);
            for (int i = 0; i < 2 * length; ++i)
                if (!std::isfinite(out[i])) bad.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    const auto fuzz = [&](unsigned seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < 4000; ++i) {
            const std::int32_t flags =
                (random() % 2) ? TANDEM_PARAM_TAKE : TANDEM_PARAM_TAKE | TANDEM_PARAM_FRACTION;
            plug->ParamExchange(static_cast<std::int32_t>(random() % 4),
                                static_cast<std::int32_t>(random()), flags);
        }
    };
    std::thread editor(fuzz, 2u), automation(fuzz, 3u);
    // The GUI thread meanwhile loads states and changes the sample rate.
    for (int i = 0; i < 200; ++i) {
        host::MemoryStream state(
            {2, 0, 0, 0, static_cast<std::uint8_t>(100 + i), 1, 0, 0, 7, 0, 0, 0, 0, 4, 0, 0,
             0, 0, 0, 0, static_cast<std::uint8_t>(i & 1)});
        plug->TransferState(state.Object(), 0);
        plug->Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, 44100 + i);
    }
    editor.join();
    automation.join();
    // Let the audio thread run a few blocks with the final settings too.
    for (const long seen = blocks.load(); blocks.load() < seen + 50;)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    EXPECT_EQ(bad.load(), 0) << "non-finite output for finite input";
    EXPECT_GT(blocks.load(), 50);
    plug->DestroyInstance();
}

} // namespace
} // namespace tandem

// The font cache from several threads at once: hosts may create editors on more than one
// thread, and the library serialises its work itself.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libs/fontcache/font_cache.h"

namespace {

// Four threads each run forty rounds of acquire, draw, release on the shared library, so objects
// are created, used and dropped while others do the same.
TEST(FontCacheThreads, ConcurrentAcquireDrawAndRelease) {
    std::vector<std::thread> threads;
    // Sized before any thread starts and written by one thread per element, so the counts need no
    // lock.
    std::vector<int> inked(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &inked] {
            std::vector<std::uint8_t> pixels(64 * 20 * 4, 0);
            for (int i = 0; i < 40; ++i) {
                TQuickFontRequest r{};
                // Heights cycle through 10, 11 and 12, offset by thread: in round 0 threads 0 and
                // 3 both ask for 10 while 1 and 2 ask for 11 and 12.
                r.Height = 10.0f + static_cast<float>((i + t) % 3);
                r.Aspect = 1;
                r.Sharpness = 1;
                r.Filter = 1;
                r.Hinting = 1;
                TFontCacheFont* f = fontcache::AcquireFont("OpenSans-Regular.ttf", &r);
                TQuickTextJob job{};
                job.Pixels = pixels.data();
                job.Stride = 64 * 4;
                job.Width = 64;
                job.Height = 20;
                job.Right = 64;
                job.Bottom = 20;
                job.Text = reinterpret_cast<const std::uint16_t*>(u"Peaking 12 dB");
                job.Color = 0xFFFFFFFF;
                job.Opacity = 256;
                job.YSpacing = 1;
                job.MaxXSpacing = 8;
                f->Ops->RunTextJob(f, &job);
                f->Ops->Release(f);
                // Runs in rounds 0, 10, 20 and 30, when other threads may still hold fonts.
                if (i % 10 == 0) fontcache::CleanUp();
            }
            for (std::uint8_t b : pixels)
                inked[t] += b != 0;
        });
    }
    // The counts are complete only after every join.
    for (auto& t : threads)
        t.join();
    for (int n : inked)
        EXPECT_GT(n, 100);
    TFontCacheStats stats{};
    fontcache::GetStats(&stats);
    EXPECT_GE(stats.Fonts, 0);
}

} // namespace

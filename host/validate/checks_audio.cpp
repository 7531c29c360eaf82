// Checks of the audio path: the grid of rates and block sizes, decay to silence and the cost
// of subnormal input, parameter fuzzing, and the real-time rules of RenderEffect.
#include "host/rt_guard.h"
#include "host/validate/checks.h"
#include "host/validate/harness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace tandem::validate {
namespace {

constexpr double kRates[] = {8000,   22050,  44100,  48000,     88200,    96000,
                             192000, 384000, 768000, 1234.5678, 45678.901};
constexpr std::int32_t kBlockSizes[] = {1, 10, 17, 256, 1024, 1536, 2027, 4096, 16384};

std::string RateText(double rate) {
    return FormatFloat(rate) + " Hz";
}

// Every parameter at a random point of its range, through the fraction flag.
void RandomSetting(Instance& plug, Random& random) {
    for (std::int32_t i = 0; i < plug.ParamCount(); ++i)
        plug.Param(i, static_cast<std::int32_t>(random.Between(0, 1 << 30)),
                   TANDEM_PARAM_FRACTION | TANDEM_PARAM_TAKE);
}

std::string SampleText(std::ptrdiff_t sample) {
    const std::ptrdiff_t frame = sample >= 0 ? sample / 2 : (sample - 1) / 2;
    return "frame " + std::to_string(frame) + ((sample % 2 != 0) ? " right" : " left");
}

// A random block length of up to `max` frames, many of them 1.
std::int32_t RandomLength(Random& random, std::int32_t max) {
    return random.Chance(0.3) ? 1 : static_cast<std::int32_t>(random.Between(1, max));
}

} // namespace

CheckResult CheckGrid(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    Random random(context.seed ^ 0x96D0ull);
    // Two instances see the same calls; one renders in place, the other into a separate
    // buffer, and the two outputs must agree.
    Instance plug(library, host, 1);
    Instance inPlace(library, host, 2);
    std::uint64_t blocks = 0, frames = 0;

    const auto renderBlock = [&](std::int32_t n, const std::string& where) {
        GuardedBlock source(n), dest(n), shared(n);
        source.FillNoise(random, 1.0f, n);
        const std::vector<float> input(source.Data(), source.Data() + 2 * n);
        plug.Render(source.Data(), dest.Data(), n);
        ++blocks;
        frames += n;
        const std::ptrdiff_t damage = dest.GuardDamage(n);
        TANDEM_REQUIRE(damage == GuardedBlock::npos,
                       where + ": written outside the block (" + SampleText(damage) + ")");
        const std::string fault = OutputFault(dest.Data(), n);
        TANDEM_REQUIRE(fault.empty(), where + ": " + fault);
        for (std::size_t i = 0; i < input.size(); ++i)
            TANDEM_REQUIRE(std::memcmp(&input[i], &source.Data()[i], sizeof(float)) == 0,
                           where + ": the input changed at " + SampleText(i));
        TANDEM_REQUIRE(source.GuardDamage(n) == GuardedBlock::npos,
                       where + ": written around the input");

        std::copy(input.begin(), input.end(), shared.Data());
        inPlace.Render(shared.Data(), shared.Data(), n);
        const std::ptrdiff_t sharedDamage = shared.GuardDamage(n);
        TANDEM_REQUIRE(sharedDamage == GuardedBlock::npos,
                       where + ", in place: written outside the block (" +
                           SampleText(sharedDamage) + ")");
        for (std::size_t i = 0; i < input.size(); ++i)
            if (std::memcmp(&dest.Data()[i], &shared.Data()[i], sizeof(float)) != 0)
                throw CheckFailed(where + ": in place gives " + FormatFloat(shared.Data()[i]) +
                                  " instead of " + FormatFloat(dest.Data()[i]) + " at " +
                                  SampleText(i));
    };

    bool first = true;
    for (const double rate : kRates) {
        plug.SetSampleRate(rate);
        inPlace.SetSampleRate(rate);
        if (!first) {
            Random setting(random.Next());
            Random copy = setting;
            RandomSetting(plug, setting);
            RandomSetting(inPlace, copy);
        }
        first = false;
        for (const std::int32_t n : kBlockSizes) {
            const std::string where = RateText(rate) + ", block " + std::to_string(n);
            context.Step(where);
            const int count = std::max(2, context.Scaled(4096) / n);
            for (int b = 0; b < count; ++b)
                renderBlock(n, where);
        }
    }
    plug.SetSampleRate(44100);
    inPlace.SetSampleRate(44100);
    context.Step("random block sizes");
    const int count = context.Scaled(400);
    for (int b = 0; b < count; ++b) {
        const std::int32_t n = RandomLength(random, 2048);
        renderBlock(n, "44100 Hz, random block " + std::to_string(b) + " of " + std::to_string(n) +
                           " frames");
    }

    // What a careless host may send: an empty block, and rates no audio runs at. Nothing may
    // be written for the empty block, and the output must stay finite.
    context.Step("a block of 0 frames");
    renderBlock(0, "a block of 0 frames");
    for (const std::intptr_t rate : {std::intptr_t{0}, std::intptr_t{-1}, std::intptr_t{1},
                                     std::intptr_t{INT32_MAX}, std::intptr_t{44100}}) {
        const std::string where = "after a sample rate message of " + std::to_string(rate);
        context.Step(where);
        plug.Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, rate);
        inPlace.Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, rate);
        for (int b = 0; b < 4; ++b)
            renderBlock(256, where);
    }
    return {Status::Pass, std::to_string(std::size(kRates)) + " rates (fractions rounded to Hz), " +
                              std::to_string(blocks) + " blocks, " + std::to_string(frames) +
                              " frames, in place agrees"};
}

CheckResult CheckSilence(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    Random random(context.seed ^ 0x5113ull);
    constexpr std::int32_t kBlock = 512;
    constexpr double kRate = 44100;
    constexpr double kLimitSeconds = 60;
    GuardedBlock in(kBlock), out(kBlock);

    // Decay: after a second of loud noise, silence must come out as exact zeros.
    const int settings = 1 + context.Scaled(4);
    double slowest = 0;
    for (int s = 0; s < settings; ++s) {
        Instance plug(library, host, 1);
        plug.SetSampleRate(kRate);
        std::string setting = "default setting";
        if (s > 0) {
            const std::uint64_t seed = random.Next();
            Random values(seed);
            RandomSetting(plug, values);
            setting = "random setting " + Hex(seed);
        }
        context.Step("decay, " + setting);
        for (int b = 0; b < kRate / kBlock; ++b) {
            in.FillNoise(random, 1.0f, kBlock);
            plug.Render(in.Data(), out.Data(), kBlock);
        }
        in.FillConstant(0.0f, kBlock);
        const int limit = static_cast<int>(kLimitSeconds * kRate / kBlock);
        int b = 0;
        float last = 0;
        for (; b < limit; ++b) {
            plug.Render(in.Data(), out.Data(), kBlock);
            // Subnormal samples on the way down are the output's business; the state must
            // still end at exactly 0.
            const std::string fault = OutputFault(out.Data(), kBlock, true);
            TANDEM_REQUIRE(fault.empty(), setting + ", " + FormatFloat(b * kBlock / kRate) +
                                              " s into silence: " + fault);
            bool zero = true;
            for (int i = 0; i < 2 * kBlock; ++i) {
                if (out.Data()[i] != 0.0f) {
                    zero = false;
                    last = out.Data()[i];
                }
            }
            if (zero) break;
        }
        TANDEM_REQUIRE(b < limit, setting + ": silence still gives " + FormatFloat(last) +
                                      " after " + FormatFloat(kLimitSeconds) + " s");
        slowest = std::max(slowest, b * kBlock / kRate);
        for (int k = 0; k < 8; ++k) {
            plug.Render(in.Data(), out.Data(), kBlock);
            for (int i = 0; i < 2 * kBlock; ++i)
                TANDEM_REQUIRE(out.Data()[i] == 0.0f, setting + ": silence came back as " +
                                                          FormatFloat(out.Data()[i]) +
                                                          " after reaching 0");
        }
    }

    // Cost: the same instance alternates normal and subnormal input; the fastest of several
    // rounds of each is compared.
    context.Step("subnormal input timing");
    Instance plug(library, host, 2);
    plug.SetSampleRate(kRate);
    GuardedBlock normal(kBlock), subnormal(kBlock);
    for (int i = 0; i < 2 * kBlock; ++i) {
        const float u = random.Noise();
        normal.Data()[i] = u;
        const float magnitude = (0.1f + 0.9f * std::fabs(u)) * 1e-39f;
        subnormal.Data()[i] = u < 0 ? -magnitude : magnitude;
    }
    using Clock = std::chrono::steady_clock;
    const auto timeBlocks = [&](const GuardedBlock& input) {
        const auto start = Clock::now();
        for (int k = 0; k < 16; ++k)
            plug.Render(input.Data(), out.Data(), kBlock);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    struct Series {
        double ratio, spread;
    };
    const auto measure = [&]() {
        double bestNormal = 1e30, worstNormal = 0, bestSub = 1e30;
        for (int round = 0; round < 5 + context.strictness; ++round) {
            const double n = timeBlocks(normal);
            const double s = timeBlocks(subnormal);
            bestNormal = std::min(bestNormal, n);
            worstNormal = std::max(worstNormal, n);
            bestSub = std::min(bestSub, s);
        }
        return Series{bestSub / std::max(bestNormal, 1e-9), worstNormal / bestNormal};
    };
    timeBlocks(normal); // warm up
    Series series = measure();
    const std::string decay = std::to_string(settings) + " settings decay to 0 within " +
                              FormatFloat(std::ceil(slowest * 100) / 100) + " s";
    char ratio[64];
    if (series.ratio <= 2.0) {
        std::snprintf(ratio, sizeof ratio, "; subnormal input costs %.2fx", series.ratio);
        return {Status::Pass, decay + ratio};
    }
    // Slow once: measure twice more before blaming the plug-in rather than the machine.
    bool alwaysSlow = true, steady = series.spread < 1.5;
    for (int again = 0; again < 2; ++again) {
        const Series more = measure();
        alwaysSlow = alwaysSlow && more.ratio > 2.0;
        steady = steady && more.spread < 1.5;
        series.ratio = std::min(series.ratio, more.ratio);
    }
    std::snprintf(ratio, sizeof ratio, "subnormal input costs %.1fx normal input", series.ratio);
    if (alwaysSlow && steady) throw CheckFailed(decay + ", but " + ratio);
    if (!alwaysSlow) return {Status::Pass, decay + "; subnormal input within 2x on a re-measure"};
    return {Status::Warn, decay + "; " + ratio + " (timings too noisy to fail on)"};
}

namespace {

// Until a helper thread has done its first piece of work (at most a second).
void WaitForStart(const std::atomic<std::uint64_t>& work) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (work == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

} // namespace

CheckResult CheckParamFuzz(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    const int seeds = context.Scaled(4);
    constexpr std::int32_t kMaxBlock = 512;
    std::uint64_t changes = 0, blocks = 0;
    for (int s = 0; s < seeds; ++s) {
        const std::uint64_t seed = context.seed + static_cast<std::uint64_t>(s);
        Random random(seed ^ 0xF422ull);
        Instance plug(library, host, 1);
        plug.SetSampleRate(kRates[random.Between(0, std::size(kRates) - 1)]);
        const std::vector<Instance::Range> ranges = ParamRanges(plug);
        GuardedBlock in(kMaxBlock), out(kMaxBlock);
        std::vector<ParamChange> recent;

        const auto renderChecked = [&](const std::string& where) {
            const std::int32_t n = RandomLength(random, kMaxBlock);
            in.FillNoise(random, 1.0f, n);
            out.Mark();
            plug.Render(in.Data(), out.Data(), n);
            ++blocks;
            const std::string fault = OutputFault(out.Data(), n, true);
            TANDEM_REQUIRE(fault.empty(), "seed " + std::to_string(seed) + ", " + where + ": " +
                                              fault + " after " + Describe(recent));
        };

        context.Step("seed " + std::to_string(seed) + ", between blocks");
        for (int b = 0; b < 150; ++b) {
            const int n = static_cast<int>(random.Between(0, 3));
            for (int k = 0; k < n; ++k) {
                const ParamChange c = RandomChange(random, ranges);
                plug.Param(c.index, c.value, c.flags);
                recent.push_back(c);
                if (recent.size() > 3) recent.erase(recent.begin());
                ++changes;
            }
            renderChecked("block " + std::to_string(b));
        }

        context.Step("seed " + std::to_string(seed) + ", from a second thread");
        std::atomic<bool> stop{false};
        std::atomic<std::uint64_t> threadChanges{0};
        std::thread fuzzer([&, threadSeed = random.Next()] {
            Random r(threadSeed);
            while (!stop.load(std::memory_order_relaxed)) {
                const ParamChange c = RandomChange(r, ranges);
                plug.Param(c.index, c.value, c.flags);
                ++threadChanges;
            }
        });
        recent.clear();
        try {
            // Render for as long as it takes the other thread to make its share of changes,
            // so that the two overlap even when blocks are quick.
            WaitForStart(threadChanges);
            const std::uint64_t target = static_cast<std::uint64_t>(context.Scaled(2000));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (int b = 0;
                 b < 150 || (threadChanges < target && std::chrono::steady_clock::now() < deadline);
                 ++b)
                renderChecked("block " + std::to_string(b) + " while a second thread fuzzes");
        } catch (...) {
            stop = true;
            fuzzer.join();
            throw;
        }
        stop = true;
        fuzzer.join();
        changes += threadChanges;
    }
    return {Status::Pass, std::to_string(seeds) + " seeds, " + std::to_string(changes) +
                              " changes, " + std::to_string(blocks) + " blocks, all finite"};
}

CheckResult CheckRealTime(const CheckContext& context) {
    if (!rt::WatchesAllocations()) return {Status::Skip, "this build cannot watch allocations"};
    Library library(context.path);
    TestHost host;
    Random random(context.seed ^ 0x4EA1ull);
    Instance plug(library, host, 1);
    plug.SetSampleRate(44100);
    const std::vector<Instance::Range> ranges = ParamRanges(plug);

    constexpr std::int32_t kMaxBlock = 4096;
    const int count = context.Scaled(1000);
    // Everything the audio thread touches exists before it is armed.
    std::vector<std::int32_t> lengths(count);
    for (std::int32_t& n : lengths)
        n = random.Chance(0.1) ? kBlockSizes[random.Between(0, 7)] : RandomLength(random, 1024);
    GuardedBlock in(kMaxBlock), out(kMaxBlock);
    in.FillNoise(random, 1.0f, kMaxBlock);

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> parameterChanges{0};
    std::thread parameters([&, seed = random.Next()] {
        Random r(seed);
        while (!stop.load(std::memory_order_relaxed)) {
            const ParamChange c = RandomChange(r, ranges);
            plug.Param(c.index, c.value, c.flags);
            ++parameterChanges;
        }
    });
    WaitForStart(parameterChanges);
    rt::ResetHits();
    context.Step("rendering on an armed audio thread");
    std::thread audio([&] {
        for (int b = 0; b < count; ++b) {
            if (b % 100 == 99) plug.SetSampleRate(b % 200 == 99 ? 48000 : 44100);
            rt::ScopedArm arm;
            plug.Render(in.Data(), out.Data(), lengths[b]);
        }
    });
    audio.join();
    const rt::GuardHits hits = rt::Hits();
    stop = true;
    parameters.join();

    TANDEM_REQUIRE(host.ArmedCalls() == 0,
                   "RenderEffect called the host " + std::to_string(host.ArmedCalls()) +
                       " times (first " + std::to_string(host.FirstArmedCall()) + ")");
    if (hits.Total() > 0)
        throw CheckFailed("RenderEffect allocated " + std::to_string(hits.allocations) +
                          " times, freed " + std::to_string(hits.frees) + " times, locked " +
                          std::to_string(hits.locks) + " times in " + std::to_string(count) +
                          " blocks");
    // A lock this build cannot see is not a pass: say so with a warning.
    if (!rt::WatchesLocks())
        return {Status::Warn, std::to_string(count) +
                                  " blocks: no allocation or free; locks are not watched in "
                                  "sanitizer builds"};
    return {Status::Pass, std::to_string(count) + " blocks: no allocation, free or lock"};
}

} // namespace tandem::validate

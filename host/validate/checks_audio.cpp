// Checks of the audio path: the grid of rates and block sizes, decay to silence without
// subnormal arithmetic, parameter extremes and fuzzing, and instances that must not influence
// each other.
#include "host/validate/checks.h"
#include "host/validate/harness.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace tandem::validate {

CheckResult CheckGrid(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    Random random(context.seed ^ 0x96D0ull);
    // Two instances see the same calls; one renders in place, the other into a separate
    // buffer, and the two outputs must agree. That says something about rendering in place
    // only when the instances do not influence each other (the instances check's subject).
    const bool compareInPlace = !InstancesInfluenceEachOther(library, host);
    Instance plug(library, host, 1);
    Instance inPlace(library, host, 2);
    std::uint64_t blocks = 0, frames = 0;

    const auto renderBlock = [&](std::int32_t n, const std::string& where) {
        GuardedBlock source(n, GuardedBlock::Role::Input), dest(n, GuardedBlock::Role::Output),
            shared(n, GuardedBlock::Role::Output);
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
        if (!compareInPlace) return;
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
        const std::int32_t n = RandomLength(random, 16384);
        renderBlock(n, "44100 Hz, random block " + std::to_string(b) + " of " + std::to_string(n) +
                           " frames");
    }

    context.Step("a block of " + std::to_string(kLongestBlock) + " frames");
    for (int b = 0; b < 2; ++b)
        renderBlock(kLongestBlock, "44100 Hz, a block of " + std::to_string(kLongestBlock) +
                                       " frames, longer than any before");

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
                              (compareInPlace ? " frames, in place agrees"
                                              : " frames; in place not compared, as the "
                                                "instances influence each other")};
}

// Each pass takes a fresh instance through three stages: about a second of noise, silence until
// one whole block is zero, and then 16 more silent blocks during which the processor's flags are
// watched. The two buffers are shared by all passes; the plug-in's state is not.
CheckResult CheckSilence(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    Random random(context.seed ^ 0x5113ull);
    constexpr std::int32_t kBlock = 512;
    constexpr double kRate = 44100;
    constexpr double kLimitSeconds = 60;
    GuardedBlock in(kBlock, GuardedBlock::Role::Input), out(kBlock, GuardedBlock::Role::Output);

    // Every output block starts unwritten, so that a block the plug-in skips is seen as such.
    const auto render = [&](Instance& plug) {
        out.Mark();
        plug.Render(in.Data(), out.Data(), kBlock);
    };
    // Tests both channels of the whole block. -0 compares equal to 0 and counts as silent; a NaN
    // does not.
    const auto silent = [&] {
        for (int i = 0; i < 2 * kBlock; ++i)
            if (out.Data()[i] != 0.0f) return false;
        return true;
    };

    // After a second of loud noise (or of subnormal noise), silence must come out as exact
    // zeros; and once it does, rendering more silence must not run into subnormal numbers:
    // the processor's sticky flags see state that decays behind an output flushed to 0.
    const int settings = 1 + context.Scaled(4);
    double slowest = 0;
    for (int s = 0; s <= settings; ++s) {
        Instance plug(library, host, 1);
        plug.SetSampleRate(kRate);
        std::string setting = "default setting";
        if (s > 0 && s < settings) {
            // Each random setting gets a seed of its own, which the failure text shows in hex, so
            // that the one setting can be rebuilt without replaying the passes before it.
            const std::uint64_t seed = random.Next();
            Random values(seed);
            RandomSetting(plug, values);
            setting = "random setting " + Hex(seed);
        }
        const bool subnormalInput = s == settings;
        if (subnormalInput) setting = "default setting after subnormal input";
        context.Step("decay, " + setting);
        // 44100 / 512 is about 86.1, so b runs from 0 to 86: 87 blocks, or slightly over one
        // second.
        for (int b = 0; b < kRate / kBlock; ++b) {
            // 1e-39 lies below the smallest normal float, about 1.18e-38, so every nonzero sample
            // at this level is subnormal.
            in.FillNoise(random, subnormalInput ? 1e-39f : 1.0f, kBlock);
            render(plug);
            // A subnormal input may well give subnormal output.
            const std::string fault = OutputFault(out.Data(), kBlock, true);
            TANDEM_REQUIRE(fault.empty(),
                           setting + ", noise block " + std::to_string(b) + ": " + fault);
        }
        in.FillConstant(0.0f, kBlock);
        // Sixty seconds in whole blocks: 60 * 44100 / 512 is cut down to 5167.
        const int limit = static_cast<int>(kLimitSeconds * kRate / kBlock);
        int b = 0;
        float last = 0;
        // b is declared outside the loop because its final value is the result. It counts the
        // blocks rendered before the first silent one, and equals limit if none was silent.
        for (; b < limit; ++b) {
            render(plug);
            // Subnormal samples on the way down are the output's business; the state must
            // still end at exactly 0.
            const std::string fault = OutputFault(out.Data(), kBlock, true);
            TANDEM_REQUIRE(fault.empty(), setting + ", " + FormatFloat(b * kBlock / kRate) +
                                              " s into silence: " + fault);
            if (silent()) break;
            // Keeps the latest nonzero sample, so that the failure text can show what level the
            // output was stuck at.
            for (int i = 0; i < 2 * kBlock; ++i)
                if (out.Data()[i] != 0.0f) last = out.Data()[i];
        }
        TANDEM_REQUIRE(b < limit, setting + ": silence still gives " + FormatFloat(last) +
                                      " after " + FormatFloat(kLimitSeconds) + " s");
        // b blocks came before the silent one, so b = 10 means 5120 frames, or about 0.116 s.
        slowest = std::max(slowest, b * kBlock / kRate);

        // Collects the flags over all 16 blocks, since each block clears the processor's own
        // before it renders.
        FpFlags flags;
        for (int k = 0; k < 16; ++k) {
            // Nothing but the plug-in computes between clearing the flags and reading them.
            out.Mark();
            ClearFpFlags();
            plug.Render(in.Data(), out.Data(), kBlock);
            const FpFlags now = ReadFpFlags();
            flags.denormal = flags.denormal || now.denormal;
            flags.underflow = flags.underflow || now.underflow;
            const std::string fault = OutputFault(out.Data(), kBlock, true);
            TANDEM_REQUIRE(fault.empty(), setting + ", silence after reaching 0: " + fault);
            // A single zero block could be a gap in a slow oscillation, so the output has to stay
            // at zero through these blocks too.
            for (int i = 0; i < 2 * kBlock; ++i)
                TANDEM_REQUIRE(out.Data()[i] == 0.0f, setting + ": silence came back as " +
                                                          FormatFloat(out.Data()[i]) +
                                                          " after reaching 0");
        }
        // Judged after all 16 blocks, so that an output which comes back is reported as such
        // before any flag is.
        if (flags.denormal || flags.underflow)
            throw CheckFailed(setting +
                              ": the output is 0, but rendering more silence computes "
                              "with subnormal numbers (the processor's " +
                              std::string(flags.denormal && flags.underflow ? "denormal and "
                                                                              "underflow flags"
                                          : flags.denormal ? "denormal-operand flag"
                                                           : "underflow flag") +
                              " rose)");
    }
    // The slowest decay is rounded up to hundredths, so the stated limit is never below the
    // measured time: 0.116 s is shown as 0.12. `settings` counts the default and the random
    // passes; the subnormal pass is named separately.
    return {Status::Pass, std::to_string(settings) +
                              " settings and subnormal input decay to 0 within " +
                              FormatFloat(std::ceil(slowest * 100) / 100) +
                              " s; settled silence computes without subnormal numbers" +
                              (SeesDenormalOperands() ? "" : " (seen by the underflow flag only)")};
}

namespace {

// The values every parameter gets besides the random ones: the ends of int32, the numbers
// around zero, and the range's own ends and default with their neighbours outside it.
std::vector<std::int32_t> FixedValues(const Instance::Range& range, std::int32_t initial) {
    // Held in 64 bits because min - 1 and max + 1 may leave the int32 range; such neighbours are
    // skipped below instead of wrapping round to the other end.
    const std::int64_t candidates[] = {INT32_MIN,
                                       -1,
                                       0,
                                       1,
                                       std::int64_t{range.min} - 1,
                                       range.min,
                                       initial,
                                       range.max,
                                       std::int64_t{range.max} + 1,
                                       INT32_MAX};
    std::vector<std::int32_t> values;
    for (const std::int64_t v : candidates) {
        if (v < INT32_MIN || v > INT32_MAX) continue;
        const auto value = static_cast<std::int32_t>(v);
        // Drops repeats but keeps the order. A range of 0..1024 with default 512 leaves 8 of the
        // 10 candidates, as -1 and 0 each occur twice.
        if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
    }
    return values;
}

// What a host plays after a setting: a second of noise, then a second of silence. A filter
// whose pole left the unit circle by a little stays finite for a few blocks and grows by a few
// per cent a sample; over seconds that shows as output far above its input, or as a last
// quarter louder than the first. Empty when the output decays, else what it did.
std::string Growth(Instance& plug, Random& random, double rate) {
    constexpr std::int32_t kBlock = 512;
    constexpr float kLimit = 64; // times the input's peak
    const auto frames = static_cast<std::int64_t>(std::ceil(rate));
    GuardedBlock in(kBlock, GuardedBlock::Role::Input), out(kBlock, GuardedBlock::Role::Output);
    for (int part = 0; part < 2; ++part) {
        const bool silence = part == 1;
        if (silence) in.FillConstant(0.0f, kBlock);
        float quarters[4] = {};
        for (std::int64_t done = 0; done < frames; done += kBlock) {
            const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(kBlock, frames - done));
            if (!silence) in.FillNoise(random, 1.0f, n);
            out.Mark();
            plug.Render(in.Data(), out.Data(), n);
            float& peak = quarters[std::min<std::int64_t>(3, 4 * done / frames)];
            for (std::int32_t i = 0; i < 2 * n; ++i) {
                // Samples left unwritten are the silence check's subject.
                if (GuardedBlock::IsUnwritten(out.Data()[i])) continue;
                const float v = std::fabs(out.Data()[i]);
                const std::string when = FormatFloat(static_cast<double>(done + i / 2) / rate) +
                                         " s into " + (silence ? "the silence" : "the noise");
                if (!std::isfinite(v))
                    return std::string(std::isnan(v) ? "NaN" : "infinite") + " output " + when;
                // What came before may ring for a while, slowly at a low and sharp setting:
                // only a last quarter louder than the first counts against the input's peak.
                if (!silence && 4 * done >= 3 * frames && v > kLimit && v > quarters[0])
                    return "output of " + FormatFloat(v) + " (above " + FormatFloat(kLimit) +
                           " times the input's peak) " + when;
                peak = std::max(peak, v);
            }
        }
        // Silence only decays; the noise's quarters vary, and its first may still ring with
        // what came before.
        const float margin = silence ? 1.0f : 4.0f;
        if (quarters[3] > margin * std::max(quarters[0], silence ? 0.0f : 1.0f))
            return std::string("output grows during a second of ") +
                   (silence ? "silence" : "noise") + ": peak " + FormatFloat(quarters[3]) +
                   " in the last quarter against " + FormatFloat(quarters[0]) + " in the first";
    }
    return {};
}

} // namespace

CheckResult CheckParamFuzz(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    constexpr std::int32_t kMaxBlock = 512;

    // Each fixed value with each automation flag, on a fresh instance: a value that breaks
    // the filter is then named, not the one that happened to come before it.
    std::uint64_t fixed = 0;
    {
        std::vector<Instance::Range> ranges;
        std::vector<std::int32_t> defaults;
        {
            Instance probe(library, host, 1);
            ranges = ParamRanges(probe);
            for (std::int32_t i = 0; i < probe.ParamCount(); ++i)
                defaults.push_back(probe.Param(i, 0, TANDEM_PARAM_GET));
        }
        Random random(context.seed ^ 0xF1DEull);
        GuardedBlock in(256, GuardedBlock::Role::Input), out(256, GuardedBlock::Role::Output);
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(ranges.size()); ++i) {
            for (const std::int32_t value : FixedValues(ranges[static_cast<std::size_t>(i)],
                                                        defaults[static_cast<std::size_t>(i)])) {
                for (const std::int32_t flags :
                     {std::int32_t{TANDEM_PARAM_TAKE}, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL,
                      TANDEM_PARAM_TAKE | TANDEM_PARAM_FRACTION}) {
                    const std::string change = Describe({{i, value, flags}});
                    context.Step(change);
                    Instance plug(library, host, 1);
                    plug.SetSampleRate(44100);
                    plug.Param(i, value, flags);
                    for (int b = 0; b < 4; ++b) {
                        in.FillNoise(random, 1.0f, 256);
                        out.Mark();
                        plug.Render(in.Data(), out.Data(), 256);
                        const std::string fault = OutputFault(out.Data(), 256, true);
                        TANDEM_REQUIRE(fault.empty(),
                                       change + ", then block " + std::to_string(b) + ": " + fault);
                    }
                    const std::string growth = Growth(plug, random, 44100);
                    TANDEM_REQUIRE(growth.empty(), change + " is unstable: " + growth);
                    ++fixed;
                }
            }
        }
    }

    const int seeds = context.Scaled(4);
    std::uint64_t changes = 0, blocks = 0;
    for (int s = 0; s < seeds; ++s) {
        const std::uint64_t seed = context.seed + static_cast<std::uint64_t>(s);
        Random random(seed ^ 0xF422ull);
        Instance plug(library, host, 1);
        // Rates music runs at: the odd ones are the grid's subject, this check's the values.
        static constexpr double kMusicRates[] = {22050, 44100, 48000, 88200, 96000, 192000};
        const double rate = kMusicRates[random.Between(0, std::size(kMusicRates) - 1)];
        plug.SetSampleRate(rate);
        const std::vector<Instance::Range> ranges = ParamRanges(plug);
        GuardedBlock in(kMaxBlock, GuardedBlock::Role::Input),
            out(kMaxBlock, GuardedBlock::Role::Output);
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
        context.Step("seed " + std::to_string(seed) + ", signal and silence after the fuzz");
        std::vector<ParamChange> last;
        for (std::int32_t i = 0; i < plug.ParamCount(); ++i)
            last.push_back({i, plug.Param(i, 0, TANDEM_PARAM_GET), TANDEM_PARAM_TAKE});
        const std::string growth = Growth(plug, random, rate);
        TANDEM_REQUIRE(growth.empty(), "seed " + std::to_string(seed) +
                                           ", after the fuzz, at the setting " + Describe(last) +
                                           ": " + growth);
    }
    return {Status::Pass, std::to_string(fixed) + " fixed values and flags, " +
                              std::to_string(seeds) + " seeds of " + std::to_string(changes) +
                              " random changes, " + std::to_string(blocks) +
                              " blocks, all finite and decaying after a second of "
                              "noise and one of silence"};
}

namespace {

// One instance's share of the instances check: its own setting, then per block a parameter
// change within range and a block of its own noise; the same calls whether it plays alone or
// next to another.
class Voice {
public:
    static constexpr std::int32_t kFrames = 256;

    // The setting comes out of the same generator that Block() uses later, so the seed fixes
    // everything the voice does. Reordering the draws is harmless only if it applies to both runs
    // alike.
    Voice(const Library& library, TestHost& host, std::int32_t tag, std::uint64_t seed)
        : plug_(library, host, tag), random_(seed), in_(kFrames, GuardedBlock::Role::Input),
          out_(kFrames, GuardedBlock::Role::Output) {
        plug_.SetSampleRate(44100);
        ranges_ = ParamRanges(plug_);
        RandomSetting(plug_, random_);
    }

    // Draws the change first and the noise second, every time, so that the nth call on two voices
    // of equal seed makes identical calls to the plug-in. Returns a copy of the 512 samples, as
    // the next call overwrites the buffer.
    std::vector<float> Block() {
        const ParamChange c = InRangeChange(random_, ranges_);
        plug_.Param(c.index, c.value, c.flags);
        in_.FillNoise(random_, 1.0f, kFrames);
        out_.Mark();
        plug_.Render(in_.Data(), out_.Data(), kFrames);
        return std::vector<float>(out_.Data(), out_.Data() + 2 * kFrames);
    }

private:
    Instance plug_;
    Random random_;
    std::vector<Instance::Range> ranges_;
    GuardedBlock in_, out_;
};

} // namespace

// Records what each voice renders alone, then replays both voices from the same seeds side by side
// and compares bit by bit. Any difference must come from something the instances share.
CheckResult CheckInstances(const CheckContext& context) {
    Library library(context.path);
    TestHost host;
    Random random(context.seed ^ 0x1501ull);
    const std::uint64_t seeds[2] = {random.Next(), random.Next()};
    const int blocks = context.Scaled(32);

    // What each renders alone.
    std::vector<std::vector<float>> alone[2];
    for (int v = 0; v < 2; ++v) {
        context.Step("instance " + std::to_string(v + 1) + " alone");
        // Uses the tag and seed of the later run, so the neighbour is the one thing that differs.
        // The voice is destroyed before the next is made, so the two solo runs do not overlap.
        Voice voice(library, host, v + 1, seeds[v]);
        for (int b = 0; b < blocks; ++b)
            alone[v].push_back(voice.Block());
    }

    // Both at once, block by block in turn, and a third instance made and destroyed halfway.
    context.Step("two instances in turn");
    Voice voices[2] = {{library, host, 1, seeds[0]}, {library, host, 2, seeds[1]}};
    bool third = false;
    for (int b = 0; b < blocks; ++b) {
        // At strictness 5 there are 32 blocks, so the third instance comes before block 16 and
        // leaves the other half to show its effect.
        if (b == blocks / 2) {
            context.Step("a third instance between their blocks");
            Instance other(library, host, 3);
            // Another rate and another kind of input than the voices use, so that data the plug-in
            // shares between instances would be left holding values that do not suit them.
            other.SetSampleRate(48000);
            GuardedBlock in(64, GuardedBlock::Role::Input), out(64, GuardedBlock::Role::Output);
            in.FillConstant(0.5f, 64);
            other.Render(in.Data(), out.Data(), 64);
            // Changes only the wording of a later failure, which then mentions that the third
            // instance had been there. It is destroyed at the end of this block, before the voices
            // go on.
            third = true;
        }
        for (int v = 0; v < 2; ++v) {
            const std::vector<float> together = voices[v].Block();
            const std::vector<float>& expected = alone[v][static_cast<std::size_t>(b)];
            for (std::size_t i = 0; i < together.size(); ++i) {
                if (std::memcmp(&together[i], &expected[i], sizeof(float)) == 0) continue;
                throw CheckFailed(
                    "instances influence each other: rendered in turn with a second instance of "
                    "another setting" +
                    std::string(third ? " (and after a third instance came and went)" : "") +
                    ", instance " + std::to_string(v + 1) + " gives " + FormatFloat(together[i]) +
                    " instead of " + FormatFloat(expected[i]) +
                    " (what it renders alone) in block " + std::to_string(b) + " at " +
                    SampleText(static_cast<std::ptrdiff_t>(i)));
            }
        }
    }
    return {Status::Pass, "two instances of different settings render in turn exactly what each "
                          "renders alone, " +
                              std::to_string(blocks) +
                              " blocks each, also after a third came "
                              "and went"};
}

} // namespace tandem::validate

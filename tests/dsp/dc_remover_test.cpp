/*
 * Checks a stereo DC tracker against exact values, awkward input and a plain scalar model of the
 * same recurrence. Audio is interleaved, two floats per frame, and the state carries from one call
 * to the next. A rate must be set before the tracker does anything, because a fresh one has Speed
 * and Damping 0 and lets audio through. Each call with frames ends by flushing tiny or non-finite
 * state to zero, so results depend on how a stream is cut into blocks. Most comparisons are
 * therefore on bits, over equal blocks.
 */
#include "dsp/dc_remover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tandem {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares raw bytes, not values: a NaN matches the same NaN, which == would deny, while 0.0 and
// -0.0 differ. Every byte of the struct counts, so padding added to it would be compared too.
bool SameState(const DCRemover& a, const DCRemover& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

DCRemover AtRate(double rate) {
    DCRemover r;
    SetDCRemoverRate(r, rate);
    return r;
}

// Gives interleaved stereo, so 256 frames make 512 floats. The fixed seed repeats the same samples
// in each run, and the offset shifts them to about -0.7 to 1.3.
std::vector<float> Noise(int frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(2 * static_cast<size_t>(frames));
    for (float& x : v)
        x = dist(rng) + 0.3f; // with an offset to remove
    return v;
}

TEST(DCRemover, RateSetsSpeedAndDamping) {
    struct {
        double rate;
        float speed;
    } cases[] = {
        {48000, static_cast<float>(1.0070235 / 48000)},
        {44100, static_cast<float>(1.0070235 / 44100)},
        {8000, static_cast<float>(1.0070235 / 8000)},
        {0.5, static_cast<float>(1.0070235 / 0.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate));
        const DCRemover r = AtRate(c.rate);
        EXPECT_EQ(r.Speed, c.speed);
        EXPECT_EQ(r.Damping, 0.96f);
    }
    // A literal pins the result on its own, so that the same slip in the library and in the
    // table's expression could not pass unnoticed.
    EXPECT_EQ(AtRate(48000).Speed, 2.0979656e-05f);
}

TEST(DCRemover, UnusableRateKeepsThePreviousSetting) {
    // 1e-300 is finite and positive, but 1.0070235 / 1e-300 is about 1e300, far beyond float
    // range, so the rate has to be judged by the speed it yields as well as by its sign.
    for (double rate : {0.0, -0.0, -44100.0, kNaN, kInf, -kInf, 1e-300}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        DCRemover r = AtRate(48000);
        SetDCRemoverRate(r, rate);
        EXPECT_EQ(r.Speed, static_cast<float>(1.0070235 / 48000));
        EXPECT_EQ(r.Damping, 0.96f);
        // The second half starts from the default state: a refused rate must leave both fields at
        // 0, not fall back to some default rate.
        DCRemover fresh;
        SetDCRemoverRate(fresh, rate);
        EXPECT_EQ(fresh.Speed, 0.0f);
        EXPECT_EQ(fresh.Damping, 0.0f);
    }
}

TEST(DCRemover, ConstantOffsetDecaysToZero) {
    DCRemover r = AtRate(44100);
    std::vector<float> in(2 * 44100, 0.5f), out(in.size());
    RemoveDC(r, in.data(), out.data(), 44100);
    // From rest the first step moves the mean by Speed * 0.5, and the output is taken after that
    // move, hence 0.5 minus the step. The sum is done in double and narrowed once, as the tracker
    // does, or the exact comparison would fail.
    const float first = static_cast<float>(0.5 - static_cast<double>(r.Speed) * 0.5);
    EXPECT_EQ(out[0], first);
    EXPECT_EQ(out[1], first);
    // The tracker settles within a few tens of milliseconds.
    EXPECT_LT(std::fabs(out[2 * 4410]), 0.05f);
    // Index 2 * 22050 is frame 22050, half a second in at 44100.
    for (size_t i = 2 * 22050; i < out.size(); ++i) {
        ASSERT_LT(std::fabs(out[i]), 1e-4f) << i;
    }
    EXPECT_NEAR(r.MeanL, 0.5, 1e-4);
    EXPECT_EQ(r.MeanL, r.MeanR);
}

TEST(DCRemover, WithoutARatePassesAudioUnchanged) {
    DCRemover r;
    const std::vector<float> in = Noise(256, 1);
    std::vector<float> out(in.size());
    // With Speed 0 the mean never leaves 0, and x - 0.0 returns x exactly, so even the bits must
    // match.
    RemoveDC(r, in.data(), out.data(), 256);
    EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0);
}

// The tracker in plain scalar double code; the library must produce the same bits.
void ReferenceRemoveDC(DCRemover& r, const float* source, float* dest, int32_t count) {
    // Returns before the flush as well, so an empty call leaves even tiny or NaN state alone.
    if (count <= 0) return;
    double* mean[2] = {&r.MeanL, &r.MeanR};
    double* vel[2] = {&r.VelL, &r.VelR};
    for (int32_t i = 0; i < count; ++i) {
        // Both samples are read before either is written, so source and dest may be the same
        // buffer.
        const double x[2] = {source[2 * i], source[2 * i + 1]};
        for (int ch = 0; ch < 2; ++ch) {
            // The mean moves before it is subtracted, and the damping applies to the next frame.
            // With Speed and Damping both 0.5 and a constant input of 1 from rest: u is 0.5, the
            // mean 0.5, the output 0.5 and the kept velocity 0.25; the next u is 0.25 + 0.25, the
            // mean 1 and the output 0.
            const double u = *vel[ch] + double(r.Speed) * (x[ch] - *mean[ch]);
            *mean[ch] += u;
            dest[2 * i + ch] = static_cast<float>(x[ch] - *mean[ch]);
            *vel[ch] = double(r.Damping) * u;
        }
    }
    // Runs once per call, not per frame. The limit is inclusive: exactly 2^-24 becomes 0.
    for (double* v : {mean[0], mean[1], vel[0], vel[1]}) {
        if (!std::isfinite(*v) || std::fabs(*v) <= 0x1p-24) *v = 0.0;
    }
}

TEST(DCRemover, MatchesTheScalarRecurrenceBitForBit) {
    const std::vector<float> in = Noise(5000, 4);
    // Blocks of 3, 64 and 512 do not divide 5000, so their last calls are short: 2, 8 and 392
    // frames. Both trackers get the same cuts because each call's flush may change the state.
    for (int32_t block : {1, 3, 64, 512, 5000}) {
        SCOPED_TRACE("block " + std::to_string(block));
        DCRemover got = AtRate(2000), want = got; // a fast tracker moves the state a lot
        std::vector<float> a(in.size()), b(in.size());
        for (int32_t at = 0; at < 5000; at += block) {
            const int32_t n = std::min(block, 5000 - at);
            RemoveDC(got, &in[2 * at], &a[2 * at], n);
            ReferenceRemoveDC(want, &in[2 * at], &b[2 * at], n);
            ASSERT_TRUE(SameState(got, want)) << "after frame " << at + n;
        }
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    }
}

TEST(DCRemover, InPlaceEqualsOutOfPlace) {
    DCRemover a = AtRate(48000), b = a;
    const std::vector<float> in = Noise(700, 8);
    std::vector<float> separate(in.size()), inPlace = in;
    RemoveDC(a, in.data(), separate.data(), 700);
    RemoveDC(b, inPlace.data(), inPlace.data(), 700);
    EXPECT_EQ(std::memcmp(separate.data(), inPlace.data(), in.size() * sizeof(float)), 0);
    EXPECT_TRUE(SameState(a, b));
}

TEST(DCRemover, EmptyOrNegativeCountChangesNothing) {
    for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE("count " + std::to_string(count));
        DCRemover r = AtRate(48000);
        // Of these only MeanL would survive a flush; the other three are tiny or NaN and would
        // turn to 0, which the comparison below would show.
        r.MeanL = 0.25, r.MeanR = -1e-12, r.VelL = 1e-9, r.VelR = kNaN;
        const DCRemover before = r;
        const float in[2] = {1, 1};
        float out[2] = {7, 7};
        RemoveDC(r, in, out, count);
        EXPECT_TRUE(SameState(r, before)); // not even the end-of-block flush runs
        EXPECT_EQ(out[0], 7);
        EXPECT_EQ(out[1], 7);
    }
}

// With Speed and Damping 0 the mean holds still through the block, which puts an exact value
// at the flush; with a real rate a mean of 1e-9 under silence stays tiny and is flushed too.
TEST(DCRemover, EndOfBlockFlushesTinyAndNonFiniteState) {
    struct {
        const char* name;
        double rate, mean;
        bool kept;
    } cases[] = {
        {"2^-24", 0, 0x1p-24, false},
        {"-2^-24", 0, -0x1p-24, false},
        {"just above 2^-24", 0, std::nextafter(0x1p-24, 1.0), true},
        {"1e-9", 0, 1e-9, false},
        {"denormal", 0, 1e-310, false},
        {"0.25", 0, 0.25, true},
        {"NaN", 0, kNaN, false},
        {"infinite", 0, -kInf, false},
        {"1e-9 tracking at 48000", 48000, 1e-9, false},
    };
    const std::vector<float> silence(2 * 256, 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DCRemover r = AtRate(c.rate);
        r.MeanL = r.MeanR = c.mean;
        // In the tracking case the velocity starts tiny too, so that both kinds of state have to
        // be flushed. In the others it starts at 0 to keep the mean where it was put.
        r.VelL = r.VelR = c.rate > 0 ? 1e-9 : 0.0;
        std::vector<float> out(silence.size());
        RemoveDC(r, silence.data(), out.data(), 256);
        EXPECT_EQ(r.MeanL, c.kept ? c.mean : 0.0);
        EXPECT_EQ(r.MeanR, c.kept ? c.mean : 0.0);
        EXPECT_EQ(r.VelL, 0.0);
        EXPECT_EQ(r.VelR, 0.0);
    }
}

TEST(DCRemover, SilenceFromRestStaysAtExactZero) {
    DCRemover r = AtRate(44100);
    const std::vector<float> silence(2 * 512, 0.0f);
    std::vector<float> out(silence.size(), 1.0f);
    RemoveDC(r, silence.data(), out.data(), 512);
    // The byte comparison also rules out a negative zero creeping into the state.
    EXPECT_TRUE(SameState(r, AtRate(44100)));
    for (float v : out) {
        ASSERT_EQ(v, 0.0f);
    }
}

TEST(DCRemover, NonFiniteInputRecoversAfterTheBlock) {
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(std::to_string(bad));
        DCRemover r = AtRate(44100);
        std::vector<float> in = Noise(64, 2), out(in.size());
        // Left sample of frame 10. From there the left mean stays non-finite until the flush at
        // the end of the call.
        in[2 * 10] = bad;
        RemoveDC(r, in.data(), out.data(), 64);
        EXPECT_FALSE(std::isfinite(out[2 * 63]));
        EXPECT_TRUE(std::isfinite(out[2 * 63 + 1])) << "the right channel is independent";
        // Restarts just after the bad sample, with the remaining 64 - 11 = 53 frames. The first
        // call's flush must have reset the left channel, or every left output here would be NaN.
        RemoveDC(r, in.data() + 2 * 11, out.data(), 53);
        for (int i = 0; i < 2 * 53; ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << i;
        }
    }
}

TEST(DCRemover, ClearZeroesTheStateOnly) {
    DCRemover r = AtRate(48000);
    // The NaN requires a plain overwrite: clearing by multiplying with 0 would leave it NaN.
    r.MeanL = 1, r.MeanR = 2, r.VelL = 3, r.VelR = kNaN;
    ClearDCRemover(r);
    EXPECT_TRUE(SameState(r, AtRate(48000)));
}

} // namespace
} // namespace tandem

// The one-pass chain of biquad and DC remover against the two blocks run one after the other:
// every output sample and every state value must be the same bits, for each biquad variant.
#include "dsp/biquad_dc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tandem {
namespace {

// Returns interleaved stereo, two floats per frame, so 9000 frames give 18000 values. The fixed
// seed makes every run repeat the same signal; with the offset the samples lie between -0.75 and
// 1.25.
std::vector<float> Input(int frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(2 * static_cast<size_t>(frames));
    for (float& x : v)
        x = dist(rng) + 0.25f; // an offset for the remover to follow
    return v;
}

// EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns a
// value; after a failure the default-built set is still returned.
BiquadCoefficients Coefficients(uint32_t type, float frequency, float resonance, float gainDB) {
    BiquadSettings in{type, frequency, resonance, gainDB};
    BiquadCoefficients out;
    EXPECT_TRUE(ComputeCoefficients(in, out));
    return out;
}

// Stricter than ==: +0 and -0 differ, and two NaNs with the same pattern are equal.
template <typename T> bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Chain {
    BiquadState filter;
    DCRemover remover;
};

// Both runs must begin from identical states, or the comparison after the first block would
// already fail.
Chain Start() {
    Chain c;
    SetDCRemoverRate(c.remover, 48000);
    return c;
}

class BiquadDC : public testing::TestWithParam<BiquadVariant> {};

INSTANTIATE_TEST_SUITE_P(Variants, BiquadDC,
                         testing::Values(BiquadVariant::Standard, BiquadVariant::Packed),
                         [](const testing::TestParamInfo<BiquadVariant>& info) {
                             return info.param == BiquadVariant::Standard ? "Standard" : "Packed";
                         });

TEST_P(BiquadDC, EqualsTheTwoPassesBitForBit) {
    const BiquadCoefficients sets[] = {
        Coefficients(1, 1457, 0.165f, 0),
        Coefficients(3, 40, 0.9f, 0),
        Coefficients(6, 3000, 0.7f, 18),
        Coefficients(5, 200, 0.5f, -18),
    };
    // Lengths around the four-frame unrolling, and one long block.
    const int32_t blocks[] = {1, 2, 3, 4, 5, 7, 512, 4099};
    // The silence starts at float index 12000, which is frame 6000, leaving 3000 silent frames.
    std::vector<float> input = Input(9000, 3);
    // Decaying silence at the end drives both states through their end-of-block flushes.
    std::fill(input.begin() + 2 * 6000, input.end(), 0.0f);
    const int32_t frames = static_cast<int32_t>(input.size() / 2);
    const BiquadBlockFn biquad = BiquadBlockRoutine(GetParam());
    const BiquadDCBlockFn chain = BiquadDCBlockRoutine(GetParam());
    for (size_t set = 0; set < std::size(sets); ++set) {
        for (int32_t block : blocks) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE("set " + std::to_string(set) + " block " + std::to_string(block) +
                             (inPlace ? " in place" : ""));
                // In place, got starts as a copy of the input and is overwritten block by block;
                // otherwise it starts as zeros, like want.
                std::vector<float> want(input.size()), got = inPlace ? input : want;
                Chain two = Start(), one = Start();
                // The last block is shorter when the length does not divide 9000: 4099 gives 4099,
                // 4099 and 802 frames.
                for (int32_t at = 0; at < frames; at += block) {
                    const int32_t n = std::min(block, frames - at);
                    biquad(sets[set], two.filter, input.data() + 2 * at, want.data() + 2 * at, n);
                    // The second pass works in place on what the biquad just wrote. It must use
                    // the same n, since the states are flushed at block ends.
                    RemoveDC(two.remover, want.data() + 2 * at, want.data() + 2 * at, n);
                    const float* source = inPlace ? got.data() : input.data();
                    chain(sets[set], one.filter, one.remover, source + 2 * at, got.data() + 2 * at,
                          n);
                    // The states carry into the next block, so a mismatch stops the test here,
                    // near its cause.
                    ASSERT_TRUE(SameBits(one.filter, two.filter)) << "after frame " << at;
                    ASSERT_TRUE(SameBits(one.remover, two.remover)) << "after frame " << at;
                }
                EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0);
            }
        }
    }
}

TEST_P(BiquadDC, EmptyOrNegativeCountChangesNothing) {
    const BiquadDCBlockFn chain = BiquadDCBlockRoutine(GetParam());
    const BiquadCoefficients c = Coefficients(1, 1000, 0.5f, 0);
    Chain state = Start();
    // Nonzero values in both states, so that a routine which cleared or advanced them would be
    // noticed.
    state.filter.Y1L = 0.5f;
    state.remover.MeanR = 0.25;
    const Chain before = state;
    float buffer[2] = {1.0f, -1.0f};
    // The smallest int32_t has no positive counterpart, so code that negates the count would
    // overflow on it.
    for (int32_t count : {0, -1, std::numeric_limits<int32_t>::min()}) {
        chain(c, state.filter, state.remover, buffer, buffer, count);
        EXPECT_TRUE(SameBits(state.filter, before.filter));
        EXPECT_TRUE(SameBits(state.remover, before.remover));
        EXPECT_EQ(buffer[0], 1.0f);
        EXPECT_EQ(buffer[1], -1.0f);
    }
}

} // namespace
} // namespace tandem

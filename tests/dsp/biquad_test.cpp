/*
 * Checks the biquad library in two halves: coefficients against formulas evaluated separately in
 * double, and block routines against a scalar recurrence that must agree bit for bit. Settings
 * become coefficient sets, which then drive the routine under test and its reference over the same
 * input. Those two keep separate states but must receive the same block lengths, because the flush
 * at the end of a block changes what the next one starts from. The selected variant is shared
 * between tests, so the fixture of the parameterised ones saves and restores it.
 */
#include "dsp/biquad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tandem {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Lets float results be compared by pattern, so that +0 and -0 differ. The copy through memcpy
// avoids the undefined behaviour of reading a float through an integer pointer.
uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Radians per sample at 44100 Hz: 1000 Hz gives about 0.1425. Only the lower bound is applied
// here, so callers pass a frequency already limited to 22000.
double AngleOf(double frequency) {
    return std::max(2.0 * kPi * frequency / 44100.0, 0.0004);
}

// Coefficients after division by a0, kept in double so that the reference adds no float rounding
// of its own.
struct Expected {
    double b0, b1, b2, a1, a2;
};

// The cookbook formulas in their textbook form (normalised by a0 at the end, shelves through
// the cookbook's alpha and 2*sqrt(A)*alpha), evaluated in double independently of the library.
Expected Cookbook(uint32_t type, double w, double resonance, double gainDB) {
    const double cs = std::cos(w), sn = std::sin(w);
    // At 18 dB A is about 2.818. The peaking formulas use A above and 1/A below, so the gain at
    // the centre is A squared, about 7.94.
    const double A = std::pow(10.0, gainDB / 40.0);
    // Linear from 0.1 to 19: a resonance of 0.5 gives 9.55.
    double q = 0.1 + 18.9 * resonance;
    // Type 6 rises exponentially from 0.1 to 100 instead: a resonance of 0.5 gives about 3.16. The
    // power term is rounded to float before it is scaled in double.
    if (type == 6) q = 0.1 + 0.0999 * static_cast<float>(std::pow(1001.0, resonance) - 1.0);
    const double alpha = sn / (2.0 * q);
    const double slope = 0.1 + 1.9 * resonance;
    // Above a slope of 1 the root's argument can turn negative: at resonance 1 the slope is 2, and
    // gains beyond about 22.9 dB give NaN. Only types 5 and 7 use the result, so the others are
    // unaffected.
    const double shelfAlpha = sn / 2.0 * std::sqrt((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
    const double sa = 2.0 * std::sqrt(A) * shelfAlpha;
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    // In numeric order the types are low pass, band pass, high pass, notch, low shelf, peaking,
    // high shelf and all-pass. Types 5 to 7 also set their own denominator; the rest get theirs
    // after the switch.
    switch (type) {
    case 1:
        b0 = (1 - cs) / 2, b1 = 1 - cs, b2 = (1 - cs) / 2;
        break;
    case 2:
        b0 = alpha, b1 = 0, b2 = -alpha;
        break;
    case 3:
        b0 = (1 + cs) / 2, b1 = -(1 + cs), b2 = (1 + cs) / 2;
        break;
    case 4:
        b0 = 1, b1 = -2 * cs, b2 = 1;
        break;
    case 8:
        b0 = 1 - alpha, b1 = -2 * cs, b2 = 1 + alpha;
        break;
    case 6:
        b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * cs, a2 = 1 - alpha / A;
        break;
    case 5:
        b0 = A * ((A + 1) - (A - 1) * cs + sa), b1 = 2 * A * ((A - 1) - (A + 1) * cs);
        b2 = A * ((A + 1) - (A - 1) * cs - sa);
        a0 = (A + 1) + (A - 1) * cs + sa, a1 = -2 * ((A - 1) + (A + 1) * cs);
        a2 = (A + 1) + (A - 1) * cs - sa;
        break;
    case 7:
        b0 = A * ((A + 1) + (A - 1) * cs + sa), b1 = -2 * A * ((A - 1) + (A + 1) * cs);
        b2 = A * ((A + 1) + (A - 1) * cs - sa);
        a0 = (A + 1) - (A - 1) * cs + sa, a1 = 2 * ((A - 1) - (A + 1) * cs);
        a2 = (A + 1) - (A - 1) * cs - sa;
        break;
    }
    if (type <= 4 || type == 8) a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
    // Dividing by a0 makes the factor of the current output 1, which is why the recurrence needs
    // only five coefficients.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The library rounds its double results to float once; two double evaluations differ far
// below float resolution, so each coefficient lies within 2^-22 of the reference, relative.
// An exact zero or one of the formulas must come out exactly.
void ExpectCoefficients(const BiquadCoefficients& got, const Expected& want) {
    const std::pair<float, double> pairs[] = {{got.B0, want.b0},
                                              {got.B1, want.b1},
                                              {got.B2, want.b2},
                                              {got.A1, want.a1},
                                              {got.A2, want.a2}};
    const char* names[] = {"B0", "B1", "B2", "A1", "A2"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        const auto [g, w] = pairs[i];
        // Such values do occur: B1 is 0 for type 2, B2 is 1 for type 8, and B0 is 1 for type 6 at
        // zero gain.
        if (w == 0.0 || w == 1.0) {
            EXPECT_EQ(g, w);
        } else {
            // The bound scales with the value: for 0.5 it is 2^-23, two float steps at that size.
            EXPECT_NEAR(g, w, std::fabs(w) * 0x1p-22);
        }
    }
}

TEST(BiquadCoefficients, MatchCookbookForEveryType) {
    // The rows reach both ends of the resonance range, the frequency limit of 22000 and gains of
    // both signs. Gain matters only to types 5 to 7, but all types run through all rows.
    struct {
        float frequency, resonance, gainDB;
    } settings[] = {
        {1000, 0.5f, 0},   {10, 0, -18},    {16000, 1, 18},        {1457.08f, 0.165f, 5.765625f},
        {22000, 0.8f, -6}, {250, 0.3f, 12}, {5000, 0.05f, -12.5f}, {60, 0.95f, 3},
    };
    for (uint32_t type = 1; type <= 8; ++type) {
        for (const auto& s : settings) {
            SCOPED_TRACE("type " + std::to_string(type) + " f " + std::to_string(s.frequency) +
                         " r " + std::to_string(s.resonance) + " g " + std::to_string(s.gainDB));
            // Built anew for each case, because ComputeCoefficients may write the limited
            // frequency back into the record.
            BiquadSettings in{type, s.frequency, s.resonance, s.gainDB};
            BiquadCoefficients out;
            ASSERT_TRUE(ComputeCoefficients(in, out));
            ExpectCoefficients(out, Cookbook(type, AngleOf(s.frequency), s.resonance, s.gainDB));
        }
    }
}

TEST(BiquadCoefficients, FrequencyIsLimitedAndAngleHasAFloor) {
    // Only the upper limit changes the stored frequency; -100 stays as it is while its angle is
    // raised to the floor. 22000.002f is the next float above 22000, and 2.81 Hz gives about
    // 4.004e-4 rad, just over the floor.
    struct {
        float frequency, stored;
        double angle;
    } cases[] = {
        {30000, 22000, 22000 * 2 * kPi / 44100},
        {22000.002f, 22000, 22000 * 2 * kPi / 44100},
        {22000, 22000, 22000 * 2 * kPi / 44100},
        {0, 0, 0.0004},
        {-100, -100, 0.0004},
        {2.8f, 2.8f, 0.0004}, // 3.99e-4 rad
        {2.81f, 2.81f, 2.81f * 2 * kPi / 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("frequency " + std::to_string(c.frequency));
        // One type for each way resonance is used: linear q, exponential q and shelf slope.
        for (uint32_t type : {1u, 6u, 7u}) {
            BiquadFilter f;
            f.FilterType = type, f.Frequency = c.frequency, f.Resonance = 0.4f, f.GainDB = 6;
            UpdateCoefficients(f);
            EXPECT_EQ(f.Frequency, c.stored);
            ExpectCoefficients(f.Coefficients, Cookbook(type, c.angle, 0.4, 6));
        }
    }
}

// q is recovered from a2 = (1 - alpha) / (1 + alpha); a2 is a float close to 1 there, so the
// recovered q carries about 1e-5 of relative error.
TEST(BiquadCoefficients, ResonanceSpansTheQRangeOfEachMapping) {
    struct {
        uint32_t type;
        float resonance;
        double q;
    } cases[] = {{1, 0, 0.1}, {1, 1, 19.0}, {3, 1, 19.0}, {6, 0, 0.1}, {6, 1, 100.0}};
    const float frequency = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " resonance " +
                     std::to_string(c.resonance));
        // Zero gain makes A equal 1, so type 6 has the same a2 in terms of alpha as the plain
        // types and one recovery formula serves them all.
        BiquadSettings in{c.type, frequency, c.resonance, 0};
        BiquadCoefficients out;
        ASSERT_TRUE(ComputeCoefficients(in, out));
        // Solves the a2 formula for alpha. For q = 19 at 5000 Hz alpha is about 0.0172 and A2
        // about 0.9662.
        const double alpha = (1.0 - out.A2) / (1.0 + out.A2);
        EXPECT_NEAR(std::sin(AngleOf(frequency)) / (2.0 * alpha), c.q, c.q * 1e-4);
    }
}

TEST(BiquadCoefficients, TypeOutsideRangeLeavesCoefficients) {
    // Five different nonzero values, so that a cleared, partly written or reordered set would
    // show.
    const BiquadCoefficients before{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    // 0 and 9 are the nearest values outside the range; the largest one would be -1 if the type
    // were treated as signed.
    for (uint32_t type : {0u, 9u, 100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE("type " + std::to_string(type));
        BiquadSettings in{type, 30000, 0.5f, 0};
        BiquadCoefficients out = before;
        EXPECT_FALSE(ComputeCoefficients(in, out));
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
        EXPECT_EQ(in.Frequency, 22000); // the limit applies to the record whatever the type

        // The same rule through UpdateCoefficients, which works on the filter's own record.
        BiquadFilter f;
        f.FilterType = type, f.Frequency = 1000, f.Coefficients = before;
        UpdateCoefficients(f);
        EXPECT_EQ(std::memcmp(&f.Coefficients, &before, sizeof before), 0);
    }
}

// A set with a NaN or infinite coefficient would make every later output NaN; the previous
// set stays instead.
TEST(BiquadCoefficients, NonFiniteResultLeavesCoefficients) {
    const BiquadCoefficients before{0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    // Each row uses a type whose formulas read the bad value. In the shelf row A is 10 and the
    // slope 2, so the root's argument is 10.1 × -0.5 + 2 = -3.05. In the last row A is 10^50,
    // finite in double but far beyond the largest float, about 3.4e38.
    struct {
        const char* name;
        BiquadSettings in;
    } cases[] = {
        {"NaN frequency", {1, kNaN, 0.5f, 0}},
        {"NaN resonance", {2, 1000, kNaN, 0}},
        {"NaN gain", {6, 1000, 0.5f, kNaN}},
        {"shelf too steep for its gain", {5, 1000, 1, 40}},
        {"gain overflows float", {6, 1000, 0.5f, 2000}},
    };
    // Not const, because ComputeCoefficients takes the settings by a reference it may write to.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BiquadCoefficients out = before;
        EXPECT_FALSE(ComputeCoefficients(c.in, out));
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    }
}

// ---- block loops ----------------------------------------------------------------------------

// The recurrence in plain scalar code, in the order it is written (B0*x + B1*x1 + B2*x2 -
// A1*y1 - A2*y2), T = double for the standard variant, float for the packed one. The same products
// and sums in the same order round identically in SSE registers and in scalar code (no fused
// multiply-add on either side), so the variants must match these bit for bit, not merely within a
// tolerance. (In double the sums of float products are nearly always exact, so there the order
// shows only in rare samples; in float it shows at once.)
template <typename T>
void ReferenceBlock(const BiquadCoefficients& c, BiquadState& s, const float* source, float* dest,
                    int32_t count) {
    // Returns before the flush too: an empty block must leave even tiny or NaN state values alone.
    if (count <= 0) return;
    float* x1[2] = {&s.X1L, &s.X1R};
    float* x2[2] = {&s.X2L, &s.X2R};
    float* y1[2] = {&s.Y1L, &s.Y1R};
    float* y2[2] = {&s.Y2L, &s.Y2R};
    for (int32_t i = 0; i < count; ++i) {
        const float in[2] = {source[2 * i], source[2 * i + 1]};
        for (int ch = 0; ch < 2; ++ch) {
            // The casts decide where rounding happens. A product of two floats needs at most 48
            // bits and is exact in double, while in float this product and each later step is
            // rounded.
            T t = T(c.B0) * T(in[ch]);
            t += T(c.B1) * T(*x1[ch]);
            t += T(c.B2) * T(*x2[ch]);
            t -= T(c.A1) * T(*y1[ch]);
            t -= T(c.A2) * T(*y2[ch]);
            // The output and the feedback both use this rounded value. Feeding back t itself would
            // give the double version more precision than the float state can carry between
            // blocks.
            const float y = static_cast<float>(t);
            *x2[ch] = *x1[ch], *x1[ch] = in[ch];
            *y2[ch] = *y1[ch], *y1[ch] = y;
            dest[2 * i + ch] = y;
        }
    }
    // Runs once per block, not per frame, so the block length influences the result. NaN,
    // infinities and magnitudes below 2^-24 (about 5.96e-8) become +0; 2^-24 itself stays.
    for (float* v : {x1[0], x1[1], x2[0], x2[1], y1[0], y1[1], y2[0], y2[1]}) {
        if (!std::isfinite(*v) || std::fabs(*v) < 0x1p-24f) *v = 0.0f;
    }
}

BiquadBlockFn ReferenceFor(BiquadVariant v) {
    return v == BiquadVariant::Standard ? &ReferenceBlock<double> : &ReferenceBlock<float>;
}

// Interleaved stereo, two floats per frame. Equal seeds and amplitudes give equal signals, so a
// failure can be repeated.
std::vector<float> Noise(int frames, float amplitude, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(2 * static_cast<size_t>(frames));
    for (float& x : v)
        x = dist(rng);
    return v;
}

// A failed computation is reported but does not stop the caller, which then goes on with a
// default-built set.
BiquadCoefficients Coefficients(uint32_t type, float frequency, float resonance, float gainDB) {
    BiquadSettings in{type, frequency, resonance, gainDB};
    BiquadCoefficients out;
    EXPECT_TRUE(ComputeCoefficients(in, out));
    return out;
}

// Compares patterns, so a NaN in the state equals its own copy, and a match with an empty state
// means +0 rather than -0.
bool SameState(const BiquadState& a, const BiquadState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string VariantName(const testing::TestParamInfo<BiquadVariant>& info) {
    return info.param == BiquadVariant::Standard ? "Standard" : "Packed";
}

// Restoring the selection keeps the check of the load-time choice independent of the order in
// which tests run.
class BiquadLoop : public testing::TestWithParam<BiquadVariant> {
protected:
    void SetUp() override { saved_ = SelectedBiquadVariant(); }
    void TearDown() override { SelectBiquadVariant(saved_); }
    // Fetches the routine by variant, independent of the current selection; only the tests that
    // call ProcessBiquad need to select first.
    BiquadBlockFn Routine() const { return BiquadBlockRoutine(GetParam()); }

private:
    BiquadVariant saved_ = BiquadVariant::Standard;
};

INSTANTIATE_TEST_SUITE_P(Variants, BiquadLoop,
                         testing::Values(BiquadVariant::Standard, BiquadVariant::Packed),
                         VariantName);

TEST_P(BiquadLoop, MatchesItsReferenceBitForBit) {
    const BiquadCoefficients sets[] = {
        Coefficients(1, 800, 0.9f, 0),   Coefficients(3, 40, 0.2f, 0),
        Coefficients(6, 3000, 0.7f, 18), Coefficients(7, 12000, 0.5f, -18),
        Coefficients(2, 16000, 1.0f, 0), Coefficients(8, 10, 0.0f, 0),
    };
    // Odd and very short lengths leave remainders for a loop that takes several frames at once.
    // The 6000 frames also end in a short block: 4096 is followed by 1904, and 511 leaves 379.
    const int32_t blockSizes[] = {1, 2, 3, 4, 5, 7, 64, 511, 4096};
    const std::vector<float> input = Noise(6000, 1.0f, 7);
    const int32_t frames = static_cast<int32_t>(input.size() / 2);
    for (size_t set = 0; set < std::size(sets); ++set) {
        for (int32_t block : blockSizes) {
            SCOPED_TRACE("set " + std::to_string(set) + " block " + std::to_string(block));
            std::vector<float> got(input.size()), want(input.size());
            // Both states start afresh for each block length, so one combination cannot influence
            // the next.
            BiquadState gotState, wantState;
            for (int32_t at = 0; at < frames; at += block) {
                const int32_t n = std::min(block, frames - at);
                Routine()(sets[set], gotState, &input[2 * at], &got[2 * at], n);
                // The reference gets the same n: with other block borders its flush would fall on
                // other frames.
                ReferenceFor(GetParam())(sets[set], wantState, &input[2 * at], &want[2 * at], n);
                // The state is compared before the samples: an error in it would spread through
                // the feedback into later blocks.
                ASSERT_TRUE(SameState(gotState, wantState)) << "after frame " << at + n;
            }
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(Bits(got[i]), Bits(want[i])) << "sample " << i;
            }
        }
    }
}

TEST_P(BiquadLoop, InPlaceEqualsOutOfPlace) {
    const BiquadCoefficients c = Coefficients(5, 200, 0.6f, 9);
    const std::vector<float> input = Noise(1000, 1.0f, 3);
    std::vector<float> separate(input.size()), inPlace = input;
    BiquadState a, b;
    // Blocks of 333, 333, 333 and 1 frames, so the carried state and a single-frame block are
    // covered as well.
    for (int32_t at = 0; at < 1000; at += 333) {
        const int32_t n = std::min(333, 1000 - at);
        Routine()(c, a, &input[2 * at], &separate[2 * at], n);
        Routine()(c, b, &inPlace[2 * at], &inPlace[2 * at], n);
    }
    EXPECT_EQ(std::memcmp(separate.data(), inPlace.data(), separate.size() * sizeof(float)), 0);
    EXPECT_TRUE(SameState(a, b));
}

TEST_P(BiquadLoop, EmptyOrNegativeCountChangesNothing) {
    const BiquadCoefficients c = Coefficients(1, 1000, 0.5f, 0);
    // The two 1e-30 values and the NaN are ones the flush would turn into zero, so a flush on an
    // empty block would be seen.
    const BiquadState start{0.5f, -0.5f, 0.25f, -0.25f, 1e-30f, -1e-30f, 0.125f, kNaN};
    for (int32_t count : {0, -1, -4096, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE("count " + std::to_string(count));
        const float source[4] = {1, 2, 3, 4};
        // The value 7 does not occur in the source, so a single copied or filtered sample would
        // show.
        float dest[4] = {7, 7, 7, 7};
        BiquadState s = start;
        Routine()(c, s, source, dest, count);
        EXPECT_TRUE(SameState(s, start)); // not even the end-of-block flush runs
        for (float v : dest) {
            EXPECT_EQ(v, 7);
        }

        // ProcessBiquad has no variant argument and follows the selection, so it must be set
        // before the call.
        SelectBiquadVariant(GetParam());
        BiquadFilter f;
        f.Coefficients = c, f.State = start;
        ProcessBiquad(f, source, dest, count);
        EXPECT_TRUE(SameState(f.State, start));
        for (float v : dest) {
            EXPECT_EQ(v, 7);
        }
    }
}

TEST_P(BiquadLoop, SilenceAfterLoudInputReachesExactZero) {
    // A narrow low pass rings longest.
    const BiquadCoefficients c = Coefficients(1, 60, 1.0f, 0);
    BiquadState s;
    const std::vector<float> loud = Noise(4096, 30000.0f, 11);
    std::vector<float> out(loud.size());
    Routine()(c, s, loud.data(), out.data(), 4096);
    const std::vector<float> silence(2 * 512, 0.0f);
    int blocks = 0;
    // The limit keeps a filter that never settles from looping forever: 2000 blocks of 512 frames
    // are about 23 seconds at 44100 Hz.
    for (; blocks < 2000 && !SameState(s, BiquadState{}); ++blocks) {
        Routine()(c, s, silence.data(), out.data(), 512);
        for (float v : {s.X1L, s.X1R, s.X2L, s.X2R, s.Y1L, s.Y1R, s.Y2L, s.Y2R}) {
            // Holds at block ends because the flush threshold of 2^-24 lies far above the
            // subnormal range, which begins below 2^-126.
            ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << "after block " << blocks;
        }
    }
    EXPECT_TRUE(SameState(s, BiquadState{})) << "still ringing after " << blocks << " blocks";
    // Guards the test itself: had the state emptied within one block, there would have been no
    // long decay to observe.
    EXPECT_GT(blocks, 1);
    // Filled with ones, so that samples the routine failed to write would not pass as silence.
    std::vector<float> quiet(silence.size(), 1.0f);
    Routine()(c, s, silence.data(), quiet.data(), 512);
    for (float v : quiet) {
        ASSERT_EQ(Bits(v), 0u);
    }
}

// With B0 = 1 and every other coefficient 0 the output copies the input, so the last frame's
// value reaches X1 and Y1 unchanged and meets the flush exactly.
TEST_P(BiquadLoop, EndOfBlockFlushKeepsExactly2ToMinus24AndUp) {
    struct {
        const char* name;
        float value;
        bool kept;
    } cases[] = {
        {"2^-24", 0x1p-24f, true},
        {"-2^-24", -0x1p-24f, true},
        {"just below 2^-24", std::nextafter(0x1p-24f, 0.0f), false},
        {"denormal", 1e-40f, false},
        {"-1e-30", -1e-30f, false},
        {"1e-3", 1e-3f, true},
        {"largest float", std::numeric_limits<float>::max(), true},
        {"NaN", kNaN, false},
        {"-inf", -kInf, false},
    };
    const BiquadCoefficients pass{1, 0, 0, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value must be in the last frame: an infinity any earlier would be multiplied by a
        // zero coefficient in the next frame and become NaN.
        const float in[6] = {0.5f, 0.5f, 0.5f, 0.5f, c.value, c.value};
        float out[6];
        BiquadState s;
        Routine()(pass, s, in, out, 3);
        // Dropped values become +0 whatever their sign, so the comparison by bits also rejects -0.
        const float want = c.kept ? c.value : 0.0f;
        for (float v : {s.X1L, s.X1R, s.Y1L, s.Y1R}) {
            EXPECT_EQ(Bits(v), Bits(want));
        }
        // The frame before the last has moved to the older pair of values; 0.5 there shows that
        // the flush judges each value separately.
        EXPECT_EQ(s.X2L, 0.5f);
        EXPECT_EQ(s.Y2R, 0.5f);
    }
}

TEST_P(BiquadLoop, NonFiniteInputRecoversAfterTheBlock) {
    struct {
        const char* name;
        BiquadCoefficients c;
        // Frame 0 exposes the whole block to the bad value, while frame 63 leaves it nothing but
        // the flush.
        int frame;
        float value;
    } cases[] = {
        {"NaN first", Coefficients(1, 1000, 0.5f, 0), 0, kNaN},
        {"NaN last", Coefficients(1, 1000, 0.5f, 0), 63, kNaN},
        {"+inf mid", Coefficients(4, 500, 0.5f, 0), 30, kInf},
        {"-inf mid", Coefficients(3, 500, 0.5f, 0), 30, -kInf},
        {"largest float overflows", Coefficients(7, 3000, 0.5f, 18), 20,
         std::numeric_limits<float>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> block = Noise(64, 1.0f, 5);
        block[2 * c.frame] = c.value; // left only: the right channel must not be disturbed
        std::vector<float> out(block.size());
        BiquadState s;
        Routine()(c.c, s, block.data(), out.data(), 64);
        // Index 126 is the left sample of the last frame. The feedback keeps a bad value going to
        // the end of the block, since only the flush removes it.
        EXPECT_FALSE(std::isfinite(out[2 * 63])) << "the bad sample should reach the output";
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(std::isfinite(out[2 * i + 1])) << i;
        }
        // These are the values the next block starts from; one NaN left in the feedback would
        // spoil all later output of its channel.
        for (float v : {s.X1L, s.X1R, s.X2L, s.X2R, s.Y1L, s.Y1R, s.Y2L, s.Y2R}) {
            EXPECT_TRUE(std::isfinite(v));
        }
        const std::vector<float> next = Noise(64, 1.0f, 6);
        Routine()(c.c, s, next.data(), out.data(), 64);
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i])) << i;
        }
    }
}

// b0 = 1, b1 = a1, b2 = a2 make the feedback cancel the feed-forward terms. In double the
// products of floats are exact and, for samples within a few decades of full scale, so are the
// sums, so the standard variant passes the signal bit for bit. The packed one rounds every
// product and sum to float, and poles close to z = 1 (low frequency, high q) amplify that
// rounding to a few 1e-4 at most.
TEST_P(BiquadLoop, PeakingAtZeroGainPassesTheSignal) {
    for (float frequency : {30.0f, 1000.0f, 15000.0f}) {
        for (float resonance : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE("f " + std::to_string(frequency) + " r " + std::to_string(resonance));
            const BiquadCoefficients c = Coefficients(6, frequency, resonance, 0);
            // At zero gain A is 1, so numerator and denominator have the same terms: both b0 and
            // a0 are 1 + alpha before the division.
            EXPECT_EQ(c.B0, 1.0f);
            EXPECT_EQ(c.B1, c.A1);
            EXPECT_EQ(c.B2, c.A2);
            std::vector<float> input = Noise(2000, 1.0f, 9);
            // Raises small samples to a magnitude of 1e-3 and keeps their sign: -0.0002 becomes
            // -0.001. This keeps the sums exact in double and the state well above the flush
            // threshold, which would otherwise alter the signal at block ends.
            for (float& x : input)
                x = std::copysign(std::max(std::fabs(x), 1e-3f), x);
            std::vector<float> out(input.size());
            BiquadState s;
            float worst = 0;
            for (int at = 0; at < 2000; at += 500) {
                Routine()(c, s, &input[2 * at], &out[2 * at], 500);
            }
            for (size_t i = 0; i < out.size(); ++i) {
                if (GetParam() == BiquadVariant::Standard) {
                    ASSERT_EQ(out[i], input[i]) << i;
                } else {
                    worst = std::max(worst, std::fabs(out[i] - input[i]));
                }
            }
            if (GetParam() == BiquadVariant::Packed) {
                // The bound leaves a margin over the expected few 1e-4, yet a wrong coefficient or
                // state would soon exceed it.
                EXPECT_LT(worst, 2e-3f);
            }
        }
    }
}

TEST_P(BiquadLoop, SelectionRoutesProcessBiquad) {
    SelectBiquadVariant(GetParam());
    EXPECT_EQ(SelectedBiquadVariant(), GetParam());
    BiquadFilter f;
    f.FilterType = 6, f.Frequency = 2000, f.Resonance = 0.8f, f.GainDB = 12;
    UpdateCoefficients(f);
    const std::vector<float> input = Noise(300, 1.0f, 2);
    std::vector<float> got(input.size()), want(input.size());
    // Starts empty like the state inside the new filter, so both runs begin alike.
    BiquadState s;
    ProcessBiquad(f, input.data(), got.data(), 300);
    // The reference belongs to the selected variant, and the bitwise comparison can tell float
    // rounding from double, so ignoring the selection would show.
    ReferenceFor(GetParam())(f.Coefficients, s, input.data(), want.data(), 300);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0);
    EXPECT_TRUE(SameState(f.State, s));
}

TEST(BiquadSelection, LoadTimeChoiceFollowsTheProcessor) {
    // Valid only while no earlier test has left another variant selected, which the fixture's
    // TearDown ensures.
    EXPECT_EQ(SelectedBiquadVariant(), ChooseBiquadVariant());
    EXPECT_EQ(ChooseBiquadVariant() == BiquadVariant::Packed, ProcessorHas3DNow());
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
    // The kernel reports the same CPUID bit as the flag "3dnow".
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Stops at the first line that begins with "flags", so only the first listed processor is
    // read; rfind with position 0 tests the prefix alone.
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    // The line is empty when the file could not be opened or was read to its end without a match.
    ASSERT_FALSE(line.empty());
    std::istringstream flags(line);
    bool listed = false;
    // Compares whole words, so a longer flag such as "3dnowprefetch" does not count.
    for (std::string flag; flags >> flag;)
        listed = listed || flag == "3dnow";
    EXPECT_EQ(ProcessorHas3DNow(), listed);
#endif
}

TEST(BiquadState, ClearZeroesAllEightValues) {
    BiquadFilter f;
    // The NaN makes sure the values are overwritten: scaling them by zero would leave it in place.
    f.State = BiquadState{1, 2, 3, 4, 5, 6, 7, kNaN};
    f.Coefficients = BiquadCoefficients{1, 2, 3, 4, 5};
    ClearFilterState(f);
    EXPECT_TRUE(SameState(f.State, BiquadState{}));
    EXPECT_EQ(f.Coefficients.A2, 5); // coefficients stay
}

} // namespace
} // namespace tandem

// Animation timing on a simulated clock: the timer object is the font cache library's own
// implementation, driven by explicit ticks.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "libs/fontcache/anim_timer.h"
#include "services/quick_timers.h"

namespace tandem {
namespace {

TEST(FrameInterval, CompositionRatesAndFallbacks) {
    const struct {
        bool composition;
        std::uint32_t num, den;
        int hz, n;
        std::int32_t expect;
    } cases[] = {
        {true, 60, 1, 0, 0, 16},           {true, 144, 1, 0, 0, 12}, // 6 doubled
        {true, 30, 1, 30, 0, -16}, // 33 exceeds 20: rejected; 30 Hz mode too slow
        {true, 30, 1, 60, 0, -16},         {false, 0, 0, 144, 0, -13}, // 144 halved to 72
        {true, 60000, 1001, 0, 0, 16},     {true, 60, 1, 0, 2, 50},    // three frames
        {true, 240, 1, 0, 0, 8},                                       // 4 doubled to 8
        {true, 0, 1, 75, 0, -13}, // a zero numerator is rejected, not divided by
        {true, 0, 0, 0, 0, -16},           {true, 60, 0, 0, 0, -16},  // zero interval rejected
        {true, 1, 4000000000u, 0, 0, -16},                            // absurdly long frame
        {false, 0, 0, 49, 1, -33},         {false, 0, 0, 0, -5, -16}, // negative n counts as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.num << "/" << c.den << " mode " << c.hz << " n " << c.n);
        TFrameTiming t;
        t.Composition = c.composition;
        t.RateNumerator = c.num;
        t.RateDenominator = c.den;
        t.DisplayFrequency = c.hz;
        EXPECT_EQ(FrameInterval(c.n, t), c.expect);
    }
}

struct Counter {
    int steps = 0;
    std::vector<int> periods;
};
void TANDEM_CALL CountStep(void* object) {
    auto* c = static_cast<Counter*>(object);
    ++c->steps;
    c->periods.push_back(AnimPeriods());
}

// A process-wide source that hands out a private timer per test.
TAnimTimer* g_timer = nullptr;
TAnimTimer* TANDEM_CALL Source() {
    return g_timer;
}

class AnimTiming : public testing::Test {
protected:
    void SetUp() override {
        g_timer = fontcache::CreateAnimTimer();
        SetAnimTimerSource(Source);
        SetAnimSmoothingFactor(128);
        SetAnimInterval(16);
    }
    void TearDown() override {
        SetAnimTimerSource(nullptr);
        fontcache::DestroyAnimTimer(g_timer);
        g_timer = nullptr;
    }
    void Tick(double ms) { g_timer->Ops->Tick(g_timer, ms); }
};

TEST_F(AnimTiming, StepsRegisterOnceAndRunNowUnlessAlreadyThere) {
    Counter a, b;
    EXPECT_TRUE(AddAnimStep(true, CountStep, &a));
    EXPECT_EQ(a.steps, 1); // run at once
    EXPECT_TRUE(AddAnimStep(true, CountStep, &a));
    EXPECT_EQ(a.steps, 1); // answered 2: not run again
    EXPECT_TRUE(AddAnimStep(false, CountStep, &b));
    EXPECT_EQ(b.steps, 0);
    EXPECT_FALSE(AddAnimStep(true, nullptr, &b));
    Tick(0);
    EXPECT_EQ(a.steps, 2);
    EXPECT_EQ(b.steps, 1);
    EXPECT_TRUE(RemoveAnimStep(CountStep, &a));
    EXPECT_FALSE(RemoveAnimStep(CountStep, &a));
    EXPECT_TRUE(RemoveAnimSteps(&b));
    EXPECT_FALSE(RemoveAnimSteps(&b));
    Tick(16);
    EXPECT_EQ(a.steps, 2);
    EXPECT_EQ(b.steps, 1);
}

// A late tick stands for the frames it covers; steps see the count through AnimPeriods.
TEST_F(AnimTiming, LateTicksReportTheirPeriods) {
    Counter c;
    AddAnimStep(false, CountStep, &c);
    Tick(1000);
    Tick(1016);
    Tick(1064); // three frames late
    Tick(1070); // early: still one
    Tick(1e9);  // a stall is bounded
    EXPECT_EQ(c.periods, (std::vector<int>{1, 1, 3, 1, 32}));
    EXPECT_EQ(AnimPeriods(), 1); // outside a tick
}

struct SelfRemover {
    int runs = 0;
    Counter* other = nullptr;
};
void TANDEM_CALL RemoveSelf(void* object) {
    auto* r = static_cast<SelfRemover*>(object);
    ++r->runs;
    RemoveAnimSteps(r);
    AddAnimStep(false, CountStep, r->other); // added during the tick: runs from the next
}

TEST_F(AnimTiming, StepsMayRemoveThemselvesAndAddOthersDuringATick) {
    Counter late, after;
    SelfRemover r{0, &late};
    AddAnimStep(false, RemoveSelf, &r);
    AddAnimStep(false, CountStep, &after);
    Tick(0);
    EXPECT_EQ(r.runs, 1);
    EXPECT_EQ(after.steps, 1); // the removal did not shift the list under the loop
    EXPECT_EQ(late.steps, 0);
    Tick(16);
    EXPECT_EQ(r.runs, 1);
    EXPECT_EQ(late.steps, 1);
    EXPECT_EQ(g_timer->Ops->StepCount(g_timer), 2);
}

TEST_F(AnimTiming, DecayAndSmoothingFollowTheInterval) {
    SetAnimInterval(16);
    EXPECT_EQ(g_timer->Ops->Interval(g_timer), 16); // told on first use
    AnimTimer();
    SetAnimInterval(10);
    EXPECT_EQ(g_timer->Ops->Interval(g_timer), 10);
    EXPECT_NEAR(DecayFactor(100), std::pow(0.01, 0.1), 1e-12);
    EXPECT_NEAR(DecayFactor(10), 0.01, 1e-12);
    EXPECT_EQ(DecayFactor(0), 0);
    EXPECT_EQ(DecayFactor(-5), 0);
    EXPECT_EQ(DecayFactor(NAN), 0);
    // After t ms of frames, 1 % of the distance is left.
    double left = 1;
    for (int i = 0; i < 30; ++i)
        left *= DecayFactor(300);
    EXPECT_NEAR(left, 0.01, 1e-9);

    EXPECT_NEAR(SmoothingStep(), 1 - std::pow(0.01, 10 / (128 * 1.07421875)), 1e-6);
    SetAnimSmoothingFactor(0);
    EXPECT_EQ(SmoothingStep(), 1);
    SetAnimSmoothingFactor(-40);
    EXPECT_EQ(SmoothingStep(), 1);
    SetAnimInterval(0); // bad interval: at least 1 ms
    EXPECT_EQ(AnimInterval(), 1);
}

// Without a timer, or with a null one, everything does nothing and answers false.
TEST(AnimTimingAbsent, NullTimerCountsAsAbsent) {
    Counter c;
    const struct {
        const char* what;
        AcquireSharedAnimTimerFn source;
    } cases[] = {
        {"no source", nullptr},
        {"null timer", [](void) TANDEM_CALL -> TAnimTimer* { return nullptr; }},
        {"null table",
         [](void) TANDEM_CALL -> TAnimTimer* {
             static TAnimTimer empty{nullptr};
             return &empty;
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SetAnimTimerSource(k.source);
        EXPECT_EQ(AnimTimer(), nullptr);
        EXPECT_FALSE(AddAnimStep(true, CountStep, &c));
        EXPECT_FALSE(RemoveAnimStep(CountStep, &c));
        EXPECT_FALSE(RemoveAnimSteps(&c));
        EXPECT_EQ(AnimPeriods(), 1);
        SetAnimInterval(16);
        // From the stored interval: 0.01 ^ (16 / 160) = 0.631.
        EXPECT_NEAR(DecayFactor(160), 0.630957344480193, 1e-12);
        EXPECT_NEAR(DecayFactor(16), 0.01, 1e-12);
    }
    EXPECT_EQ(c.steps, 0);
    SetAnimTimerSource(nullptr);
}

} // namespace
} // namespace tandem

// The scroller's motion: the elastic range, wrapping, smoothing, a fling's glide, the arrows,
// keys and wheel, and the layouts that once divided by zero, driven as plain calls with a
// clock of the test's own.
#include "gui/menus/num_bar.h"
#include "gui/menus/quick_scroller.h"

#include "services/quick_timers.h"
#include "settings/shared_settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tandem {
namespace {

std::int64_t g_now = 0;
std::int64_t Now() {
    return g_now;
}

class Scroller : public ::testing::Test {
protected:
    void SetUp() override {
        SetScrollerClock(&Now);
        g_now = 1000;
        SetAnimInterval(16);
        SetFancyAnimations(2);
        SetSmoothingFactor(128);
        s = new TQuickScroller(nullptr);
        s->SetBounds(0, 0, 300, 17);
        s->OnChange = [this](TObject*) { ++changes; };
        s->OnRelease = [this](TObject*) { ++releases; };
    }
    void TearDown() override {
        delete s;
        SetScrollerClock(nullptr);
    }
    TQuickScroller* s = nullptr;
    int changes = 0, releases = 0;
};

// 0..500 with auto-elastic margins: the hard range widens by 300 on each side while the knob
// still maps 0..500; an overshoot shows compressed and springs back on release.
TEST_F(Scroller, AutoElasticWidensTheRangeAndSpringsBack) {
    s->SetOptions(nbElastic | nbAutoElastic);
    s->SetRange(500, 0);
    EXPECT_EQ(s->Min(), -300);
    EXPECT_EQ(s->Max(), 800);
    EXPECT_EQ(s->MoveMin(), 0);
    EXPECT_EQ(s->MoveMax(), 500);
    s->ScrollTo(0, 0, 600);
    EXPECT_EQ(s->Position(), 600);
    const double shown = s->DisplayPosition();
    EXPECT_NEAR(shown, 500 + 300 * std::atan(4.0 * 100 / 300) / 8, 1e-9);
    EXPECT_LT(shown, 500 + 300 * M_PI / 16);
    s->Release();
    EXPECT_EQ(s->Position(), 500);
    EXPECT_EQ(releases, 1);

    // Without animations there is no margin.
    SetFancyAnimations(0);
    s->SetRange(500, 0);
    EXPECT_EQ(s->Min(), 0);
    EXPECT_EQ(s->Max(), 500);
}

TEST_F(Scroller, ClampingEndsOrWrapsAtTheEnds) {
    const struct {
        TNumBarOptions options;
        double to, expect;
    } cases[] = {
        {0, -5, 0},           {0, 120, 100},         {nbEndless, -5, 100},
        {nbEndless, 101, 0},  {nbInteger, 41.5, 42}, {nbInteger, 42.5, 42},
        {0, std::nan(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.options) + " to " + std::to_string(c.to));
        s->SetOptions(c.options);
        s->SetRange(100, 0);
        s->ScrollTo(0, 0, 50);
        s->ScrollTo(0, 0, c.to);
        EXPECT_EQ(s->Position(), c.expect);
    }
}

// With a smoothing time the shown position follows through the filter, firing OnChange as it
// moves, and settles exactly on the value; a move without the smooth flag jumps.
TEST_F(Scroller, SmoothingFollowsAndSettlesOnTheValue) {
    s->SetRange(1000, 0);
    s->SetSmoothingTime(350);
    s->ScrollTo(1, 0, 100);
    EXPECT_EQ(s->Position(), 100);
    ASSERT_TRUE(s->Smoothing());
    double last = s->DisplayPosition();
    EXPECT_LT(last, 100);
    changes = 0;
    int steps = 0;
    while (s->Smoothing() && steps < 1000) {
        s->SmoothingStep();
        EXPECT_GE(s->DisplayPosition(), last - 1e-9);
        last = s->DisplayPosition();
        ++steps;
    }
    EXPECT_FALSE(s->Smoothing());
    EXPECT_EQ(s->DisplayPosition(), 100);
    EXPECT_GT(steps, 5);
    EXPECT_EQ(changes, steps);
    s->ScrollTo(0, 0, 300);
    EXPECT_FALSE(s->Smoothing());
    EXPECT_EQ(s->DisplayPosition(), 300);
}

// A fling: 30 pixels in the last 50 ms, then the release. With an inertia time of 1.5 s the
// position keeps moving and the speed falls to 1 % over 1.5 s of frames.
TEST_F(Scroller, AFlingGlidesOnAndDecaysToOnePercentInTheInertiaTime) {
    s->SetRange(10000, 0);
    s->SetInertiaTime(1500);
    s->ScrollTo(3, 0, 100);
    g_now += 25;
    s->ScrollTo(3, 0, 115);
    g_now += 25;
    s->ScrollTo(3, 0, 130);
    s->Release();
    ASSERT_TRUE(s->Gliding());
    const double v = s->Velocity();
    EXPECT_GT(v, 0);
    const double at = s->Position();
    const int frames = 1500 / 16;
    for (int i = 0; i < frames; ++i)
        s->InertiaStep();
    EXPECT_GT(s->Position(), at);
    EXPECT_NEAR(s->Velocity() / v, std::pow(0.01, frames * 16 / 1500.0), 1e-9);
    EXPECT_NEAR(s->Velocity() / v, 0.01, 0.0005);

    // Held still before the release: no glide.
    s->StopScrollInertia();
    s->ScrollTo(3, 0, 500);
    g_now += 30;
    s->ScrollTo(3, 0, 510);
    g_now += 2000;
    s->Release();
    EXPECT_LT(std::abs(s->Velocity()), 1e-3);
}

// An arrow moves a line at the press and at every repeat tick until it is released.
TEST_F(Scroller, ArrowsMoveALinePerPressAndTick) {
    s->SetOptions(0);
    s->SetRange(1000, 0);
    s->LineSize = 10;
    ASSERT_TRUE(s->HighButton().Visible);
    s->ScrollTo(0, 0, 500);
    const int x = s->HighButton().Start + 2;
    s->Press(mbLeft, 0, x, 5);
    EXPECT_EQ(s->Position(), 510);
    s->ArrowTick();
    s->ArrowTick();
    EXPECT_EQ(s->Position(), 530);
    s->Lift(mbLeft);
    EXPECT_EQ(releases, 1);
    s->ArrowTick();
    EXPECT_EQ(s->Position(), 530) << "released";
}

TEST_F(Scroller, KeysAndTheWheelMove) {
    s->SetRange(1000, 0);
    s->PageSize = 100;
    const struct {
        std::uint16_t key;
        double from, expect;
    } keys[] = {
        {VK_NEXT, 500, 600}, {VK_PRIOR, 500, 400}, {VK_HOME, 500, 0},
        {VK_END, 500, 1000}, {VK_INSERT, 10, 500}, {VK_RIGHT, 500, 501},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        s->ScrollTo(0, 0, k.from);
        EXPECT_TRUE(s->Key(k.key, true));
        EXPECT_EQ(s->Position(), k.expect);
    }
    releases = 0;
    s->Key(VK_NEXT, false);
    EXPECT_EQ(releases, 1) << "the key's release ends the gesture";

    // Small lines scroll by the system's wheel lines; large ones by one line per notch.
    const struct {
        double line;
        int delta;
        double expect;
    } wheel[] = {{1, -WHEEL_DELTA, 503}, {1, WHEEL_DELTA, 497}, {100, -WHEEL_DELTA, 600}};
    for (const auto& w : wheel) {
        SCOPED_TRACE(w.line);
        s->LineSize = w.line;
        s->ScrollTo(0, 0, 500);
        EXPECT_TRUE(s->Wheel(0, w.delta));
        EXPECT_EQ(s->Position(), w.expect);
    }
}

// Layouts that leave nothing to move: a knob as long as the track, an empty range, pages of
// no size. Nothing divides by zero; nothing moves, nothing pages.
TEST_F(Scroller, EmptyRangesAndFullKnobsMoveNothing) {
    // A knob as long as the track.
    s->SetRange(100, 0);
    s->OnSetKnobWidth = [](TObject*, std::int32_t& k) { k = 100000; };
    s->Relayout();
    EXPECT_EQ(s->KnobLength(), s->TrackLength());
    EXPECT_EQ(s->PixelToPos(s->TrackStart() + 50), s->MoveMin());
    s->ScrollTo(0, 0, 30);
    s->Press(mbLeft, 0, 150, 5);
    s->Drag(0, 250, 5);
    EXPECT_TRUE(std::isfinite(s->Position()));
    s->Lift(mbLeft);
    s->OnSetKnobWidth = nullptr;

    // An empty range: the control goes disabled and every position is the one end.
    s->SetRange(50, 50);
    EXPECT_FALSE(s->Enabled());
    EXPECT_EQ(s->PosToPixel(50), s->TrackStart());
    EXPECT_EQ(s->PixelToPos(200), 50);
    s->ScrollTo(0, 0, 80);
    EXPECT_EQ(s->Position(), 50);

    // Pages of no size.
    s->SetOptions(nbPages | nbSnapToPage);
    s->PageSize = 0;
    s->SetRange(100, 0);
    EXPECT_EQ(s->PageCount(), 1);
    s->ScrollTo(0, 0, 37);
    s->Release();
    EXPECT_EQ(s->Position(), 37) << "no page to snap to";
}

TEST(NumBar, OptionsAreAlwaysIntegerAndWithoutASelection) {
    TNumBar bar(nullptr);
    bar.SetOptions(nbCanSelect | nbElastic);
    EXPECT_EQ(bar.Options(), nbInteger | nbElastic);
    bar.SetRange(100, 0);
    bar.SetPosition(41.6);
    EXPECT_EQ(bar.IntPosition(), 42);
    EXPECT_EQ(bar.SelLength(), 0);
}

} // namespace
} // namespace tandem

// The scroller's value and motion without a window: where a position may lie, how an
// overshoot shows, the smoothing filter's course, the fling and glide on a simulated clock;
// and what its keys, wheel and presses mean.
#include "gui/menus/scroller_behavior.h"

#include "platform/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace tandem {
namespace {

TScrollerMotion Range(double min, double max, TNumBarOptions options = 0, double sel = 0) {
    TScrollerMotion m;
    m.Options = options;
    m.Min = m.MoveMin = min;
    m.Max = m.MoveMax = max;
    m.SelLength = sel;
    return m;
}

TEST(ScrollerMotion, APositionIsHeldWithinTheRangeLessTheSelection) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        TNumBarOptions options;
        double sel, in, out;
    } cases[] = {
        {"inside", 0, 0, 42.5, 42.5},
        {"below", 0, 0, -3, 0},
        {"above", 0, 0, 130, 100},
        {"the selection shortens the range", 0, 20, 95, 80},
        {"not a number goes to the start", 0, 0, nan, 0},
        {"integer bars round half to even", nbInteger, 0, 42.5, 42},
        {"integer bars round half to even, upwards", nbInteger, 0, 43.5, 44},
        {"endless: past the end wraps to the start", nbEndless, 0, 100.5, 0},
        {"endless: before the start wraps to the end", nbEndless, 10, -1, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Range(0, 100, c.options, c.sel).Clamp(c.in), c.out);
    }
}

// Beyond the usable range an elastic bar shows the overshoot compressed, approaching an
// eighth of the margin's quarter turn; a plain bar shows the value as it is.
TEST(ScrollerMotion, AnElasticOvershootShowsCompressed) {
    TScrollerMotion m = Range(-50, 150, nbElastic);
    m.MoveMin = 0;
    m.MoveMax = 100;
    m.Position = 50;
    EXPECT_EQ(m.DisplayPosition(), 50);
    m.Position = 110;
    const double shown = m.DisplayPosition();
    EXPECT_GT(shown, 100);
    EXPECT_LT(shown, 110);
    EXPECT_NEAR(shown, 100 + 50 * std::atan(4 * 10.0 / 50) / 8, 1e-9);
    m.Position = 1e9;
    EXPECT_LT(m.DisplayPosition(), 100 + 50 * (std::numbers::pi / 2) / 8 + 1e-9);
    m.Position = -10;
    EXPECT_LT(m.DisplayPosition(), 0);
    EXPECT_GT(m.DisplayPosition(), -10);
    m.Options = 0;
    EXPECT_EQ(m.DisplayPosition(), -10);
}

TEST(ScrollerMotion, SmoothingFollowsTheValueAndEndsWithinAThreshold) {
    TScrollerMotion m = Range(0, 100);
    m.Position = 80;
    m.BeginSmoothing(20, 0, 10, false);
    ASSERT_TRUE(m.Smoothing());
    EXPECT_EQ(m.DisplayPosition(), 20);
    double last = 20;
    int frames = 0;
    while (!m.SmoothingStep()) {
        ASSERT_LT(++frames, 1000);
        EXPECT_GE(m.DispPos, last - 1e-9) << "no step back on the way";
        last = m.DispPos;
    }
    EXPECT_FALSE(m.Smoothing());
    EXPECT_EQ(m.DisplayPosition(), 80);
    EXPECT_GT(frames, 3) << "ten frames' smoothing is not a jump";
    EXPECT_LT(frames, 60);

    // No time at all: the first frame arrives.
    m.Position = 10;
    m.BeginSmoothing(80, 0, 0, false);
    EXPECT_TRUE(m.SmoothingStep());
    // The selection's length follows when asked to.
    m.SelLength = 30;
    m.BeginSmoothing(10, 5, 10, true);
    EXPECT_EQ(m.DisplaySelLength(), 5);
    m.SmoothingStep();
    EXPECT_GT(m.DisplaySelLength(), 5);
    EXPECT_LT(m.DisplaySelLength(), 30);
}

TEST(ScrollerMotion, AFlingGlidesAndSettlesAtTheEnds) {
    TScrollerMotion m = Range(0, 1000);
    // Samples come at most each 23 ms.
    m.Position = 100;
    m.Sample(1000);
    m.Position = 110;
    m.Sample(1010);
    EXPECT_EQ(m.Samples, 1) << "10 ms after the last";
    m.Position = 150;
    m.Sample(1030);
    EXPECT_EQ(m.Samples, 2);
    ASSERT_TRUE(m.Fling(1040, 16));
    EXPECT_TRUE(m.Gliding);
    EXPECT_GT(m.Velocity, 0);
    EXPECT_EQ(m.Samples, 0);
    const double v = m.Velocity;
    EXPECT_EQ(m.GlideStep(0.5), 150 + v * 0.5);
    EXPECT_FALSE(m.GlideSettled());
    m.Position = 1000;
    EXPECT_TRUE(m.GlideSettled()) << "held at the hard end";

    // A gesture that stood still does not glide.
    TScrollerMotion still = Range(0, 1000);
    still.Position = 100;
    still.Sample(1000);
    still.Sample(1030);
    EXPECT_FALSE(still.Fling(1040, 16));
    EXPECT_FALSE(still.Gliding);
    EXPECT_EQ(still.Velocity, 0);
}

TEST(ScrollerMotion, AGlideBeyondTheUsableRangeOfAnElasticBarDecaysFaster) {
    TScrollerMotion m = Range(-50, 150, nbElastic);
    m.MoveMin = 0;
    m.MoveMax = 100;
    m.Position = 50;
    EXPECT_EQ(m.GlideTime(900), 900);
    m.Position = 120;
    EXPECT_EQ(m.GlideTime(900), 250);
    EXPECT_EQ(m.GlideTime(100), 100);
    m.Options = 0;
    EXPECT_EQ(m.GlideTime(900), 900);
}

TEST(ScrollerInput, KeysStepByLinesAndPagesOrMoveToAPlace) {
    const TScrollerMotion m = Range(10, 110, 0, 20);
    struct Case {
        std::uint16_t key;
        bool known, absolute;
        double amount;
    } cases[] = {
        {VK_PRIOR, true, false, -25}, {VK_NEXT, true, false, 25},  {VK_HOME, true, true, 10},
        {VK_END, true, true, 110},    {VK_LEFT, true, false, -2},  {VK_UP, true, false, -2},
        {VK_RIGHT, true, false, 2},   {VK_DOWN, true, false, 2},   {VK_INSERT, true, true, 50},
        {VK_RETURN, false, false, 0}, {VK_SPACE, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A negative line counts by its size.
        const TScrollerKeyMove k = ScrollerKeyMove(m, c.key, -2, 25);
        EXPECT_EQ(k.Known, c.known);
        EXPECT_EQ(k.Absolute, c.absolute);
        EXPECT_EQ(k.Amount, c.amount);
    }
}

TEST(ScrollerInput, TheWheelStepsThreeLinesANotchUnlessTheLinesAreCoarse) {
    struct Case {
        const char* name;
        TNumBarOptions options;
        double line;
        int delta;
        bool horizontal;
        double lines;
    } cases[] = {
        {"a notch: the system's three lines", 0, 1, 120, false, 3},
        {"half a notch", 0, 1, -60, false, -1.5},
        {"the horizontal wheel turns the other way", 0, 1, 120, true, -3},
        {"a paged bar: one a notch", nbPages, 1, 240, false, 1},
        {"a line of a sixteenth of the range: one a notch", 0, 100.0 / 16, -120, false, -1},
        {"a negative line: one a notch", 0, -1, 120, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrollerWheelLines(Range(0, 100, c.options), c.line, c.delta, c.horizontal),
                  c.lines);
    }
}

TEST(ScrollerInput, APressHoldsTheKnobWhereItWasTakenOnlyWhenTheKnobSlides) {
    struct Case {
        const char* name;
        TNumBarOptions options;
        bool onKnob, touch;
        std::int32_t offset;
    } cases[] = {
        {"on a sliding knob: where it was taken", nbSlideKnob, true, false, 7},
        {"on a knob that jumps: its middle", 0, true, false, 15},
        {"by touch: its middle", nbSlideKnob, true, true, 15},
        {"beside a knob that only slides: where it lies", nbSlideKnobOnly, false, false, 7},
        {"beside it otherwise: its middle", nbSlideKnob, false, false, 15},
        {"beside a knob that only slides, by touch: its middle", nbSlideKnobOnly, false, true, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrollerGrabOffset(c.options, c.onKnob, c.touch, 57, 50, 30), c.offset);
    }
}

} // namespace
} // namespace tandem

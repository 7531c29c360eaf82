/*
 * Checks that rounding to the nearest whole number, with ties to even, gives the same answers
 * whichever floating-point rounding mode is set. Each pass sets one mode and runs two tables
 * through the functions: ordinary values and ties, then the limits of 32-bit integers.
 */
#include "util/rounding.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/rounding_modes.h"

namespace tandem {
namespace {

TEST(Rounding, TiesGoToEvenInEveryRoundingMode) {
    struct {
        // 0.49999999999999994 is the largest double below 0.5; adding 0.5 and taking the floor
        // would wrongly give 1 in the default mode.
        double in, expect;
    } cases[] = {
        {0.5, 0},           {1.5, 2},   {2.5, 2},    {-0.5, -0},  {-1.5, -2},
        {-2.5, -2},         {6.5, 6},   {2.4999, 2}, {2.5001, 3}, {-2.5001, -3},
        {1e15 + 0.5, 1e15}, {3.0, 3.0}, {-7.25, -7}, {-7.75, -8}, {0.49999999999999994, 0},
    };
    for (const auto& mode : test::kRoundingModes) {
        const test::ScopedRoundingMode scoped(mode.mode);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << mode.name << ": " << c.in);
            EXPECT_EQ(RoundHalfEven(c.in), c.expect);
            // Keeps 1e15 + 0.5 away from the integer forms, as its result does not fit 32 bits.
            if (std::abs(c.in) < 2147483647.0) {
                EXPECT_EQ(RoundToInt32(c.in), static_cast<std::int32_t>(c.expect));
                EXPECT_EQ(RoundToInt32Saturated(c.in), static_cast<std::int32_t>(c.expect));
                const TPixelRounder rounder; // takes the mode set now
                EXPECT_EQ(rounder(c.in), static_cast<std::int32_t>(c.expect));
            }
        }
        // The integer forms at the ends of the range, saturating beyond it.
        const struct {
            double in;
            std::int32_t expect;
        } ends[] = {
            {2147483647.0, 2147483647},
            {2147483646.5, 2147483646},
            {-2147483647.5, -2147483647 - 1},
            {-2147483648.0, -2147483647 - 1},
            {1e300, 2147483647},
            {-1e300, -2147483647 - 1},
            {std::numeric_limits<double>::quiet_NaN(), 0},
            {std::numeric_limits<double>::infinity(), 2147483647},
        };
        for (const auto& c : ends) {
            SCOPED_TRACE(testing::Message() << mode.name << ": " << c.in);
            // Ties stay even at the limits: 2147483646.5 goes down to 2147483646, and
            // -2147483647.5 goes to -2147483648. NaN has no nearest integer and gives 0.
            EXPECT_EQ(RoundToInt32Saturated(c.in), c.expect);
        }
    }
    // NaN never equals itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}

} // namespace
} // namespace tandem

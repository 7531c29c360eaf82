#include "util/rounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <limits>

namespace tandem {
namespace {

TEST(Rounding, TiesGoToEvenInEveryRoundingMode) {
    struct {
        double in, expect;
    } cases[] = {
        {0.5, 0},           {1.5, 2},   {2.5, 2},    {-0.5, -0},  {-1.5, -2},
        {-2.5, -2},         {6.5, 6},   {2.4999, 2}, {2.5001, 3}, {-2.5001, -3},
        {1e15 + 0.5, 1e15}, {3.0, 3.0}, {-7.25, -7},
    };
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD}) {
        std::fesetround(mode);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " value " << c.in);
            EXPECT_EQ(RoundHalfEven(c.in), c.expect);
        }
    }
    std::fesetround(FE_TONEAREST);
    EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(RoundHalfEven(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}

} // namespace
} // namespace tandem

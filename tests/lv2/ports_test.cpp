// The parameter table in user units, and the LV2 ports' conversion back to raw values: every
// raw value a user can reach must survive the trip through its port.
#include "lv2/ports.h"
#include "plugin/param_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tandem::lv2 {
namespace {

// Checks ParamUnitValue, which turns a raw position into the user's unit, against NearestRaw,
// which turns a unit value back into a raw one. Tables pin down known pairs and what happens at
// and past the ends, while loops send raw values through both functions and expect the same ones
// back. The tests share only the two constants here, so their order does not matter. SCOPED_TRACE
// names the failing case, since many cases share one assertion line.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ParamUnits, EndsAndDefaultsInTheUnitsUsersRead) {
    struct {
        std::int32_t index, raw;
        double value;
    } cases[] = {
        {kParamType, 100, 1}, {kParamType, 700, 7},      {kParamType, 414, 4},
        {kParamFreq, 0, 10},  {kParamFreq, 1024, 16000}, {kParamFreq, 512, 1457.075},
        {kParamQ, 0, 0.1},    {kParamQ, 1024, 19},       {kParamQ, 169, 3.2192383},
        {kParamGain, 0, -18}, {kParamGain, 1024, 18},    {kParamGain, 676, 5.765625},
        {kParamGain, 512, 0}, {kParamFreq, -50, 10},     {kParamFreq, 5000, 16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kParams[c.index].name) + " " + std::to_string(c.raw));
        // The tolerance covers the table's shortened decimals. Gain can be checked by hand: raw
        // 676 gives -18 + 36 * 676 / 1024 = 5.765625. Raw values past an end read as that end.
        EXPECT_NEAR(ParamUnitValue(c.index, c.raw), c.value, 1e-3);
    }
}

TEST(ParamUnits, TypeRawValuesStandForTheirResponse) {
    for (std::int32_t k = 1; k <= kFilterTypeCount; ++k) {
        SCOPED_TRACE("response " + std::to_string(k));
        EXPECT_EQ(FilterTypeRaw(k), 100 * k);
        EXPECT_EQ(ParamUnitValue(kParamType, FilterTypeRaw(k)), k);
        EXPECT_EQ(NearestRaw(kParamType, k), FilterTypeRaw(k));
    }
}

TEST(Ports, EveryRawValueComesBackThroughItsPort) {
    for (std::int32_t index : {kParamFreq, kParamQ, kParamGain}) {
        const ParamSpec& param = kParams[index];
        // Starts over for each parameter, so that its lowest value passes the rising check.
        double previous = -kInf;
        for (std::int32_t raw = param.min; raw <= param.max; ++raw) {
            SCOPED_TRACE(std::string(param.name) + " " + std::to_string(raw));
            const double value = ParamUnitValue(index, raw);
            ASSERT_GT(value, previous); // strictly rising: no two raw values share a port value
            previous = value;
            // As a host hands it over: a float.
            ASSERT_EQ(NearestRaw(index, static_cast<float>(value)), raw);
        }
    }
}

TEST(Ports, ValuesBetweenTwoRawValuesGoToTheNearer) {
    for (std::int32_t index : {kParamFreq, kParamQ, kParamGain}) {
        for (std::int32_t raw : {0, 1, 511, 1023}) {
            SCOPED_TRACE(std::string(kParams[index].name) + " " + std::to_string(raw));
            const double lo = ParamUnitValue(index, raw), hi = ParamUnitValue(index, raw + 1);
            // 0.4 and 0.6 stay clear of the tie in the middle. For Gain, raw 0 and 1 are -18 and
            // -17.96484375, so -17.9859375 must give 0.
            EXPECT_EQ(NearestRaw(index, lo + 0.4 * (hi - lo)), raw);
            EXPECT_EQ(NearestRaw(index, lo + 0.6 * (hi - lo)), raw + 1);
        }
    }
}

// NaN has no nearest raw value and gets a fixed answer instead: 512 for Freq, 100 for Type. Inside
// the range Type rounds to a whole response, so 2.4 gives 200.
TEST(Ports, ValuesOutsideTheRangeGiveItsEnds) {
    struct {
        std::int32_t index;
        double value;
        std::int32_t raw;
    } cases[] = {
        {kParamFreq, 0, 0},       {kParamFreq, -kInf, 0}, {kParamFreq, 1e12, 1024},
        {kParamFreq, kInf, 1024}, {kParamGain, -100, 0},  {kParamGain, 100, 1024},
        {kParamQ, -1, 0},         {kParamQ, 1e30, 1024},  {kParamType, 0, 100},
        {kParamType, -kInf, 100}, {kParamType, 8, 700},   {kParamType, kInf, 700},
        {kParamType, 2.4, 200},   {kParamType, 2.6, 300}, {kParamFreq, kNaN, 512},
        {kParamType, kNaN, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kParams[c.index].name) + " " + std::to_string(c.value));
        EXPECT_EQ(NearestRaw(c.index, c.value), c.raw);
    }
}

} // namespace
} // namespace tandem::lv2

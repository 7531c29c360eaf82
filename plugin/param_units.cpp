#include "plugin/param_units.h"

#include "dsp/biquad.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

float ParamFraction(std::int32_t index, std::int32_t raw) {
    const ParamSpec& param = kParams[index];
    const double factor = 1.0 / (param.max - param.min);
    return static_cast<float>(std::clamp((std::int64_t{raw} - param.min) * factor, 0.0, 1.0));
}

std::uint32_t FilterTypeOfFraction(float x) {
    // Outside 0..1 the result is clamped anyway; a NaN becomes the first response.
    if (!(x > 0)) x = 0;
    if (x > 1) x = 1;
    const std::int64_t k = static_cast<std::int64_t>(RoundHalfEven(7.0 * x - 0.5)) + 1;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(k, 1, kFilterTypeCount));
}

float FrequencyOfFraction(float x) {
    const float p = static_cast<float>(std::exp(x * std::log(101.0)) - 1.0);
    return static_cast<float>(159.9 * p + 10.0);
}

float GainDBOfFraction(float x) {
    return static_cast<float>(x * 36.0 - 18.0);
}

double ParamUnitValue(std::int32_t index, std::int32_t raw) {
    if (index < 0 || index >= kParamCount) return 0;
    const float x = ParamFraction(index, raw);
    switch (kParams[index].unit) {
    case ParamUnit::FilterType:
        return FilterTypeOfFraction(x);
    case ParamUnit::Hertz:
        return FrequencyOfFraction(x);
    case ParamUnit::Quality:
        return PassQ(x);
    case ParamUnit::Decibel:
        return GainDBOfFraction(x);
    }
    return 0;
}

double QualityOfFraction(std::uint32_t k, float x) {
    if (k == 6) return PeakQ(x);
    return QIsSlope(k) ? ShelfSlope(x) : PassQ(x);
}

std::int32_t FilterTypeRaw(std::int32_t k) {
    const ParamSpec& type = kParams[kParamType];
    k = std::clamp(k, 1, kFilterTypeCount);
    return type.min + (type.max - type.min) * (k - 1) / (kFilterTypeCount - 1);
}

} // namespace tandem

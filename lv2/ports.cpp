/*
 * Converts between raw parameter values and port units using the parameter table; NearestRaw
 * inverts ParamUnitValue by search, so it needs no inverse formula for the continuous units.
 */
#include "lv2/ports.h"

#include "plugin/param_units.h"

#include <cmath>

namespace tandem::lv2 {

ControlRange ParamPortRange(std::int32_t index) {
    const ParamSpec& param = kParams[index];
    return {ParamUnitValue(index, param.min), ParamUnitValue(index, param.max),
            ParamUnitValue(index, param.def)};
}

std::int32_t NearestRaw(std::int32_t index, double value) {
    const ParamSpec& param = kParams[index];
    if (std::isnan(value)) return param.def;
    if (param.unit == ParamUnit::FilterType) {
        const double k = std::round(std::fmin(std::fmax(value, 1.0), kFilterTypeCount));
        return FilterTypeRaw(static_cast<std::int32_t>(k));
    }
    // The unit value does not decrease with the raw value: a bisection finds the neighbours.
    std::int32_t lo = param.min, hi = param.max;
    // These two exits also leave the value strictly between both ends, which the bisection relies
    // on. It narrows lo and hi to adjacent raw values, and a tie goes to the lower one.
    if (!(value > ParamUnitValue(index, lo))) return lo;
    if (!(value < ParamUnitValue(index, hi))) return hi;
    while (hi - lo > 1) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (ParamUnitValue(index, mid) < value)
            lo = mid;
        else
            hi = mid;
    }
    return value - ParamUnitValue(index, lo) <= ParamUnitValue(index, hi) - value ? lo : hi;
}

} // namespace tandem::lv2

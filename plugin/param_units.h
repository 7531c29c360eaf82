// What a parameter's raw value means: the fraction of its range, the filter setting the
// fraction becomes, and that setting in the units a user reads. The filter applies these
// functions; the LV2 metadata and the wrapper's port conversion are built from them, so the
// mapping is written once.
// Pure functions; any thread, no allocation.
#pragma once

#include "plugin/params.h"

namespace tandem {

// (raw - min) / (max - min) clamped to 0..1, as the 32-bit float the filter receives.
float ParamFraction(std::int32_t index, std::int32_t raw);

// The filter settings of a fraction x (0..1).
std::uint32_t FilterTypeOfFraction(float x); // 1..7
float FrequencyOfFraction(float x);          // 10 Hz to 16000 Hz, exponential
float GainDBOfFraction(float x);             // -18 dB to +18 dB

// A raw value in its parameter's unit (ParamSpec::unit): the response 1..7, Hz, the pass
// types' q, dB. Non-decreasing in `raw` for every parameter. 0 for an unknown index.
double ParamUnitValue(std::int32_t index, std::int32_t raw);

// What the Q knob sets for response k (1..7), from its fraction x: the q of the pass types,
// the notch and the peak, the slope S of the shelves (QIsSlope).
double QualityOfFraction(std::uint32_t k, float x);
constexpr bool QIsSlope(std::uint32_t k) {
    return k == 5 || k == 7;
}

// The raw Type value that stands for response k (1..7): the knob's range spread evenly over
// the seven, from its minimum to its maximum (100, 200, .. 700).
std::int32_t FilterTypeRaw(std::int32_t k);

} // namespace tandem

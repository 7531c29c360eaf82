// What a parameter's raw value means: the fraction of its range, the filter setting the
// fraction becomes, and that setting in the units a user reads. The filter applies these
// functions; the LV2 metadata and the wrapper's port conversion are built from them, so the
// mapping is written once.
// Pure functions; any thread, no allocation.
#pragma once

#include "plugin/params.h"

#include <string>
#include <string_view>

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

// ---- typed values ------------------------------------------------------------------------------

// What a typed text asks of a parameter's knob.
struct ParsedValue {
    enum Kind {
        Accepted,   // `raw` is the knob's value nearest to the text
        OutOfRange, // a value of the right kind outside the range; `message` gives the range
        Unreadable, // not a value of this parameter; `message` says what it takes; send nothing
    };
    Kind kind = Unreadable;
    std::int32_t raw = 0;
    std::u16string message;
};

// Reads what a user types into a knob's entry, in the units of the parameter table, whatever
// the process's locale ("1.5" and "1,5" alike):
//   every knob  "#512", the raw value itself
//   Type        a response's name or a unique prefix of its words ("band", "hs", "low s")
//   Freq        "1000", "1k", "1.5 kHz", "440hz", a note with octave ("A4" = 440 Hz, "C#3", "Bb2")
//   Q           the q, or the shelves' slope S, of `response` (1..7, the current Type)
//   Gain        "-3", "-3 dB", "+4.5db"
// A value between two raw values takes the nearer one.
ParsedValue ParseParamText(std::int32_t index, std::u16string_view text, std::uint32_t response);

// What an entry of the parameter takes, for the hint line ("Freq: 10 Hz to 16 kHz, or a note").
std::u16string ParamEntryHint(std::int32_t index, std::uint32_t response);

} // namespace tandem

// The four host parameters and the "Center" switch: the one table the filter, the state code,
// the host's parameter names, the LV2 metadata and (later) the editor's knobs are built from.
// What a raw value means in the units a user reads is in plugin/param_units.h.
#pragma once

#include <cstdint>

namespace tandem {

// The names of the info record.
inline constexpr const char* kPlugFullName = "Tandem Plain Filter";
inline constexpr const char* kPlugBriefName = "Plain Filter";

// The unit a parameter's raw value maps to (plugin/param_units.h).
enum class ParamUnit {
    FilterType, // the response 1..7, an enumeration of kFilterTypeNames
    Hertz,      // the frequency, on an exponential curve
    Quality,    // the Q of the pass and notch responses
    Decibel,    // the gain of the shelves and the peak
};

struct ParamSpec {
    const char* name; // the name the host and tandem-host use
    std::int32_t min; // the knob's range
    std::int32_t max;
    std::int32_t def;     // the knob's default
    const char16_t* hint; // the control's hint: empty short part, long part after '|'
    const char* symbol;   // a lower-case identifier for port-based formats (LV2)
    ParamUnit unit;
};

enum ParamIndex : std::int32_t { kParamType = 0, kParamFreq = 1, kParamQ = 2, kParamGain = 3 };
inline constexpr std::int32_t kParamCount = 4;

inline constexpr ParamSpec kParams[kParamCount] = {
    {"Type", 100, 700, 100, u"|^b^aType", "type", ParamUnit::FilterType},
    {"Freq", 0, 1024, 512, u"|^b^aFrequency", "freq", ParamUnit::Hertz},
    {"Q", 0, 1024, 169, u"|^b^aQ", "q", ParamUnit::Quality},
    {"Gain", 0, 1024, 676, u"|^b^aGain", "gain", ParamUnit::Decibel},
};

// The names of FilterType 1..7.
inline constexpr std::int32_t kFilterTypeCount = 7;
inline constexpr const char16_t* kFilterTypeNames[kFilterTypeCount] = {
    u"Low pass", u"Band pass", u"High pass", u"Notch", u"Low shelf", u"Peaking", u"High shelf",
};

// Whether response k (1..7) has a gain, which only the shelves and the peak have.
constexpr bool FilterTypeHasGain(std::int32_t k) {
    return k >= 5 && k <= 7;
}

// The DC remover's switch. It is no host parameter: it travels in the saved state's flag byte.
struct SwitchSpec {
    const char* name;
    const char* symbol;
    bool def;
};
inline constexpr SwitchSpec kCenterSwitch = {"Center", "center", true};

} // namespace tandem

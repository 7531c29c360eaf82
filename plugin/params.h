// The four host parameters: the one table the filter, the state code, the host's parameter
// names and (later) the editor's knobs are built from.
#pragma once

#include <cstdint>

namespace tandem {

struct ParamSpec {
    const char* name; // the name the host and tandem-host use
    std::int32_t min; // the knob's range
    std::int32_t max;
    std::int32_t def;     // the knob's default
    const char16_t* hint; // the control's hint: empty short part, long part after '|'
};

enum ParamIndex : std::int32_t { kParamType = 0, kParamFreq = 1, kParamQ = 2, kParamGain = 3 };
inline constexpr std::int32_t kParamCount = 4;

inline constexpr ParamSpec kParams[kParamCount] = {
    {"Type", 100, 700, 100, u"|^b^aType"},
    {"Freq", 0, 1024, 512, u"|^b^aFrequency"},
    {"Q", 0, 1024, 169, u"|^b^aQ"},
    {"Gain", 0, 1024, 676, u"|^b^aGain"},
};

// The names of FilterType 1..7.
inline constexpr const char16_t* kFilterTypeNames[7] = {
    u"Low pass", u"Band pass", u"High pass", u"Notch", u"Low shelf", u"Peaking", u"High shelf",
};

} // namespace tandem

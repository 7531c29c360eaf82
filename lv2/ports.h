// The LV2 face of the filter: its identity, its ports, and the conversion of a control port's
// value (in the units a user reads) to the plug-in's raw parameter value. All of it is derived
// from the plug-in's parameter table (plugin/params.h, plugin/param_units.h).
#pragma once

#include "plugin/params.h"

#include <cstdint>

namespace tandem::lv2 {

// Who makes it, as hosts show it beside the name. The project states no licence, so the
// bundle names none.
inline constexpr const char* kPlugMaker = "Corvane";

inline constexpr const char* kPluginUri = "urn:corvane:lv2:tandem-plain-filter";
// The X11 UI: the plug-in's own editor in the host's window.
inline constexpr const char* kUiUri = "urn:corvane:lv2:tandem-plain-filter#ui";
// The key of the plug-in's saved record in the LV2 state.
inline constexpr const char* kStateKeyUri = "urn:corvane:lv2:tandem-plain-filter#record";

// A change of the enable port fades between the filter's output and the input over this time;
// once bypassed, the input is passed through bit for bit.
inline constexpr double kBypassRampSeconds = 0.005;

// Port indices: the stereo audio ports, one control port per parameter in table order, the
// "Center" switch, then the host's bypass switch (lv2:enabled).
enum PortIndex : std::uint32_t {
    kPortInL = 0,
    kPortInR = 1,
    kPortOutL = 2,
    kPortOutR = 3,
    kPortFirstParam = 4,
    kPortCenter = kPortFirstParam + kParamCount,
    kPortEnabled,
    kPortCount,
};

// A control port's range and default in its unit, and the raw value the plug-in's knob default
// stands for.
struct ControlRange {
    double min, max, def;
};
ControlRange ParamPortRange(std::int32_t index);

// The raw value of parameter `index` whose value in the port's unit is nearest to `value`.
// Values beyond the port's range give the range's end; a NaN gives the parameter's default.
// For Type, `value` is the response 1..7, rounded to the nearest.
// Any thread; no allocation, no lock.
std::int32_t NearestRaw(std::int32_t index, double value);

} // namespace tandem::lv2

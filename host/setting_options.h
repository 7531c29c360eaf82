// The options that set an instance up before it runs, shared by every command that puts
// something through the plug-in (render, plot): --set, --set-fraction, --load-state,
// --center, --clamp and --rate. Each command lists the records it takes in its own table; one
// reader turns their values into a RenderJob. And the settings in the units of the user
// guide, for what the commands print and draw.
#pragma once

#include "host/command_line.h"
#include "host/render_job.h"
#include "plugin/factory_presets.h"

#include <string>
#include <utility>
#include <vector>

namespace tandem::host {

inline constexpr Option kSetOption = {
    "--set", "NAME=VALUE",
    "a parameter's raw value: Type 100..700 (the seven responses in steps of 100), Freq, Q and "
    "Gain 0..1024; NAME may also be the index 0..3. A value outside the range is an error "
    "unless --clamp is given",
    true};
inline constexpr Option kSetFractionOption = {
    "--set-fraction", "NAME=X",
    "a parameter as a fraction 0..1 of its range, sent as a fraction of 2^30", true};
inline constexpr Option kLoadStateOption = {
    "--load-state", "FILE",
    "a saved state, loaded before the parameters are set; a file that is no state of this "
    "plug-in is an error, odd values in one a warning"};
inline constexpr Option kCenterOption = {"--center", "on|off",
                                         "the DC remover (default: the plug-in's, on)"};
inline constexpr Option kClampOption = {
    "--clamp", nullptr,
    "hold raw values outside a parameter's range (of --set and of automation rows) at the "
    "range's nearest end, with a warning, instead of stopping with an error"};
inline constexpr Option kPresetOption = {
    "--preset", "NAME",
    "a factory preset, its four parameters and Center (a --set or --center given too "
    "goes after it): notch-16k, "
    "lowpass-1k, highpass-1k, bandpass-resonant, defaults, peaking, lowshelf-cut or "
    "highshelf-10db; the LV2 bundle ships the same presets"};
inline constexpr double kMinRate = 1, kMaxRate = 4000000;

// The factory preset --preset names, or null without the option; an unknown name is a
// UsageError that lists the presets.
const FactoryPreset* PresetOption(const Arguments& args);
// The parameter changes that set an instance to `preset`.
std::vector<ParamSet> PresetSets(const FactoryPreset& preset);

// Reads those of --preset, --rate, --set, --set-fraction, --load-state, --center and --clamp that
// were given into `job`, in the order the plug-in takes them; a malformed value is a UsageError.
void ReadSettingOptions(const Arguments& args, RenderJob& job);

// One --set value, NAME=VALUE, as the parameter change it stands for; a value outside the
// parameter's range is a UsageError naming the range, or with `clamp` its nearest end, said
// on stderr.
ParamSet ParseSet(const std::string& text, bool clamp);

// "NAME=VALUE" split at its first '='; a UsageError naming `option` without one.
std::pair<std::string, std::string> SplitAssignment(const std::string& text, const char* option);
// A finite number, or a UsageError naming `what`.
double ParseNumber(const std::string& text, const char* what);
// A whole number in 32 bits, or a UsageError naming `what`.
std::int32_t ParseRaw(const std::string& text, const char* what);

// The settings in the units of the user guide, the raw value after them:
//   Type "Low pass" ("Low pass (150)" off the response's own value), Freq "Freq 1457 Hz (512)",
//   Q "Q 3.22 (169)" (the q for the type; "slope 0.41 (Q 169)" for the shelves),
//   Gain "Gain 5.8 dB (676)".
// `type` is the response 1..7 the Q value is read for.
std::string SettingText(std::int32_t index, std::int32_t raw, std::uint32_t type);
// A parameter's range with its ends in units: "0..1024 (10 Hz to 16000 Hz)".
std::string RangeText(std::int32_t index);
// Whether a raw value lies in its parameter's range, and the range's nearest end.
bool InRange(std::int32_t index, std::int32_t raw);
std::int32_t ClampToRange(std::int32_t index, std::int32_t raw);

// The four raw values as the settings a reader needs, keyed by the parameter's name: Gain is
// left out for the responses that have none.
std::vector<std::pair<std::string, std::string>>
SettingWords(const std::vector<std::int32_t>& values);
// The same in one line, with the switch: "Low pass, Freq 1457 Hz (512), Q 3.22 (169), Center on".
std::string DescribeSettings(const std::vector<std::int32_t>& values, bool center);

} // namespace tandem::host

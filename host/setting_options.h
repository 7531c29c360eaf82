// The options that set an instance up before it runs, shared by every command that puts
// something through the plug-in (render, plot): --set, --set-fraction, --load-state,
// --center and --rate. Each command lists the records it takes in its own table; one reader
// turns their values into a RenderJob.
#pragma once

#include "host/command_line.h"
#include "host/render_job.h"

#include <string>
#include <utility>

namespace tandem::host {

inline constexpr Option kSetOption = {
    "--set", "NAME=VALUE",
    "a parameter's raw value: Type 100..700 (the seven responses in steps of 100), Freq, Q and "
    "Gain 0..1024; NAME may also be the index 0..3",
    true};
inline constexpr Option kSetFractionOption = {
    "--set-fraction", "NAME=X",
    "a parameter as a fraction 0..1 of its range, sent as a fraction of 2^30", true};
inline constexpr Option kLoadStateOption = {"--load-state", "FILE",
                                            "a saved state, loaded before the parameters are set"};
inline constexpr Option kCenterOption = {"--center", "on|off",
                                         "the DC remover (default: the plug-in's, on)"};
inline constexpr double kMinRate = 1, kMaxRate = 4000000;

// Reads those of --rate, --set, --set-fraction, --load-state and --center that were given
// into `job`, in the order the plug-in takes them; a malformed value is a UsageError.
void ReadSettingOptions(const Arguments& args, RenderJob& job);

// One --set value, NAME=VALUE, as the parameter change it stands for.
ParamSet ParseSet(const std::string& text);

// "NAME=VALUE" split at its first '='; a UsageError naming `option` without one.
std::pair<std::string, std::string> SplitAssignment(const std::string& text, const char* option);
// A finite number, or a UsageError naming `what`.
double ParseNumber(const std::string& text, const char* what);
// A whole number in 32 bits, or a UsageError naming `what`.
std::int32_t ParseRaw(const std::string& text, const char* what);

} // namespace tandem::host

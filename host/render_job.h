// Putting audio through one plug-in instance, as tandem-host render and demo do.
#pragma once

#include "host/audio_file.h"
#include "host/host_object.h"
#include "host/plugin_module.h"

#include <optional>
#include <string>
#include <vector>

namespace tandem::host {

struct ParamSet {
    std::int32_t index = 0;
    std::int32_t value = 0;
    bool fraction = false; // value is a fraction of 2^30 (flag 0x20)
};

struct AutomationPoint {
    std::int64_t frame = 0;
    std::int32_t index = 0;
    std::int32_t value = 0;
};

struct RenderJob {
    Audio input;
    std::optional<double> rate; // sent as message 4 before rendering
    int block = 512;
    std::vector<ParamSet> sets;
    std::optional<bool> center;
    std::vector<AutomationPoint> automation; // sorted by frame
    std::string loadState, saveState;
    bool progress = false; // a progress bar on the terminal
};

// "sine:1000" and the rest; `seconds` long at `rate`.
Audio GenerateSignal(const std::string& spec, double seconds, double rate);

// The index of a parameter name of the plug-in's table, or of a plain index; throws for an
// unknown one.
std::int32_t ParamIndexByName(const std::string& name);
std::vector<AutomationPoint> ReadAutomation(const std::string& path);

// Runs the job through a new instance and returns the output (stereo, the input's rate).
Audio Render(const PluginModule& plugin, ReferenceHost& host, const RenderJob& job);

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace tandem::host

// The factory presets: the settings the LV2 bundle ships as presets, tandem-host's --preset
// takes and the demo plays, each named for what it does. One table, so that a preset sounds
// the same wherever it is chosen.
#pragma once

#include "plugin/params.h"
#include "plugin/state_record.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tandem {

struct FactoryPreset {
    const char* name;  // a file-name-safe identifier: tandem-host's --preset, the LV2 URI's end
    const char* label; // what it does, as a host's preset menu shows it
    std::int32_t values[kParamCount]; // raw values of Type, Freq, Q and Gain
    bool center;
};

// Type values 100..700 step through the seven responses; Freq 438 is about 1 kHz.
inline constexpr FactoryPreset kFactoryPresets[] = {
    {"notch-16k", "Notch at 16 kHz", {400, 1024, 169, 676}, true},
    {"lowpass-1k", "Low pass at 1 kHz", {100, 438, 169, 676}, true},
    {"highpass-1k", "High pass at 1 kHz", {300, 438, 169, 676}, true},
    {"bandpass-resonant", "Resonant band pass at 1 kHz", {200, 438, 900, 676}, true},
    {"defaults", "Defaults (low pass at 1457 Hz)", {100, 512, 169, 676}, true},
    {"peaking", "Peaking +12 dB at 1457 Hz", {600, 512, 169, 853}, true},
    {"lowshelf-cut", "Low shelf -18 dB", {500, 512, 169, 0}, true},
    {"highshelf-10db", "High shelf +10 dB", {700, 512, 169, 800}, true},
};

// The preset called `name`, or null.
inline const FactoryPreset* FindFactoryPreset(std::string_view name) {
    for (const FactoryPreset& preset : kFactoryPresets)
        if (name == preset.name) return &preset;
    return nullptr;
}

// The preset as the plug-in's saved record (plugin/state_record.h).
inline std::array<std::uint8_t, kStateSize> FactoryPresetRecord(const FactoryPreset& preset) {
    std::array<std::uint8_t, kStateSize> bytes{};
    auto put = [&](std::size_t at, std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (std::size_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
    };
    put(0, kStateVersion);
    for (std::int32_t i = 0; i < kParamCount; ++i)
        put(4 + 4 * static_cast<std::size_t>(i), preset.values[i]);
    bytes[kStateFlagsOffset] = preset.center ? kStateFlagsDCRemoval : 0;
    return bytes;
}

} // namespace tandem

#include "host/setting_options.h"

#include "plugin/param_units.h"
#include "plugin/params.h"
#include "util/rounding.h"
#include "util/utf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tandem::host {

namespace {

std::string TypeName(std::uint32_t k) {
    return Utf16ToUtf8(kFilterTypeNames[std::clamp<std::uint32_t>(k, 1, kFilterTypeCount) - 1]);
}

std::string Hertz(double hz) {
    return std::to_string(static_cast<long long>(RoundHalfEven(hz))) + " Hz";
}

// Tenths of a decibel, as the plug-in shows its gain ("-0.0 dB" for a cut below 0.05 dB).
std::string Decibels(double db) {
    const auto tenths = static_cast<long long>(RoundHalfEven(std::fabs(db) * 10));
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%lld dB", db < 0 ? "-" : "", tenths / 10, tenths % 10);
    return text;
}

// Two decimals below 10 (0.71, 3.22), one above (19.0, 100.0).
std::string Quality(double q) {
    char text[32];
    std::snprintf(text, sizeof text, q < 10 ? "%.2f" : "%.1f", q);
    return text;
}

std::uint32_t TypeOf(std::int32_t raw) {
    return FilterTypeOfFraction(ParamFraction(kParamType, raw));
}

} // namespace

std::pair<std::string, std::string> SplitAssignment(const std::string& text, const char* option) {
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError(std::string(option) + " takes NAME=VALUE, not '" + text + "'");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

double ParseNumber(const std::string& text, const char* what) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12x" leaves end on the x; empty text
    // leaves nothing over and needs its own test.
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        throw UsageError(std::string(what) + " is not a number: '" + text + "'");
    return v;
}

std::int32_t ParseRaw(const std::string& text, const char* what) {
    const double v = ParseNumber(text, what);
    // Tested before the cast, which is undefined for a double that does not fit: "1e3" gives 1000,
    // while "2.5" and "2147483648" are refused.
    if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0)
        throw UsageError(std::string(what) + " must be a 32-bit integer: '" + text + "'");
    return static_cast<std::int32_t>(v);
}

bool InRange(std::int32_t index, std::int32_t raw) {
    return raw >= kParams[index].min && raw <= kParams[index].max;
}

std::int32_t ClampToRange(std::int32_t index, std::int32_t raw) {
    return std::clamp(raw, kParams[index].min, kParams[index].max);
}

std::string RangeText(std::int32_t index) {
    const ParamSpec& p = kParams[index];
    std::string range = std::to_string(p.min) + ".." + std::to_string(p.max);
    switch (p.unit) {
    case ParamUnit::FilterType:
        return range + " (" + TypeName(1) + " to " + TypeName(kFilterTypeCount) + ")";
    case ParamUnit::Hertz:
        return range + " (" + Hertz(ParamUnitValue(index, p.min)) + " to " +
               Hertz(ParamUnitValue(index, p.max)) + ")";
    case ParamUnit::Decibel:
        return range + " (" + Decibels(ParamUnitValue(index, p.min)) + " to " +
               Decibels(ParamUnitValue(index, p.max)) + ")";
    case ParamUnit::Quality:
        // Its meaning depends on the response: the peak's and the shelves' ends after the rest.
        return range + " (q " + Quality(QualityOfFraction(1, 0)) + " to " +
               Quality(QualityOfFraction(1, 1)) + ", to " + Quality(QualityOfFraction(6, 1)) +
               " for the peak, slope " + Quality(QualityOfFraction(5, 0)) + " to " +
               Quality(QualityOfFraction(5, 1)) + " for the shelves)";
    }
    return range;
}

std::string SettingText(std::int32_t index, std::int32_t raw, std::uint32_t type) {
    if (index < 0 || index >= kParamCount) return std::to_string(index) + " " + std::to_string(raw);
    const ParamSpec& p = kParams[index];
    const std::string value = std::to_string(raw);
    const float x = ParamFraction(index, raw);
    switch (p.unit) {
    case ParamUnit::FilterType: {
        const std::uint32_t k = FilterTypeOfFraction(x);
        return raw == FilterTypeRaw(static_cast<std::int32_t>(k))
                   ? TypeName(k)
                   : TypeName(k) + " (" + value + ")";
    }
    case ParamUnit::Hertz:
        return std::string(p.name) + " " + Hertz(FrequencyOfFraction(x)) + " (" + value + ")";
    case ParamUnit::Quality:
        if (QIsSlope(type))
            return "slope " + Quality(QualityOfFraction(type, x)) + " (" + p.name + " " + value +
                   ")";
        return std::string(p.name) + " " + Quality(QualityOfFraction(type, x)) + " (" + value + ")";
    case ParamUnit::Decibel:
        return std::string(p.name) + " " + Decibels(GainDBOfFraction(x)) + " (" + value + ")";
    }
    return value;
}

std::vector<std::pair<std::string, std::string>>
SettingWords(const std::vector<std::int32_t>& values) {
    std::vector<std::pair<std::string, std::string>> words;
    const std::uint32_t type = values.empty() ? 1 : TypeOf(values[kParamType]);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(values.size()); ++i) {
        if (i == kParamGain && !FilterTypeHasGain(static_cast<std::int32_t>(type))) continue;
        const std::string key = i < kParamCount ? kParams[i].name : std::to_string(i);
        words.push_back({key, SettingText(i, values[static_cast<std::size_t>(i)], type)});
    }
    return words;
}

std::string DescribeSettings(const std::vector<std::int32_t>& values, bool center) {
    std::string text;
    for (const auto& word : SettingWords(values))
        text += word.second + ", ";
    return text + kCenterSwitch.name + (center ? " on" : " off");
}

ParamSet ParseSet(const std::string& text, bool clamp) {
    const auto [name, raw] = SplitAssignment(text, "--set");
    const std::int32_t index = ParamIndexByName(name);
    std::int32_t value = ParseRaw(raw, "--set value");
    if (!InRange(index, value)) {
        const std::string given = std::string(kParams[index].name) + "=" + raw;
        if (!clamp)
            throw UsageError(given + " is outside " + kParams[index].name + "'s range " +
                             RangeText(index) + "; --clamp holds it at the nearest end");
        value = ClampToRange(index, value);
        std::fprintf(stderr, "warning: %s is held at %d, the end of %s's range %s\n", given.c_str(),
                     value, kParams[index].name, RangeText(index).c_str());
    }
    return {index, value, false};
}

const FactoryPreset* PresetOption(const Arguments& args) {
    if (!args.Has("--preset")) return nullptr;
    const std::string name = args.Value("--preset");
    if (const FactoryPreset* preset = FindFactoryPreset(name)) return preset;
    std::string names;
    for (const FactoryPreset& preset : kFactoryPresets)
        names += std::string(names.empty() ? "" : ", ") + preset.name;
    throw UsageError("no factory preset '" + name + "'; the presets are " + names);
}

std::vector<ParamSet> PresetSets(const FactoryPreset& preset) {
    std::vector<ParamSet> sets;
    for (std::int32_t i = 0; i < kParamCount; ++i)
        sets.push_back({i, preset.values[i], false});
    return sets;
}

void ReadSettingOptions(const Arguments& args, RenderJob& job) {
    job.clamp = args.Has("--clamp");
    if (const FactoryPreset* preset = PresetOption(args)) {
        job.sets = PresetSets(*preset);
        job.center = preset->center;
    }
    if (args.Has("--rate")) {
        job.rate = ParseNumber(args.Value("--rate"), "--rate");
        if (*job.rate < kMinRate || *job.rate > kMaxRate)
            throw UsageError("--rate must be 1 to 4000000, not " + args.Value("--rate"));
    }
    for (const std::string& value : args.Values("--set"))
        job.sets.push_back(ParseSet(value, job.clamp));
    for (const std::string& value : args.Values("--set-fraction")) {
        const auto [name, text] = SplitAssignment(value, "--set-fraction");
        const double x = ParseNumber(text, "--set-fraction value");
        if (x < 0 || x > 1) throw UsageError("--set-fraction takes a fraction 0..1, not " + text);
        job.sets.push_back({ParamIndexByName(name),
                            static_cast<std::int32_t>(std::lround(x * 1073741824.0)), true});
    }
    if (args.Has("--center")) {
        const std::string value = args.Value("--center");
        if (value != "on" && value != "off") throw UsageError("--center takes on or off");
        job.center = value == "on";
    }
    job.loadState = args.Value("--load-state");
}

} // namespace tandem::host

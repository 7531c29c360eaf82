/*
 * Turns the text of the set-up options into typed fields of a RenderJob. ReadSettingOptions leads:
 * it sends each value through the small parsers, where ParseRaw builds on ParseNumber and ParseSet
 * on SplitAssignment, and adds the range checks of single options. Bad text throws, and the job
 * may by then hold options read earlier.
 */
#include "host/setting_options.h"

#include <cmath>
#include <cstdlib>

namespace tandem::host {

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

ParamSet ParseSet(const std::string& text) {
    const auto [name, raw] = SplitAssignment(text, "--set");
    return {ParamIndexByName(name), ParseRaw(raw, "--set value"), false};
}

void ReadSettingOptions(const Arguments& args, RenderJob& job) {
    if (args.Has("--rate")) {
        job.rate = ParseNumber(args.Value("--rate"), "--rate");
        if (*job.rate < kMinRate || *job.rate > kMaxRate)
            throw UsageError("--rate must be 1 to 4000000");
    }
    for (const std::string& value : args.Values("--set"))
        job.sets.push_back(ParseSet(value));
    for (const std::string& value : args.Values("--set-fraction")) {
        const auto [name, text] = SplitAssignment(value, "--set-fraction");
        const double x = ParseNumber(text, "--set-fraction value");
        if (x < 0 || x > 1) throw UsageError("--set-fraction takes a fraction 0..1");
        // The factor is 2^30, so 0.25 becomes 268435456 and even 1 fits in 32 bits.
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

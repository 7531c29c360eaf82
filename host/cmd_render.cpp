// tandem-host render: a WAV file or a generated signal through the filter.
#include "host/commands.h"
#include "host/render_job.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tandem::host {

namespace {

std::pair<std::string, std::string> SplitAssignment(const std::string& text, const char* option) {
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw std::runtime_error(std::string(option) + " takes NAME=VALUE, not '" + text + "'");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

double ParseNumber(const std::string& text, const char* what) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        throw std::runtime_error(std::string(what) + " is not a number: '" + text + "'");
    return v;
}

std::int32_t ParseRaw(const std::string& text, const char* what) {
    const double v = ParseNumber(text, what);
    if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0)
        throw std::runtime_error(std::string(what) + " must be a 32-bit integer: '" + text + "'");
    return static_cast<std::int32_t>(v);
}

} // namespace

int RunRender(const Args& given) {
    Args args = given;
    const bool trace = TakeFlag(args, "--trace");
    const PluginModule plugin(TakePluginPath(args));
    RenderJob job;
    std::string in, signal, out, value;
    const bool haveIn = TakeOption(args, "--in", in);
    const bool haveSignal = TakeOption(args, "--signal", signal);
    if (haveIn == haveSignal)
        throw std::runtime_error("give exactly one of --in FILE and --signal KIND");
    double seconds = 1;
    if (TakeOption(args, "--seconds", value)) seconds = ParseNumber(value, "--seconds");
    if (!TakeOption(args, "--out", out)) throw std::runtime_error("--out FILE.wav is required");
    if (TakeOption(args, "--rate", value)) {
        job.rate = ParseNumber(value, "--rate");
        if (*job.rate < 1 || *job.rate > 4000000)
            throw std::runtime_error("--rate must be 1 to 4000000");
    }
    if (TakeOption(args, "--block", value)) job.block = ParseRaw(value, "--block");
    while (TakeOption(args, "--set", value)) {
        const auto [name, raw] = SplitAssignment(value, "--set");
        job.sets.push_back({ParamIndexByName(name), ParseRaw(raw, "--set value"), false});
    }
    while (TakeOption(args, "--set-fraction", value)) {
        const auto [name, text] = SplitAssignment(value, "--set-fraction");
        const double x = ParseNumber(text, "--set-fraction value");
        if (x < 0 || x > 1) throw std::runtime_error("--set-fraction takes a fraction 0..1");
        job.sets.push_back({ParamIndexByName(name),
                            static_cast<std::int32_t>(std::lround(x * 1073741824.0)), true});
    }
    if (TakeOption(args, "--center", value)) {
        if (value != "on" && value != "off") throw std::runtime_error("--center takes on or off");
        job.center = value == "on";
    }
    if (TakeOption(args, "--automation", value)) job.automation = ReadAutomation(value);
    TakeOption(args, "--load-state", job.loadState);
    TakeOption(args, "--save-state", job.saveState);
    if (!args.empty()) throw std::runtime_error("unexpected argument " + args.front());

    ReferenceHost host({.catalogueFolder = CatalogueFolder(), .trace = trace, .quiet = !trace});
    std::unique_ptr<FrameSource> source;
    if (haveIn) {
        source = std::make_unique<FileSource>(in);
    } else {
        job.input = GenerateSignal(signal, seconds, job.rate.value_or(44100));
        source = MakeMemorySource(job.input);
    }
    // A bar for anything longer than ten seconds, when someone watches the terminal.
    job.progress = ::isatty(2) && source->Frames() > 10 * source->Rate();
    // A file keeps its own rate; --rate changes only what the plug-in is told.
    const double rate = source->Rate();
    FileSink sink(out, rate);
    RenderStream(plugin, host, job, *source, sink);
    sink.Close();
    if (trace)
        std::printf("wrote %s: %lld frames at %g Hz\n", out.c_str(),
                    static_cast<long long>(source->Frames()), rate);
    return 0;
}

} // namespace tandem::host

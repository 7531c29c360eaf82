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
        throw UsageError(std::string(option) + " takes NAME=VALUE, not '" + text + "'");
    return {text.substr(0, eq), text.substr(eq + 1)};
}

double ParseNumber(const std::string& text, const char* what) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        throw UsageError(std::string(what) + " is not a number: '" + text + "'");
    return v;
}

std::int32_t ParseRaw(const std::string& text, const char* what) {
    const double v = ParseNumber(text, what);
    if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0)
        throw UsageError(std::string(what) + " must be a 32-bit integer: '" + text + "'");
    return static_cast<std::int32_t>(v);
}

int RunRender(const Arguments& args) {
    const PluginModule plugin(args.PluginPath());
    RenderJob job;
    const bool haveIn = args.Has("--in");
    if (haveIn == args.Has("--signal"))
        throw UsageError("give exactly one of --in FILE and --signal KIND");
    const double seconds = ParseNumber(args.Value("--seconds", "1"), "--seconds");
    if (!args.Has("--out")) throw UsageError("--out FILE.wav is required");
    const std::string out = args.Value("--out");
    if (args.Has("--rate")) {
        job.rate = ParseNumber(args.Value("--rate"), "--rate");
        if (*job.rate < 1 || *job.rate > 4000000) throw UsageError("--rate must be 1 to 4000000");
    }
    if (args.Has("--block")) job.block = ParseRaw(args.Value("--block"), "--block");
    for (const std::string& value : args.Values("--set")) {
        const auto [name, raw] = SplitAssignment(value, "--set");
        job.sets.push_back({ParamIndexByName(name), ParseRaw(raw, "--set value"), false});
    }
    for (const std::string& value : args.Values("--set-fraction")) {
        const auto [name, text] = SplitAssignment(value, "--set-fraction");
        const double x = ParseNumber(text, "--set-fraction value");
        if (x < 0 || x > 1) throw UsageError("--set-fraction takes a fraction 0..1");
        job.sets.push_back({ParamIndexByName(name),
                            static_cast<std::int32_t>(std::lround(x * 1073741824.0)), true});
    }
    if (args.Has("--center")) {
        const std::string value = args.Value("--center");
        if (value != "on" && value != "off") throw UsageError("--center takes on or off");
        job.center = value == "on";
    }
    if (args.Has("--automation")) job.automation = ReadAutomation(args.Value("--automation"));
    job.loadState = args.Value("--load-state");
    job.saveState = args.Value("--save-state");

    const bool trace = args.Trace();
    ReferenceHost host({.catalogueFolder = CatalogueFolder(), .trace = trace, .quiet = !trace});
    std::unique_ptr<FrameSource> source;
    if (haveIn) {
        source = std::make_unique<FileSource>(args.Value("--in"));
    } else {
        job.input = GenerateSignal(args.Value("--signal"), seconds, job.rate.value_or(44100));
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

} // namespace

extern const Command kRenderCommand = {
    .name = "render",
    .summary = "put a WAV file or a generated signal through the filter",
    .synopsis = "(--in FILE | --signal KIND) --out FILE.wav",
    .description =
        "Puts the input through one instance of the plug-in, a block at a time, and writes the "
        "output as a 32-bit float stereo WAV file at the input's rate. Parameters are set before "
        "the first block, in the order given; automation is applied at its frames.",
    .options =
        {
            {"--in", "FILE.wav", "the input file; mono goes to both channels"},
            {"--signal", "KIND",
             "a generated input peaking at -12 dBFS: noise, sine:HZ, impulse or sweep"},
            {"--seconds", "S", "the length of a generated signal (default 1, at most 86400)"},
            {"--out", "FILE.wav", "the output file (required)"},
            {"--rate", "HZ",
             "the sample rate told to the plug-in before rendering, "
             "1..4000000 (a generated signal is made at it; a file keeps its own)"},
            {"--block", "N", "frames per render call, 1..16777216 (default 512)"},
            {"--set", "NAME=VALUE",
             "a parameter's raw value: Type 100..700 (the seven "
             "responses in steps of 100), Freq, Q and Gain 0..1024; "
             "NAME may also be the index 0..3",
             true},
            {"--set-fraction", "NAME=X",
             "a parameter as a fraction 0..1 of its range, sent as a fraction of 2^30", true},
            {"--center", "on|off", "the DC remover (default: the plug-in's, on)"},
            {"--automation", "FILE.csv",
             "rows frame,parameter,value, each applied before the "
             "block that holds its frame (the block is split there); # starts a comment"},
            {"--load-state", "FILE", "a saved state, loaded before the parameters are set"},
            {"--save-state", "FILE", "where to save the state after the last block"},
        },
    .globals = kPluginOption | kTraceOption,
    .run = RunRender,
};

} // namespace tandem::host

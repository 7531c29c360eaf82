// tandem-host render: a WAV file or a generated signal through the filter.
#include "host/commands.h"
#include "host/render_job.h"
#include "host/setting_options.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandem::host {

namespace {

// Rows at or after the input's last frame change nothing that is heard.
void WarnOfRowsPastTheEnd(const std::string& path, const std::vector<AutomationPoint>& points,
                          std::int64_t frames) {
    int past = 0, first = 0;
    for (const AutomationPoint& p : points)
        if (p.frame >= frames && past++ == 0) first = p.line;
    if (past > 0)
        std::fprintf(stderr,
                     "warning: %s: %d row%s at or past the end of the input (%lld frames), "
                     "from line %d, change%s nothing\n",
                     path.c_str(), past, past == 1 ? "" : "s", static_cast<long long>(frames),
                     first, past == 1 ? "s" : "");
}

int RunRender(const Arguments& args) {
    RenderJob job;
    const bool haveIn = args.Has("--in");
    if (haveIn == args.Has("--signal"))
        throw UsageError("give exactly one of --in FILE and --signal KIND");
    if (haveIn && args.Has("--seconds"))
        throw UsageError("--seconds is the length of a --signal; a file keeps its own");
    const double seconds = ParseNumber(args.Value("--seconds", "1"), "--seconds");
    if (!args.Has("--out")) throw UsageError("--out FILE.wav is required");
    const std::string out = args.Value("--out");
    if (args.Has("--block")) job.block = ParseRaw(args.Value("--block"), "--block");
    if (job.block < 1 || job.block > (1 << 24))
        throw UsageError("--block must be 1 to 16777216, not " + args.Value("--block"));
    ReadSettingOptions(args, job);
    const std::string automation = args.Value("--automation");
    if (!automation.empty()) job.automation = ReadAutomation(automation, job.clamp);
    job.saveState = args.Value("--save-state");
    std::unique_ptr<FrameSource> source;
    if (!haveIn)
        source = MakeSignalSource(args.Value("--signal"), seconds, job.rate.value_or(44100));

    const PluginModule plugin(args.PluginPath());
    const bool trace = args.Trace();
    ReferenceHost host({.catalogueFolder = CatalogueFolder(), .trace = trace, .quiet = !trace});
    if (haveIn) source = std::make_unique<FileSource>(args.Value("--in"));
    WarnOfRowsPastTheEnd(automation, job.automation, source->Frames());
    // A bar for anything longer than ten seconds, when someone watches the terminal.
    job.progress = ::isatty(2) && source->Frames() > 10 * source->Rate();
    // A file keeps its own rate; --rate changes only what the plug-in is told.
    const double rate = source->Rate();
    FileSink sink(out, rate);
    InstanceSettings settings;
    RenderStream(plugin, host, job, *source, sink, &settings);
    sink.Close();
    const std::string changes =
        job.automation.empty() ? ""
                               : ", then " + std::to_string(job.automation.size()) +
                                     " automation row" + (job.automation.size() == 1 ? "" : "s");
    std::printf("wrote %s: %lld frames at %.10g Hz through %s%s\n", out.c_str(),
                static_cast<long long>(source->Frames()), rate,
                DescribeSettings(settings.values, settings.center).c_str(), changes.c_str());
    return 0;
}

} // namespace

extern const Command kRenderCommand = {
    .name = "render",
    .summary = "put a WAV file or a generated signal through the filter",
    .synopsis = "(--in FILE | --signal KIND) --out FILE.wav",
    .description =
        "Puts the input through one instance of the plug-in, a block at a time, and writes the "
        "output as a 32-bit float stereo WAV file at the input's rate (the same bytes for the "
        "same input, settings and version). Parameters are set before the first block, in the "
        "order given; automation is applied at its frames. Prints the file's name, its length "
        "and the settings the instance started with, in the user guide's units with the raw "
        "values in brackets.",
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
            kPresetOption,
            kSetOption,
            kSetFractionOption,
            kCenterOption,
            kClampOption,
            {"--automation", "FILE.csv",
             "rows frame,parameter,value of raw values, each applied before the block that holds "
             "its frame (the block is split there); # starts a comment. A malformed row or a "
             "value outside its range is an error naming the line"},
            kLoadStateOption,
            {"--save-state", "FILE", "where to save the state after the last block"},
        },
    .globals = kPluginOption | kTraceOption,
    .run = RunRender,
};

} // namespace tandem::host

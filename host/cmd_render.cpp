// tandem-host render: a WAV file or a generated signal through the filter.
#include "host/commands.h"
#include "host/render_job.h"
#include "host/setting_options.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tandem::host {

namespace {

// Collects the whole job first, then opens the source, then the sink, and streams one into the
// other. The order matters: a generated signal needs the job's rate, and the sink needs the
// source's.
int RunRender(const Arguments& args) {
    const PluginModule plugin(args.PluginPath());
    RenderJob job;
    // The test below compares two flags for equality, which rejects both options together as well
    // as neither.
    const bool haveIn = args.Has("--in");
    if (haveIn == args.Has("--signal"))
        throw UsageError("give exactly one of --in FILE and --signal KIND");
    // Parsed even with --in, where the result goes unused, so a malformed number is still
    // reported.
    const double seconds = ParseNumber(args.Value("--seconds", "1"), "--seconds");
    if (!args.Has("--out")) throw UsageError("--out FILE.wav is required");
    const std::string out = args.Value("--out");
    if (args.Has("--block")) job.block = ParseRaw(args.Value("--block"), "--block");
    // Must run before the signal is generated, since that reads job.rate.
    ReadSettingOptions(args, job);
    if (args.Has("--automation")) job.automation = ReadAutomation(args.Value("--automation"));
    job.saveState = args.Value("--save-state");

    const bool trace = args.Trace();
    // The host is quiet exactly when no trace is wanted.
    ReferenceHost host({.catalogueFolder = CatalogueFolder(), .trace = trace, .quiet = !trace});
    // Held through the base type because the kind of source is known only at run time; all code
    // below treats both alike.
    std::unique_ptr<FrameSource> source;
    if (haveIn) {
        source = std::make_unique<FileSource>(args.Value("--in"));
    } else {
        // With --rate 48000 the signal is made at 48000 Hz, without it at 44100. The samples are
        // stored in the job, which is declared before the source and so outlives it.
        job.input = GenerateSignal(args.Value("--signal"), seconds, job.rate.value_or(44100));
        source = MakeMemorySource(job.input);
    }
    // A bar for anything longer than ten seconds, when someone watches the terminal.
    job.progress = ::isatty(2) && source->Frames() > 10 * source->Rate();
    // A file keeps its own rate; --rate changes only what the plug-in is told.
    const double rate = source->Rate();
    // Takes the source's rate, not job.rate: a 44100 Hz file rendered with --rate 96000 is still
    // written as 44100 Hz.
    FileSink sink(out, rate);
    RenderStream(plugin, host, job, *source, sink);
    // Closed explicitly before the message below, so "wrote" is not printed if closing throws.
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
            kSetOption,
            kSetFractionOption,
            kCenterOption,
            {"--automation", "FILE.csv",
             "rows frame,parameter,value, each applied before the "
             "block that holds its frame (the block is split there); # starts a comment"},
            kLoadStateOption,
            {"--save-state", "FILE", "where to save the state after the last block"},
        },
    .globals = kPluginOption | kTraceOption,
    .run = RunRender,
};

} // namespace tandem::host

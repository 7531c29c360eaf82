// tandem-host plot: the filter's frequency response, measured through the protocol, drawn into
// a PNG file.
#include "host/commands.h"
#include "host/plot.h"
#include "host/setting_options.h"

#include <sstream>

namespace tandem::host {

namespace {

// The lowest rate whose half leaves a decade above the plot's 10 Hz.
constexpr double kMinPlotRate = 200;

// Strips blanks and tabs from both ends. For "  Q=5 " b is 2 and e is 4, so substr(2, 3) gives
// "Q=5"; text of blanks alone has no b and gives an empty string.
std::string Trim(const std::string& text) {
    const auto b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    return b == std::string::npos ? "" : text.substr(b, e - b + 1);
}

// A --compare group on top of the common settings: NAME=VALUE items as --set takes them, and
// state=FILE for a saved state that replaces the common one.
RenderJob GroupJob(const RenderJob& common, const std::string& group) {
    RenderJob job = common;
    std::stringstream items(group);
    for (std::string item; std::getline(items, item, ',');) {
        item = Trim(item);
        if (item.empty()) continue;
        if (item.rfind("state=", 0) == 0) {
            job.loadState = item.substr(6);
            if (job.loadState.empty()) throw UsageError("state= in --compare needs a file");
            continue;
        }
        job.sets.push_back(ParseSet(item, common.clamp));
    }
    return job;
}

int RunPlot(const Arguments& args) {
    if (!args.Has("--out")) throw UsageError("--out FILE.png is required");
    RenderJob common;
    ReadSettingOptions(args, common);
    if (common.rate.value_or(44100) < kMinPlotRate)
        throw UsageError("--rate must be at least 200 for a plot from 10 Hz to half the rate");
    // The filter's own response unless the DC remover is asked for.
    if (!args.Has("--center")) common.center = false;
    std::vector<RenderJob> jobs;
    for (const std::string& group : args.Values("--compare"))
        jobs.push_back(GroupJob(common, group));
    if (jobs.empty()) jobs.push_back(common);

    const PluginModule plugin(args.PluginPath());
    ReferenceHost host(
        {.catalogueFolder = CatalogueFolder(), .trace = args.Trace(), .quiet = true});
    WriteResponsePlot(args.Value("--out"), plugin, host, jobs, args.Has("--phase"));
    return 0;
}

// PrintHelp calls this last, with the stream it is printing to. The escaped backslash and line
// break print as a shell continuation, so the long example can be pasted as it stands.
void PlotAppendix(std::FILE* out) {
    std::fputs("examples:\n"
               "  tandem-host plot --set Type=100 --set Freq=438 --out lowpass-1k.png\n"
               "  tandem-host plot --set Type=200 --set Freq=438 --compare Q=100 --compare Q=500 "
               "\\\n      --compare Q=900 --phase --out bandpass-q.png\n"
               "  tandem-host plot --compare state=a.state --compare state=b.state --out ab.png\n",
               out);
}

} // namespace

extern const Command kPlotCommand = {
    .name = "plot",
    .summary = "draw the filter's frequency response into a PNG file",
    .synopsis = "--out FILE.png",
    .description =
        "Puts a unit impulse through an instance set up as the options say and draws the "
        "magnitude of its transform, in dB over a logarithmic frequency axis from 10 Hz to half "
        "the rate: the response of the coefficients the plug-in really uses. Each --compare "
        "group is one more instance and one curve, on top of the common settings; the settings "
        "all curves share make the title, the others the legend, in the user guide's units with "
        "the raw values in brackets.",
    .options =
        {
            {"--out", "FILE.png", "the picture (required)"},
            {"--phase", nullptr, "a panel with the phase, in degrees, under the magnitude"},
            {"--rate", "HZ",
             "the sample rate the response is measured at, 200..4000000 (default 44100); the "
             "frequency axis ends at half of it"},
            kPresetOption,
            kSetOption,
            kSetFractionOption,
            kLoadStateOption,
            kClampOption,
            {"--center", "on|off",
             "the DC remover (default off: the curve is the filter's own; on adds what the "
             "remover does to the low end)"},
            {"--compare", "GROUP",
             "one curve: comma-separated NAME=VALUE settings as --set takes them, and state=FILE "
             "for a saved state in place of --load-state's, applied after the common ones",
             true},
        },
    .globals = kPluginOption | kTraceOption,
    .run = RunPlot,
    .appendix = PlotAppendix,
};

} // namespace tandem::host

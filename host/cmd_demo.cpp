// tandem-host demo: generated signals through a few settings, written as WAV files, so that a
// new user hears (and sees, in a spectrum) what the filter does without any input of theirs.
#include "host/commands.h"
#include "host/editor_screenshot.h"
#include "host/render_job.h"
#include "plugin/params.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace tandem::host {

namespace {

struct Level {
    double peak = 0, rms = 0;
};

Level Measure(const Audio& audio) {
    Level level;
    double sum = 0;
    for (float s : audio.samples) {
        level.peak = std::max(level.peak, static_cast<double>(std::fabs(s)));
        sum += static_cast<double>(s) * s;
    }
    if (!audio.samples.empty())
        level.rms = std::sqrt(sum / static_cast<double>(audio.samples.size()));
    return level;
}

double Decibels(double v) {
    return v > 0 ? 20 * std::log10(v) : -999;
}

int RunDemo(const Arguments& args) {
    // The editor's picture is drawn without a display: the plug-in runs headless throughout.
    PrepareHeadlessEditor(0);
    const PluginModule plugin(args.PluginPath());
    const std::string folder = args.Value("--out", "demo-out");
    std::error_code created;
    std::filesystem::create_directories(FilePath(folder), created);
    if (created) throw std::runtime_error("cannot create " + folder + ": " + created.message());

    struct Take {
        const char* file;
        const char* signal;
        std::vector<ParamSet> sets;
        const char* what;
    };
    // Type values 100..700 step through the seven responses; Freq 438 is about 1 kHz.
    const std::vector<Take> takes = {
        {"noise-notch-16k.wav",
         "noise",
         {{kParamType, 400, false}, {kParamFreq, 1024, false}},
         "noise, notch at 16 kHz"},
        {"noise-lowpass-1k.wav",
         "noise",
         {{kParamType, 100, false}, {kParamFreq, 438, false}},
         "noise, low pass at 1 kHz"},
        {"noise-highpass-1k.wav",
         "noise",
         {{kParamType, 300, false}, {kParamFreq, 438, false}},
         "noise, high pass at 1 kHz"},
        {"noise-bandpass-resonant.wav",
         "noise",
         {{kParamType, 200, false}, {kParamFreq, 438, false}, {kParamQ, 900, false}},
         "noise, resonant band pass at 1 kHz"},
        {"sweep-defaults.wav", "sweep", {}, "sweep, the plug-in's defaults (low pass at 1457 Hz)"},
        {"sweep-peaking.wav",
         "sweep",
         {{kParamType, 600, false}, {kParamGain, 853, false}},
         "sweep, peaking +12 dB at 1457 Hz"},
        {"sweep-lowshelf-cut.wav",
         "sweep",
         {{kParamType, 500, false}, {kParamGain, 0, false}},
         "sweep, low shelf -18 dB"},
        {"sweep-highshelf-10db.wav",
         "sweep",
         {{kParamType, 700, false}, {kParamGain, 800, false}},
         "sweep, high shelf +10 dB"},
    };
    ReferenceHost host(
        {.catalogueFolder = CatalogueFolder(), .trace = args.Trace(), .quiet = true});
    const double rate = 44100;
    for (const Take& take : takes) {
        RenderJob job;
        job.input = GenerateSignal(take.signal, 3.0, rate);
        job.rate = rate;
        job.sets = take.sets;
        const std::string path = folder + "/" + take.file;
        const Audio output = Render(plugin, host, job);
        WriteAudioFile(path, output);
        const Level level = Measure(output);
        std::printf("wrote %-40s %-46s peak %6.1f dBFS, rms %6.1f dBFS\n", path.c_str(), take.what,
                    Decibels(level.peak), Decibels(level.rms));
    }
    RenderJob state;
    state.input = GenerateSignal("impulse", 0.01, rate);
    state.saveState = folder + "/defaults.state";
    Render(plugin, host, state);
    std::printf("wrote %-40s the saved state of an instance at its defaults (21 bytes)\n",
                state.saveState.c_str());
    const std::string picture = folder + "/editor.png";
    std::string error;
    if (DrawEditorWindow(plugin, picture, "", 0, args.Trace(), &error))
        std::printf("wrote %-40s the editor's window at the defaults\n", picture.c_str());
    else
        std::printf("no editor picture: %s\n", error.c_str());
    return 0;
}

} // namespace

extern const Command kDemoCommand = {
    .name = "demo",
    .summary = "render generated signals through a few settings into WAV files",
    .description = "Renders three seconds of noise or of a sweep through each of the seven "
                   "responses, prints each output's peak and RMS level, saves the state of an "
                   "instance at its defaults and draws its editor's window into editor.png. "
                   "Needs no input of yours.",
    .options = {{"--out", "FOLDER", "where the files go (default demo-out, made if missing)"}},
    .globals = kPluginOption | kTraceOption,
    .run = RunDemo,
};

} // namespace tandem::host

// tandem-host demo: generated signals through a few settings, written as WAV files, so that a
// new user hears (and sees, in a spectrum) what the filter does without any input of theirs.
#include "host/commands.h"
#include "host/plot.h"
#include "host/render_job.h"
#include "host/setting_options.h"
#include "plugin/factory_presets.h"
#include "plugin/params.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace tandem::host {

namespace {

// Renders generated signals through a fixed table of parameter sets and writes the results as WAV
// files, response plots and a saved state. RunDemo drives it all: it makes the folders, has the
// editor command take its picture, and only then loads the plug-in, which shares one host across
// the renders and plots that follow. Each take is generated, rendered, written and measured in
// turn, with its plot drawn where the build can draw. A failed screenshot is remembered until the
// exit status, while an exception from a render or a write ends the run.
struct Level {
    double peak = 0, rms = 0;
};

// Takes the samples as one flat run, whatever their channels, and sums squares in double so that
// long signals keep their precision. Samples 0.5 and -0.5 give peak 0.5 and rms sqrt(0.5 / 2) =
// 0.5.
Level Measure(const Audio& audio) {
    Level level;
    double sum = 0;
    for (float s : audio.samples) {
        level.peak = std::max(level.peak, static_cast<double>(std::fabs(s)));
        sum += static_cast<double>(s) * s;
    }
    // An empty output would divide 0 by 0 and give NaN; it keeps rms 0 instead.
    if (!audio.samples.empty())
        level.rms = std::sqrt(sum / static_cast<double>(audio.samples.size()));
    return level;
}

// Amplitude relative to full scale: 1.0 gives 0 dB and 0.5 about -6.0 dB. Silence has no finite
// logarithm, so it prints as -999, which still fits the table's column.
double Decibels(double v) {
    return v > 0 ? 20 * std::log10(v) : -999;
}

// Makes missing parents too. An existing folder is no error, so the error code is tested and not
// the call's return value, which is false in that case. Returning the name lets callers initialise
// a const with it.
std::string MakeFolder(const std::string& folder) {
    std::error_code created;
    std::filesystem::create_directories(FilePath(folder), created);
    if (created) throw std::runtime_error("cannot create " + folder + ": " + created.message());
    return folder;
}

// The editor's picture, through tandem-host editor --screenshot where this build has that
// command. False when it has it and the screenshot failed.
bool EditorScreenshot(const Arguments& args, const std::string& path) {
    // Looked up by name at run time, so the demo also works where the command is absent; that case
    // returns true and does not fail the run.
    const Command* editor = args.FindCommand("editor");
    if (editor == nullptr || editor->run == nullptr) {
        std::printf("(no %s: this build has no tandem-host editor to take it)\n", path.c_str());
        return true;
    }
    // The same words a user would type, with the plug-in's path passed on so that the picture
    // shows the plug-in being demonstrated.
    std::vector<std::string> words = {"--screenshot", path, "--plugin", args.PluginPath()};
    if (args.Trace()) words.push_back("--trace");
    // Parsing and running can both throw; catching here lets the demo carry on with its audio
    // files.
    try {
        return editor->run(Parse(*editor, words)) == 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tandem-host demo: no %s: %s\n", path.c_str(), e.what());
        return false;
    }
}

int RunDemo(const Arguments& args) {
    const std::string folder = MakeFolder(args.Value("--out", "demo-out"));
    const std::string pictures = MakeFolder(args.Value("--pictures", folder));
    const bool drawing = PicturesAvailable();
    // First, while the plug-in is not loaded yet: the screenshot loads it without a display.
    const bool screenshot = EditorScreenshot(args, pictures + "/editor.png");
    const PluginModule plugin(args.PluginPath());

    // The factory presets, each through the signal that shows it best.
    struct Take {
        const char* preset; // the files are SIGNAL-NAME.wav and response-NAME.png
        const char* signal;
    };
    const Take takes[] = {
        {"notch-16k", "noise"},         {"lowpass-1k", "noise"},     {"highpass-1k", "noise"},
        {"bandpass-resonant", "noise"}, {"defaults", "sweep"},       {"peaking", "sweep"},
        {"lowshelf-cut", "sweep"},      {"highshelf-10db", "sweep"},
    };
    ReferenceHost host(
        {.catalogueFolder = CatalogueFolder(), .trace = args.Trace(), .quiet = true});
    const double rate = 44100;
    // The response curves show the filter alone; the DC remover would add no more than half a
    // decibel at the low end.
    auto plotJob = [&](std::vector<ParamSet> sets) {
        RenderJob job;
        job.rate = rate;
        job.center = false;
        job.sets = std::move(sets);
        return job;
    };
    for (const Take& take : takes) {
        const FactoryPreset* preset = FindFactoryPreset(take.preset);
        if (preset == nullptr) throw std::logic_error(std::string("no preset ") + take.preset);
        RenderJob job;
        job.input = GenerateSignal(take.signal, 3.0, rate);
        job.rate = rate;
        job.sets = PresetSets(*preset);
        job.center = preset->center;
        const std::string path = folder + "/" + take.signal + "-" + preset->name + ".wav";
        const Audio output = Render(plugin, host, job);
        WriteAudioFile(path, output);
        const Level level = Measure(output);
        const std::string what = std::string(take.signal) + ", " + preset->label;
        std::printf("wrote %-40s %-46s peak %6.1f dBFS, rms %6.1f dBFS\n", path.c_str(),
                    what.c_str(), Decibels(level.peak), Decibels(level.rms));
        if (!drawing) continue;
        const std::string plot = pictures + "/response-" + preset->name + ".png";
        WriteResponsePlot(plot, plugin, host, {plotJob(job.sets)}, false);
        std::printf("wrote %-40s its setting's frequency response\n", plot.c_str());
    }

    if (drawing) {
        // The seven responses side by side, and what Q does, with the phase.
        std::vector<RenderJob> types, qs;
        for (std::int32_t type = 100; type <= 700; type += 100)
            types.push_back(plotJob(
                {{kParamType, type, false}, {kParamFreq, 438, false}, {kParamGain, 853, false}}));
        for (std::int32_t q : {0, 169, 500, 1024})
            qs.push_back(
                plotJob({{kParamType, 200, false}, {kParamFreq, 438, false}, {kParamQ, q, false}}));
        const std::string all = pictures + "/compare-types.png", q = pictures + "/compare-q.png";
        WriteResponsePlot(all, plugin, host, types, false);
        std::printf("wrote %-40s the seven responses at 1 kHz, gain +12 dB\n", all.c_str());
        WriteResponsePlot(q, plugin, host, qs, true);
        std::printf("wrote %-40s band pass at 1 kHz over the range of Q, with the phase\n",
                    q.c_str());
    } else {
        std::printf("(no pictures: this build does not draw them yet)\n");
    }

    RenderJob state;
    state.input = GenerateSignal("impulse", 0.01, rate);
    state.saveState = folder + "/defaults.state";
    Render(plugin, host, state);
    std::printf("wrote %-40s the saved state of an instance at its defaults (21 bytes)\n",
                state.saveState.c_str());
    return screenshot ? 0 : 1;
}

} // namespace

// A const at namespace scope is local to its file unless declared extern, which lets the command
// be referred to from elsewhere.
extern const Command kDemoCommand = {
    .name = "demo",
    .summary = "WAV files and response plots of a few settings, from generated signals",
    .description =
        "Renders three seconds of noise or of a sweep through each of the seven responses and "
        "prints each output's peak and RMS level, draws each setting's frequency response and "
        "two comparisons of them, takes the editor's screenshot through tandem-host editor "
        "where this build has it, and saves the state of an instance at its defaults. Needs no "
        "input of yours.",
    .options =
        {
            {"--out", "FOLDER", "where the files go (default demo-out, made if missing)"},
            {"--pictures", "FOLDER",
             "where the PNG files go instead (made if missing); ./scripts/demo --pictures "
             "docs/images refreshes the user guide's"},
        },
    .globals = kPluginOption | kTraceOption,
    .run = RunDemo,
};

} // namespace tandem::host

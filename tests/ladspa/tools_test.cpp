// The LADSPA library with the tools and hosts Debian ships, found through LADSPA_PATH as a user
// points it at the build: what analyseplugin shows, sox's ladspa effect and applyplugin against
// tandem-host render on the same file and settings, and the library as cmake --install lays it
// out; and controls changed between blocks against tandem-host's automation.
#include "host/audio_file.h"
#include "lv2/ports.h"
#include "plugin/param_units.h"
#include "tests/host/run.h"

#include <gtest/gtest.h>
#include <ladspa.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tandem::test {
namespace {

namespace fs = std::filesystem;
using host::Audio;

// The filter flushes state values below 2^-24 at the end of each block, so another partition
// into blocks (sox's differs from tandem-host's) moves samples by about that much times the
// resonance's gain; a wrong setting moves them by a thousand times more.
constexpr double kRounding = 1e-5;

std::string Env(const std::string& folder) {
    return "LADSPA_PATH='" + folder + "' TANDEM_HEADLESS=1 ";
}

TEST(LadspaTools, AnalysepluginShowsThePortsWithTheirHintsRangesAndDefaults) {
    const HostRun run = RunCommand(Env(TANDEM_LADSPA_DIR) + "analyseplugin tandem_plain_filter.so");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& out = run.output;
    for (const char* expected : {
             "Plugin Name: \"Tandem Plain Filter\"",
             "Plugin Label: \"tandem_plain_filter\"",
             "Plugin Unique ID: 14852268",
             "Maker: \"Corvane\"",
             "Has activate() Function: Yes",
             "Has run_adding() Function: Yes",
             // run takes the plug-in's settings lock when a control changes.
             "Environment: Normal\n",
             "\"Left in\" input, audio\n",
             "\"Right in\" input, audio\n",
             "\"Left out\" output, audio\n",
             "\"Right out\" output, audio\n",
             "\"Type\" input, control, 1 to 7, default 1, integer\n",
             // LADSPA names no default of 1457 Hz, 3.22 or 5.8 dB: the nearest it can name.
             "\"Freq (Hz)\" input, control, 10 to 16000, default 2529.82, logarithmic\n",
             "\"Q\" input, control, 0.1 to 19, default 4.825\n",
             "\"Gain (dB)\" input, control, -18 to 18, default 9\n",
             "\"Center\" input, control, toggled, default 1\n",
         }) {
        EXPECT_NE(out.find(expected), std::string::npos) << "missing: " << expected << "\n" << out;
    }
}

class LadspaHosts : public InFolder {
protected:
    void SetUp() override {
        InFolder::SetUp();
        // Stereo noise with a different offset per channel, for the DC remover to take out,
        // quiet enough that no response's gain drives it past full scale.
        Audio in;
        in.rate = 44100;
        in.channels = 2;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        for (int i = 0; i < 20000; ++i) {
            in.samples.push_back(noise(random) + 0.05f);
            in.samples.push_back(noise(random) - 0.03f);
        }
        host::WriteAudioFile(Path("in.wav"), in);
    }

    struct Setting {
        std::int32_t type, freq, q, gain; // the response 1..7, raw values
        bool center;
    };
    // tandem-host's settings, and the same as the control values of the LADSPA ports.
    static std::string HostSetting(const Setting& s) {
        return " --set Type=" + std::to_string(FilterTypeRaw(s.type)) +
               " --set Freq=" + std::to_string(s.freq) + " --set Q=" + std::to_string(s.q) +
               " --set Gain=" + std::to_string(s.gain) + " --center " + (s.center ? "on" : "off");
    }
    static std::string Controls(const Setting& s) {
        return std::to_string(s.type) + " " + Unit(kParamFreq, s.freq) + " " + Unit(kParamQ, s.q) +
               " " + Unit(kParamGain, s.gain) + " " + (s.center ? "1" : "0");
    }
    static std::string Unit(std::int32_t index, std::int32_t raw) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", ParamUnitValue(index, raw));
        return text;
    }
    // The largest difference of two files' samples, with the same layout asked of both.
    static double LargestDifference(const std::string& got, const std::string& want) {
        const Audio a = host::ReadAudioFile(got), b = host::ReadAudioFile(want);
        EXPECT_EQ(a.channels, 2);
        EXPECT_EQ(a.rate, b.rate);
        EXPECT_EQ(a.samples.size(), b.samples.size());
        if (a.samples.size() != b.samples.size()) return INFINITY;
        double worst = 0;
        for (std::size_t i = 0; i < a.samples.size(); ++i)
            worst = std::max(worst, std::fabs(double(a.samples[i]) - b.samples[i]));
        return worst;
    }
};

TEST_F(LadspaHosts, SoxMatchesTandemHostForEveryTypeWithCenterOnAndOff) {
    for (std::int32_t type = 1; type <= kFilterTypeCount; ++type) {
        for (bool center : {true, false}) {
            const Setting s = {type, 430, 610, 800, center};
            SCOPED_TRACE(Controls(s));
            const std::string tag = std::to_string(type) + (center ? "on" : "off");
            const HostRun reference =
                Run("render --in in.wav --out host" + tag + ".wav" + HostSetting(s));
            ASSERT_EQ(reference.exitCode, 0) << reference.output;
            const HostRun sox = RunCommand(
                "cd '" + dir_.string() + "' && " + Env(TANDEM_LADSPA_DIR) + "sox in.wav sox" + tag +
                ".wav ladspa tandem_plain_filter.so tandem_plain_filter " + Controls(s));
            ASSERT_EQ(sox.exitCode, 0) << sox.output;
            EXPECT_EQ(sox.output.find("Tandem Plain Filter"), std::string::npos) << sox.output;
            EXPECT_LE(LargestDifference(Path("sox" + tag + ".wav"), Path("host" + tag + ".wav")),
                      kRounding);
        }
    }
}

TEST_F(LadspaHosts, ApplypluginMatchesTandemHost) {
    // applyplugin reads and writes 16-bit files: the input made so without dither, tandem-host's
    // float output brought to 16 bits the same way.
    const Setting s = {6, 512, 300, 900, true};
    ASSERT_EQ(RunCommand("cd '" + dir_.string() + "' && sox -D in.wav -b 16 in16.wav").exitCode, 0);
    const HostRun reference = Run("render --in in16.wav --out host.wav" + HostSetting(s));
    ASSERT_EQ(reference.exitCode, 0) << reference.output;
    ASSERT_EQ(RunCommand("cd '" + dir_.string() + "' && sox -D host.wav -b 16 host16.wav").exitCode,
              0);
    const HostRun applied = RunCommand(
        "cd '" + dir_.string() + "' && " + Env(TANDEM_LADSPA_DIR) +
        "applyplugin in16.wav out16.wav tandem_plain_filter.so tandem_plain_filter " + Controls(s));
    ASSERT_EQ(applied.exitCode, 0) << applied.output;
    EXPECT_LE(LargestDifference(Path("out16.wav"), Path("host16.wav")), 1.01 / 32768);
}

TEST_F(LadspaHosts, TheInstalledLibraryFindsThePlugInBesideItself) {
    const std::string prefix = Path("prefix");
    const HostRun install =
        RunCommand("cmake --install '" TANDEM_BUILD_DIR "' --prefix '" + prefix + "' >/dev/null");
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const std::string folder = prefix + "/lib/ladspa";
    // Nothing but the library where hosts look for libraries; the plug-in in its own folder.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path().filename(), "tandem_plain_filter.so") << entry.path();
        }
    }
    EXPECT_TRUE(fs::exists(folder + "/tandem-plain-filter/TandemPlug.so"));

    const Setting s = {3, 300, 100, 512, false};
    ASSERT_EQ(Run("render --in in.wav --out host.wav" + HostSetting(s)).exitCode, 0);
    const HostRun sox = RunCommand("cd '" + dir_.string() + "' && " + Env(folder) +
                                   "sox in.wav sox.wav ladspa tandem_plain_filter.so "
                                   "tandem_plain_filter " +
                                   Controls(s));
    ASSERT_EQ(sox.exitCode, 0) << sox.output;
    EXPECT_LE(LargestDifference(Path("sox.wav"), Path("host.wav")), kRounding);
}

TEST_F(LadspaHosts, ControlsChangedBetweenBlocksTakeEffectWithTheNextBlock) {
    void* library = dlopen(TANDEM_LADSPA_DIR "/tandem_plain_filter.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto entry =
        reinterpret_cast<LADSPA_Descriptor_Function>(dlsym(library, "ladspa_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LADSPA_Descriptor* d = entry(0);
    ASSERT_NE(d, nullptr);
    LADSPA_Handle instance = d->instantiate(d, 44100);
    ASSERT_NE(instance, nullptr);

    const Audio in = host::ReadAudioFile(Path("in.wav"));
    const std::size_t frames = static_cast<std::size_t>(in.Frames()), block = 1000;
    std::vector<float> channel[2], out[2];
    for (int c = 0; c < 2; ++c) {
        out[c].resize(frames);
        for (std::size_t i = 0; i < frames; ++i)
            channel[c].push_back(in.samples[2 * i + c]);
    }
    // Port order: Type, Freq, Q, Gain, Center.
    LADSPA_Data controls[5] = {3, float(ParamUnitValue(kParamFreq, 300)), 2, 0, 1};
    for (unsigned long i = 0; i < 5; ++i)
        d->connect_port(instance, 4 + i, &controls[i]);
    d->activate(instance);
    for (std::size_t at = 0; at < frames; at += block) {
        // A new frequency before block 7, a new response (which clears the filter's memory)
        // before block 13.
        if (at == 7 * block) controls[1] = float(ParamUnitValue(kParamFreq, 700));
        if (at == 13 * block) controls[0] = 2;
        const std::size_t n = std::min(block, frames - at);
        for (int c = 0; c < 2; ++c) {
            d->connect_port(instance, c, channel[c].data() + at);
            d->connect_port(instance, 2 + c, out[c].data() + at);
        }
        d->run(instance, n);
    }
    d->cleanup(instance);
    dlclose(library);

    Audio got = in;
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            got.samples[2 * i + c] = out[c][i];
    host::WriteAudioFile(Path("ladspa.wav"), got);
    {
        std::ofstream rows(Path("changes.csv"));
        rows << "frame,parameter,value\n7000,Freq,700\n13000,Type,200\n";
    }
    const HostRun reference =
        Run("render --in in.wav --out host.wav --block 1000 --automation "
            "changes.csv --set Type=300 --set Freq=300 --set Q=" +
            std::to_string(lv2::NearestRaw(kParamQ, 2)) + " --set Gain=512 --center on");
    ASSERT_EQ(reference.exitCode, 0) << reference.output;
    EXPECT_LE(LargestDifference(Path("ladspa.wav"), Path("host.wav")), kRounding);
}

} // namespace
} // namespace tandem::test

// The bundle with the tools and hosts Debian ships: the Turtle against the LV2 schemas, what
// lv2info shows a user, and lv2apply against tandem-host render on the same file and settings.
#include "host/audio_file.h"
#include "lv2/ports.h"
#include "plugin/param_units.h"
#include "tests/host/run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

namespace tandem::test {
namespace {

namespace fs = std::filesystem;
using host::Audio;

const std::string kBundleFolder = TANDEM_LV2_BUNDLE;
const std::string kEnv = "LV2_PATH='" + fs::path(kBundleFolder).parent_path().string() +
                         ":/usr/lib/lv2' TANDEM_HEADLESS=1 ";

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

TEST(Lv2Tools, TheTurtleValidatesAgainstTheLv2Schemas) {
    // The schemas of the LV2 specification, as its package installs them: the other bundles in
    // the same folder are other plug-ins, whose own errors are none of this test's business.
    const HostRun listing = RunCommand("dpkg-query --listfiles lv2-dev");
    ASSERT_EQ(listing.exitCode, 0) << "the LV2 schemas (package lv2-dev) are not installed:\n"
                                   << listing.output;
    std::string schemas;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        const fs::path file = line;
        if (line.rfind("/usr/lib/lv2/", 0) == 0 && file.extension() == ".ttl" &&
            fs::is_regular_file(file))
            schemas += Quote(line) + " ";
    }
    ASSERT_FALSE(schemas.empty()) << "lv2-dev installs no schemas in /usr/lib/lv2:\n"
                                  << listing.output;
    const HostRun run =
        RunCommand("sord_validate " + schemas + Quote(kBundleFolder + "/manifest.ttl") + " " +
                   Quote(kBundleFolder + "/tandem-plain-filter.ttl"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Found 0 errors"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
}

TEST(Lv2Tools, Lv2infoShowsEveryPortWithItsRangeAndScalePoints) {
    const HostRun run = RunCommand(kEnv + "lv2info " + lv2::kPluginUri);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string& out = run.output;
    // The build's bundle, not a copy installed elsewhere on the path.
    EXPECT_NE(out.find("Bundle:            file://" + kBundleFolder + "/\n"), std::string::npos)
        << out;
    for (const char* expected : {
             "Name:              Tandem Plain Filter",
             "Class:             Filter Plugin",
             "http://lv2plug.in/ns/lv2core#hardRTCapable",
             "http://lv2plug.in/ns/ext/state#interface",
             "Symbol:      in_l",
             "Symbol:      in_r",
             "Symbol:      out_l",
             "Symbol:      out_r",
             "1 = \"Low pass\"",
             "2 = \"Band pass\"",
             "3 = \"High pass\"",
             "4 = \"Notch\"",
             "5 = \"Low shelf\"",
             "6 = \"Peaking\"",
             "7 = \"High shelf\"",
             "Minimum:     10.000000\n\t\tMaximum:     16000.000000\n\t\tDefault:     1457.075073",
             "port-props#logarithmic",
             "Minimum:     0.100000\n\t\tMaximum:     19.000000\n\t\tDefault:     3.219238",
             "Minimum:     -18.000000\n\t\tMaximum:     18.000000\n\t\tDefault:     5.765625",
             "Symbol:      center",
             "lv2core#toggled",
         }) {
        EXPECT_NE(out.find(expected), std::string::npos) << "missing: " << expected << "\n" << out;
    }
}

class Lv2Apply : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tandem-lv2apply-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Stereo noise with a different offset per channel, for the DC remover to take out.
        Audio in;
        in.rate = 44100;
        in.channels = 2;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> noise(-0.4f, 0.4f);
        for (int i = 0; i < 8000; ++i) {
            in.samples.push_back(noise(random) + 0.2f);
            in.samples.push_back(noise(random) - 0.1f);
        }
        host::WriteAudioFile(Path("in.wav"), in);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

std::string PortValue(std::int32_t index, std::int32_t raw) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", ParamUnitValue(index, raw));
    return text;
}

TEST_F(Lv2Apply, MatchesTandemHostForEveryTypeWithCenterOnAndOff) {
    const std::int32_t freq = 430, q = 610, gain = 800;
    for (std::int32_t type = 1; type <= kFilterTypeCount; ++type) {
        for (bool center : {true, false}) {
            SCOPED_TRACE("type " + std::to_string(type) + (center ? " center on" : " center off"));
            const std::string tag = std::to_string(type) + (center ? "on" : "off");
            // tandem-host with one frame per block, as lv2apply runs the plug-in.
            const HostRun reference = RunHost(
                "render --in " + Path("in.wav") + " --out " + Path("host" + tag + ".wav") +
                " --block 1 --set Type=" + std::to_string(FilterTypeRaw(type)) +
                " --set Freq=" + std::to_string(freq) + " --set Q=" + std::to_string(q) +
                " --set Gain=" + std::to_string(gain) + " --center " + (center ? "on" : "off"));
            ASSERT_EQ(reference.exitCode, 0) << reference.output;
            const HostRun applied = RunCommand(
                kEnv + "lv2apply -i " + Path("in.wav") + " -o " + Path("lv2" + tag + ".wav") +
                " -c type " + std::to_string(type) + " -c freq " + PortValue(kParamFreq, freq) +
                " -c q " + PortValue(kParamQ, q) + " -c gain " + PortValue(kParamGain, gain) +
                " -c center " + (center ? "1" : "0") + " " + lv2::kPluginUri);
            ASSERT_EQ(applied.exitCode, 0) << applied.output;

            const Audio want = host::ReadAudioFile(Path("host" + tag + ".wav"));
            const Audio got = host::ReadAudioFile(Path("lv2" + tag + ".wav"));
            ASSERT_EQ(got.channels, 2);
            ASSERT_EQ(got.rate, 44100);
            ASSERT_EQ(got.samples.size(), want.samples.size());
            double worst = 0, peak = 0;
            for (std::size_t i = 0; i < want.samples.size(); ++i) {
                worst = std::max(worst, std::fabs(double(got.samples[i]) - want.samples[i]));
                peak = std::max(peak, std::fabs(double(want.samples[i])));
            }
            EXPECT_LE(worst, 1e-6 * peak) << "largest difference " << worst;
        }
    }
}

} // namespace
} // namespace tandem::test

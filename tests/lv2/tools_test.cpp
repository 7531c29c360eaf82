// The bundle with the tools and hosts Debian ships: the Turtle against the LV2 schemas, what
// lv2info shows a user, lv2apply against tandem-host render on the same file and settings, and
// each factory preset applied through lilv against tandem-host render --preset.
#include "host/audio_file.h"
#include "lv2/ports.h"
#include "plugin/factory_presets.h"
#include "plugin/param_units.h"
#include "tests/host/run.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tandem::test {
namespace {

namespace fs = std::filesystem;
using host::Audio;

// Runs command-line tools on the built bundle and judges them by exit code, printed text or the
// audio they write. The first two tests read the tools' output only. The Lv2Apply fixture writes a
// noise file into a folder of its own; its test has both programs render that file, reads the two
// results back and compares them sample by sample. The commands are built as single strings from
// the constants and helpers here.
const std::string kBundleFolder = TANDEM_LV2_BUNDLE;
// Goes in front of a command as shell assignments. LV2_PATH lists folders that contain bundles,
// hence the parent of the bundle's folder. Must stay below kBundleFolder, since constants in a
// file are initialised from top to bottom.
const std::string kEnv = "LV2_PATH='" + fs::path(kBundleFolder).parent_path().string() +
                         ":/usr/lib/lv2' TANDEM_HEADLESS=1 ";

// Keeps spaces and shell characters in a path literal; the text itself must hold no single quote.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

TEST(Lv2Tools, TheTurtleValidatesAgainstTheLv2Schemas) {
    // The LV2 schema bundles, as lv2-dev installs them: the other bundles in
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
                   Quote(kBundleFolder + "/tandem-plain-filter.ttl") + " " +
                   Quote(kBundleFolder + "/presets.ttl"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Found 0 errors"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
}

TEST(Lv2Tools, Lv2infoShowsTheMakerEveryPortWithItsRangeGroupAndScalePointsAndThePresets) {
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
             "Author:            Corvane",
             // The groups the editor shows: the response, and Center apart.
             "Symbol:      type\n\t\tName:        Type\n\t\tGroup:       "
             "urn:corvane:lv2:tandem-plain-filter#response",
             "Symbol:      gain\n\t\tName:        Gain\n\t\tGroup:       "
             "urn:corvane:lv2:tandem-plain-filter#response",
             "Symbol:      center\n\t\tName:        Center\n\t\tGroup:       "
             "urn:corvane:lv2:tandem-plain-filter#dc",
             "Symbol:      enabled\n\t\tName:        Enabled\n\t\tDesignation: "
             "http://lv2plug.in/ns/lv2core#enabled",
         }) {
        EXPECT_NE(out.find(expected), std::string::npos) << "missing: " << expected << "\n" << out;
    }
    for (const FactoryPreset& preset : kFactoryPresets) {
        const std::string expected = std::string("\n\t         ") + preset.label + "\n";
        EXPECT_NE(out.find(expected), std::string::npos) << "missing: " << expected << "\n" << out;
    }
}

class Lv2Apply : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("tandem-lv2apply-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Stereo noise with a different offset per channel, for the DC remover to take out.
        Audio in;
        in.rate = 44100;
        in.channels = 2;
        std::mt19937 random(5);
        // With the offsets added, left lies within -0.2 to 0.6 and right within -0.5 to 0.3, so
        // the input stays inside full scale.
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
    // Nine significant digits are enough to bring any float back exactly, so the text adds no
    // error to the port value.
    std::snprintf(text, sizeof text, "%.9g", ParamUnitValue(index, raw));
    return text;
}

TEST_F(Lv2Apply, MatchesTandemHostForEveryTypeWithCenterOnAndOff) {
    // Raw positions: tandem-host takes them as they are, lv2apply gets them in user units through
    // PortValue. Gain 800, for example, is passed as -18 + 36 * 800 / 1024 = 10.125, and type 3
    // goes to tandem-host as raw 300.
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
            // Must hold before the loop below, which indexes both files by the length of the
            // reference.
            ASSERT_EQ(got.samples.size(), want.samples.size());
            double worst = 0, peak = 0;
            for (std::size_t i = 0; i < want.samples.size(); ++i) {
                worst = std::max(worst, std::fabs(double(got.samples[i]) - want.samples[i]));
                peak = std::max(peak, std::fabs(double(want.samples[i])));
            }
            // The limit scales with the reference: a peak of 0.5 allows a difference of 5e-7. A
            // silent reference would allow none.
            EXPECT_LE(worst, 1e-6 * peak) << "largest difference " << worst;
        }
    }
}

// The smallest URID map a state restore needs.
struct UridMap {
    std::vector<std::string> uris;
    LV2_URID Map(const char* uri) {
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri) return LV2_URID(i + 1);
        uris.push_back(uri);
        return LV2_URID(uris.size());
    }
    static LV2_URID MapThunk(LV2_URID_Map_Handle self, const char* uri) {
        return static_cast<UridMap*>(self)->Map(uri);
    }
    static const char* UnmapThunk(LV2_URID_Unmap_Handle self, LV2_URID urid) {
        const auto& uris = static_cast<UridMap*>(self)->uris;
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }
};

// What lilv's restore writes into the control ports, by symbol.
struct Controls {
    UridMap* map;
    std::map<std::string, float> values;
};

void SetPortValue(const char* symbol, void* self, const void* value, std::uint32_t size,
                  std::uint32_t type) {
    auto& controls = *static_cast<Controls*>(self);
    UridMap& map = *controls.map;
    float v = NAN;
    if (type == map.Map(LV2_ATOM__Float) && size == sizeof(float))
        std::memcpy(&v, value, sizeof v);
    else if (type == map.Map(LV2_ATOM__Double) && size == sizeof(double))
        v = float(*static_cast<const double*>(value));
    else if ((type == map.Map(LV2_ATOM__Int) || type == map.Map(LV2_ATOM__Bool)) &&
             size == sizeof(std::int32_t))
        v = float(*static_cast<const std::int32_t*>(value));
    controls.values[symbol] = v;
}

TEST_F(Lv2Apply, EachFactoryPresetThroughLilvRendersAsTandemHostPreset) {
    ::setenv("TANDEM_HEADLESS", "1", 1);
    UridMap uridMap;
    LV2_URID_Map map = {&uridMap, &UridMap::MapThunk};
    LV2_URID_Unmap unmap = {&uridMap, &UridMap::UnmapThunk};
    const LV2_Feature mapFeature = {LV2_URID__map, &map}, unmapFeature = {LV2_URID__unmap, &unmap};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, nullptr};

    std::unique_ptr<LilvWorld, decltype(&lilv_world_free)> world(lilv_world_new(),
                                                                 &lilv_world_free);
    LilvNode* bundle = lilv_new_file_uri(world.get(), nullptr, (kBundleFolder + "/").c_str());
    lilv_world_load_bundle(world.get(), bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world.get(), lv2::kPluginUri);
    const LilvPlugin* plugin =
        lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world.get()), uri);
    lilv_node_free(uri);
    ASSERT_NE(plugin, nullptr);
    LilvNode* presetClass = lilv_new_uri(world.get(), LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
    lilv_node_free(presetClass);
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(lilv_nodes_size(presets), std::size(kFactoryPresets));

    const Audio in = host::ReadAudioFile(Path("in.wav"));
    const std::size_t frames = in.samples.size() / 2;
    std::size_t tested = 0;
    LILV_FOREACH(nodes, it, presets) {
        const LilvNode* node = lilv_nodes_get(presets, it);
        const std::string presetUri = lilv_node_as_uri(node);
        const std::string name = presetUri.substr(presetUri.find("#preset-") + 8);
        SCOPED_TRACE(name);
        const FactoryPreset* preset = FindFactoryPreset(name);
        ASSERT_NE(preset, nullptr) << presetUri;
        lilv_world_load_resource(world.get(), node);
        LilvState* state = lilv_state_new_from_world(world.get(), &map, node);
        ASSERT_NE(state, nullptr);
        EXPECT_STREQ(lilv_state_get_label(state), preset->label);

        LilvInstance* instance = lilv_plugin_instantiate(plugin, in.rate, features);
        ASSERT_NE(instance, nullptr);
        std::vector<float> buffers[4];
        float ports[lv2::kPortCount] = {};
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, ports);
        for (std::uint32_t p = lv2::kPortFirstParam; p < lv2::kPortCount; ++p)
            lilv_instance_connect_port(instance, p, &ports[p]);
        Controls controls{&uridMap, {}};
        lilv_state_restore(state, instance, &SetPortValue, &controls, 0, features);
        lilv_state_free(state);
        // A host that applies only the port values gets the same raw values as the record.
        for (std::int32_t i = 0; i < kParamCount; ++i) {
            ASSERT_EQ(controls.values.count(kParams[i].symbol), 1u) << kParams[i].symbol;
            const float value = controls.values[kParams[i].symbol];
            EXPECT_EQ(lv2::NearestRaw(i, value), preset->values[i]) << kParams[i].symbol;
            ports[lv2::kPortFirstParam + i] = value;
        }
        ASSERT_EQ(controls.values.count(kCenterSwitch.symbol), 1u);
        ports[lv2::kPortCenter] = controls.values[kCenterSwitch.symbol];
        EXPECT_EQ(ports[lv2::kPortCenter], preset->center ? 1.0f : 0.0f);

        for (auto& buffer : buffers)
            buffer.assign(frames, 0);
        for (std::size_t i = 0; i < frames; ++i) {
            buffers[0][i] = in.samples[2 * i];
            buffers[1][i] = in.samples[2 * i + 1];
        }
        lilv_instance_activate(instance);
        // Blocks of 512 frames, as tandem-host renders by default.
        for (std::size_t at = 0; at < frames; at += 512) {
            const auto n = std::uint32_t(std::min<std::size_t>(512, frames - at));
            for (std::uint32_t p = 0; p < 4; ++p)
                lilv_instance_connect_port(instance, p, buffers[p].data() + at);
            lilv_instance_run(instance, n);
        }
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);

        const HostRun reference = RunHost("render --in " + Path("in.wav") + " --out " +
                                          Path(name + ".wav") + " --preset " + name);
        ASSERT_EQ(reference.exitCode, 0) << reference.output;
        const Audio want = host::ReadAudioFile(Path(name + ".wav"));
        ASSERT_EQ(want.samples.size(), in.samples.size());
        double worst = 0, peak = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::size_t c = 0; c < 2; ++c) {
                const double w = want.samples[2 * i + c];
                worst = std::max(worst, std::fabs(double(buffers[2 + c][i]) - w));
                peak = std::max(peak, std::fabs(w));
            }
        }
        EXPECT_LE(worst, 1e-6 * peak) << "largest difference " << worst;
        ++tested;
    }
    lilv_nodes_free(presets);
    EXPECT_EQ(tested, std::size(kFactoryPresets));
}

} // namespace
} // namespace tandem::test

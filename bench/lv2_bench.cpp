// One host, 512-frame blocks: TandemPlug driven directly through its operation table (from
// interleaved buffers, and from one buffer per channel as an LV2 host holds audio), the same
// plug-in through its LV2 bundle (the wrapper's own cost is the difference), and another filter
// plug-in from Debian's LV2 packages set up as one low-pass band (LSP's parametric equaliser;
// skipped when it is not installed). The LV2 plug-ins run in a small host on lilv with every
// port connected, as an LV2 host connects them.
#include "bench/plug_instance.h"
#include "lv2/channels.h"

#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000;

std::vector<float> Noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (float& s : v)
        s = noise(random);
    return v;
}

void FrameCounter(benchmark::State& state, std::int64_t frames) {
    state.counters["ns/frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- the plug-in through its table ------------------------------------------------------

// `separate`: the host holds each channel in its own buffer, as an LV2 host does, and
// interleaves around each call exactly as the wrapper does.
void BM_Direct(benchmark::State& state, bool center, bool separate = false) {
    TandemPlug* plug = tandem::bench::CreateInstance();
    plug->Ops->Dispatch(plug, TANDEM_PLUG_SAMPLE_RATE, 0, static_cast<intptr_t>(kRate));
    if (!center) tandem::bench::LoadDefaultsWithCenterOff(plug);
    const auto frames = static_cast<int32_t>(state.range(0));
    const std::vector<float> in = Noise(2 * static_cast<std::size_t>(frames), 1);
    std::vector<float> out(in.size());
    const std::vector<float> inL = Noise(frames, 2), inR = Noise(frames, 3);
    std::vector<float> outL(frames), outR(frames);
    const auto n = static_cast<uint32_t>(frames);
    for (auto _ : state) {
        if (separate) {
            tandem::lv2::Interleave(inL.data(), inR.data(), out.data(), n);
            plug->Ops->RenderEffect(plug, out.data(), out.data(), frames);
            tandem::lv2::Deinterleave(out.data(), outL.data(), outR.data(), n);
        } else {
            plug->Ops->RenderEffect(plug, in.data(), out.data(), frames);
        }
        benchmark::ClobberMemory();
    }
    FrameCounter(state, frames);
    plug->Ops->DestroyInstance(plug);
}

// ---- LV2 plug-ins in a small lilv host --------------------------------------------------

struct Urids {
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names;
    static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& self = *static_cast<Urids*>(handle);
        const auto [it, added] = self.ids.emplace(uri, self.names.size() + 1);
        if (added) self.names.push_back(uri);
        return it->second;
    }
    static const char* Unmap(LV2_URID_Unmap_Handle handle, LV2_URID id) {
        auto& self = *static_cast<Urids*>(handle);
        return id >= 1 && id <= self.names.size() ? self.names[id - 1].c_str() : nullptr;
    }
};

LilvWorld* World() {
    static LilvWorld* world = [] {
        const std::string path = std::string(TANDEM_LV2_DIR) + ":/usr/lib/lv2";
        setenv("LV2_PATH", path.c_str(), 1);
        setenv("TANDEM_HEADLESS", "1", 1);
        LilvWorld* w = lilv_world_new();
        lilv_world_load_all(w);
        return w;
    }();
    return world;
}

// One instance with its buffers; `settings` sets control inputs by symbol, every other
// control input keeps its default.
void BM_Lv2(benchmark::State& state, const char* uri, std::map<std::string, float> settings) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    LilvWorld* world = World();
    LilvNode* uriNode = lilv_new_uri(world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    lilv_node_free(uriNode);
    if (plugin == nullptr) {
        state.SkipWithError((std::string(uri) + " is not installed").c_str());
        return;
    }

    Urids urids;
    LV2_URID_Map map = {&urids, &Urids::Map};
    LV2_URID_Unmap unmap = {&urids, &Urids::Unmap};
    const int32_t blockLength = static_cast<int32_t>(frames);
    const LV2_URID intType = map.map(&urids, LV2_ATOM__Int);
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, map.map(&urids, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t),
         intType, &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, map.map(&urids, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
         intType, &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    const LV2_Feature mapFeature = {LV2_URID__map, &map};
    const LV2_Feature unmapFeature = {LV2_URID__unmap, &unmap};
    const LV2_Feature optionsFeature = {LV2_OPTIONS__options,
                                        const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature,
                                     nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, features);
    if (instance == nullptr) {
        state.SkipWithError("the plug-in did not instantiate");
        return;
    }

    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(ports), controls(ports);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    std::vector<std::vector<float>> audio;
    std::vector<std::vector<uint8_t>> atoms;
    std::size_t audioInputs = 0;
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            audio.push_back(input ? Noise(frames, static_cast<unsigned>(++audioInputs))
                                  : std::vector<float>(frames));
            lilv_instance_connect_port(instance, p, audio.back().data());
        } else if (lilv_port_is_a(plugin, port, controlClass)) {
            const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            const auto it = settings.find(symbol);
            controls[p] = it != settings.end() ? it->second : defaults[p];
            lilv_instance_connect_port(instance, p, &controls[p]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            // An empty sequence in, room for one out.
            atoms.emplace_back(8192);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms.back().data());
            sequence->atom.type = map.map(&urids, LV2_ATOM__Sequence);
            sequence->atom.size = input ? sizeof(LV2_Atom_Sequence_Body) : 8192 - sizeof(LV2_Atom);
            lilv_instance_connect_port(instance, p, sequence);
        } else {
            lilv_instance_connect_port(instance, p, nullptr);
        }
    }
    lilv_instance_activate(instance);
    for (auto _ : state) {
        lilv_instance_run(instance, frames);
        benchmark::ClobberMemory();
    }
    FrameCounter(state, frames);
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    for (LilvNode* n : {audioClass, controlClass, atomClass, inputClass})
        lilv_node_free(n);
}

constexpr const char* kOurs = "urn:corvane:lv2:tandem-plain-filter";
constexpr const char* kLspEqualizer = "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo";

void BM_TandemPlug_Direct_CenterOff(benchmark::State& state) {
    BM_Direct(state, false);
}
void BM_TandemPlug_Direct_CenterOn(benchmark::State& state) {
    BM_Direct(state, true);
}
void BM_TandemPlug_DirectSeparateChannels_CenterOff(benchmark::State& state) {
    BM_Direct(state, false, true);
}
void BM_TandemPlug_DirectSeparateChannels_CenterOn(benchmark::State& state) {
    BM_Direct(state, true, true);
}
// The plug-in's default: low pass at 1457 Hz.
void BM_TandemLv2_CenterOff(benchmark::State& state) {
    BM_Lv2(state, kOurs, {{"center", 0}});
}
void BM_TandemLv2_CenterOn(benchmark::State& state) {
    BM_Lv2(state, kOurs, {{"center", 1}});
}
// One band: low pass, 12 dB per octave (a single biquad), at the same frequency; IIR mode,
// no analysis.
void BM_LspParaEqualizer_OneLowPassBand(benchmark::State& state) {
    BM_Lv2(state, kLspEqualizer,
           {{"mode", 0}, {"fft", 0}, {"ft_0", 4}, {"s_0", 0}, {"f_0", 1457.075f}, {"q_0", 3.2f}});
}

BENCHMARK(BM_TandemPlug_Direct_CenterOff)->Arg(512);
BENCHMARK(BM_TandemPlug_DirectSeparateChannels_CenterOff)->Arg(512);
BENCHMARK(BM_TandemLv2_CenterOff)->Arg(512);
BENCHMARK(BM_TandemPlug_Direct_CenterOn)->Arg(512);
BENCHMARK(BM_TandemPlug_DirectSeparateChannels_CenterOn)->Arg(512);
BENCHMARK(BM_TandemLv2_CenterOn)->Arg(512);
BENCHMARK(BM_LspParaEqualizer_OneLowPassBand)->Arg(512);

} // namespace

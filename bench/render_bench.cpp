// A whole RenderEffect call through the plug-in's operation table, as a host makes it: the
// per-block cost of the render path (requests, coefficient read, biquad, DC remover) on top
// of the loops themselves.
#include "plugin/protocol.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

intptr_t TANDEM_CALL Dispatch(TandemHost*, int32_t, int32_t, intptr_t, intptr_t) {
    return 0;
}
void TANDEM_CALL ParamChanged(TandemHost*, int32_t, int32_t, int32_t) {}
void TANDEM_CALL ShowHint(TandemHost*, int32_t, const char*) {}
const TandemHostOps kOps = {Dispatch, ParamChanged, ShowHint};

TandemPlug* CreateInstance() {
    static TandemHost host = {&kOps, 0, 0, 0};
    static TandemCreatePlugInstanceFn entry = [] {
        void* module = dlopen(TANDEM_PLUGIN_PATH, RTLD_NOW);
        if (module == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", TANDEM_PLUGIN_PATH, dlerror());
            std::exit(1);
        }
        return reinterpret_cast<TandemCreatePlugInstanceFn>(dlsym(module, TANDEM_ENTRY_NAME));
    }();
    return entry(&host, 1);
}

void RenderThroughTheTable(benchmark::State& state, bool center) {
    const auto frames = static_cast<int32_t>(state.range(0));
    TandemPlug* plug = CreateInstance();
    plug->Ops->Dispatch(plug, TANDEM_PLUG_SAMPLE_RATE, 0, 48000);
    if (!center) {
        // The switch travels in the state record only.
        struct Stream {
            TandemStream base;
            const uint8_t* bytes;
            uint32_t at;
        };
        static const uint8_t record[21] = {2, 0,   0, 0, 100, 0,   0, 0, 0, 2, 0,
                                           0, 169, 0, 0, 0,   164, 2, 0, 0, 0};
        static const TandemStreamOps ops = {
            nullptr, nullptr, nullptr,
            [](TandemStream* s, void* buffer, uint32_t count, uint32_t*) -> TandemResult {
                auto* self = reinterpret_cast<Stream*>(s);
                for (uint32_t i = 0; i < count; ++i)
                    static_cast<uint8_t*>(buffer)[i] = self->bytes[self->at++];
                return TANDEM_S_OK;
            },
            nullptr};
        Stream stream{{&ops}, record, 0};
        plug->Ops->TransferState(plug, &stream.base, 0);
    }
    std::vector<float> in(2 * static_cast<std::size_t>(frames)), out(in.size());
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (float& s : in)
        s = noise(random);
    for (auto _ : state) {
        plug->Ops->RenderEffect(plug, in.data(), out.data(), frames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    plug->Ops->DestroyInstance(plug);
}

void BM_RenderEffect_CenterOn(benchmark::State& state) {
    RenderThroughTheTable(state, true);
}
void BM_RenderEffect_CenterOff(benchmark::State& state) {
    RenderThroughTheTable(state, false);
}
BENCHMARK(BM_RenderEffect_CenterOn)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(BM_RenderEffect_CenterOff)->Arg(32)->Arg(512)->Arg(4096);

} // namespace

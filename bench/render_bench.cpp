// A whole RenderEffect call through the plug-in's operation table, as a host makes it: the
// per-block cost of the render path (requests, coefficient read, biquad, DC remover) on top
// of the loops themselves.
#include "bench/plug_instance.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

void RenderThroughTheTable(benchmark::State& state, bool center) {
    const auto frames = static_cast<int32_t>(state.range(0));
    TandemPlug* plug = tandem::bench::CreateInstance();
    plug->Ops->Dispatch(plug, TANDEM_PLUG_SAMPLE_RATE, 0, 48000);
    if (!center) tandem::bench::LoadDefaultsWithCenterOff(plug);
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

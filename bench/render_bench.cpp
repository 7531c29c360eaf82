// A whole RenderEffect call through the plug-in's operation table, as a host makes it: the
// per-block cost of the render path (requests, coefficient read, biquad, DC remover, the
// floating-point modes) on top of the loops themselves. TANDEM_BENCH_PLUGIN=PATH measures
// another build of the library, for a before-and-after comparison.
#include "bench/plug_instance.h"

#include <benchmark/benchmark.h>
#include <pmmintrin.h>

#include <random>
#include <vector>

namespace {

// `hostMxcsr`: the modes the host calls with; anything but 0x1F80 makes the library set its
// own for each call and give the host's back.
void RenderThroughTheTable(benchmark::State& state, bool center,
                           unsigned hostMxcsr = _MM_MASK_MASK) {
    const auto frames = static_cast<int32_t>(state.range(0));
    TandemPlug* plug = tandem::bench::CreateInstance();
    plug->Ops->Dispatch(plug, TANDEM_PLUG_SAMPLE_RATE, 0, 48000);
    if (!center) tandem::bench::LoadDefaultsWithCenterOff(plug);
    std::vector<float> in(2 * static_cast<std::size_t>(frames)), out(in.size());
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (float& s : in)
        s = noise(random);
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(hostMxcsr);
    for (auto _ : state) {
        plug->Ops->RenderEffect(plug, in.data(), out.data(), frames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    _mm_setcsr(saved);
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
// A host that leaves the unit truncating, flushing to zero and treating denormals as zero.
void BM_RenderEffect_CenterOn_HostModes(benchmark::State& state) {
    RenderThroughTheTable(state, true,
                          _MM_MASK_MASK | _MM_ROUND_TOWARD_ZERO | _MM_FLUSH_ZERO_ON |
                              _MM_DENORMALS_ZERO_ON);
}
BENCHMARK(BM_RenderEffect_CenterOn)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(BM_RenderEffect_CenterOff)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(BM_RenderEffect_CenterOn_HostModes)->Arg(32)->Arg(512)->Arg(4096);

} // namespace

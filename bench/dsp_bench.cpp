// The biquad variants against a textbook loop on the same buffers, the latency chains that bound
// any direct-form recurrence, and the DC remover alone and chained after the biquad.
#include "dsp/biquad.h"
#include "dsp/biquad_dc.h"
#include "dsp/dc_remover.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace tandem;

std::vector<float> Noise(int frames) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(2 * static_cast<size_t>(frames));
    for (float& x : v)
        x = dist(rng);
    return v;
}

BiquadCoefficients BenchCoefficients() {
    BiquadSettings settings{1, 1000, 0.5f, 0};
    BiquadCoefficients c;
    ComputeCoefficients(settings, c);
    return c;
}

void SetFrameCounter(benchmark::State& state, int64_t frames) {
    state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(frames),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The direct form as a textbook writes it: a scalar float loop with its state in a struct.
struct TextbookBiquad {
    float b0, b1, b2, a1, a2;
    float x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
};

[[gnu::noinline]] void TextbookProcess(TextbookBiquad& f, const float* in, float* out, int n) {
    for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            const float x = in[2 * i + ch];
            const float y =
                f.b0 * x + f.b1 * f.x1[ch] + f.b2 * f.x2[ch] - f.a1 * f.y1[ch] - f.a2 * f.y2[ch];
            f.x2[ch] = f.x1[ch];
            f.x1[ch] = x;
            f.y2[ch] = f.y1[ch];
            f.y1[ch] = y;
            out[2 * i + ch] = y;
        }
    }
}

void BM_Textbook(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> in = Noise(n);
    std::vector<float> out(in.size());
    const BiquadCoefficients c = BenchCoefficients();
    TextbookBiquad f{c.B0, c.B1, c.B2, c.A1, c.A2};
    for (auto _ : state) {
        TextbookProcess(f, in.data(), out.data(), n);
        benchmark::ClobberMemory();
    }
    SetFrameCounter(state, n);
}

void BiquadVariantBench(benchmark::State& state, BiquadVariant variant) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> in = Noise(n);
    std::vector<float> out(in.size());
    const BiquadCoefficients c = BenchCoefficients();
    BiquadState s;
    const BiquadBlockFn routine = BiquadBlockRoutine(variant);
    for (auto _ : state) {
        routine(c, s, in.data(), out.data(), n);
        benchmark::ClobberMemory();
    }
    SetFrameCounter(state, n);
}

void BM_Standard(benchmark::State& state) {
    BiquadVariantBench(state, BiquadVariant::Standard);
}
void BM_Packed(benchmark::State& state) {
    BiquadVariantBench(state, BiquadVariant::Packed);
}

// Through the process-wide routine, as the render path calls it (the load-time choice).
void BM_ProcessBiquad(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> in = Noise(n);
    std::vector<float> out(in.size());
    BiquadFilter f;
    f.FilterType = 1, f.Frequency = 1000, f.Resonance = 0.5f;
    UpdateCoefficients(f);
    for (auto _ : state) {
        ProcessBiquad(f, in.data(), out.data(), n);
        benchmark::ClobberMemory();
    }
    SetFrameCounter(state, n);
    state.SetLabel(SelectedBiquadVariant() == BiquadVariant::Packed ? "packed" : "standard");
}

// Latency chains, one step per "frame". Floating-point operations are not reassociated, so each
// chain runs at the latency of its operations: two dependent multiply-adds in double (the
// bound of a recurrence with y1 and y2 terms evaluated in turn); the feedback path of the
// standard loop (multiply, subtract, round to float and back); that of the packed loop
// (multiply, subtract in float).
// Read through volatile so that the compiler cannot fold the chain into a constant.
template <typename T> struct Operands { volatile T a = T(0.5), b = T(0.25); };

void BM_ChainTwoMulAdd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Operands<double> op;
    double y = 0.3, a = op.a, b = op.b;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            y = y * a + b;
            y = y * a + b;
        }
        benchmark::DoNotOptimize(y);
    }
    SetFrameCounter(state, n);
}

void BM_ChainStandardFeedback(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Operands<double> op;
    double y = 0.3, a = op.a, b = op.b;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            y = static_cast<float>(b - a * y);
        benchmark::DoNotOptimize(y);
    }
    SetFrameCounter(state, n);
}

void BM_ChainPackedFeedback(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Operands<float> op;
    float y = 0.3f, a = op.a, b = op.b;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            y = b - a * y;
        benchmark::DoNotOptimize(y);
    }
    SetFrameCounter(state, n);
}

void BM_RemoveDC(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> in = Noise(n);
    std::vector<float> out(in.size());
    DCRemover r;
    SetDCRemoverRate(r, 44100);
    for (auto _ : state) {
        RemoveDC(r, in.data(), out.data(), n);
        benchmark::ClobberMemory();
    }
    SetFrameCounter(state, n);
}

// "Center" on: the standard biquad block and the remover one after the other, against the chain
// that runs both recurrences in one pass.
void CenterBench(benchmark::State& state, bool onePass) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> in = Noise(n);
    std::vector<float> out(in.size());
    const BiquadCoefficients c = BenchCoefficients();
    BiquadState s;
    DCRemover r;
    SetDCRemoverRate(r, 44100);
    const BiquadBlockFn biquad = BiquadBlockRoutine(BiquadVariant::Standard);
    const BiquadDCBlockFn chain = BiquadDCBlockRoutine(BiquadVariant::Standard);
    for (auto _ : state) {
        if (onePass) {
            chain(c, s, r, in.data(), out.data(), n);
        } else {
            biquad(c, s, in.data(), out.data(), n);
            RemoveDC(r, out.data(), out.data(), n);
        }
        benchmark::ClobberMemory();
    }
    SetFrameCounter(state, n);
}

void BM_BiquadThenRemoveDC(benchmark::State& state) {
    CenterBench(state, false);
}
void BM_BiquadDCOnePass(benchmark::State& state) {
    CenterBench(state, true);
}

} // namespace

BENCHMARK(BM_Textbook)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(BM_Standard)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(BM_Packed)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK(BM_ProcessBiquad)->Arg(512);
BENCHMARK(BM_ChainTwoMulAdd)->Arg(512);
BENCHMARK(BM_ChainStandardFeedback)->Arg(512);
BENCHMARK(BM_ChainPackedFeedback)->Arg(512);
BENCHMARK(BM_RemoveDC)->Arg(512);
BENCHMARK(BM_BiquadThenRemoveDC)->Arg(512);
BENCHMARK(BM_BiquadDCOnePass)->Arg(512);

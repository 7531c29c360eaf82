#include "dsp/biquad.h"

#include "dsp/kernels.h"

#include <atomic>
#include <cmath>
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
#include <cpuid.h>
#define TANDEM_DSP_HAS_CPUID 1
#endif

namespace tandem {

namespace {

// 2*pi/44100: the frequency mapping is fixed to 44100 Hz whatever the host runs at.
constexpr double kAngleFactor = 0.00014247585730565955;
// Just under half of 44100, which keeps the angle below pi: 22000 Hz maps to about 3.1345.
constexpr float kFrequencyLimit = 22000.0f;
// Reached at about 2.8 Hz. Lower frequencies, zero and negative ones included, are computed as if
// they were this angle, so the sine never becomes zero there.
constexpr double kSmallestAngle = 0.0004;

// Coefficients and state are loaded into Regs once, and the state is written back once after the
// last frame. A count of zero or less returns before that and leaves the state as it was. The
// count is in frames of two floats.
template <typename Regs>
void BiquadBlock(const BiquadCoefficients& c, BiquadState& s, const float* source, float* dest,
                 int32_t count) {
    if (count <= 0) return;
    Regs r(c, s);
    kernels::ForEachFrame(
        count, [&](int32_t i) { kernels::StoreFrame(dest + 2 * i, r.Step(source + 2 * i)); });
    r.Store(s);
}

void StandardBlock(const BiquadCoefficients& c, BiquadState& s, const float* source, float* dest,
                   int32_t count) {
    BiquadBlock<kernels::StandardRegs>(c, s, source, dest, count);
}

void PackedBlock(const BiquadCoefficients& c, BiquadState& s, const float* source, float* dest,
                 int32_t count) {
    BiquadBlock<kernels::PackedRegs>(c, s, source, dest, count);
}

// Starts out pointing at a working routine, so a call made before the selection below has run
// still processes audio.
std::atomic<BiquadBlockFn> g_routine{&StandardBlock};

// Exists for the side effect of its initialiser, which picks the variant while the library loads;
// nothing reads the value.
[[maybe_unused]] const bool g_selectedAtLoad = (SelectBiquadVariant(ChooseBiquadVariant()), true);

} // namespace

bool ComputeCoefficients(BiquadSettings& settings, BiquadCoefficients& out) {
    if (settings.Frequency > kFrequencyLimit) settings.Frequency = kFrequencyLimit;
    const uint32_t type = settings.FilterType;
    if (type < 1 || type > 8) return false;

    double w = static_cast<double>(settings.Frequency) * kAngleFactor;
    if (w < kSmallestAngle) w = kSmallestAngle;
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double resonance = settings.Resonance;

    double alpha = 0, A = 0, t = 0;
    if (type == 6) {
        A = std::pow(10.0, static_cast<double>(settings.GainDB) * 0.025);
        alpha = s / (2.0 * PeakQ(resonance));
    } else if (type == 5 || type == 7) {
        A = std::pow(10.0, static_cast<double>(settings.GainDB) * 0.025);
        const double slope = ShelfSlope(resonance);
        const double beta = std::sqrt((A * A + 1.0) / slope - (A - 1.0) * (A - 1.0));
        t = beta * s;
    } else {
        const double q = PassQ(resonance);
        alpha = s / (2.0 * q);
    }

    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    switch (type) {
    case 1: {
        const double a0 = 1.0 + alpha;
        b1 = (1.0 - c) / a0;
        b0 = b2 = b1 * 0.5;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
        break;
    }
    case 2: {
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b1 = 0.0;
        b2 = -alpha / a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
        break;
    }
    case 3: {
        const double a0 = 1.0 + alpha;
        b1 = -(1.0 + c) / a0;
        b0 = b2 = -b1 * 0.5;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
        break;
    }
    case 4: {
        const double a0 = 1.0 + alpha;
        b0 = b2 = 1.0 / a0;
        b1 = -2.0 * c / a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
        break;
    }
    case 5: {
        const double a0 = (A + 1.0) + (A - 1.0) * c + t;
        b0 = A * ((A + 1.0) - (A - 1.0) * c + t) / a0;
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
        b2 = A * ((A + 1.0) - (A - 1.0) * c - t) / a0;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
        a2 = ((A + 1.0) + (A - 1.0) * c - t) / a0;
        break;
    }
    case 6: {
        const double a0 = 1.0 + alpha / A;
        b0 = (1.0 + alpha * A) / a0;
        b1 = -2.0 * c / a0;
        b2 = (1.0 - alpha * A) / a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha / A) / a0;
        break;
    }
    case 7: {
        const double a0 = (A + 1.0) - (A - 1.0) * c + t;
        b0 = A * ((A + 1.0) + (A - 1.0) * c + t) / a0;
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
        b2 = A * ((A + 1.0) + (A - 1.0) * c - t) / a0;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
        a2 = ((A + 1.0) - (A - 1.0) * c - t) / a0;
        break;
    }
    case 8: {
        const double a0 = 1.0 + alpha;
        b0 = a2 = (1.0 - alpha) / a0;
        b1 = a1 = -2.0 * c / a0;
        b2 = 1.0;
        break;
    }
    }

    const BiquadCoefficients result{static_cast<float>(b0), static_cast<float>(b1),
                                    static_cast<float>(b2), static_cast<float>(a1),
                                    static_cast<float>(a2)};
    const bool finite = std::isfinite(result.B0) && std::isfinite(result.B1) &&
                        std::isfinite(result.B2) && std::isfinite(result.A1) &&
                        std::isfinite(result.A2);
    if (!finite) return false;
    out = result;
    return true;
}

// The result is ignored on purpose of the rule above: a rejected set leaves the previous
// coefficients running. The limited frequency is still copied back, so 30000 reads as 22000
// afterwards.
void UpdateCoefficients(BiquadFilter& filter) {
    BiquadSettings settings{filter.FilterType, filter.Frequency, filter.Resonance, filter.GainDB};
    ComputeCoefficients(settings, filter.Coefficients);
    filter.Frequency = settings.Frequency;
}

void ClearFilterState(BiquadState& state) {
    state = BiquadState{};
}

void ClearFilterState(BiquadFilter& filter) {
    ClearFilterState(filter.State);
}

bool ProcessorHas3DNow() {
#if defined(TANDEM_DSP_HAS_CPUID)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid checks the highest extended leaf first.
    if (!__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) return false;
    return (edx >> 31) & 1u;
#else
    return false;
#endif
}

// Follows the 3DNow! bit alone; processors without it, and builds without CPUID support, get the
// standard loop.
BiquadVariant ChooseBiquadVariant() {
    return ProcessorHas3DNow() ? BiquadVariant::Packed : BiquadVariant::Standard;
}

BiquadBlockFn BiquadBlockRoutine(BiquadVariant v) {
    return v == BiquadVariant::Packed ? &PackedBlock : &StandardBlock;
}

// Relaxed order is enough because the pointer is the only thing handed over. A block already
// running finishes with the routine it loaded.
void SelectBiquadVariant(BiquadVariant v) {
    g_routine.store(BiquadBlockRoutine(v), std::memory_order_relaxed);
}

// Read back from the pointer itself, so the answer cannot disagree with the routine in use.
BiquadVariant SelectedBiquadVariant() {
    return g_routine.load(std::memory_order_relaxed) == &PackedBlock ? BiquadVariant::Packed
                                                                     : BiquadVariant::Standard;
}

void ProcessBiquad(BiquadFilter& f, const float* source, float* dest, int32_t count) {
    g_routine.load(std::memory_order_relaxed)(f.Coefficients, f.State, source, dest, count);
}

} // namespace tandem

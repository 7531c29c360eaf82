// The effect's stereo biquad: the per-instance record, its coefficients from the four settings,
// and the block loop in two variants, one of which is selected process-wide at load.
//
// Calling order: the parameter side sets FilterType/Frequency/Resonance/GainDB and calls
// UpdateCoefficients (or ClearFilterState when the type changes); the audio thread calls
// ProcessBiquad once per block. Handing a complete coefficient set to the audio thread is the
// caller's business: the block loop copies the five coefficients once, at its start.
#pragma once

#include <cmath>
#include <cstdint>

namespace tandem {

struct BiquadCoefficients {
    float B0 = 0, B1 = 0, B2 = 0, A1 = 0, A2 = 0; // already divided by a0
};

// The last two inputs and outputs of each channel.
struct BiquadState {
    float X1L = 0, X1R = 0, X2L = 0, X2R = 0, Y1L = 0, Y1R = 0, Y2L = 0, Y2R = 0;
};

// FilterType: 1 low pass, 2 band pass, 3 high pass, 4 notch, 5 low shelf, 6 peaking,
// 7 high shelf, 8 all pass. Frequency in Hz, Resonance 0..1, GainDB for shelves and peaking.
struct BiquadSettings {
    uint32_t FilterType = 0;
    float Frequency = 0, Resonance = 0, GainDB = 0;
};

struct BiquadFilter {
    uint32_t FilterType = 0;
    float Frequency = 0, Resonance = 0, GainDB = 0;
    BiquadCoefficients Coefficients;
    BiquadState State;
};

// The q of the pass, notch and all-pass types for a Resonance of 0..1: 0.1 to 19.0.
constexpr double PassQ(double resonance) {
    return resonance * 18.9 + 0.1;
}
// The q of the peaking type: 0.1 to 100 on an exponential curve.
inline double PeakQ(double resonance) {
    const float p = static_cast<float>(std::pow(1001.0, resonance) - 1.0);
    return 0.0999 * static_cast<double>(p) + 0.1;
}
// The slope S of the shelves: 0.1 to 2.0.
constexpr double ShelfSlope(double resonance) {
    return resonance * 1.9 + 0.1;
}

// Replaces a Frequency above 22000 by 22000 in `settings`, then computes the coefficients into
// `out`. The frequency maps to an angle through 2*pi/44100 whatever the host's rate is.
// Returns false and leaves `out` untouched for a FilterType outside 1..8, and also when the
// settings give a coefficient that is not finite (a NaN setting, or a shelf slope too steep
// for its gain): keeping the previous set keeps the instance sounding.
// Any thread; no allocation.
bool ComputeCoefficients(BiquadSettings& settings, BiquadCoefficients& out);

// ComputeCoefficients on the record's own settings and coefficients. The state is not touched.
void UpdateCoefficients(BiquadFilter& filter);

void ClearFilterState(BiquadFilter& filter);
void ClearFilterState(BiquadState& state);

// One block of `count` interleaved stereo frames from `source` to `dest` (the same buffer or
// disjoint ones). The coefficients are read once at the start; count <= 0 does nothing. At the
// end of the block each state value below 2^-24 in magnitude, or not finite, becomes 0, so
// decaying silence leaves no denormals and one NaN or infinite input sample cannot silence the
// instance beyond the block it arrived in.
// Called on the audio thread; never allocates or locks.
using BiquadBlockFn = void (*)(const BiquadCoefficients& c, BiquadState& s, const float* source,
                               float* dest, int32_t count);

// Standard: products and sums in double, state and outputs rounded to float on every store.
// Packed: both channels in one register with single-precision products and sums.
// Both evaluate y = B0*x + B1*x1 + B2*x2 - A1*y1 - A2*y2 from left to right, the order of the
// documented recurrence: in float a different order changes most samples.
enum class BiquadVariant { Standard, Packed };

// CPUID leaf 0x80000001, EDX bit 31; false where there is no such leaf or no x86 processor.
bool ProcessorHas3DNow();
// Packed exactly when ProcessorHas3DNow().
BiquadVariant ChooseBiquadVariant();
BiquadBlockFn BiquadBlockRoutine(BiquadVariant v);

// The process-wide routine behind ProcessBiquad. The library selects ChooseBiquadVariant()
// when it is loaded; selecting again is for tests and benchmarks, not while audio runs.
void SelectBiquadVariant(BiquadVariant v);
BiquadVariant SelectedBiquadVariant();

// One block through the selected routine with the record's coefficients and state.
// Called on the audio thread; never allocates or locks.
void ProcessBiquad(BiquadFilter& f, const float* source, float* dest, int32_t count);

} // namespace tandem

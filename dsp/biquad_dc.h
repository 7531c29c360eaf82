// The effect's block with "Center" on: the biquad, then the DC remover on its output, in one
// pass over the frames. The two recurrences do not depend on each other within a frame, so the
// processor overlaps their latency chains instead of waiting for each in turn; the output, the
// filter state and the remover state are bit for bit those of the biquad block followed by
// RemoveDC on its output.
#pragma once

#include "dsp/biquad.h"
#include "dsp/dc_remover.h"

namespace tandem {

// `count` interleaved stereo frames from `source` to `dest` (the same buffer or disjoint
// ones); count <= 0 does nothing. Called on the audio thread; never allocates or locks.
using BiquadDCBlockFn = void (*)(const BiquadCoefficients& c, BiquadState& s, DCRemover& r,
                                 const float* source, float* dest, int32_t count);

// The chain of the given biquad variant (BiquadBlockRoutine(v) followed by RemoveDC).
BiquadDCBlockFn BiquadDCBlockRoutine(BiquadVariant v);

} // namespace tandem

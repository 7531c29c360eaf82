// A per-channel tracker that follows the slowly varying mean of the signal and subtracts it
// (the "Center" switch).
#pragma once

#include <cstdint>

namespace tandem {

// Speed is the tracking coefficient 1.0070235 / sample rate, Damping the velocity damping 0.96;
// both are 0 until a rate is set, and then the remover passes audio unchanged. The means and
// velocities are the per-channel state.
struct DCRemover {
    float Speed = 0, Damping = 0;
    double MeanL = 0, MeanR = 0, VelL = 0, VelR = 0;
};

// A rate that is not a positive finite number, or so small that the speed would overflow,
// keeps the previous Speed and Damping: an infinite speed would turn every sample into NaN.
void SetDCRemoverRate(DCRemover& r, double rate);
void ClearDCRemover(DCRemover& r);

// One block of `count` interleaved stereo frames from `source` to `dest` (the same buffer or
// disjoint ones); count <= 0 does nothing. The state runs in double through the block; at its
// end each state value of magnitude 2^-24 or less, or not finite, is stored as 0.
// Called on the audio thread; never allocates or locks.
void RemoveDC(DCRemover& r, const float* source, float* dest, int32_t count);

} // namespace tandem

/*
 * Instantiates one frame loop per biquad register type, so the variant is settled when the
 * function pointer is fetched and not inside the loop.
 */
#include "dsp/biquad_dc.h"

#include "dsp/kernels.h"

namespace tandem {

namespace {

template <typename Regs>
void BiquadDCBlock(const BiquadCoefficients& c, BiquadState& s, DCRemover& r, const float* source,
                   float* dest, int32_t count) {
    if (count <= 0) return;
    Regs filter(c, s);
    kernels::RemoverRegs remover(r);
    kernels::ForEachFrame(count, [&](int32_t i) {
        const auto y = filter.Step(source + 2 * i);
        // The step has already rounded y to float, so the remover sees exactly what RemoveDC would
        // load.
        kernels::StoreFrame(dest + 2 * i, remover.Step(kernels::Widen(y)));
    });
    filter.Store(s);
    remover.Store(r);
}

} // namespace

BiquadDCBlockFn BiquadDCBlockRoutine(BiquadVariant v) {
    return v == BiquadVariant::Packed ? &BiquadDCBlock<kernels::PackedRegs>
                                      : &BiquadDCBlock<kernels::StandardRegs>;
}

} // namespace tandem

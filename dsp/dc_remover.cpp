/*
 * Runs the DC remover over a block from a register copy of its record, written back once after the
 * last frame.
 */
#include "dsp/dc_remover.h"

#include "dsp/kernels.h"

#include <cmath>

namespace tandem {

void SetDCRemoverRate(DCRemover& r, double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    const float speed = static_cast<float>(1.0070235 / rate);
    // A rate of 1e-39 passes the first test, but its speed, about 1e39, exceeds the float range.
    if (!std::isfinite(speed)) return;
    r.Speed = speed;
    r.Damping = 0.96f;
}

void ClearDCRemover(DCRemover& r) {
    r.MeanL = r.MeanR = r.VelL = r.VelR = 0.0;
}

void RemoveDC(DCRemover& r, const float* source, float* dest, int32_t count) {
    if (count <= 0) return;
    kernels::RemoverRegs regs(r);
    kernels::ForEachFrame(count, [&](int32_t i) {
        kernels::StoreFrame(dest + 2 * i,
                            regs.Step(kernels::Widen(kernels::LoadFrame(source + 2 * i))));
    });
    regs.Store(r);
}

} // namespace tandem

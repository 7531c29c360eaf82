// The calling thread's floating-point environment as a host sees it around a call into a
// library: the control words (modes a library must leave as it found them) and the sticky
// status flags (what the arithmetic in between ran into).
//
// On x86 both the SSE unit (MXCSR) and the x87 unit are read natively; elsewhere the C
// library's rounding mode and underflow flag stand in.
#pragma once

#include <cstdint>
#include <string>

namespace tandem::validate {

struct FpControl {
    std::uint32_t mxcsr = 0; // MXCSR without its six status flags
    std::uint16_t x87 = 0;   // x87 control word
    bool operator==(const FpControl&) const = default;
};

FpControl ReadFpControl();
void WriteFpControl(const FpControl& control);

// The modes of a plain process (all exceptions masked, round to nearest, no flushing, x87 at
// 64-bit precision), and those of a host that runs its audio with flush-to-zero and
// denormals-are-zero and its x87 unit at 53 bits, as 32-bit Windows programs do.
FpControl DefaultFpControl();
FpControl FlushingHostFpControl();

// "MXCSR 0x1F80 to 0x9FC0 (flush-to-zero set, denormals-are-zero set)"; both units when both
// changed.
std::string DescribeFpChange(const FpControl& before, const FpControl& after);

struct FpFlags {
    bool denormal = false;  // an operand was subnormal
    bool underflow = false; // a result was tiny
};

// Clears every sticky status flag of both units.
void ClearFpFlags();
FpFlags ReadFpFlags();

// Whether this processor reports subnormal operands at all (x86 does).
bool SeesDenormalOperands();

} // namespace tandem::validate

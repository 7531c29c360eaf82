// The floating-point modes the library computes with, set for the length of one call from the
// host: round to nearest with ties to even, no flush to zero, no denormals-are-zero, every
// exception masked; on the 32-bit build also the x87 unit at double precision, where the
// maths library's functions (sin, pow, exp ...) run. The 64-bit build does no arithmetic on
// the x87 unit (no long double anywhere), so its x87 word is left alone.
//
// A host may call with modes of its own: a truncating rounding mode changes nearly every
// sample, 24-bit x87 precision changes the coefficients, an unmasked exception traps on the
// first infinite input sample. Every entry the host calls starts with a FloatModeGuard, and
// the host gets its own words back, exactly, when the call returns. Callbacks into the host
// from inside a call run under the library's modes.
//
// Costs a read and a compare per word when the host already has these modes (the usual case),
// a few loads more otherwise; no allocation, no system call: fit for the audio thread. On
// processors other than x86 it does nothing.
#pragma once

#include <cstdint>

namespace tandem {

class FloatModeGuard {
public:
    FloatModeGuard() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("stmxcsr %0" : "=m"(hostMxcsr_));
        if ((hostMxcsr_ & kMxcsrModes) != kMxcsr) {
            asm volatile("ldmxcsr %0" : : "m"(kMxcsr) : "memory");
            switchedMxcsr_ = true;
        }
#endif
#if defined(__i386__)
        std::uint16_t x87;
        asm volatile("fnstcw %0" : "=m"(x87));
        if ((x87 & kX87Modes) != (kX87 & kX87Modes)) {
            // The whole environment, so that the host's pending exception flags come back too
            // and none of ours is left to trap under the host's masks.
            asm volatile("fnstenv %0\n\tfldcw %1" : "=m"(hostX87_) : "m"(kX87) : "memory");
            switchedX87_ = true;
        }
#endif
    }

    ~FloatModeGuard() {
#if defined(__i386__)
        if (switchedX87_) asm volatile("fldenv %0" : : "m"(hostX87_) : "memory");
#endif
#if defined(__x86_64__) || defined(__i386__)
        if (switchedMxcsr_) asm volatile("ldmxcsr %0" : : "m"(hostMxcsr_) : "memory");
#endif
    }

    FloatModeGuard(const FloatModeGuard&) = delete;
    FloatModeGuard& operator=(const FloatModeGuard&) = delete;

private:
    // MXCSR bits 6-15: denormals-are-zero, the six masks, rounding, flush to zero. Bits 0-5
    // are sticky status flags, not modes.
    static constexpr std::uint32_t kMxcsrModes = 0xFFC0;
    static constexpr std::uint32_t kMxcsr = 0x1F80;
    std::uint32_t hostMxcsr_ = 0;
    bool switchedMxcsr_ = false;
#if defined(__i386__)
    // x87 control word: the six masks, precision (bits 8-9) and rounding (bits 10-11).
    static constexpr std::uint16_t kX87Modes = 0x0F3F;
    static constexpr std::uint16_t kX87 = 0x027F;
    struct X87Environment {
        std::uint32_t words[7];
    } hostX87_{};
    bool switchedX87_ = false;
#endif
};

} // namespace tandem

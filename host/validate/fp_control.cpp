/*
 * Reads, sets and describes the calling thread's floating-point control state, and reports whether
 * denormals or underflow have occurred. On x86 it covers two units, SSE through MXCSR and the x87
 * through its control and status words; elsewhere it falls back on the C library's rounding mode
 * and exception flags. The flags are sticky, so ClearFpFlags has to run before the code under
 * observation and ReadFpFlags after it.
 */
#include "host/validate/fp_control.h"

#include <cfenv>
#include <cstdio>

namespace tandem::validate {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// The six sticky exception flags share MXCSR with the control bits, so they are masked off
// wherever only control matters.
constexpr std::uint32_t kMxcsrFlags = 0x3F;
constexpr std::uint32_t kMxcsrDenormal = 0x02, kMxcsrUnderflow = 0x10;
constexpr std::uint16_t kX87Denormal = 0x02, kX87Underflow = 0x10;

std::uint32_t GetMxcsr() {
    std::uint32_t value;
    asm volatile("stmxcsr %0" : "=m"(value));
    return value;
}

void SetMxcsr(std::uint32_t value) {
    asm volatile("ldmxcsr %0" : : "m"(value));
}

std::uint16_t GetX87Control() {
    std::uint16_t value;
    asm volatile("fnstcw %0" : "=m"(value));
    return value;
}

void SetX87Control(std::uint16_t value) {
    asm volatile("fldcw %0" : : "m"(value));
}

std::uint16_t GetX87Status() {
    std::uint16_t value;
    asm volatile("fnstsw %0" : "=m"(value));
    return value;
}

// A run of `width` bits starting at bit `shift` of a control register, with the words that
// describe it.
struct Field {
    unsigned shift, width;
    const char* name;
};

constexpr Field kMxcsrFields[] = {
    {15, 1, "flush-to-zero"}, {6, 1, "denormals-are-zero"}, {13, 2, "rounding"}, {7, 6, "masks"}};
constexpr Field kX87Fields[] = {
    {8, 2, "precision"}, {10, 2, "rounding"}, {0, 6, "masks"}, {12, 1, "infinity"}};

const char* RoundingName(unsigned rc) {
    static const char* const names[] = {"to nearest", "down", "up", "toward zero"};
    return names[rc & 3];
}

const char* PrecisionName(unsigned pc) {
    static const char* const names[] = {"24 bits", "reserved", "53 bits", "64 bits"};
    return names[pc & 3];
}

// One unit's changes: "flush-to-zero set, rounding down instead of to nearest".
std::string FieldChanges(const Field* fields, std::size_t count, unsigned before, unsigned after,
                         bool x87) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const Field& f = fields[i];
        // For rounding in MXCSR the mask is 3: 0x1F80 to 0x3F80 gives b = 0 and a = 1, hence
        // "rounding down instead of to nearest".
        const unsigned mask = (1u << f.width) - 1;
        const unsigned b = (before >> f.shift) & mask, a = (after >> f.shift) & mask;
        if (a == b) continue;
        std::string part;
        if (f.width == 1) {
            part = std::string(f.name) + (a ? " set" : " cleared");
        } else if (std::string(f.name) == "rounding") {
            part = std::string("rounding ") + RoundingName(a) + " instead of " + RoundingName(b);
        } else if (x87 && std::string(f.name) == "precision") {
            part = std::string("precision ") + PrecisionName(a) + " instead of " + PrecisionName(b);
        } else {
            part = "exception masks changed";
        }
        out += (out.empty() ? "" : ", ") + part;
    }
    return out;
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

FpControl ReadFpControl() {
    // With the flags left in, a single inexact result would look like a changed control setting.
    return {GetMxcsr() & ~kMxcsrFlags, GetX87Control()};
}

void WriteFpControl(const FpControl& control) {
    // The current flags stay as they are, so restoring the control does not erase what ReadFpFlags
    // would report.
    SetMxcsr((GetMxcsr() & kMxcsrFlags) | (control.mxcsr & ~kMxcsrFlags));
    SetX87Control(control.x87);
}

FpControl DefaultFpControl() {
    // All exceptions masked, rounding to nearest, denormals kept, and 64-bit x87 precision (bits 8
    // and 9 of 0x037F are 3).
    return {0x1F80, 0x037F};
}

FpControl FlushingHostFpControl() {
    // The default MXCSR plus bit 15 (flush-to-zero) and bit 6 (denormals-are-zero): 0x1F80 +
    // 0x8000 + 0x40 = 0x9FC0. The x87 precision field drops to 2, which is 53 bits.
    return {0x9FC0, 0x027F};
}

// Equal controls give an empty string; when both units differ, their parts are joined by a
// semicolon.
std::string DescribeFpChange(const FpControl& before, const FpControl& after) {
    std::string out;
    if (before.mxcsr != after.mxcsr)
        out +=
            "MXCSR " + Hex(before.mxcsr) + " to " + Hex(after.mxcsr) + " (" +
            FieldChanges(kMxcsrFields, std::size(kMxcsrFields), before.mxcsr, after.mxcsr, false) +
            ")";
    if (before.x87 != after.x87)
        out += std::string(out.empty() ? "" : "; ") + "x87 control word " + Hex(before.x87) +
               " to " + Hex(after.x87) + " (" +
               FieldChanges(kX87Fields, std::size(kX87Fields), before.x87, after.x87, true) + ")";
    return out;
}

void ClearFpFlags() {
    SetMxcsr(GetMxcsr() & ~kMxcsrFlags);
    asm volatile("fnclex");
}

// Either unit may have done the arithmetic, so a flag raised in one is enough. While
// denormals-are-zero is set, SSE does not raise its denormal flag.
FpFlags ReadFpFlags() {
    const std::uint32_t sse = GetMxcsr();
    const std::uint16_t x87 = GetX87Status();
    FpFlags flags;
    flags.denormal = (sse & kMxcsrDenormal) != 0 || (x87 & kX87Denormal) != 0;
    flags.underflow = (sse & kMxcsrUnderflow) != 0 || (x87 & kX87Underflow) != 0;
    return flags;
}

bool SeesDenormalOperands() {
    return true;
}

#else

// Without native access: the rounding mode stands for the control, the C library's underflow
// flag for the status.
FpControl ReadFpControl() {
    // The mxcsr field carries the fegetround value here, not register bits; WriteFpControl casts
    // it back.
    return {static_cast<std::uint32_t>(std::fegetround()), 0};
}

void WriteFpControl(const FpControl& control) {
    std::fesetround(static_cast<int>(control.mxcsr));
}

FpControl DefaultFpControl() {
    return {static_cast<std::uint32_t>(FE_TONEAREST), 0};
}

FpControl FlushingHostFpControl() {
    // The standard C interface has no flush-to-zero setting, so this host looks like the default
    // one.
    return DefaultFpControl();
}

std::string DescribeFpChange(const FpControl& before, const FpControl& after) {
    // The numbers are the platform's own FE_ rounding constants. The text is built without
    // comparing the two, so equal controls also yield a sentence.
    return "rounding mode " + std::to_string(before.mxcsr) + " to " + std::to_string(after.mxcsr);
}

void ClearFpFlags() {
    std::feclearexcept(FE_ALL_EXCEPT);
}

FpFlags ReadFpFlags() {
    FpFlags flags;
    flags.underflow = std::fetestexcept(FE_UNDERFLOW) != 0;
    return flags;
}

bool SeesDenormalOperands() {
    // Standard C defines no denormal-operand flag, and ReadFpFlags above sets only underflow. A
    // caller can thus tell "not observable" from "did not happen".
    return false;
}

#endif

} // namespace tandem::validate

// A stand-in for the renderer library that exports only part of it: one routine under its
// plain name, one under the "legacy90" prefix, and a factory that makes no renderer.
#include "libs/renderer/renderer_abi.h"

#include <cstring>

#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))

PARTIAL_EXPORT int DSP_CALL ippsSet_32s(std::int32_t value, std::int32_t* dst, int length) {
    for (int i = 0; i < length; ++i)
        dst[i] = value;
    return 0;
}

PARTIAL_EXPORT int DSP_CALL legacy90ippsCopy_8u(const std::uint8_t* src, std::uint8_t* dst,
                                                int length) {
    if (length > 0) std::memmove(dst, src, std::size_t(length));
    return 0;
}

PARTIAL_EXPORT dsp_abi::Renderer* DSP_CALL AggCreateInstance() {
    return nullptr;
}

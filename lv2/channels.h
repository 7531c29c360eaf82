// LV2's separate channel buffers to the protocol's interleaved frames and back, four frames
// per step where the processor has the registers for it. `frames` is 16-byte aligned; the
// channel buffers need not be. Audio thread; no allocation.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace tandem::lv2 {

inline void Interleave(const float* l, const float* r, float* frames, std::uint32_t n) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128 left = _mm_loadu_ps(l + i), right = _mm_loadu_ps(r + i);
        _mm_store_ps(frames + 2 * i, _mm_unpacklo_ps(left, right));
        _mm_store_ps(frames + 2 * i + 4, _mm_unpackhi_ps(left, right));
    }
#endif
    for (; i < n; ++i) {
        frames[2 * i] = l[i];
        frames[2 * i + 1] = r[i];
    }
}

inline void Deinterleave(const float* frames, float* l, float* r, std::uint32_t n) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const __m128 a = _mm_load_ps(frames + 2 * i), b = _mm_load_ps(frames + 2 * i + 4);
        _mm_storeu_ps(l + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(r + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
#endif
    for (; i < n; ++i) {
        l[i] = frames[2 * i];
        r[i] = frames[2 * i + 1];
    }
}

} // namespace tandem::lv2

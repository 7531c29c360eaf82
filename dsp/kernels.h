// Internal to dsp/: the per-frame steps of the biquad and the DC remover, with their loads and
// stores of the per-block register state. The biquad's block loops, the remover's and the chain
// that runs both in one pass are all built from these, so that they round alike and the chain
// stays bit for bit equal to the two blocks run one after the other.
#pragma once

#include "dsp/biquad.h"
#include "dsp/dc_remover.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tandem::kernels {

// Biquad state values: magnitudes below 2^-24 (denormals included) and every non-finite value
// become 0.
inline float FlushBiquadState(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t magnitude = bits & 0x7fffffffu;
    const bool keep = magnitude >= 0x33800000u && magnitude < 0x7f800000u;
    return keep ? v : 0.0f;
}

inline void FlushBiquadState(BiquadState& s) {
    s.X1L = FlushBiquadState(s.X1L), s.X1R = FlushBiquadState(s.X1R);
    s.X2L = FlushBiquadState(s.X2L), s.X2R = FlushBiquadState(s.X2R);
    s.Y1L = FlushBiquadState(s.Y1L), s.Y1R = FlushBiquadState(s.Y1R);
    s.Y2L = FlushBiquadState(s.Y2L), s.Y2R = FlushBiquadState(s.Y2R);
}

// Remover state values: magnitudes of 2^-24 or less and every non-finite value become 0.
inline double FlushRemoverState(double v) {
    const double magnitude = v < 0 ? -v : v;
    return magnitude > 0x1p-24 && magnitude <= 1.7976931348623157e308 ? v : 0.0;
}

#if defined(__SSE2__)

// One frame (left, right) as the low two lanes; the upper lanes are zero.
[[gnu::always_inline]] inline __m128 LoadFrame(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

[[gnu::always_inline]] inline void StoreFrame(float* p, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

// The low two lanes (left, right) of each state register into the record, flushed.
[[gnu::always_inline]] inline void StoreBiquadLanes(BiquadState& s, __m128 x1, __m128 x2, __m128 y1,
                                                    __m128 y2) {
    float lanes[8];
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 0), x1);
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 2), x2);
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 4), y1);
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 6), y2);
    s.X1L = lanes[0], s.X1R = lanes[1], s.X2L = lanes[2], s.X2R = lanes[3];
    s.Y1L = lanes[4], s.Y1R = lanes[5], s.Y2L = lanes[6], s.Y2R = lanes[7];
    FlushBiquadState(s);
}

// The standard biquad: products and sums in double, every state value and output a float's.
struct StandardRegs {
    __m128d b0, b1, b2, a1, a2;
    __m128d x1, x2, y1, y2; // left in lane 0, right in lane 1

    [[gnu::always_inline]] StandardRegs(const BiquadCoefficients& c, const BiquadState& s) {
        b0 = _mm_set1_pd(c.B0), b1 = _mm_set1_pd(c.B1), b2 = _mm_set1_pd(c.B2);
        a1 = _mm_set1_pd(c.A1), a2 = _mm_set1_pd(c.A2);
        x1 = _mm_setr_pd(s.X1L, s.X1R), x2 = _mm_setr_pd(s.X2L, s.X2R);
        y1 = _mm_setr_pd(s.Y1L, s.Y1R), y2 = _mm_setr_pd(s.Y2L, s.Y2R);
    }

    // One frame; returns the output as floats and leaves it, widened, in y1.
    [[gnu::always_inline]] __m128 Step(const float* source) {
        const __m128d x = _mm_cvtps_pd(LoadFrame(source));
        __m128d t = _mm_add_pd(_mm_mul_pd(b0, x), _mm_mul_pd(b1, x1));
        t = _mm_add_pd(t, _mm_mul_pd(b2, x2));
        t = _mm_sub_pd(t, _mm_mul_pd(a1, y1));
        const __m128 y = _mm_cvtpd_ps(_mm_sub_pd(t, _mm_mul_pd(a2, y2)));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = _mm_cvtps_pd(y);
        return y;
    }

    // Back to the record, flushed; converting to float is exact, every lane holds a float.
    [[gnu::always_inline]] void Store(BiquadState& s) const {
        StoreBiquadLanes(s, _mm_cvtpd_ps(x1), _mm_cvtpd_ps(x2), _mm_cvtpd_ps(y1), _mm_cvtpd_ps(y2));
    }
};

// The packed biquad: both channels in one register, single-precision products and sums.
struct PackedRegs {
    __m128 b0, b1, b2, a1, a2;
    __m128 x1, x2, y1, y2; // left in lane 0, right in lane 1

    [[gnu::always_inline]] PackedRegs(const BiquadCoefficients& c, const BiquadState& s) {
        b0 = _mm_set1_ps(c.B0), b1 = _mm_set1_ps(c.B1), b2 = _mm_set1_ps(c.B2);
        a1 = _mm_set1_ps(c.A1), a2 = _mm_set1_ps(c.A2);
        x1 = _mm_setr_ps(s.X1L, s.X1R, 0, 0), x2 = _mm_setr_ps(s.X2L, s.X2R, 0, 0);
        y1 = _mm_setr_ps(s.Y1L, s.Y1R, 0, 0), y2 = _mm_setr_ps(s.Y2L, s.Y2R, 0, 0);
    }

    [[gnu::always_inline]] __m128 Step(const float* source) {
        const __m128 x = LoadFrame(source);
        __m128 t = _mm_add_ps(_mm_mul_ps(b0, x), _mm_mul_ps(b1, x1));
        t = _mm_add_ps(t, _mm_mul_ps(b2, x2));
        t = _mm_sub_ps(t, _mm_mul_ps(a1, y1));
        const __m128 y = _mm_sub_ps(t, _mm_mul_ps(a2, y2));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    [[gnu::always_inline]] void Store(BiquadState& s) const { StoreBiquadLanes(s, x1, x2, y1, y2); }
};

// The remover: the means and velocities in double for the whole block.
struct RemoverRegs {
    __m128d k, d, mean, vel; // left in lane 0, right in lane 1

    [[gnu::always_inline]] explicit RemoverRegs(const DCRemover& r) {
        k = _mm_set1_pd(r.Speed), d = _mm_set1_pd(r.Damping);
        mean = _mm_setr_pd(r.MeanL, r.MeanR), vel = _mm_setr_pd(r.VelL, r.VelR);
    }

    // `x`: one frame of float samples widened to double.
    [[gnu::always_inline]] __m128 Step(__m128d x) {
        const __m128d u = _mm_add_pd(vel, _mm_mul_pd(k, _mm_sub_pd(x, mean)));
        mean = _mm_add_pd(mean, u);
        vel = _mm_mul_pd(d, u);
        return _mm_cvtpd_ps(_mm_sub_pd(x, mean));
    }

    [[gnu::always_inline]] void Store(DCRemover& r) const {
        double means[2], vels[2];
        _mm_storeu_pd(means, mean);
        _mm_storeu_pd(vels, vel);
        r.MeanL = FlushRemoverState(means[0]), r.MeanR = FlushRemoverState(means[1]);
        r.VelL = FlushRemoverState(vels[0]), r.VelR = FlushRemoverState(vels[1]);
    }
};

// The float output of a biquad frame as the remover reads it from memory.
[[gnu::always_inline]] inline __m128d Widen(__m128 frame) {
    return _mm_cvtps_pd(frame);
}

#else // portable scalar steps for targets without SSE2

struct Frame {
    float l = 0, r = 0;
};

inline Frame LoadFrame(const float* p) {
    return {p[0], p[1]};
}

inline void StoreFrame(float* p, Frame v) {
    p[0] = v.l, p[1] = v.r;
}

// T is double for the standard biquad, float for the packed one.
template <typename T> struct ScalarRegs {
    T b0, b1, b2, a1, a2;
    float x1l, x1r, x2l, x2r, y1l, y1r, y2l, y2r;

    ScalarRegs(const BiquadCoefficients& c, const BiquadState& s)
        : b0(c.B0), b1(c.B1), b2(c.B2), a1(c.A1), a2(c.A2), x1l(s.X1L), x1r(s.X1R), x2l(s.X2L),
          x2r(s.X2R), y1l(s.Y1L), y1r(s.Y1R), y2l(s.Y2L), y2r(s.Y2R) {}

    Frame Step(const float* source) {
        const float xl = source[0], xr = source[1];
        const T tl = b0 * T(xl) + b1 * T(x1l) + b2 * T(x2l) - a1 * T(y1l);
        const T tr = b0 * T(xr) + b1 * T(x1r) + b2 * T(x2r) - a1 * T(y1r);
        const float yl = static_cast<float>(tl - a2 * T(y2l));
        const float yr = static_cast<float>(tr - a2 * T(y2r));
        x2l = x1l, x2r = x1r, x1l = xl, x1r = xr;
        y2l = y1l, y2r = y1r, y1l = yl, y1r = yr;
        return {yl, yr};
    }

    void Store(BiquadState& s) const {
        s.X1L = x1l, s.X1R = x1r, s.X2L = x2l, s.X2R = x2r;
        s.Y1L = y1l, s.Y1R = y1r, s.Y2L = y2l, s.Y2R = y2r;
        FlushBiquadState(s);
    }
};

using StandardRegs = ScalarRegs<double>;
using PackedRegs = ScalarRegs<float>;

struct RemoverRegs {
    double k, d, meanL, meanR, velL, velR;

    explicit RemoverRegs(const DCRemover& r)
        : k(r.Speed), d(r.Damping), meanL(r.MeanL), meanR(r.MeanR), velL(r.VelL), velR(r.VelR) {}

    Frame Step(Frame x) {
        const double ul = velL + k * (double(x.l) - meanL);
        const double ur = velR + k * (double(x.r) - meanR);
        meanL += ul, meanR += ur;
        velL = d * ul, velR = d * ur;
        return {static_cast<float>(x.l - meanL), static_cast<float>(x.r - meanR)};
    }

    void Store(DCRemover& r) const {
        r.MeanL = FlushRemoverState(meanL), r.MeanR = FlushRemoverState(meanR);
        r.VelL = FlushRemoverState(velL), r.VelR = FlushRemoverState(velR);
    }
};

inline Frame Widen(Frame frame) {
    return frame;
}

#endif

// Runs `frame(i)` for i = 0 .. count-1, four at a time while it can: the unrolled body gives
// the compiler room to overlap independent work of neighbouring frames.
template <typename Frame>
[[gnu::always_inline]] inline void ForEachFrame(int32_t count, Frame frame) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        frame(i);
        frame(i + 1);
        frame(i + 2);
        frame(i + 3);
    }
    for (; i < count; ++i)
        frame(i);
}

} // namespace tandem::kernels

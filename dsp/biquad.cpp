#include "dsp/biquad.h"

#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
#include <cpuid.h>
#define TANDEM_DSP_HAS_CPUID 1
#endif

namespace tandem {

namespace {

// 2*pi/44100: the frequency mapping is fixed to 44100 Hz whatever the host runs at.
constexpr double kAngleFactor = 0.00014247585730565955;
constexpr float kFrequencyLimit = 22000.0f;
constexpr double kSmallestAngle = 0.0004;

// Magnitudes below 2^-24 (denormals included) and every non-finite value become 0.
inline float FlushState(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t magnitude = bits & 0x7fffffffu;
    const bool keep = magnitude >= 0x33800000u && magnitude < 0x7f800000u;
    return keep ? v : 0.0f;
}

void FlushState(BiquadState& s) {
    s.X1L = FlushState(s.X1L), s.X1R = FlushState(s.X1R);
    s.X2L = FlushState(s.X2L), s.X2R = FlushState(s.X2R);
    s.Y1L = FlushState(s.Y1L), s.Y1R = FlushState(s.Y1R);
    s.Y2L = FlushState(s.Y2L), s.Y2R = FlushState(s.Y2R);
}

#if defined(__SSE2__)

// One frame (left, right) as the low two lanes; the upper lanes are zero.
[[gnu::always_inline]] inline __m128 LoadFrame(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

[[gnu::always_inline]] inline void StoreFrame(float* p, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
}

struct StandardRegs {
    __m128d b0, b1, b2, a1, a2;
    __m128d x1, x2, y1, y2; // left in lane 0, right in lane 1; every value is a float's
};

[[gnu::always_inline]] inline void StandardFrame(StandardRegs& r, const float* source,
                                                 float* dest) {
    const __m128d x = _mm_cvtps_pd(LoadFrame(source));
    __m128d t = _mm_add_pd(_mm_mul_pd(r.b0, x), _mm_mul_pd(r.b1, r.x1));
    t = _mm_add_pd(t, _mm_mul_pd(r.b2, r.x2));
    t = _mm_sub_pd(t, _mm_mul_pd(r.a1, r.y1));
    const __m128 y = _mm_cvtpd_ps(_mm_sub_pd(t, _mm_mul_pd(r.a2, r.y2)));
    StoreFrame(dest, y);
    r.x2 = r.x1;
    r.x1 = x;
    r.y2 = r.y1;
    r.y1 = _mm_cvtps_pd(y);
}

void StandardBlock(const BiquadCoefficients& c, BiquadState& s, const float* source, float* dest,
                   int32_t count) {
    if (count <= 0) return;
    StandardRegs r;
    r.b0 = _mm_set1_pd(c.B0), r.b1 = _mm_set1_pd(c.B1), r.b2 = _mm_set1_pd(c.B2);
    r.a1 = _mm_set1_pd(c.A1), r.a2 = _mm_set1_pd(c.A2);
    r.x1 = _mm_setr_pd(s.X1L, s.X1R), r.x2 = _mm_setr_pd(s.X2L, s.X2R);
    r.y1 = _mm_setr_pd(s.Y1L, s.Y1R), r.y2 = _mm_setr_pd(s.Y2L, s.Y2R);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const float* in = source + 2 * i;
        float* out = dest + 2 * i;
        StandardFrame(r, in, out);
        StandardFrame(r, in + 2, out + 2);
        StandardFrame(r, in + 4, out + 4);
        StandardFrame(r, in + 6, out + 6);
    }
    for (; i < count; ++i)
        StandardFrame(r, source + 2 * i, dest + 2 * i);
    // Converting back to float is exact: every lane holds a float's value.
    float lanes[8];
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 0), _mm_cvtpd_ps(r.x1));
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 2), _mm_cvtpd_ps(r.x2));
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 4), _mm_cvtpd_ps(r.y1));
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 6), _mm_cvtpd_ps(r.y2));
    s.X1L = lanes[0], s.X1R = lanes[1], s.X2L = lanes[2], s.X2R = lanes[3];
    s.Y1L = lanes[4], s.Y1R = lanes[5], s.Y2L = lanes[6], s.Y2R = lanes[7];
    FlushState(s);
}

struct PackedRegs {
    __m128 b0, b1, b2, a1, a2;
    __m128 x1, x2, y1, y2; // left in lane 0, right in lane 1
};

[[gnu::always_inline]] inline void PackedFrame(PackedRegs& r, const float* source, float* dest) {
    const __m128 x = LoadFrame(source);
    __m128 t = _mm_add_ps(_mm_mul_ps(r.b0, x), _mm_mul_ps(r.b1, r.x1));
    t = _mm_add_ps(t, _mm_mul_ps(r.b2, r.x2));
    t = _mm_sub_ps(t, _mm_mul_ps(r.a1, r.y1));
    const __m128 y = _mm_sub_ps(t, _mm_mul_ps(r.a2, r.y2));
    StoreFrame(dest, y);
    r.x2 = r.x1;
    r.x1 = x;
    r.y2 = r.y1;
    r.y1 = y;
}

void PackedBlock(const BiquadCoefficients& c, BiquadState& s, const float* source, float* dest,
                 int32_t count) {
    if (count <= 0) return;
    PackedRegs r;
    r.b0 = _mm_set1_ps(c.B0), r.b1 = _mm_set1_ps(c.B1), r.b2 = _mm_set1_ps(c.B2);
    r.a1 = _mm_set1_ps(c.A1), r.a2 = _mm_set1_ps(c.A2);
    r.x1 = _mm_setr_ps(s.X1L, s.X1R, 0, 0), r.x2 = _mm_setr_ps(s.X2L, s.X2R, 0, 0);
    r.y1 = _mm_setr_ps(s.Y1L, s.Y1R, 0, 0), r.y2 = _mm_setr_ps(s.Y2L, s.Y2R, 0, 0);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const float* in = source + 2 * i;
        float* out = dest + 2 * i;
        PackedFrame(r, in, out);
        PackedFrame(r, in + 2, out + 2);
        PackedFrame(r, in + 4, out + 4);
        PackedFrame(r, in + 6, out + 6);
    }
    for (; i < count; ++i)
        PackedFrame(r, source + 2 * i, dest + 2 * i);
    float lanes[8];
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 0), r.x1);
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 2), r.x2);
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 4), r.y1);
    _mm_storel_pi(reinterpret_cast<__m64*>(lanes + 6), r.y2);
    s.X1L = lanes[0], s.X1R = lanes[1], s.X2L = lanes[2], s.X2R = lanes[3];
    s.Y1L = lanes[4], s.Y1R = lanes[5], s.Y2L = lanes[6], s.Y2R = lanes[7];
    FlushState(s);
}

#else // portable scalar loops for targets without SSE2

template <typename T>
void ScalarBlock(const BiquadCoefficients& c, BiquadState& s, const float* source, float* dest,
                 int32_t count) {
    if (count <= 0) return;
    const T b0 = c.B0, b1 = c.B1, b2 = c.B2, a1 = c.A1, a2 = c.A2;
    float x1l = s.X1L, x1r = s.X1R, x2l = s.X2L, x2r = s.X2R;
    float y1l = s.Y1L, y1r = s.Y1R, y2l = s.Y2L, y2r = s.Y2R;
    for (int32_t i = 0; i < count; ++i) {
        const float xl = source[2 * i], xr = source[2 * i + 1];
        const T tl = b0 * T(xl) + b1 * T(x1l) + b2 * T(x2l) - a1 * T(y1l);
        const T tr = b0 * T(xr) + b1 * T(x1r) + b2 * T(x2r) - a1 * T(y1r);
        const float yl = static_cast<float>(tl - a2 * T(y2l));
        const float yr = static_cast<float>(tr - a2 * T(y2r));
        dest[2 * i] = yl, dest[2 * i + 1] = yr;
        x2l = x1l, x2r = x1r, x1l = xl, x1r = xr;
        y2l = y1l, y2r = y1r, y1l = yl, y1r = yr;
    }
    s.X1L = x1l, s.X1R = x1r, s.X2L = x2l, s.X2R = x2r;
    s.Y1L = y1l, s.Y1R = y1r, s.Y2L = y2l, s.Y2R = y2r;
    FlushState(s);
}

void StandardBlock(const BiquadCoefficients& c, BiquadState& s, const float* source, float* dest,
                   int32_t count) {
    ScalarBlock<double>(c, s, source, dest, count);
}

void PackedBlock(const BiquadCoefficients& c, BiquadState& s, const float* source, float* dest,
                 int32_t count) {
    ScalarBlock<float>(c, s, source, dest, count);
}

#endif

std::atomic<BiquadBlockFn> g_routine{&StandardBlock};

[[maybe_unused]] const bool g_selectedAtLoad = (SelectBiquadVariant(ChooseBiquadVariant()), true);

} // namespace

bool ComputeCoefficients(BiquadSettings& settings, BiquadCoefficients& out) {
    if (settings.Frequency > kFrequencyLimit) settings.Frequency = kFrequencyLimit;
    const uint32_t type = settings.FilterType;
    if (type < 1 || type > 8) return false;

    double w = static_cast<double>(settings.Frequency) * kAngleFactor;
    if (w < kSmallestAngle) w = kSmallestAngle;
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double resonance = settings.Resonance;

    double alpha = 0, A = 0, t = 0;
    if (type == 6) {
        A = std::pow(10.0, static_cast<double>(settings.GainDB) * 0.025);
        const float p = static_cast<float>(std::pow(1001.0, resonance) - 1.0);
        const double q = 0.0999 * static_cast<double>(p) + 0.1;
        alpha = s / (2.0 * q);
    } else if (type == 5 || type == 7) {
        A = std::pow(10.0, static_cast<double>(settings.GainDB) * 0.025);
        const double slope = resonance * 1.9 + 0.1;
        const double beta = std::sqrt((A * A + 1.0) / slope - (A - 1.0) * (A - 1.0));
        t = beta * s;
    } else {
        const double q = resonance * 18.9 + 0.1;
        alpha = s / (2.0 * q);
    }

    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    switch (type) {
    case 1: {
        const double a0 = 1.0 + alpha;
        b1 = (1.0 - c) / a0;
        b0 = b2 = b1 * 0.5;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
        break;
    }
    case 2: {
        const double a0 = 1.0 + alpha;
        b0 = alpha / a0;
        b1 = 0.0;
        b2 = -alpha / a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
        break;
    }
    case 3: {
        const double a0 = 1.0 + alpha;
        b1 = -(1.0 + c) / a0;
        b0 = b2 = -b1 * 0.5;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
        break;
    }
    case 4: {
        const double a0 = 1.0 + alpha;
        b0 = b2 = 1.0 / a0;
        b1 = -2.0 * c / a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
        break;
    }
    case 5: {
        const double a0 = (A + 1.0) + (A - 1.0) * c + t;
        b0 = A * ((A + 1.0) - (A - 1.0) * c + t) / a0;
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
        b2 = A * ((A + 1.0) - (A - 1.0) * c - t) / a0;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
        a2 = ((A + 1.0) + (A - 1.0) * c - t) / a0;
        break;
    }
    case 6: {
        const double a0 = 1.0 + alpha / A;
        b0 = (1.0 + alpha * A) / a0;
        b1 = -2.0 * c / a0;
        b2 = (1.0 - alpha * A) / a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha / A) / a0;
        break;
    }
    case 7: {
        const double a0 = (A + 1.0) - (A - 1.0) * c + t;
        b0 = A * ((A + 1.0) + (A - 1.0) * c + t) / a0;
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
        b2 = A * ((A + 1.0) + (A - 1.0) * c - t) / a0;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
        a2 = ((A + 1.0) - (A - 1.0) * c - t) / a0;
        break;
    }
    case 8: {
        const double a0 = 1.0 + alpha;
        b0 = a2 = (1.0 - alpha) / a0;
        b1 = a1 = -2.0 * c / a0;
        b2 = 1.0;
        break;
    }
    }

    const BiquadCoefficients result{static_cast<float>(b0), static_cast<float>(b1),
                                    static_cast<float>(b2), static_cast<float>(a1),
                                    static_cast<float>(a2)};
    const bool finite = std::isfinite(result.B0) && std::isfinite(result.B1) &&
                        std::isfinite(result.B2) && std::isfinite(result.A1) &&
                        std::isfinite(result.A2);
    if (!finite) return false;
    out = result;
    return true;
}

void UpdateCoefficients(BiquadFilter& filter) {
    BiquadSettings settings{filter.FilterType, filter.Frequency, filter.Resonance, filter.GainDB};
    ComputeCoefficients(settings, filter.Coefficients);
    filter.Frequency = settings.Frequency;
}

void ClearFilterState(BiquadState& state) {
    state = BiquadState{};
}

void ClearFilterState(BiquadFilter& filter) {
    ClearFilterState(filter.State);
}

bool ProcessorHas3DNow() {
#if defined(TANDEM_DSP_HAS_CPUID)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid checks the highest extended leaf first.
    if (!__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx)) return false;
    return (edx >> 31) & 1u;
#else
    return false;
#endif
}

BiquadVariant ChooseBiquadVariant() {
    return ProcessorHas3DNow() ? BiquadVariant::Packed : BiquadVariant::Standard;
}

BiquadBlockFn BiquadBlockRoutine(BiquadVariant v) {
    return v == BiquadVariant::Packed ? &PackedBlock : &StandardBlock;
}

void SelectBiquadVariant(BiquadVariant v) {
    g_routine.store(BiquadBlockRoutine(v), std::memory_order_relaxed);
}

BiquadVariant SelectedBiquadVariant() {
    return g_routine.load(std::memory_order_relaxed) == &PackedBlock ? BiquadVariant::Packed
                                                                     : BiquadVariant::Standard;
}

void ProcessBiquad(BiquadFilter& f, const float* source, float* dest, int32_t count) {
    g_routine.load(std::memory_order_relaxed)(f.Coefficients, f.State, source, dest, count);
}

} // namespace tandem

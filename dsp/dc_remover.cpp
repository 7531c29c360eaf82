#include "dsp/dc_remover.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tandem {

namespace {

inline double FlushState(double v) {
    const double magnitude = std::fabs(v);
    return magnitude > 0x1p-24 && magnitude <= 1.7976931348623157e308 ? v : 0.0;
}

} // namespace

void SetDCRemoverRate(DCRemover& r, double rate) {
    if (!(rate > 0.0) || !std::isfinite(rate)) return;
    const float speed = static_cast<float>(1.0070235 / rate);
    if (!std::isfinite(speed)) return;
    r.Speed = speed;
    r.Damping = 0.96f;
}

void ClearDCRemover(DCRemover& r) {
    r.MeanL = r.MeanR = r.VelL = r.VelR = 0.0;
}

void RemoveDC(DCRemover& r, const float* source, float* dest, int32_t count) {
    if (count <= 0) return;
#if defined(__SSE2__)
    const __m128d k = _mm_set1_pd(r.Speed);
    const __m128d d = _mm_set1_pd(r.Damping);
    __m128d mean = _mm_setr_pd(r.MeanL, r.MeanR);
    __m128d vel = _mm_setr_pd(r.VelL, r.VelR);
    for (int32_t i = 0; i < count; ++i) {
        const __m128d x = _mm_cvtps_pd(
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 2 * i))));
        const __m128d u = _mm_add_pd(vel, _mm_mul_pd(k, _mm_sub_pd(x, mean)));
        mean = _mm_add_pd(mean, u);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + 2 * i),
                         _mm_castps_si128(_mm_cvtpd_ps(_mm_sub_pd(x, mean))));
        vel = _mm_mul_pd(d, u);
    }
    double means[2], vels[2];
    _mm_storeu_pd(means, mean);
    _mm_storeu_pd(vels, vel);
    double meanL = means[0], meanR = means[1], velL = vels[0], velR = vels[1];
#else
    const double k = r.Speed, d = r.Damping;
    double meanL = r.MeanL, meanR = r.MeanR, velL = r.VelL, velR = r.VelR;
    for (int32_t i = 0; i < count; ++i) {
        const double xl = source[2 * i], xr = source[2 * i + 1];
        const double ul = velL + k * (xl - meanL);
        const double ur = velR + k * (xr - meanR);
        meanL += ul, meanR += ur;
        dest[2 * i] = static_cast<float>(xl - meanL);
        dest[2 * i + 1] = static_cast<float>(xr - meanR);
        velL = d * ul, velR = d * ur;
    }
#endif
    r.MeanL = FlushState(meanL), r.MeanR = FlushState(meanR);
    r.VelL = FlushState(velL), r.VelR = FlushState(velR);
}

} // namespace tandem

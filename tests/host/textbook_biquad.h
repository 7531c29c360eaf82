// The filter's response as documented, evaluated in the tests apart from any code of the
// plug-in or the host: the parameter mapping of the raw values, the textbook coefficients
// rounded to float as the plug-in stores them, and H(e^jw).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace tandem::test {

// H at a frequency of the given rate; settings map to frequencies through 2 pi / 44100
// whatever the rate.
class TextbookBiquad {
public:
    TextbookBiquad(int typeRaw, int freqRaw, int qRaw, int gainRaw) {
        const int type = static_cast<int>(std::nearbyint(7.0 * (typeRaw - 100) / 600 - 0.5)) + 1;
        const double fx = freqRaw / 1024.0;
        const float p = static_cast<float>(std::exp(fx * std::log(101.0)) - 1);
        const double frequency = static_cast<float>(159.9 * p + 10);
        const double resonance = static_cast<float>(qRaw / 1024.0);
        const double gainDb = static_cast<float>(gainRaw / 1024.0 * 36 - 18);
        const double w = std::max(frequency * 2 * M_PI / 44100, 0.0004);
        const double s = std::sin(w), c = std::cos(w);
        const double A = std::pow(10.0, gainDb / 40);
        double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
        if (type <= 4) {
            const double q = resonance * 18.9 + 0.1, alpha = s / (2 * q);
            a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
            if (type == 1) b0 = (1 - c) / 2, b1 = 1 - c, b2 = b0;
            if (type == 2) b0 = alpha, b1 = 0, b2 = -alpha;
            if (type == 3) b0 = (1 + c) / 2, b1 = -(1 + c), b2 = b0;
            if (type == 4) b0 = 1, b1 = -2 * c, b2 = 1;
        } else if (type == 6) {
            const float pq = static_cast<float>(std::pow(1001.0, resonance) - 1);
            const double q = 0.0999 * pq + 0.1, alpha = s / (2 * q);
            b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A;
            a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
        } else {
            // The shelves, with 2 sqrt(A) alpha from the slope S.
            const double S = resonance * 1.9 + 0.1;
            const double t = std::sqrt((A * A + 1) / S - (A - 1) * (A - 1)) * s;
            const double sign = type == 5 ? 1 : -1; // the high shelf mirrors the low one
            b0 = A * ((A + 1) - sign * (A - 1) * c + t);
            b1 = sign * 2 * A * ((A - 1) - sign * (A + 1) * c);
            b2 = A * ((A + 1) - sign * (A - 1) * c - t);
            a0 = (A + 1) + sign * (A - 1) * c + t;
            a1 = -sign * 2 * ((A - 1) + sign * (A + 1) * c);
            a2 = (A + 1) + sign * (A - 1) * c - t;
        }
        for (double* k : {&b0, &b1, &b2, &a1, &a2})
            *k = static_cast<float>(*k / a0);
        b_ = {b0, b1, b2}, a_ = {1, a1, a2};
    }

    std::complex<double> At(double hz, double rate) const {
        const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hz / rate), z2 = z1 * z1;
        return (b_[0] + b_[1] * z1 + b_[2] * z2) / (a_[0] + a_[1] * z1 + a_[2] * z2);
    }

private:
    std::array<double, 3> b_{}, a_{};
};

} // namespace tandem::test

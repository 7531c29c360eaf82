#include "host/response.h"

#include "plugin/params.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tandem::host {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The response has died away when a stretch of kWindow frames stays this far below its peak
// (a plug-in that flushes its decaying state, as this one does, gets there with exact zeros).
constexpr double kDiedAway = 1e-10; // -200 dB
constexpr std::int64_t kWindow = 4096;
// A response cut off with a tail this far below its peak is as good as whole (its narrowest
// peak moves by less than 0.001 dB).
constexpr double kNegligibleTail = 1e-4; // -80 dB
// The impulse's height. The plug-in clears state values below 2^-24 at the end of each block
// against denormals; a unit impulse would have the narrow low responses' tails, at -90 dB and
// below, cut there, which no signal at a working level suffers. 2^20 keeps every tail far
// above that and far below overflow, and as a power of two it scales every float exactly.
constexpr double kImpulse = 1048576;
// Frequency intervals with fewer bins than this keep them all; larger ones keep their extremes.
constexpr std::ptrdiff_t kKeepAllBelow = 8;

std::size_t NextPowerOfTwo(std::size_t n) {
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// In-place radix-2 DFT of a power-of-two length, X[k] = sum x[n] e^(-2 pi i k n / L).
void Fft(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Every twiddle from its own sine and cosine: a long transform keeps its precision.
    std::vector<std::complex<double>> twiddle(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        twiddle[k] = std::polar(1.0, -2 * kPi * static_cast<double>(k) / static_cast<double>(n));
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t half = length / 2, step = n / length;
        for (std::size_t start = 0; start < n; start += length)
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> t = twiddle[k * step] * x[start + k + half];
                x[start + k + half] = x[start + k] - t;
                x[start + k] += t;
            }
    }
}

// The bins 0..M/2 of the length-M DFT of real samples (zero-padded), through a complex DFT
// of half the length: even samples as real parts, odd ones as imaginary parts.
std::vector<std::complex<double>> RealDft(const std::vector<double>& samples, std::size_t m) {
    const std::size_t half = m / 2;
    std::vector<std::complex<double>> z(half);
    for (std::size_t n = 0; n < half; ++n) {
        const double even = 2 * n < samples.size() ? samples[2 * n] : 0;
        const double odd = 2 * n + 1 < samples.size() ? samples[2 * n + 1] : 0;
        z[n] = {even, odd};
    }
    Fft(z);
    const std::complex<double> i(0, 1);
    auto bin = [&](std::size_t k, std::complex<double> a, std::complex<double> b) {
        const std::complex<double> even = (a + std::conj(b)) * 0.5;
        const std::complex<double> odd = (a - std::conj(b)) * (-0.5 * i);
        return even +
               std::polar(1.0, -kPi * static_cast<double>(k) / static_cast<double>(half)) * odd;
    };
    z.push_back(z[0]); // Z[half] = Z[0]: bin `half` pairs with bin 0
    for (std::size_t k = 0; k <= half / 2; ++k) {
        const std::complex<double> a = z[k], b = z[half - k];
        z[k] = bin(k, a, b);
        z[half - k] = bin(half - k, b, a);
    }
    return z;
}

} // namespace

ImpulseResponse MeasureImpulseResponse(const PluginModule& plugin, ReferenceHost& host,
                                       const RenderJob& job) {
    ImpulseResponse response;
    response.rate = job.rate.value_or(44100);
    const PlugInstance instance(plugin, host);
    TandemPlug* plug = instance.Get();
    PrepareInstance(plug, job, response.rate);
    if (plug->Info != nullptr && plug->Info->BriefName != nullptr)
        response.plugName = plug->Info->BriefName;

    // In the job's blocks, as render takes them: the plug-in clears decayed state at the end
    // of a block, which shows in the narrowest responses.
    if (job.block < 1 || job.block > (1 << 24))
        throw std::runtime_error("--block must be 1 to 16777216");
    const std::int32_t block = job.block;
    std::vector<float> input(2 * static_cast<std::size_t>(block), 0.0f), output(input.size());
    // Whether it died away is judged on windows of kWindow frames or more, whatever the block:
    // a short block may fall on a zero crossing.
    double peak = 0, windowPeak = 0, lastWindowPeak = 0;
    std::int64_t windowFrames = 0;
    for (std::int64_t frame = 0;; frame += block) {
        if (frame >= kMaxImpulseFrames) {
            response.complete = std::max(windowPeak, lastWindowPeak) <= kNegligibleTail * peak;
            break;
        }
        input[0] = input[1] = frame == 0 ? static_cast<float>(kImpulse) : 0.0f;
        plug->Ops->RenderEffect(plug, input.data(), output.data(), block);
        for (std::int32_t i = 0; i < block; ++i) {
            const double y = output[2 * i] / kImpulse;
            if (!std::isfinite(y) || !std::isfinite(output[2 * i + 1]))
                throw std::runtime_error("the plug-in's impulse response is not finite");
            windowPeak = std::max(windowPeak, std::fabs(y));
            response.samples.push_back(y);
        }
        windowFrames += block;
        if (windowFrames < kWindow) continue;
        const bool first = frame < kWindow;
        peak = std::max(peak, windowPeak);
        if (!first && windowPeak <= kDiedAway * peak) break;
        lastWindowPeak = windowPeak;
        windowPeak = 0;
        windowFrames = 0;
    }
    while (!response.samples.empty() && response.samples.back() == 0)
        response.samples.pop_back();

    // The plug-in's texts for its settings, as its hints show them: "Freq: 1000 Hz".
    for (std::int32_t index = 0; index < kParamCount; ++index) {
        ParamReading reading;
        reading.value = plug->Ops->ParamExchange(plug, index, 0, TANDEM_PARAM_GET);
        host.ClearCalls();
        plug->Ops->ParamExchange(plug, index, reading.value, TANDEM_PARAM_HINT);
        for (const HostCall& call : host.Calls())
            if (call.kind == HostCall::Kind::ShowHint) {
                const std::size_t colon = call.text.find(": ");
                reading.text = colon == std::string::npos ? call.text : call.text.substr(colon + 2);
            }
        response.params.push_back(reading);
    }
    host.ClearCalls();
    return response;
}

FrequencyResponse::FrequencyResponse(const ImpulseResponse& impulse) : rate_(impulse.rate) {
    // Four times the response's length at least: its transform then changes little from one
    // bin to the next (a peak spans some twenty), so a line between bins follows it closely.
    // Bins 5 Hz apart at most, so that a curve from 10 Hz up has bins on both sides of its
    // start at any rate; no more than the longest response needs.
    const auto forLength = NextPowerOfTwo(4 * impulse.samples.size());
    const auto forSpacing = NextPowerOfTwo(static_cast<std::size_t>(std::ceil(rate_ / 5)));
    const std::size_t m =
        std::clamp<std::size_t>(std::max(forLength, forSpacing), std::size_t{1} << 16,
                                static_cast<std::size_t>(kMaxImpulseFrames));
    bins_ = RealDft(impulse.samples, m);
    binHz_ = rate_ / static_cast<double>(m);
}

ResponsePoint PointOf(double hz, std::complex<double> h) {
    const double magnitude = std::abs(h);
    const double db = magnitude > 0 ? std::max(kSilenceDb, 20 * std::log10(magnitude)) : kSilenceDb;
    return {hz, db, std::arg(h) * 180 / kPi};
}

std::vector<ResponsePoint> SampleResponse(const FrequencyResponse& response,
                                          const std::vector<double>& edges) {
    std::vector<ResponsePoint> points;
    if (edges.size() < 2) return points;
    const double binHz = response.BinHz();
    const auto binCount = static_cast<std::ptrdiff_t>(response.BinCount());
    auto point = [&](std::ptrdiff_t k) {
        return PointOf(static_cast<double>(k) * binHz, response.Bin(static_cast<std::size_t>(k)));
    };
    // The first bin of each interval: the one at or above its start.
    auto firstBin = [&](double hz) {
        return std::min(binCount, static_cast<std::ptrdiff_t>(std::ceil(hz / binHz)));
    };
    const std::ptrdiff_t lastEnd =
        std::min(binCount, static_cast<std::ptrdiff_t>(std::floor(edges.back() / binHz)) + 1);
    // One bin on either side of the whole range, so that a curve through the points spans it.
    if (const std::ptrdiff_t k = firstBin(edges.front()) - 1; k >= 0) points.push_back(point(k));
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const std::ptrdiff_t first = firstBin(edges[i]);
        // The last interval holds its end too (half the rate, usually).
        const std::ptrdiff_t end = i + 2 == edges.size() ? lastEnd : firstBin(edges[i + 1]);
        if (end - first < kKeepAllBelow) {
            for (std::ptrdiff_t k = first; k < end; ++k)
                points.push_back(point(k));
            continue;
        }
        // Many bins: the interval's ends and its extremes, which a curve through them shows as
        // a vertical stroke where the response moves fast.
        std::ptrdiff_t keep[6] = {first, end - 1, first, first, first, first};
        ResponsePoint low = point(first), high = low, early = low, late = low;
        for (std::ptrdiff_t k = first + 1; k < end; ++k) {
            const ResponsePoint p = point(k);
            if (p.db < low.db) low = p, keep[2] = k;
            if (p.db > high.db) high = p, keep[3] = k;
            if (p.degrees < early.degrees) early = p, keep[4] = k;
            if (p.degrees > late.degrees) late = p, keep[5] = k;
        }
        std::sort(std::begin(keep), std::end(keep));
        for (std::size_t j = 0; j < std::size(keep); ++j)
            if (j == 0 || keep[j] != keep[j - 1]) points.push_back(point(keep[j]));
    }
    if (lastEnd < binCount) points.push_back(point(lastEnd));
    return points;
}

} // namespace tandem::host

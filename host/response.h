// The plug-in's frequency response as a host can know it: a unit impulse put through an
// instance set up as a RenderJob says, and the output transformed. Nothing of the filter's own
// code runs in the host, so the response is the one the library really produces, with its
// 32-bit coefficients and state.
//
//   1. MeasureImpulseResponse: the impulse response and the plug-in's texts for its settings
//   2. FrequencyResponse: its transform, on the bins of a DFT at least four times as long
//   3. SampleResponse: the points a curve over given frequency intervals needs
#pragma once

#include "host/render_job.h"

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace tandem::host {

// The longest impulse response taken (95 s at 44.1 kHz). The narrowest peak the filter makes
// (+18 dB, Q 100 at 10 Hz) has rung down by 90 dB then, and what is cut off moves it by less
// than 0.001 dB.
inline constexpr std::int64_t kMaxImpulseFrames = std::int64_t{1} << 22;

struct ParamReading {
    std::int32_t value = 0;
    std::string text; // the plug-in's own display text ("Low pass", "1000 Hz", "5.8 dB")
};

struct ImpulseResponse {
    double rate = 44100;
    std::vector<double> samples; // the left channel's, ending where the output died away
    bool complete = true;        // false when cut at kMaxImpulseFrames before -80 dB
    std::string plugName;        // the info record's BriefName
    std::vector<ParamReading> params;
};

// Renders a unit impulse on both channels through a new instance prepared by `job` (its rate,
// default 44100 Hz, state, parameters, switch and block size; its input and automation are not
// used) until the output has died away, 4096 frames in a row more than 200 dB below its peak,
// and takes out the impulse's height. Throws when the output is not finite.
ImpulseResponse MeasureImpulseResponse(const PluginModule& plugin, ReferenceHost& host,
                                       const RenderJob& job);

class FrequencyResponse {
public:
    explicit FrequencyResponse(const ImpulseResponse& impulse);

    double Rate() const { return rate_; }
    // The DFT of the zero-padded impulse response: bin k (0..BinCount()-1) is H at k * BinHz().
    std::size_t BinCount() const { return bins_.size(); }
    double BinHz() const { return binHz_; }
    const std::complex<double>& Bin(std::size_t k) const { return bins_[k]; }

private:
    double rate_;
    std::vector<std::complex<double>> bins_;
    double binHz_;
};

struct ResponsePoint {
    double hz = 0;
    double db = 0;      // 20 log10 |H|, at least kSilenceDb
    double degrees = 0; // the phase, -180..180
};
inline constexpr double kSilenceDb = -400;

ResponsePoint PointOf(double hz, std::complex<double> h);

// The points a curve across the intervals edges[i]..edges[i+1] (ascending, within 0 to half
// the rate) needs to show the response at full detail, all of them bins of the DFT: every bin
// of an interval that holds a few, the ends and the extremes of magnitude and phase of one
// that holds many, and a bin beyond either end of the range. In ascending frequency.
std::vector<ResponsePoint> SampleResponse(const FrequencyResponse& response,
                                          const std::vector<double>& edges);

} // namespace tandem::host

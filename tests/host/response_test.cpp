// The response the host measures through the protocol, against the biquad evaluated here from
// the textbook formulas, and the points a curve keeps of it.
#include "host/plugin_module.h"
#include "host/response.h"
#include "tests/host/textbook_biquad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tandem::test {
namespace {

using namespace host;

RenderJob JobOf(int type, int freq, int q, int gain, double rate) {
    RenderJob job;
    job.rate = rate;
    job.center = false;
    job.sets = {{0, type, false}, {1, freq, false}, {2, q, false}, {3, gain, false}};
    return job;
}

std::vector<double> LogEdges(double low, double high, int count) {
    std::vector<double> edges;
    for (int i = 0; i <= count; ++i)
        edges.push_back(low * std::pow(high / low, static_cast<double>(i) / count));
    return edges;
}

class Response : public ::testing::Test {
protected:
    std::vector<ResponsePoint> Curve(const RenderJob& job, const std::vector<double>& edges) {
        return SampleResponse(FrequencyResponse(MeasureImpulseResponse(plugin_, host_, job)),
                              edges);
    }
    PluginModule plugin_{DefaultPluginPath()};
    ReferenceHost host_{{.catalogueFolder = CatalogueFolder(), .quiet = true}};
};

TEST_F(Response, MatchesTheTextbookBiquadWithinFiveHundredthsOfADecibel) {
    const struct {
        int type, freq, q, gain;
        double rate;
    } cases[] = {
        {100, 438, 33, 512, 44100},    // low pass, 1 kHz, q 0.71
        {100, 700, 900, 512, 44100},   // resonant low pass, 4.2 kHz
        {200, 438, 500, 512, 44100},   // band pass
        {300, 300, 169, 512, 44100},   // high pass, 339 Hz
        {400, 600, 300, 512, 44100},   // notch
        {500, 438, 169, 853, 44100},   // low shelf +12 dB
        {600, 438, 700, 0, 44100},     // peaking -18 dB, q 12.6
        {600, 500, 1024, 1024, 44100}, // peaking +18 dB, q 100
        {700, 800, 1024, 853, 44100},  // high shelf at the steepest slope
        {600, 438, 600, 853, 48000},   // the same coefficients sit 48/44.1 higher
        {100, 1024, 169, 512, 96000},  // 16 kHz setting, half the rate 48 kHz
        {300, 0, 169, 512, 22050},     // high pass at the lowest setting
        {200, 50, 1024, 512, 44100},   // band pass, q 19 at 50 Hz, ringing for seconds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Type " << c.type << " Freq " << c.freq << " Q " << c.q
                                        << " Gain " << c.gain << " at " << c.rate);
        const TextbookBiquad expect(c.type, c.freq, c.q, c.gain);
        const std::vector<ResponsePoint> curve =
            Curve(JobOf(c.type, c.freq, c.q, c.gain, c.rate), LogEdges(10, c.rate / 2, 600));
        ASSERT_GT(curve.size(), 600u);
        double worstDb = 0, worstDegrees = 0;
        for (const ResponsePoint& p : curve) {
            const std::complex<double> h = expect.At(p.hz, c.rate);
            const double db = 20 * std::log10(std::abs(h));
            // In dB down to -60 dB; below it, where a deep notch or a stop band makes dB
            // touchy, as an amplitude within what 0.05 dB is at -60 dB.
            if (db > -60) {
                worstDb = std::max(worstDb, std::fabs(p.db - db));
                double d = std::fabs(p.degrees - std::arg(h) * 180 / M_PI);
                worstDegrees = std::max(worstDegrees, std::min(d, 360 - d));
            } else {
                EXPECT_NEAR(std::pow(10, p.db / 20), std::abs(h), 6e-6) << p.hz << " Hz";
            }
        }
        EXPECT_LT(worstDb, 0.05);
        EXPECT_LT(worstDegrees, 0.3);
    }
}

TEST_F(Response, TheCurveKeepsWhatTheEarKnowsTheSettingsBy) {
    // Read off the curve at the point nearest the setting's frequency, with its peak and its
    // ends: numbers a user would check the filter by, worked out by hand.
    const struct {
        const char* what;
        int type, freq, q, gain;
        double hz;     // where to read; 0: nowhere
        double db;     // what it reads there
        double peakDb; // the curve's highest point
    } cases[] = {
        // q 0.71: 3 dB down at its corner (1001 Hz), no peak above the pass band.
        {"low pass", 100, 438, 33, 512, 1001, -3.0, 0.0},
        // +12 dB at the centre, and nowhere higher.
        {"peaking", 600, 438, 169, 853, 1001, 12.0, 12.0},
        // Half the shelf's gain at its frequency, all of it at the far end.
        {"low shelf", 500, 438, 169, 853, 1001, 6.0, 12.0},
        // A narrow +18 dB peak (q 100, 10 Hz wide at 1 kHz) is kept at its full height.
        {"narrow peak", 600, 438, 1024, 1024, 0, 0, 18.0},
    };
    const std::vector<double> edges = LogEdges(10, 22050, 876); // one a pixel column
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ResponsePoint> curve =
            Curve(JobOf(c.type, c.freq, c.q, c.gain, 44100), edges);
        const ResponsePoint* near = &curve.front();
        double peak = -1e9;
        for (const ResponsePoint& p : curve) {
            if (c.hz > 0 && std::fabs(p.hz - c.hz) < std::fabs(near->hz - c.hz)) near = &p;
            peak = std::max(peak, p.db);
        }
        if (c.hz > 0) {
            EXPECT_NEAR(near->db, c.db, 0.1) << near->hz << " Hz";
        }
        EXPECT_NEAR(peak, c.peakDb, 0.1);
    }
}

TEST_F(Response, ACurveSpansItsRangeInOrderWithAFewPointsAColumn) {
    const std::vector<double> edges = LogEdges(10, 22050, 876);
    const std::vector<ResponsePoint> curve = Curve(JobOf(600, 438, 1024, 1024, 44100), edges);
    EXPECT_LE(curve.front().hz, 10);
    EXPECT_EQ(curve.back().hz, 22050);
    for (std::size_t i = 1; i < curve.size(); ++i)
        ASSERT_LT(curve[i - 1].hz, curve[i].hz) << i;
    // At most the ends and the four extremes of each column.
    EXPECT_LE(curve.size(), 6 * (edges.size() - 1) + 2);
}

TEST_F(Response, TheImpulseResponseEndsWhereItDiesAwayAndCarriesTheSettingsTexts) {
    RenderJob job = JobOf(100, 438, 33, 512, 44100);
    const ImpulseResponse low = MeasureImpulseResponse(plugin_, host_, job);
    EXPECT_TRUE(low.complete);
    // A pole radius near 0.9 decays below the plug-in's state flush within a few blocks.
    EXPECT_GT(low.samples.size(), 100u);
    EXPECT_LT(low.samples.size(), 8192u);
    EXPECT_EQ(low.plugName, "Plain Filter");
    ASSERT_EQ(low.params.size(), 4u);
    EXPECT_EQ(low.params[0].text, "Low pass");
    EXPECT_EQ(low.params[1].text, "1001 Hz");
    EXPECT_EQ(low.params[2].value, 33);
    EXPECT_EQ(low.params[3].text, "0.0 dB");
    EXPECT_TRUE(host_.Calls().empty()); // the hints it asked for are not left behind

    // The DC remover shapes the low end: half a dB off 10 Hz, nothing to speak of at 5 kHz.
    job.center = true;
    const std::vector<double> edges = LogEdges(10, 22050, 200);
    const std::vector<ResponsePoint> on = Curve(job, edges);
    job.center = false;
    const std::vector<ResponsePoint> off = Curve(job, edges);
    auto near = [](const std::vector<ResponsePoint>& curve, double hz) {
        const ResponsePoint* best = &curve.front();
        for (const ResponsePoint& p : curve)
            if (std::fabs(p.hz - hz) < std::fabs(best->hz - hz)) best = &p;
        return best->db;
    };
    EXPECT_LT(near(on, 10), near(off, 10) - 0.3);
    EXPECT_NEAR(near(on, 5000), near(off, 5000), 0.01);
}

} // namespace
} // namespace tandem::test

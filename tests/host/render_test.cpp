// tandem-host render against an independent evaluation of the filter, and its options.
#include "host/audio_file.h"
#include "host/render_job.h"
#include "tests/host/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace tandem::test {
namespace {

using host::Audio;

class Render : public InFolder {
protected:
    Audio RenderWith(const std::string& options, const char* name = "out.wav") {
        const HostRun run = RunHost("render " + options + " --out " + Path(name));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return host::ReadAudioFile(Path(name));
    }
};

// The filter as documented, in double precision throughout: parameter mapping, cookbook
// coefficients (rounded to float as the plug-in stores them) and the recurrence.
std::vector<double> ReferenceHighPass(const std::vector<float>& in, int freqValue, int qValue) {
    const double x = freqValue / 1024.0;
    const float p = static_cast<float>(std::exp(x * std::log(101.0)) - 1);
    const float frequency = static_cast<float>(159.9 * p + 10);
    const float resonance = static_cast<float>(qValue / 1024.0);
    const double w = frequency * 2 * M_PI / 44100;
    const double q = resonance * 18.9 + 0.1;
    const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
    const double a0 = 1 + alpha;
    const double b1 = static_cast<float>(-(1 + c) / a0);
    const double b0 = static_cast<float>(-b1 * 0.5), b2 = b0;
    const double a1 = static_cast<float>(-2 * c / a0), a2 = static_cast<float>((1 - alpha) / a0);
    std::vector<double> out(in.size());
    for (int ch = 0; ch < 2; ++ch) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = ch; i < in.size(); i += 2) {
            const double xn = in[i];
            const double y = b0 * xn + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = xn, y2 = y1, y1 = y;
            out[i] = y;
        }
    }
    return out;
}

TEST_F(Render, MatchesAnIndependentEvaluationOfTheFilter) {
    const Audio out = RenderWith("--signal noise --seconds 0.5 --center off --set Type=300 "
                                 "--set Freq=700 --set Q=400 --block 173");
    const Audio in = host::GenerateSignal("noise", 0.5, 44100);
    ASSERT_EQ(out.samples.size(), in.samples.size());
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.rate, 44100);
    const std::vector<double> expect = ReferenceHighPass(in.samples, 700, 400);
    double worst = 0;
    for (std::size_t i = 0; i < expect.size(); ++i)
        worst = std::max(worst, std::fabs(out.samples[i] - expect[i]));
    // Float states and outputs against a double recurrence: a few units of float rounding of
    // a signal near 0.25.
    EXPECT_LT(worst, 2e-6);
}

TEST_F(Render, FractionsAutomationAndStateFiles) {
    const Audio raw = RenderWith("--signal sine:440 --seconds 0.2 --set Freq=512", "raw.wav");
    const Audio fraction =
        RenderWith("--signal sine:440 --seconds 0.2 --set-fraction Freq=0.5", "frac.wav");
    EXPECT_EQ(raw.samples, fraction.samples);

    // Automation lands on its frame: before frame 4410 the output is the default filter's.
    std::ofstream(Path("auto.csv")) << "frame,parameter,value\n4410,Type,300\n4410,Freq,900\n";
    const Audio automated =
        RenderWith("--signal sine:440 --seconds 0.2 --automation " + Path("auto.csv"), "auto.wav");
    const Audio plain = RenderWith("--signal sine:440 --seconds 0.2", "plain.wav");
    ASSERT_EQ(automated.samples.size(), plain.samples.size());
    EXPECT_TRUE(std::equal(plain.samples.begin(), plain.samples.begin() + 2 * 4410,
                           automated.samples.begin()));
    EXPECT_NE(plain.samples[2 * 4410 + 100], automated.samples[2 * 4410 + 100]);

    RenderWith("--signal impulse --seconds 0.01 --set Type=30 --clamp --set Gain=0 --center off "
               "--save-state " +
                   Path("a.state"),
               "s.wav");
    const auto bytes = host::ReadBytes(Path("a.state"));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{2, 0,    0, 0, 100, 0, 0, 0, 0, 2, 0,
                                                0, 0xA9, 0, 0, 0,   0, 0, 0, 0, 0}))
        << "Type 30 is stored clamped to 100; the switch is off";
    RenderWith("--signal impulse --seconds 0.01 --load-state " + Path("a.state") +
                   " --save-state " + Path("b.state"),
               "t.wav");
    EXPECT_EQ(host::ReadBytes(Path("b.state")), bytes);
}

TEST_F(Render, MonoIsDuplicatedAndOtherLayoutsAreRefused) {
    Audio mono = host::GenerateSignal("noise", 0.1, 48000);
    Audio one;
    one.rate = 48000;
    one.channels = 1;
    for (std::size_t i = 0; i < mono.samples.size(); i += 2)
        one.samples.push_back(mono.samples[i]);
    host::WriteAudioFile(Path("mono.wav"), one);
    const Audio out = RenderWith("--in " + Path("mono.wav"));
    EXPECT_EQ(out.rate, 48000);
    ASSERT_EQ(out.samples.size(), 2 * one.samples.size());
    for (std::size_t i = 0; i < one.samples.size(); ++i)
        ASSERT_EQ(out.samples[2 * i], out.samples[2 * i + 1]);

    Audio three;
    three.channels = 3;
    three.samples.assign(300, 0.1f);
    host::WriteAudioFile(Path("three.wav"), three);
    const HostRun run = RunHost("render --in " + Path("three.wav") + " --out " + Path("x.wav"));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("3 channels"), std::string::npos) << run.output;
}

TEST_F(Render, TheFilesRateReachesThePlugInSoTheOffsetIsRemoved) {
    Audio offset;
    offset.rate = 48000;
    offset.channels = 2;
    offset.samples.assign(2 * 48000, 0.25f);
    host::WriteAudioFile(Path("dc.wav"), offset);
    const Audio out = RenderWith("--in " + Path("dc.wav"), "o.wav");
    EXPECT_EQ(out.rate, 48000);
    EXPECT_LT(std::fabs(out.samples.back()), 1e-3) << "the switch is on by default";

    const Audio told = RenderWith("--in " + Path("dc.wav") + " --rate 44100", "told.wav");
    EXPECT_EQ(told.rate, 48000) << "a file keeps its rate; --rate is what the plug-in is told";
}

TEST_F(Render, CommentsMayPrecedeTheAutomationHeader) {
    std::ofstream(Path("auto.csv"))
        << "# a gain ramp\nframe,parameter,value\n0,Gain,0\n100,3,1024\n";
    RenderWith("--signal noise --seconds 0.01 --automation " + Path("auto.csv"));
}

TEST_F(Render, BadOptionsAreClearErrors) {
    std::ofstream(Path("bad.csv")) << "10,Type\n";
    struct {
        std::string options;
        const char* says;
    } cases[] = {
        {"--signal noise", "--out FILE.wav is required"},
        {"--signal hum --out x.wav", "unknown signal"},
        {"--in a.wav --signal noise --out x.wav", "exactly one of"},
        {"--signal noise --set Volume=3 --out x.wav", "unknown parameter"},
        {"--signal noise --set Freq=abc --out x.wav", "not a number"},
        {"--signal noise --set-fraction Freq=2 --out x.wav", "fraction 0..1"},
        {"--signal noise --center maybe --out x.wav", "on or off"},
        {"--signal noise --block 0 --out x.wav", "--block"},
        {"--signal noise --automation " + Path("bad.csv") + " --out x.wav", "bad.csv:1"},
        {"--in /nonexistent.wav --out x.wav", "cannot read"},
        {"--signal sine:1000abc --out x.wav", "sine frequency"},
        {"--signal noise --seconds 86000 --rate 768000 --out x.wav", "at most 2^31 frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // In the test's folder: a mistake found after the output was opened leaves it there.
        const HostRun run = Run("render " + c.options);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

} // namespace
} // namespace tandem::test

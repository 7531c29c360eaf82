// tandem-host render against an independent evaluation of the filter, and its options.
#include "host/audio_file.h"
#include "host/command_line.h"
#include "host/render_job.h"
#include "plugin/factory_presets.h"
#include "tests/host/run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace tandem::test {
namespace {

using host::Audio;

class Render : public InFolder {
protected:
    // A failed run is recorded but does not stop the helper, which still goes on to read the file.
    // A test that expects a refusal calls RunHost or Run directly.
    Audio RenderWith(const std::string& options, const char* name = "out.wav") {
        const HostRun run = RunHost("render " + options + " --out " + Path(name));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return host::ReadAudioFile(Path(name));
    }
};

// The filter as documented, in double precision throughout: parameter mapping, cookbook
// A generated signal read a block at a time (as render streams it) is the signal made whole,
// whatever the blocks: the noise's generator runs across block edges, the sweep's time base
// counts frames from the start.
TEST(SignalSource, ReadInBlocksGivesTheSignalMadeWhole) {
    for (const char* kind : {"noise", "sine:997", "impulse", "sweep"}) {
        SCOPED_TRACE(kind);
        const host::Audio whole = host::GenerateSignal(kind, 0.05, 48000);
        const auto source = host::MakeSignalSource(kind, 0.05, 48000);
        ASSERT_EQ(source->Frames(), whole.Frames());
        std::vector<float> streamed;
        std::vector<float> block(2 * 301);
        for (std::int64_t n = 1;; n = n % 300 + 7) {
            const std::int64_t got = source->ReadStereo(block.data(), n);
            if (got == 0) break;
            streamed.insert(streamed.end(), block.begin(), block.begin() + 2 * got);
        }
        EXPECT_TRUE(streamed == whole.samples);
    }
    EXPECT_THROW(host::MakeSignalSource("square", 1, 48000), host::UsageError);
}

// coefficients (rounded to float as the plug-in stores them) and the recurrence.
std::vector<double> ReferenceHighPass(const std::vector<float>& in, int freqValue, int qValue) {
    const double x = freqValue / 1024.0;
    // This runs from 0 to 100 as the value goes from 0 to 1024, so the frequency below runs from
    // 10 to 16000 Hz. Freq 700 gives about 3600 Hz.
    const float p = static_cast<float>(std::exp(x * std::log(101.0)) - 1);
    const float frequency = static_cast<float>(159.9 * p + 10);
    const float resonance = static_cast<float>(qValue / 1024.0);
    const double w = frequency * 2 * M_PI / 44100;
    // Q 400 gives 400 / 1024 * 18.9 + 0.1, about 7.48.
    const double q = resonance * 18.9 + 0.1;
    const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
    const double a0 = 1 + alpha;
    const double b1 = static_cast<float>(-(1 + c) / a0);
    // Halving a float is exact here, so b0 + b1 + b2 is exactly 0 and a constant input adds
    // nothing to the output once the filter has settled. Computing b0 from the cosine again could
    // round differently and lose that.
    const double b0 = static_cast<float>(-b1 * 0.5), b2 = b0;
    const double a1 = static_cast<float>(-2 * c / a0), a2 = static_cast<float>((1 - alpha) / a0);
    std::vector<double> out(in.size());
    // The samples are interleaved, left first, so each channel takes every second one and starts
    // with its own zero history.
    for (int ch = 0; ch < 2; ++ch) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t i = ch; i < in.size(); i += 2) {
            const double xn = in[i];
            const double y = b0 * xn + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older values move first; assigning x1 or y1 before x2 or y2 would lose the
            // previous sample.
            x2 = x1, x1 = xn, y2 = y1, y1 = y;
            out[i] = y;
        }
    }
    return out;
}

TEST_F(Render, MatchesAnIndependentEvaluationOfTheFilter) {
    // The switch is off because the reference has no offset removal. A block of 173 does not
    // divide the 22050 frames: after 127 full blocks a last one of 79 is left, so the filter's
    // history must carry across blocks and a short block must work.
    const Audio out = RenderWith("--signal noise --seconds 0.5 --center off --set Type=300 "
                                 "--set Freq=700 --set Q=400 --block 173");
    // The same call stands in for the program's input, so the signal must come out the same on
    // every run for a given name, length and rate.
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

TEST_F(Render, FactoryPresetsSetEveryValueAndGoBeforeSetAndCenter) {
    const std::string impulse = "--signal impulse --seconds 0.01 --save-state " + Path("p.state");
    for (const FactoryPreset& preset : kFactoryPresets) {
        SCOPED_TRACE(preset.name);
        RenderWith(impulse + " --preset " + preset.name);
        const auto record = FactoryPresetRecord(preset);
        EXPECT_EQ(host::ReadBytes(Path("p.state")),
                  std::vector<std::uint8_t>(record.begin(), record.end()));
    }
    RenderWith(impulse + " --preset peaking --set Gain=0 --center off");
    EXPECT_EQ(host::ReadBytes(Path("p.state")),
              (std::vector<std::uint8_t>{2, 0,    0, 0, 0x58, 2, 0, 0, 0, 2, 0,
                                         0, 0xA9, 0, 0, 0,    0, 0, 0, 0, 0}));

    const HostRun unknown =
        RunHost("render --signal noise --out " + Path("x.wav") + " --preset loud");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.output.find("no factory preset 'loud'; the presets are notch-16k, "
                                  "lowpass-1k,"),
              std::string::npos)
        << unknown.output;
}

TEST_F(Render, MonoIsDuplicatedAndOtherLayoutsAreRefused) {
    Audio mono = host::GenerateSignal("noise", 0.1, 48000);
    Audio one;
    one.rate = 48000;
    one.channels = 1;
    // The generated signal is stereo; every second sample, from the first, is its left channel.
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
    // The 300 samples make 100 whole frames, so the number of channels is what the program has to
    // refuse.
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
    // The default low pass lets a constant through at full level, so with the switch off the last
    // sample would stay near 0.25.
    EXPECT_LT(std::fabs(out.samples.back()), 1e-3) << "the switch is on by default";

    const Audio told = RenderWith("--in " + Path("dc.wav") + " --rate 44100", "told.wav");
    EXPECT_EQ(told.rate, 48000) << "a file keeps its rate; --rate is what the plug-in is told";
}

TEST_F(Render, CommentsMayPrecedeTheAutomationHeader) {
    // The rows name the same parameter in both ways, as Gain and as 3. Frame 100 lies within the
    // 441 frames rendered. The stream is a temporary, closed at the end of the statement, so the
    // file is complete before the program reads it.
    std::ofstream(Path("auto.csv"))
        << "# a gain ramp\nframe,parameter,value\n0,Gain,0\n100,3,1024\n";
    RenderWith("--signal noise --seconds 0.01 --automation " + Path("auto.csv"));
}

// Puts `bytes` into the file `name` of the folder.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A state record: version, the four raw values, and the flags byte when `flags` is 0..255.
std::string State(std::int32_t version, std::vector<std::int32_t> values, int flags) {
    std::string bytes;
    const auto put = [&](std::int32_t v) {
        for (int b = 0; b < 4; ++b)
            bytes += static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * b));
    };
    put(version);
    for (std::int32_t v : values)
        put(v);
    if (flags >= 0) bytes += static_cast<char>(flags);
    return bytes;
}

// Every mistake of a command line, an automation file or a state file is one line in the
// user's terms, with the exit status the rule of --help gives: 2 for a mistake in what was
// asked for, 1 for a failure. Odd input that can still be rendered is one warning line and
// the summary.
TEST_F(Render, MistakesAndOddInputSayWhatInOneLine) {
    const std::string usage = " (see tandem-host render --help)\n";
    Put(Path("text.wav"), "hello");
    Put(Path("short.csv"), "10,Type\n");
    Put(Path("late.csv"), "# a comment\nframe,parameter,value\n0,Q,3\n100,Gain,1025\n");
    Put(Path("volume.csv"), "0,Volume,3\n");
    Put(Path("negative.csv"), "-1,Freq,3\n");
    Put(Path("fraction.csv"), "0,Freq,0.5\n");
    Put(Path("clamp.csv"), "0,Freq,2000\n5,Gain,-4\n");
    Put(Path("past.csv"), "0,Freq,100\n441,Freq,200\n900,Freq,300\n");
    std::string random(1000, '\0');
    std::uint32_t x = 12345;
    for (char& c : random)
        c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    Put(Path("random.state"), random);
    Put(Path("tiny.state"), "abc");
    Put(Path("newer.state"), State(3, {100, 512, 169, 676}, 1));
    Put(Path("absurd.state"), State(1000000, {100, 512, 169, 676}, 1));
    Put(Path("cut.state"), State(2, {100, 512, 169, 676}, -1));
    Put(Path("long.state"), State(1, {100, 512, 169, 676}, 1));
    Put(Path("odd.state"), State(0, {100, 8192, 169, -5}, -1));
    Put(Path("flags.state"), State(2, {100, 512, 169, 676}, 0x81));
    Put(Path("older.state"), State(2, {30, 512, 169, 676}, 1)); // the older Type numbering

    const std::string noise = " --signal noise --seconds 0.01";
    const std::string summary = "wrote x.wav: 441 frames at 44100 Hz through ";
    const std::string defaults = "Low pass, Freq 1457 Hz (512), Q 3.22 (169), Center on";
    const struct {
        std::string options; // after "render --out x.wav" (after "render" when they have --out)
        int exitCode;
        std::string output;
    } cases[] = {
        // The command line.
        {"--out x.wav", 2,
         "tandem-host render: give exactly one of --in FILE and --signal KIND" + usage},
        {"--signal hum", 2,
         "tandem-host render: unknown signal 'hum' (noise, sine:HZ, impulse, sweep)" + usage},
        {"--in a.wav --signal noise", 2,
         "tandem-host render: give exactly one of --in FILE and --signal KIND" + usage},
        {"--in text.wav --seconds 2", 2,
         "tandem-host render: --seconds is the length of a --signal; a file keeps its own" + usage},
        {"--set Volume=3" + noise, 2,
         "tandem-host render: unknown parameter 'Volume' (Type, Freq, Q, Gain)" + usage},
        {"--set Freq=abc" + noise, 2,
         "tandem-host render: --set value is not a number: 'abc'" + usage},
        {"--set Freq=2000" + noise, 2,
         "tandem-host render: Freq=2000 is outside Freq's range 0..1024 (10 Hz to 16000 Hz); "
         "--clamp holds it at the nearest end" +
             usage},
        {"--set Type=99" + noise, 2,
         "tandem-host render: Type=99 is outside Type's range 100..700 (Low pass to High "
         "shelf); --clamp holds it at the nearest end" +
             usage},
        {"--set 3=-1" + noise, 2,
         "tandem-host render: Gain=-1 is outside Gain's range 0..1024 (-18.0 dB to 18.0 dB); "
         "--clamp holds it at the nearest end" +
             usage},
        {"--set Q=1025" + noise, 2,
         "tandem-host render: Q=1025 is outside Q's range 0..1024 (q 0.10 to 19.0, to 100.0 "
         "for the peak, slope 0.10 to 2.00 for the shelves); --clamp holds it at the nearest "
         "end" +
             usage},
        {"--set-fraction Freq=2" + noise, 2,
         "tandem-host render: --set-fraction takes a fraction 0..1, not 2" + usage},
        {"--center maybe" + noise, 2, "tandem-host render: --center takes on or off" + usage},
        {"--block 0" + noise, 2,
         "tandem-host render: --block must be 1 to 16777216, not 0" + usage},
        {"--rate 0" + noise, 2, "tandem-host render: --rate must be 1 to 4000000, not 0" + usage},
        {"--signal sine:1000abc", 2,
         "tandem-host render: sine frequency must be in 0..rate/2: sine:1000abc" + usage},
        {"--signal noise --seconds 86000 --rate 768000", 2,
         "tandem-host render: a generated signal holds at most 2^31 frames" + usage},
        {"--in missing.wav", 1, "tandem-host render: cannot read missing.wav: no such file\n"},
        {"--in text.wav", 1,
         "tandem-host render: cannot read text.wav: not an audio file, or of a format "
         "tandem-host does not read\n"},
        {"--in .", 1, "tandem-host render: cannot read .: it is a folder\n"},
        {"--out no/x.wav" + noise, 1, "tandem-host render: cannot write no/x.wav: no folder no\n"},
        {"--save-state no/s.state" + noise, 1,
         "tandem-host render: cannot write no/s.state: no folder no\n"},
        {"--set Freq=2000 --clamp" + noise, 0,
         "warning: Freq=2000 is held at 1024, the end of Freq's range 0..1024 (10 Hz to 16000 "
         "Hz)\n" +
             summary + "Low pass, Freq 16000 Hz (1024), Q 3.22 (169), Center on\n"},

        // Automation files: the line of the row at fault.
        {"--automation missing.csv" + noise, 1,
         "tandem-host render: cannot read missing.csv: no such file\n"},
        {"--automation short.csv" + noise, 2,
         "tandem-host render: short.csv:1: expected frame,parameter,value" + usage},
        {"--automation late.csv" + noise, 2,
         "tandem-host render: late.csv:4: Gain 1025 is outside Gain's range 0..1024 (-18.0 dB "
         "to 18.0 dB)" +
             usage},
        {"--automation volume.csv" + noise, 2,
         "tandem-host render: volume.csv:1: unknown parameter 'Volume' (Type, Freq, Q, Gain)" +
             usage},
        {"--automation negative.csv" + noise, 2,
         "tandem-host render: negative.csv:1: negative frame -1" + usage},
        {"--automation fraction.csv" + noise, 2,
         "tandem-host render: fraction.csv:1: the value is not an integer: '0.5'" + usage},
        {"--automation clamp.csv" + noise, 2,
         "tandem-host render: clamp.csv:1: Freq 2000 is outside Freq's range 0..1024 (10 Hz to "
         "16000 Hz)" +
             usage},
        {"--automation clamp.csv --clamp" + noise, 0,
         "warning: clamp.csv: 2 values held at the end of their range (line 1: Freq 2000 held "
         "at 1024)\n" +
             summary + defaults + ", then 2 automation rows\n"},
        {"--automation past.csv" + noise, 0,
         "warning: past.csv: 2 rows at or past the end of the input (441 frames), from line 2, "
         "change nothing\n" +
             summary + defaults + ", then 3 automation rows\n"},

        // State files: refused, or taken with a warning.
        {"--load-state missing.state" + noise, 1,
         "tandem-host render: cannot read missing.state: no such file\n"},
        {"--load-state random.state" + noise, 1,
         "tandem-host render: random.state is no saved state of this plug-in: 1000 bytes, where "
         "a state has 21 (20 in version 1)\n"},
        {"--load-state tiny.state" + noise, 1,
         "tandem-host render: tiny.state is no saved state: 3 bytes\n"},
        {"--load-state newer.state" + noise, 1,
         "tandem-host render: newer.state holds a state of version 3, newer than the versions 1 "
         "and 2 this plug-in reads\n"},
        {"--load-state absurd.state" + noise, 1,
         "tandem-host render: absurd.state is no saved state of this plug-in: it begins with "
         "version 1000000\n"},
        {"--load-state cut.state" + noise, 1,
         "tandem-host render: cut.state is cut short: 20 bytes, where a state of version 2 has "
         "21\n"},
        {"--load-state long.state" + noise, 1,
         "tandem-host render: long.state is no saved state of this plug-in: 21 bytes, where a "
         "state of version 1 has 20\n"},
        {"--load-state odd.state" + noise, 0,
         "warning: odd.state has odd values, which the plug-in takes: version 0, which no "
         "plug-in writes (it loads as version 1, Center off); Freq 8192 is outside 0..1024, "
         "taken as Freq 16000 Hz (1024); Gain -5 is outside 0..1024, taken as Gain -18.0 dB "
         "(0)\n" +
             summary + "Low pass, Freq 16000 Hz (1024), Q 3.22 (169), Center off\n"},
        {"--load-state flags.state" + noise, 0,
         "warning: flags.state has odd values, which the plug-in takes: flag bits 0x80 this "
         "plug-in does not know (ignored)\n" +
             summary + defaults + "\n"},
        {"--load-state older.state" + noise, 0,
         summary + "High pass (314), Freq 1457 Hz (512), Q 3.22 (169), Center on\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const bool out = c.options.find("--out") != std::string::npos;
        const HostRun run = Run(std::string("render ") + (out ? "" : "--out x.wav ") + c.options);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, c.output);
    }
}

// The editor loads a user's state through the same checks: a file the plug-in would refuse
// stops it before a window opens, odd values are said once.
TEST_F(Render, TheEditorChecksItsStateAsRenderDoes) {
    Put(Path("tiny.state"), "abc");
    Put(Path("flags.state"), State(2, {100, 512, 169, 676}, 0x81));
    const HostRun refused = Run("editor --screenshot e.png --state tiny.state");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, "tandem-host editor: tiny.state is no saved state: 3 bytes\n");
    const HostRun odd = Run("editor --screenshot e.png --state flags.state");
    EXPECT_EQ(odd.exitCode, 0);
    EXPECT_NE(odd.output.find("warning: flags.state has odd values, which the plug-in takes: "
                              "flag bits 0x80 this plug-in does not know (ignored)\n"),
              std::string::npos)
        << odd.output;
}

// The file render writes is a function of the input, the settings and the version: nothing
// of the time or the run gets in. In the plain form the WAVE format gives float data: an
// 18-byte format chunk, a fact chunk with the frame count, the data, and no other chunk, which
// sox reads without a warning.
TEST_F(Render, TheSameJobGivesTheSameBytesInTheStandardFloatForm) {
    std::ofstream(Path("auto.csv")) << "0,Freq,100\n300,Type,600\n";
    const struct {
        const char* options;
        std::int64_t frames;
    } cases[] = {
        {"--signal noise --seconds 0.05 --set Q=700 --automation auto.csv", 2205},
        {"--signal sweep --seconds 0.01 --rate 96000 --center off", 960},
        {"--signal impulse --seconds 0", 0},
        {"--signal sine:100 --seconds 0.001 --rate 4000000", 4000},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        ASSERT_EQ(Run("render --out a" + std::to_string(i) + ".wav " + cases[i].options).exitCode,
                  0);
    // A second apart at least, so that a time stamp to the second would differ.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.options);
        const std::string aFile = Path("a" + std::to_string(i) + ".wav");
        ASSERT_EQ(Run("render --out b.wav " + std::string(c.options)).exitCode, 0);
        const std::vector<std::uint8_t> a = host::ReadBytes(aFile);
        EXPECT_EQ(a, host::ReadBytes(Path("b.wav")));

        ASSERT_EQ(a.size(), 58 + 8 * static_cast<std::size_t>(c.frames));
        const std::string head(a.begin(), a.begin() + 58);
        EXPECT_EQ(head.substr(0, 4), "RIFF");
        EXPECT_EQ(head.substr(12, 8), std::string("fmt \x12\0\0\0", 8)) << "18-byte fmt chunk";
        EXPECT_EQ(head.substr(20, 2), std::string("\x03\0", 2)) << "IEEE float";
        EXPECT_EQ(head.substr(36, 2), std::string("\0\0", 2)) << "no extension";
        EXPECT_EQ(head.substr(38, 8), std::string("fact\x04\0\0\0", 8));
        EXPECT_EQ(head.substr(50, 4), "data");

        for (const char* tool : {"soxi", "sox --i"}) {
            SCOPED_TRACE(tool);
            const HostRun info = RunCommand(std::string(tool) + " " + aFile);
            EXPECT_EQ(info.exitCode, 0) << info.output;
            EXPECT_EQ(info.output.find("WARN"), std::string::npos) << info.output;
            EXPECT_NE(info.output.find("32-bit Floating Point PCM"), std::string::npos)
                << info.output;
        }
    }
}

} // namespace
} // namespace tandem::test

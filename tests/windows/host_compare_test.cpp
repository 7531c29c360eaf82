// The Windows reference host and plug-in under Wine against the Linux ones: the same
// commands must print the same, render the same samples and save the same state bytes.
#include "host/wav_file.h"
#include "tests/support/child_program.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Outcome = tandem::test::CommandResult;

// Windows programs' lines end as on Linux here.
Outcome Execute(const std::string& command) {
    return tandem::test::RunCommand(command, true);
}

Outcome Linux(const std::string& arguments) {
    return Execute(TANDEM_LINUX_HOST " " + arguments);
}
Outcome Windows(const std::string& arguments) {
    return Execute(TANDEM_WINE_RUN " tandem-host.exe " + arguments);
}

// A Linux path as the Windows host sees it (Wine maps the root to drive Z:).
std::string WinePath(const std::string& path) {
    return "Z:" + path;
}

TEST(WindowsHost, InfoAndProtocolCheckAnswerAsOnLinux) {
    for (const char* command : {"info", "protocol-check", "protocol-check --trace"}) {
        SCOPED_TRACE(command);
        const Outcome onLinux = Linux(command);
        const Outcome onWindows = Windows(command);
        EXPECT_EQ(onLinux.exitCode, 0) << onLinux.output;
        EXPECT_EQ(onWindows.exitCode, 0) << onWindows.output;
        EXPECT_EQ(onWindows.output, onLinux.output);
    }
}

TEST(WindowsHost, RefusesWhatIsNoPlugIn) {
    const struct {
        std::string plugin;
        const char* says;
    } cases[] = {
        {"Z:/nonexistent/TandemPlug.dll", "no plug-in file"},
        {WinePath(TANDEM_WIN32_BIN "/tandem-host.exe"), "without the entry CreatePlugInstance"},
        {WinePath(TANDEM_WIN32_BIN "/../CMakeCache.txt"), "not a loadable library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        const Outcome outcome = Windows("info --plugin '" + c.plugin + "'");
        EXPECT_NE(outcome.exitCode, 0);
        EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
    }
}

std::vector<std::uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A folder of this test's files, which both hosts reach: the Windows host as Z:.
class Exchange : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/tandem-win32-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root_ = name;
        // A name outside every 8-bit code page: the Windows host's arguments and file names
        // must carry UTF-8 all the way.
        dir_ = root_ + "/Übergabe✓交換";
        std::filesystem::create_directories(dir_);
        // The input both hosts read: 24-bit PCM through libsndfile on Linux and through the
        // host's own reader on Windows; noise, a step and silence, so the filter rings out.
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        SNDFILE* f = sf_open(In().c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<float> samples(2 * 6000);
        std::uint32_t x = 12345;
        for (std::size_t i = 0; i < 2 * 4000; ++i) {
            x = x * 1664525u + 1013904223u;
            samples[i] = float(std::int32_t(x) / 4294967296.0);
        }
        for (std::size_t i = 2 * 4000; i < 2 * 4500; ++i)
            samples[i] = i % 2 ? -0.25f : 0.75f;
        sf_writef_float(f, samples.data(), sf_count_t(samples.size() / 2));
        sf_close(f);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::string File(const std::string& name) const { return dir_ + "/" + name; }
    std::string In() const { return File("in.wav"); }

    // Renders with both hosts; each writes its output and saved state into the folder.
    void RenderBoth(const std::string& options, const std::string& tag) {
        const Outcome onLinux =
            Linux("render --in " + In() + " --out " + File(tag + "-linux.wav") + " --save-state " +
                  File(tag + "-linux.state") + " " + options);
        ASSERT_EQ(onLinux.exitCode, 0) << onLinux.output;
        const Outcome onWindows =
            Windows("render --in " + WinePath(In()) + " --out " + WinePath(File(tag + "-win.wav")) +
                    " --save-state " + WinePath(File(tag + "-win.state")) + " " + options);
        ASSERT_EQ(onWindows.exitCode, 0) << onWindows.output;
    }

    // The largest difference between the two outputs, after checking their shape.
    void ExpectSameSamples(const std::string& linuxFile, const std::string& windowsFile,
                           std::size_t frames = 6000) {
        const tandem::host::Audio a = tandem::host::DecodeWav(Slurp(linuxFile), linuxFile);
        const tandem::host::Audio b = tandem::host::DecodeWav(Slurp(windowsFile), windowsFile);
        EXPECT_EQ(a.rate, b.rate);
        EXPECT_EQ(a.channels, b.channels);
        ASSERT_EQ(a.samples.size(), b.samples.size());
        ASSERT_EQ(a.samples.size(), 2 * frames);
        double worst = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < a.samples.size(); ++i) {
            // Float rounding: a few units in the last place of the larger value.
            const double scale =
                std::max({std::fabs(double(a.samples[i])), std::fabs(double(b.samples[i])), 1e-3});
            const double d = std::fabs(double(a.samples[i]) - double(b.samples[i])) / scale;
            if (d > worst) worst = d, at = i;
        }
        EXPECT_LE(worst, 8 * 1.1920929e-7) << "at sample " << at << ": " << a.samples[at]
                                           << " on Linux, " << b.samples[at] << " on Windows";
        RecordProperty("largest_relative_difference", std::to_string(worst));
    }

    std::string root_, dir_;
};

TEST_F(Exchange, RenderMatchesLinuxSampleForSampleAndSavesTheSameState) {
    const struct {
        const char* tag;
        const char* options;
    } cases[] = {
        {"defaults", ""},
        {"lowpass-resonant", "--set Type=100 --set Freq=300 --set Q=1024"},
        {"bandpass", "--set Type=200 --set Freq=700 --set Q=600 --center off"},
        {"highpass", "--set Type=300 --set Freq=100 --set Q=0"},
        {"notch", "--set Type=400 --set Freq=512 --set Q=900"},
        {"lowshelf", "--set Type=500 --set Gain=0 --set Q=1024"},
        {"peaking", "--set Type=600 --set Gain=1024 --set Q=1024 --center off"},
        {"highshelf", "--set Type=700 --set Gain=900 --set Freq=1024"},
        {"fractions", "--set-fraction Type=0.5 --set-fraction Freq=0.25 --set-fraction Gain=0.8"},
        {"rate-48k-block-1", "--rate 48000 --block 1 --set Type=600 --set Gain=100"},
        {"block-7", "--block 7 --set Type=300 --set Freq=800"},
        {"block-4096", "--block 4096 --set Type=100 --set Freq=50"},
        // The host refuses raw values outside the ranges; a state file still brings them.
        {"out-of-range", "--load-state @odd.state"},
        {"automation", "--automation @automation.csv --block 64"},
    };
    {
        std::ofstream csv(File("automation.csv"));
        csv << "frame,parameter,value\n0,Type,600\n1000,Gain,1024\n2500,Freq,100\n"
               "2501,Type,700\n4100,Q,1024\n";
    }
    {
        // Version 2: Type 900, Freq 5000, Q -40, Gain 2000000, Center on.
        const std::uint8_t odd[21] = {2, 0,    0,    0,    0x84, 3,    0,    0,    0x88, 0x13, 0,
                                      0, 0xD8, 0xFF, 0xFF, 0xFF, 0x80, 0x84, 0x1E, 0,    1};
        std::ofstream(File("odd.state"), std::ios::binary)
            .write(reinterpret_cast<const char*>(odd), sizeof odd);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        std::string options = c.options;
        // The input files under their own names on each side.
        std::string linuxOptions = options, windowsOptions = options;
        for (const std::string name : {"automation.csv", "odd.state"}) {
            const std::string marker = "@" + name;
            const auto at = options.find(marker);
            if (at == std::string::npos) continue;
            linuxOptions.replace(at, marker.size(), File(name));
            windowsOptions.replace(at, marker.size(), WinePath(File(name)));
        }
        const Outcome onLinux = Linux("render --in " + In() + " --out " + File("linux.wav") +
                                      " --save-state " + File("linux.state") + " " + linuxOptions);
        ASSERT_EQ(onLinux.exitCode, 0) << onLinux.output;
        const Outcome onWindows =
            Windows("render --in " + WinePath(In()) + " --out " + WinePath(File("win.wav")) +
                    " --save-state " + WinePath(File("win.state")) + " " + windowsOptions);
        ASSERT_EQ(onWindows.exitCode, 0) << onWindows.output;
        ExpectSameSamples(File("linux.wav"), File("win.wav"));
        const std::vector<std::uint8_t> state = Slurp(File("win.state"));
        EXPECT_EQ(state.size(), 21u);
        EXPECT_EQ(state, Slurp(File("linux.state")));
    }
}

TEST_F(Exchange, DefaultStateIsTheDocumentedBytes) {
    RenderBoth("", "defaults");
    const std::vector<std::uint8_t> want = {0x02, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00,
                                            0x00, 0x00, 0x02, 0x00, 0x00, 0xA9, 0x00,
                                            0x00, 0x00, 0xA4, 0x02, 0x00, 0x00, 0x01};
    EXPECT_EQ(Slurp(File("defaults-win.state")), want);
    EXPECT_EQ(Slurp(File("defaults-linux.state")), want);
}

// The host's own test signals come out the same from both builds' maths libraries.
TEST_F(Exchange, GeneratedSignalsMatch) {
    for (const char* signal : {"noise", "sweep", "sine:997", "impulse"}) {
        SCOPED_TRACE(signal);
        const std::string options =
            std::string(" --signal ") + signal + " --seconds 0.13605 --set Type=600 --set Q=1000";
        const Outcome onLinux = Linux("render --out " + File("gen-linux.wav") + options);
        ASSERT_EQ(onLinux.exitCode, 0) << onLinux.output;
        const Outcome onWindows =
            Windows("render --out " + WinePath(File("gen-win.wav")) + options);
        ASSERT_EQ(onWindows.exitCode, 0) << onWindows.output;
        ExpectSameSamples(File("gen-linux.wav"), File("gen-win.wav"));
    }
}

// Longer than one of the host's reading chunks, mono 16-bit: the Windows reader streams
// across chunk boundaries and spreads the channel as libsndfile's path does.
TEST_F(Exchange, LongMonoFilesStreamInChunks) {
    constexpr std::size_t kFrames = 150001;
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(File("long.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> samples(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i)
        samples[i] = float(((i * 2654435761u) >> 16) % 65536) / 65536.0f - 0.5f;
    sf_writef_float(f, samples.data(), sf_count_t(kFrames));
    sf_close(f);

    const std::string options = " --block 300 --set Type=300 --set Freq=600 --set Q=700";
    const Outcome onLinux =
        Linux("render --in " + File("long.wav") + " --out " + File("long-linux.wav") + options);
    ASSERT_EQ(onLinux.exitCode, 0) << onLinux.output;
    const Outcome onWindows = Windows("render --in " + WinePath(File("long.wav")) + " --out " +
                                      WinePath(File("long-win.wav")) + options);
    ASSERT_EQ(onWindows.exitCode, 0) << onWindows.output;
    ExpectSameSamples(File("long-linux.wav"), File("long-win.wav"), kFrames);
}

// A state saved by one build loads in the other: the loading side saves the same bytes again
// and renders what the saving side rendered.
TEST_F(Exchange, StateFilesCrossBetweenTheBuilds) {
    // Windows to Linux.
    RenderBoth("--set Type=500 --set Freq=200 --set Q=1000 --set Gain=50 --center off", "w");
    Outcome run =
        Linux("render --in " + In() + " --out " + File("w-loaded.wav") + " --load-state " +
              File("w-win.state") + " --save-state " + File("w-loaded.state"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Slurp(File("w-loaded.state")), Slurp(File("w-win.state")));
    ExpectSameSamples(File("w-loaded.wav"), File("w-win.wav"));

    // Linux to Windows.
    RenderBoth("--set Type=200 --set Freq=1000 --set Q=10 --set Gain=1000", "l");
    run = Windows("render --in " + WinePath(In()) + " --out " + WinePath(File("l-loaded.wav")) +
                  " --load-state " + WinePath(File("l-linux.state")) + " --save-state " +
                  WinePath(File("l-loaded.state")));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Slurp(File("l-loaded.state")), Slurp(File("l-linux.state")));
    ExpectSameSamples(File("l-linux.wav"), File("l-loaded.wav"));

    // Older records load the same on both: version 1 (no switch byte, DC removal off) with a
    // type in the older encoding (30 -> 314).
    Spit(File("v1.state"),
         {0x01, 0, 0, 0, 30, 0, 0, 0, 0x00, 0x01, 0, 0, 0x10, 0, 0, 0, 0x00, 0x03, 0, 0});
    run = Linux("render --in " + In() + " --out " + File("v1-linux.wav") + " --load-state " +
                File("v1.state") + " --save-state " + File("v1-linux.state"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    run = Windows("render --in " + WinePath(In()) + " --out " + WinePath(File("v1-win.wav")) +
                  " --load-state " + WinePath(File("v1.state")) + " --save-state " +
                  WinePath(File("v1-win.state")));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::uint8_t> upgraded = Slurp(File("v1-win.state"));
    EXPECT_EQ(upgraded, Slurp(File("v1-linux.state")));
    ASSERT_EQ(upgraded.size(), 21u);
    EXPECT_EQ(upgraded[0], 2);
    EXPECT_EQ(upgraded[4] | upgraded[5] << 8, 314);
    EXPECT_EQ(upgraded[20], 0);
    ExpectSameSamples(File("v1-linux.wav"), File("v1-win.wav"));
}

} // namespace

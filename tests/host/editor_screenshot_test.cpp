// tandem-host editor --screenshot: the editor's window drawn without a display, through the
// plug-in running headless and its preview: the whole window at each density (golden images at
// 96 and 192 dpi), and the state or factory preset it opens on.
#include "tests/host/run.h"
#include "tests/text/golden_image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tandem::test {
namespace {

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("editor-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// The window at a density's scale s: the panel (419 x 105 at 96 dpi) under a title bar of
// 24 and over two lines of 20, all of them s times as large.
int Scaled(int pixels96, double s) {
    return int(std::lround(pixels96 * s));
}

// The window at each density: the title bar with the plug-in's name, the editor with the
// defaults (Low pass, 1457 Hz, the Q gauge at 169, 5.8 dB, Center on) and the empty hint and
// status lines, every part scaled with the density, fonts and knob geometry included. A
// display makes no difference to the picture.
TEST(EditorScreenshot, TheWholeWindowAtEachDensity) {
    const struct {
        int dpi;
        double scale;
        bool golden;
    } cases[] = {{96, 1, true}, {120, 1.25, false}, {144, 1.5, false}, {192, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const std::string path = TempPath(std::to_string(c.dpi) + ".png");
        const std::string dpi = " --dpi " + std::to_string(c.dpi);
        const HostRun run = RunCommand(std::string("env -u DISPLAY ") + TANDEM_HOST_PATH +
                                       " editor --screenshot " + path + dpi);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        testing::Pixels p;
        ASSERT_TRUE(testing::ReadPng(path, p));
        EXPECT_EQ(p.width, Scaled(419, c.scale));
        EXPECT_EQ(p.height, Scaled(24, c.scale) + Scaled(105, c.scale) + 2 * Scaled(20, c.scale));
        if (c.golden) {
            EXPECT_TRUE(testing::MatchesGolden("editor_" + std::to_string(c.dpi), p, 24));
        }
        if (const char* display = std::getenv("DISPLAY"); display && *display) {
            const std::string shown = TempPath(std::to_string(c.dpi) + "-display.png");
            ASSERT_EQ(RunHost("editor --screenshot " + shown + dpi).exitCode, 0);
            testing::Pixels q;
            ASSERT_TRUE(testing::ReadPng(shown, q));
            std::filesystem::remove(shown);
            EXPECT_TRUE(q.width == p.width && q.height == p.height && q.bgra == p.bgra)
                << "the picture differs with a display";
        }
        std::filesystem::remove(path);
    }
}

// --state opens the editor on a saved state: the knobs and read-outs show the loaded values
// (Type 600 = Peaking, Gain 1024 = 18.0 dB), so the picture differs from the defaults'.
TEST(EditorScreenshot, OpensOnASavedState) {
    const std::string state = TempPath("state.bin"), path = TempPath("state.png"),
                      plain = TempPath("plain.png");
    ASSERT_EQ(RunHost("render --signal impulse --seconds 0.01 --set Type=600 --set Gain=1024 "
                      "--out " +
                      TempPath("x.wav") + " --save-state " + state)
                  .exitCode,
              0);
    const HostRun run = RunHost("editor --screenshot " + path + " --state " + state);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(RunHost("editor --screenshot " + plain).exitCode, 0);
    testing::Pixels loaded, defaults;
    ASSERT_TRUE(testing::ReadPng(path, loaded));
    ASSERT_TRUE(testing::ReadPng(plain, defaults));
    // The Type read-out (60, 31 + 24 of the title bar) and the Gain knob's sector differ.
    auto region = [](const testing::Pixels& px, int x0, int y0, int w, int h) {
        std::uint64_t sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                sum = sum * 1099511628211ull + px.At(x, y);
        return sum;
    };
    EXPECT_NE(region(loaded, 60, 55, 102, 14), region(defaults, 60, 55, 102, 14));
    EXPECT_NE(region(loaded, 172, 82, 46, 40), region(defaults, 172, 82, 46, 40));
    EXPECT_EQ(region(loaded, 225, 55, 102, 14), region(defaults, 225, 55, 102, 14))
        << "Freq was not in the state's change";

    // A factory preset goes after the state: the picture of the preset's own saved state.
    const std::string presetState = TempPath("preset.bin"), preset = TempPath("preset.png"),
                      reference = TempPath("reference.png");
    ASSERT_EQ(RunHost("render --signal impulse --seconds 0.01 --preset highshelf-10db --out " +
                      TempPath("x.wav") + " --save-state " + presetState)
                  .exitCode,
              0);
    ASSERT_EQ(
        RunHost("editor --screenshot " + preset + " --state " + state + " --preset highshelf-10db")
            .exitCode,
        0);
    ASSERT_EQ(RunHost("editor --screenshot " + reference + " --state " + presetState).exitCode, 0);
    testing::Pixels fromPreset, fromState;
    ASSERT_TRUE(testing::ReadPng(preset, fromPreset));
    ASSERT_TRUE(testing::ReadPng(reference, fromState));
    ASSERT_EQ(fromPreset.width, fromState.width);
    ASSERT_EQ(fromPreset.height, fromState.height);
    EXPECT_EQ(region(fromPreset, 0, 0, fromPreset.width, fromPreset.height),
              region(fromState, 0, 0, fromState.width, fromState.height));
    EXPECT_NE(region(fromPreset, 60, 55, 102, 14), region(loaded, 60, 55, 102, 14))
        << "the preset's High shelf replaces the state's Peaking";
    for (const std::string& f :
         {state, path, plain, TempPath("x.wav"), presetState, preset, reference})
        std::filesystem::remove(f);
    EXPECT_NE(RunHost("editor --screenshot " + path + " --state /nonexistent/state").exitCode, 0);
}

} // namespace
} // namespace tandem::test

// Response plots: the curves drawn where the textbook puts them, the texts of the title and
// the legend, and tandem-host plot and demo as a user runs them.
#include "graphics/dib.h"
#include "host/plot.h"
#include "plugin/params.h"
#include "tests/host/run.h"
#include "tests/host/textbook_biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace tandem::test {
namespace {

namespace fs = std::filesystem;
using namespace host;
using tandem::kParamFreq, tandem::kParamGain, tandem::kParamQ, tandem::kParamType;

// Settings not named in sets stay at the plug-in's defaults, which is how titles below can show a
// Q that no job sets.
RenderJob JobOf(std::vector<ParamSet> sets, bool center = false) {
    RenderJob job;
    job.rate = 44100;
    job.center = center;
    job.sets = std::move(sets);
    return job;
}

// The rows of column x whose colour is near `color`, averaged: the centre of a curve there.
double CurveRow(const TDIB& dib, int x, const TRect& panel, std::uint32_t color) {
    double sum = 0;
    int count = 0;
    for (int y = panel.Top; y < panel.Bottom; ++y) {
        const std::uint32_t p = dib.GetPixel(x, y);
        int distance = 0;
        // The distance is the largest difference in one of the three colour channels; the top byte
        // is left out, so the colours can be given without alpha.
        for (int shift : {0, 8, 16})
            distance =
                std::max(distance, std::abs(int(p >> shift & 0xFF) - int(color >> shift & 0xFF)));
        // The limit lets in the softened pixels at a curve's edge, and averaging then gives a
        // centre between rows: rows 100 and 101 give 100.5.
        if (distance < 48) sum += y, ++count;
    }
    // No row is negative, so -1 marks a column without the colour: it fails the comparisons with a
    // curve's row, and the legend search below tests for it.
    return count ? sum / count : -1;
}

// The text session is made once, before the first test's members, and outlives them all; the
// plug-in and the host are new for each test. Members are destroyed in reverse order, so the host
// goes before the plug-in module it was used with.
class Plots : public ::testing::Test {
protected:
    static void SetUpTestSuite() { text_ = new TextSession; }
    static void TearDownTestSuite() { delete text_; }
    PluginModule plugin_{DefaultPluginPath()};
    ReferenceHost host_{{.catalogueFolder = CatalogueFolder(), .quiet = true}};
    static TextSession* text_;
};
TextSession* Plots::text_ = nullptr;

TEST_F(Plots, CurvesAreDrawnWhereTheTextbookPutsThem) {
    // Low pass and high pass at 1 kHz, q 0.71, apart everywhere but at their corner.
    const std::vector<ParamSet> common = {{kParamFreq, 438, false}, {kParamQ, 33, false}};
    std::vector<RenderJob> jobs;
    // One job per type, in the order that the colours and the textbook filters below follow. By
    // the plug-in's mapping Freq 438 is about 1001 Hz, and Q 33 is 33 / 1024 * 18.9 + 0.1, about
    // 0.71.
    for (int type : {100, 300}) {
        jobs.push_back(JobOf(common));
        jobs.back().sets.push_back({kParamType, type, false});
    }
    const Plot plot = MeasurePlot(plugin_, host_, jobs, true);
    const std::unique_ptr<TDIB> dib = DrawPlot(plot);
    // The layout is built again with the jobs' rate and the phase panel, then fitted to the same
    // curves, so its positions can be compared with the picture's. A change to the rate or the
    // phase setting above has to be made here too.
    PlotLayout layout(44100, true);
    layout.FitDecibels(plot.curves);
    const std::uint32_t colors[] = {0xF2A33A, 0x4FC3F7};
    const TextbookBiquad filters[] = {{100, 438, 33, 676}, {300, 438, 33, 676}};
    // The frequencies keep away from 1 kHz, where both filters have the same magnitude and one
    // curve would cover the other.
    for (int curve = 0; curve < 2; ++curve)
        for (double hz : {30.0, 200.0, 5000.0, 15000.0}) {
            SCOPED_TRACE(testing::Message() << "curve " << curve << " at " << hz << " Hz");
            const std::complex<double> h = filters[curve].At(hz, 44100);
            const int x = static_cast<int>(std::lround(layout.XOf(hz)));
            const double db = 20 * std::log10(std::abs(h));
            // A level under the panel's lower edge has no row to compare. The high pass at 30 Hz
            // is at about -61 dB, 40 * log10(0.03), so it may drop out here; its phase is still
            // checked.
            if (db > layout.DbBottom()) {
                EXPECT_NEAR(CurveRow(*dib, x, layout.Magnitude(), colors[curve]), layout.YOfDb(db),
                            1.5);
            }
            EXPECT_NEAR(CurveRow(*dib, x, layout.Phase(), colors[curve]),
                        layout.YOfDegrees(std::arg(h) * 180 / M_PI), 1.5);
        }
    // Their legend entries under the frequency axis.
    ASSERT_GT(dib->Height(), layout.Height());
    for (std::uint32_t color : colors) {
        bool found = false;
        // Searches only the strip below the layout, column by column, since the same colours also
        // occur in the panels above it. CurveRow uses just the top and bottom of the rectangle.
        for (int x = 0; x < dib->Width() && !found; ++x)
            found = CurveRow(*dib, x, {0, layout.Height(), dib->Width(), dib->Height()}, color) > 0;
        EXPECT_TRUE(found) << std::hex << color;
    }
}

TEST_F(Plots, WhatAllCurvesShareIsTheTitleAndTheRestTheirLegend) {
    const ParamSet freq = {kParamFreq, 438, false};
    const struct {
        const char* what;
        std::vector<RenderJob> jobs;
        const char* title;
        std::vector<std::string> labels;
    } cases[] = {
        // Every setting in the user guide's units, its raw value after it; Q as what it sets
        // for the response.
        {"one curve",
         {JobOf({{kParamType, 500, false}, freq, {kParamGain, 853, false}})},
         "Plain Filter: Low shelf, Freq 1001 Hz (438), slope 0.41 (Q 169), Gain 12.0 dB (853)",
         {""}},
        {"two types",
         {JobOf({{kParamType, 100, false}, freq}), JobOf({{kParamType, 300, false}, freq})},
         "Plain Filter: Freq 1001 Hz (438), Q 3.22 (169)",
         {"Low pass", "High pass"}},
        // The gain counts only for the responses that have one; one raw Q is two q's here.
        {"gain and none",
         {JobOf({{kParamType, 600, false}, freq, {kParamGain, 853, false}}),
          JobOf({{kParamType, 400, false}, freq, {kParamGain, 853, false}})},
         "Plain Filter: Freq 1001 Hz (438)",
         {"Peaking, Q 0.31 (169), Gain 12.0 dB (853)", "Notch, Q 3.22 (169)"}},
        {"the ends of Q",
         {JobOf({{kParamType, 200, false}, freq, {kParamQ, 0, false}}),
          JobOf({{kParamType, 200, false}, freq, {kParamQ, 1024, false}}),
          JobOf({{kParamType, 600, false}, freq, {kParamQ, 1024, false}, {kParamGain, 0, false}}),
          JobOf({{kParamType, 700, false}, freq, {kParamQ, 1024, false}, {kParamGain, 0, false}})},
         "Plain Filter: Freq 1001 Hz (438)",
         {"Band pass, Q 0.10 (0)", "Band pass, Q 19.0 (1024)",
          "Peaking, Q 100.0 (1024), Gain -18.0 dB (0)",
          "High shelf, slope 2.00 (Q 1024), Gain -18.0 dB (0)"}},
        {"a type between the responses' own values",
         {JobOf({{kParamType, 150, false}, freq}), JobOf({{kParamType, 200, false}, freq})},
         "Plain Filter: Freq 1001 Hz (438), Q 3.22 (169)",
         {"Low pass (150)", "Band pass"}},
        {"the switch",
         {JobOf({}, true), JobOf({})},
         "Plain Filter: Low pass, Freq 1457 Hz (512), Q 3.22 (169)",
         {"Center on", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Plot plot = MeasurePlot(plugin_, host_, c.jobs, false);
        EXPECT_EQ(plot.title, c.title);
        ASSERT_EQ(plot.curves.size(), c.labels.size());
        for (std::size_t i = 0; i < c.labels.size(); ++i)
            EXPECT_EQ(plot.curves[i].label, c.labels[i]);
    }
}

// tandem-host plot and demo, run in a folder of their own.
class PlotCommand : public InFolder {
protected:
    // A file that cannot be opened gives an empty string, so the exit codes of the runs are
    // asserted before two results are compared.
    std::string Bytes(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(PlotCommand, TheSettingOptionsMeanWhatTheyMeanForRender) {
    // The state of an instance with Type 300 and everything else at its defaults, switch on.
    ASSERT_EQ(Run("render --signal impulse --seconds 0.01 --set Type=300 --out s.wav "
                  "--save-state s.state")
                  .exitCode,
              0);
    // Equal bytes mean equal titles and legends as well as equal curves. The saved state has the
    // switch on, yet its plot equals one without --center, so a state does not bring its switch
    // along. A --compare setting takes the place of the --set for the same parameter, and the
    // --set alone adds no curve. Fraction 0.5 is 0.5 * 1024 = 512, and parameter 0 is Type.
    const struct {
        const char* options;
        const char* sameAs; // a plot these options must draw byte for byte
    } cases[] = {
        {"--load-state s.state", "--set Type=300"},
        {"--compare state=s.state", "--set Type=300"},
        {"--set Type=300 --compare Type=100", "--set Type=100"},
        {"--set-fraction Freq=0.5", "--set Freq=512"},
        {"--center off", ""}, // the filter's own response unless asked
        {"--rate=44100 --set 0=100", "--set Type=100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(Run(std::string("plot --out a.png ") + c.options).exitCode, 0);
        ASSERT_EQ(Run(std::string("plot --out b.png ") + c.sameAs).exitCode, 0);
        EXPECT_EQ(Bytes("a.png"), Bytes("b.png"));
    }
    // b.png is still the picture from the last row, Type=100, which is also the default type. The
    // switch is therefore the only difference between the two files; a new last row must keep that
    // so.
    ASSERT_EQ(Run("plot --out a.png --center on").exitCode, 0);
    EXPECT_NE(Bytes("a.png"), Bytes("b.png"));

    // The picture as a host writes it: a PNG as large as its layout.
    ASSERT_EQ(Run("plot --out p.png --phase --rate 96000").exitCode, 0);
    TDIB png;
    png.LoadFromFile(Path("p.png"));
    // A single curve has no legend, so the picture is exactly as high as the layout; with several
    // curves it is higher.
    const PlotLayout layout(96000, true);
    EXPECT_EQ(png.Width(), layout.Width());
    EXPECT_EQ(png.Height(), layout.Height());
}

TEST_F(PlotCommand, BadOptionsAreClearErrors) {
    const struct {
        const char* options;
        int exitCode;
        const char* says;
    } cases[] = {
        {"--set Type=300", 2, "--out FILE.png is required"},
        {"--out a.png --rate 100", 2, "at least 200"},
        {"--out a.png --rate 5000000", 2, "--rate must be 1 to 4000000"},
        {"--out a.png --set-fraction Freq=2", 2, "fraction 0..1"},
        {"--out a.png --compare Volume=3", 2, "unknown parameter 'Volume'"},
        {"--out a.png --compare Q=1.5", 2, "must be a 32-bit integer"},
        {"--out a.png --compare state=", 2, "needs a file"},
        {"--out a.png --set Freq=1025", 2,
         "Freq=1025 is outside Freq's range 0..1024 (10 Hz to 16000 Hz)"},
        {"--out a.png --compare Gain=-1", 2, "Gain=-1 is outside Gain's range 0..1024"},
        {"--out a.png --compare Gain=-1 --clamp", 0, "warning: Gain=-1 is held at 0"},
        {"--out b.png --load-state a.png", 1, "a.png is no saved state of this plug-in"},
        {"--out a.png --compare state=/nonexistent.state", 1, "cannot read /nonexistent.state"},
        {"--out /nonexistent/a.png", 1, "cannot write /nonexistent/a.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const HostRun run = Run(std::string("plot ") + c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST_F(PlotCommand, TheDemoWritesEachSettingsSoundAndPictureAndSaysWhere) {
    const HostRun run = Run("demo --out sounds --pictures pictures");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const char* files[] = {
        "sounds/noise-lowpass-1k.wav",     "pictures/response-lowpass-1k.png",
        "sounds/sweep-highshelf-10db.wav", "pictures/response-highshelf-10db.png",
        "pictures/compare-types.png",      "pictures/compare-q.png",
        "sounds/defaults.state",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(fs::is_regular_file(Path(file)));
        EXPECT_NE(run.output.find(std::string("wrote ") + file), std::string::npos) << run.output;
    }
    int plots = 0;
    // Counts the names that do not begin with "editor", so a missing plot or a stray file in the
    // folder changes the total.
    for (const auto& entry : fs::directory_iterator(dir_ / "pictures"))
        plots += entry.path().filename().string().rfind("editor", 0) != 0;
    EXPECT_EQ(plots, 10); // eight settings and two comparisons
    // The editor's picture, through tandem-host editor --screenshot.
    EXPECT_TRUE(fs::is_regular_file(Path("pictures/editor.png")));
    // Only the path is looked for here, without the "wrote " that the files above must have before
    // theirs.
    EXPECT_NE(run.output.find("pictures/editor.png"), std::string::npos) << run.output;
}

} // namespace
} // namespace tandem::test

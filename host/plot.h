// Response plots: the magnitude (and phase) of one or more settings of the plug-in on a
// log-frequency axis from 10 Hz to half the rate, drawn with the GUI library's own bitmaps,
// vector renderer and named font styles, and written as PNG files.
//
//   1. MeasurePlot: one curve per job, measured through the protocol (host/response.h), with
//      the settings all curves share as the title and the others as the legend
//   2. DrawPlot / WritePlotPng: the picture, laid out by PlotLayout
// GUI thread only: text goes through the text module, which WritePlotPng starts when needed.
#pragma once

#include "graphics/dib.h"
#include "host/response.h"

#include <memory>
#include <string>
#include <vector>

namespace tandem::host {

inline constexpr double kPlotLowHz = 10;

struct PlotCurve {
    std::string label;                 // its legend entry; a legend shows from two curves on
    std::vector<ResponsePoint> points; // ascending frequency
};

struct Plot {
    double rate = 44100;
    bool phase = false; // a phase panel under the magnitude
    std::string title;  // the settings every curve shares
    std::vector<PlotCurve> curves;
};

// Where everything goes: the panels, the axes' mappings and the dB range.
class PlotLayout {
public:
    PlotLayout(double rate, bool phase);
    // The dB axis: a span fitted to the curves' range, on a 6 or 12 dB grid.
    void FitDecibels(const std::vector<PlotCurve>& curves);
    // Room at the bottom for that many rows of legend entries.
    void SetLegendRows(int rows);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const TRect& Magnitude() const { return magnitude_; }
    const TRect& Phase() const { return phase_; } // empty without a phase panel
    double XOf(double hz) const;
    double HzOf(double x) const;
    double YOfDb(double db) const;
    double YOfDegrees(double degrees) const;
    // The frequencies at the panels' pixel column boundaries, from 10 Hz to half the rate.
    std::vector<double> ColumnEdges() const;
    double DbTop() const { return dbTop_; }
    double DbBottom() const { return dbBottom_; }
    double DbStep() const { return dbStep_; }
    double Nyquist() const { return nyquist_; }
    int LegendHeight() const { return legendHeight_; }

private:
    double nyquist_;
    int width_, height_, legendHeight_ = 0;
    TRect magnitude_, phase_;
    double dbTop_ = 6, dbBottom_ = -30, dbStep_ = 6;
};

// Measures the response of each job (through its own instance; the rate of the first, 44100 Hz
// when it has none) and lays the texts out: what all the jobs share becomes the title, what
// tells them apart their legend entries. A response cut short is reported on stderr.
Plot MeasurePlot(const PluginModule& plugin, ReferenceHost& host,
                 const std::vector<RenderJob>& jobs, bool phase);

// The text module started for the pictures drawn while it lives, and stopped with it (before
// the process exits, which would otherwise free the styles after their library). Throws with
// the reason when the font library is missing. Does nothing when the module already runs.
class TextSession {
public:
    TextSession();
    ~TextSession();
    TextSession(const TextSession&) = delete;
    TextSession& operator=(const TextSession&) = delete;

private:
    bool started_ = false;
};

// The picture of `plot`, 32-bit; the text module must be running.
std::unique_ptr<TDIB> DrawPlot(const Plot& plot);
// Draws `plot` and writes it as a PNG file, in a TextSession of its own when none runs; throws
// when the file cannot be written.
void WritePlotPng(const std::string& path, const Plot& plot);

// What the commands call: false where this build draws no pictures yet (Windows), where
// WriteResponsePlot throws.
bool PicturesAvailable();
// MeasurePlot, then WritePlotPng.
void WriteResponsePlot(const std::string& path, const PluginModule& plugin, ReferenceHost& host,
                       const std::vector<RenderJob>& jobs, bool phase);

} // namespace tandem::host

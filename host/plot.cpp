#include "host/plot.h"

#include "graphics/vector_renderer.h"
#include "host/setting_options.h"
#include "plugin/params.h"
#include "text/dib_text.h"
#include "text/font_cache_binding.h"
#include "text/quick_font.h"
#include "util/utf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tandem::host {

namespace {

// Geometry, in pixels.
constexpr int kWidth = 960;
constexpr int kLeft = 64, kRightMargin = 24; // the dB labels sit left of the panels
constexpr int kTop = 44;                     // the header above the magnitude panel
constexpr int kMagnitudeHeight = 400, kPhaseGap = 24, kPhaseHeight = 200;
constexpr int kFooter = 40; // the frequency labels under the lowest panel
constexpr double kLineWidth = 2;
// Below this the float rounding in the plug-in's output outweighs the signal, and a phase
// means nothing (a notch's centre, the zeros at 0 Hz and half the rate).
constexpr double kPhaseFloorDb = -120;

// Bitmap colours 0xAARRGGBB, after the editor's panel.
constexpr std::uint32_t kBackground = 0xFF31373B;
constexpr std::uint32_t kPanel = 0xFF252A2D;
constexpr std::uint32_t kMinorGrid = 0xFF30373B;
constexpr std::uint32_t kMajorGrid = 0xFF444D52;
constexpr std::uint32_t kZeroLine = 0xFF66717A;
constexpr std::uint32_t kFrame = 0xFF4C565C;
constexpr std::uint32_t kLabel = 0xFFA2AFB7;
constexpr std::uint32_t kTitle = 0xFFE4E9EC;
constexpr std::uint32_t kCurves[] = {0xFFF2A33A, 0xFF4FC3F7, 0xFF8BD46A, 0xFFF06292,
                                     0xFFB39DDB, 0xFFFFE066, 0xFF4DD0C4, 0xFFFF8A65};

std::uint32_t CurveColor(std::size_t i) {
    return kCurves[i % std::size(kCurves)];
}

// The renderer takes platform colours, red in the low byte.
std::uint32_t PlatformColor(std::uint32_t c) {
    return (c & 0xFF00FF00u) | (c >> 16 & 0xFF) | (c & 0xFF) << 16;
}

std::string FrequencyLabel(double hz) {
    char text[16];
    if (hz >= 1000000)
        std::snprintf(text, sizeof text, "%gM", hz / 1000000);
    else if (hz >= 1000)
        std::snprintf(text, sizeof text, "%gk", hz / 1000);
    else
        std::snprintf(text, sizeof text, "%g", hz);
    return text;
}

std::string DbLabel(double db) {
    char text[16];
    std::snprintf(text, sizeof text, db > 0 ? "+%g" : "%g", db);
    return text;
}

TQuickFont& Style(const char* name) {
    TQuickFont* font = FindQuickFontStyle(name);
    if (font == nullptr) throw std::runtime_error(std::string("no font style ") + name);
    return *font;
}

double TextWidth(TQuickFont& font, const std::string& text) {
    double width = 0, height = 0;
    font.TextExtent(Utf8ToUtf16(text), 0, 0, width, height);
    return width;
}

void Text(TDIB& dib, TQuickFont& font, const std::string& text, std::uint32_t color,
          std::uint32_t align, double x, double y) {
    DrawTextAt(dib, font, Utf8ToUtf16(text), 256, color, align, x, y);
}

// One polyline through `points` in the panel, broken wherever `skip` says a point has no
// place in it or `jump` says two neighbours are not to be joined.
template <typename Y, typename Skip, typename Jump>
void Curve(TDIB& dib, const TRect& panel, const std::vector<ResponsePoint>& points,
           std::uint32_t color, const PlotLayout& layout, Y y, Skip skip, Jump jump) {
    dib.SetClip(panel, 1);
    TVectorRenderer* r = dib.Renderer();
    if (r != nullptr) {
        r->LineColor(PlatformColor(color));
        r->LineWidth(kLineWidth);
        r->ResetPath();
    }
    const double top = panel.Top - 4, bottom = panel.Bottom + 4;
    bool open = false;
    double lastX = 0, lastY = 0;
    const ResponsePoint* previous = nullptr;
    for (const ResponsePoint& p : points) {
        // 0 Hz lies left of any log axis: the bin there is no point of the curve.
        if (skip(p) || !(p.hz > 0)) {
            open = false;
            previous = nullptr;
            continue;
        }
        const double px = std::clamp(layout.XOf(p.hz), panel.Left - 4.0, panel.Right + 4.0);
        const double py = std::clamp(y(p), top, bottom);
        if (open && previous != nullptr && jump(*previous, p)) open = false;
        if (r != nullptr) {
            open ? r->LineTo(px, py) : r->MoveTo(px, py);
        } else if (open) {
            dib.DrawLineAA(color, 0, float(lastX), float(lastY), float(px), float(py),
                           float(kLineWidth / 2), 1);
        }
        open = true;
        lastX = px, lastY = py;
        previous = &p;
    }
    if (r != nullptr) r->DrawPath(1);
    dib.SetClip({0, 0, dib.Width(), dib.Height()}, 1);
}

// The frequency grid of a panel: every 1..9 of each decade, the decades brighter.
void FrequencyGrid(TDIB& dib, const TRect& panel, const PlotLayout& layout) {
    for (double decade = kPlotLowHz; decade <= layout.Nyquist(); decade *= 10)
        for (int m = 1; m <= 9; ++m) {
            const double hz = decade * m;
            if (hz > layout.Nyquist()) break;
            const int x = static_cast<int>(std::lround(layout.XOf(hz)));
            dib.FillRect({x, panel.Top, x + 1, panel.Bottom}, m == 1 ? kMajorGrid : kMinorGrid);
        }
}

void Frame(TDIB& dib, const TRect& panel) {
    dib.FrameRect({panel.Left - 1, panel.Top - 1, panel.Right + 1, panel.Bottom + 1}, kFrame, 1,
                  256);
}

void HorizontalLine(TDIB& dib, const TRect& panel, double y, std::uint32_t color) {
    const int row = static_cast<int>(std::lround(y));
    dib.FillRect({panel.Left, row, panel.Right, row + 1}, color);
}

// The frequency labels under a panel: 1, 2 and 5 of each decade where they fit.
void FrequencyLabels(TDIB& dib, const TRect& panel, const PlotLayout& layout) {
    TQuickFont& font = Style("P_Normal");
    double freeFrom = panel.Left - 1000.0;
    for (double decade = kPlotLowHz; decade <= layout.Nyquist(); decade *= 10)
        for (int m : {1, 2, 5}) {
            const double hz = decade * m;
            if (hz > layout.Nyquist()) break;
            const std::string text = FrequencyLabel(hz);
            const double x = layout.XOf(hz), half = TextWidth(font, text) / 2;
            if (x - half < freeFrom || x + half > panel.Right + kRightMargin) continue;
            Text(dib, font, text, kLabel, QTJ_AlignCenter, x, panel.Bottom + 6);
            freeFrom = x + half + 8;
        }
    Text(dib, font, "Hz", kLabel, QTJ_AlignRight, panel.Right, panel.Bottom + 22);
}

// The legend under the frequency labels: the curves' entries in columns as wide as the
// widest, as many as fit across the panels, filled row by row.
struct LegendGrid {
    int columns = 1, rows = 0, columnWidth = 0;
};
constexpr int kLegendRow = 20, kSwatch = 24, kSwatchGap = 8, kColumnGap = 24;

LegendGrid LegendFor(const Plot& plot, int width) {
    LegendGrid grid;
    if (plot.curves.size() < 2) return grid;
    TQuickFont& font = Style("P_Normal");
    double text = 0;
    for (const PlotCurve& c : plot.curves)
        text = std::max(text, TextWidth(font, c.label));
    grid.columnWidth = kSwatch + kSwatchGap + static_cast<int>(std::ceil(text)) + kColumnGap;
    grid.columns = std::max(1, width / grid.columnWidth);
    grid.rows = static_cast<int>((plot.curves.size() + grid.columns - 1) / grid.columns);
    return grid;
}

void Legend(TDIB& dib, const Plot& plot, const LegendGrid& grid, int left, int top) {
    TQuickFont& font = Style("P_Normal");
    for (std::size_t i = 0; i < plot.curves.size(); ++i) {
        const int x = left + grid.columnWidth * static_cast<int>(i % grid.columns);
        const double y =
            top + kLegendRow * static_cast<double>(i / grid.columns) + kLegendRow / 2.0;
        const int row = static_cast<int>(std::lround(y));
        dib.FillRect({x, row - 1, x + kSwatch, row + 1}, CurveColor(i));
        Text(dib, font, plot.curves[i].label, kTitle, QTJ_VAlignCenter, x + kSwatch + kSwatchGap,
             y);
    }
}

bool TextModuleRunning() {
    return !QuickFontStyleNames().empty();
}

} // namespace

PlotLayout::PlotLayout(double rate, bool phase) : nyquist_(rate / 2) {
    if (!(nyquist_ > kPlotLowHz)) throw std::runtime_error("the plot needs a rate above 20 Hz");
    width_ = kWidth;
    magnitude_ = {kLeft, kTop, kWidth - kRightMargin, kTop + kMagnitudeHeight};
    if (phase) {
        const int top = magnitude_.Bottom + kPhaseGap;
        phase_ = {kLeft, top, kWidth - kRightMargin, top + kPhaseHeight};
    }
    height_ = (phase ? phase_.Bottom : magnitude_.Bottom) + kFooter;
}

void PlotLayout::SetLegendRows(int rows) {
    const int height = rows > 0 ? rows * kLegendRow + kLegendRow / 2 : 0;
    height_ += height - legendHeight_;
    legendHeight_ = height;
}

void PlotLayout::FitDecibels(const std::vector<PlotCurve>& curves) {
    double low = 0, high = 0;
    bool any = false;
    for (const PlotCurve& c : curves)
        for (const ResponsePoint& p : c.points) {
            if (p.db <= kSilenceDb) continue;
            low = any ? std::min(low, p.db) : p.db;
            high = any ? std::max(high, p.db) : p.db;
            any = true;
        }
    // A little room above the highest point and below the lowest; at least 24 dB shown, so a
    // flat curve does not fill the panel, and at most 96, so a notch's depth does not squash
    // everything else.
    dbTop_ = std::max(6.0, 6 * std::ceil((high + 1) / 6));
    dbBottom_ = std::min(dbTop_ - 24, 6 * std::floor((low - 1) / 6));
    dbBottom_ = std::max(dbBottom_, dbTop_ - 96);
    dbStep_ = dbTop_ - dbBottom_ <= 48 ? 6 : 12;
}

double PlotLayout::XOf(double hz) const {
    const double t = std::log(hz / kPlotLowHz) / std::log(nyquist_ / kPlotLowHz);
    return magnitude_.Left + t * (magnitude_.Right - magnitude_.Left);
}

double PlotLayout::HzOf(double x) const {
    const double t = (x - magnitude_.Left) / (magnitude_.Right - magnitude_.Left);
    return kPlotLowHz * std::pow(nyquist_ / kPlotLowHz, t);
}

double PlotLayout::YOfDb(double db) const {
    return magnitude_.Top +
           (dbTop_ - db) / (dbTop_ - dbBottom_) * (magnitude_.Bottom - magnitude_.Top);
}

double PlotLayout::YOfDegrees(double degrees) const {
    return phase_.Top + (180 - degrees) / 360 * (phase_.Bottom - phase_.Top);
}

std::vector<double> PlotLayout::ColumnEdges() const {
    std::vector<double> edges;
    for (int x = magnitude_.Left; x <= magnitude_.Right; ++x)
        edges.push_back(x == magnitude_.Right ? nyquist_ : HzOf(x));
    return edges;
}

Plot MeasurePlot(const PluginModule& plugin, ReferenceHost& host,
                 const std::vector<RenderJob>& jobs, bool phase) {
    Plot plot;
    plot.phase = phase;
    plot.rate = jobs.empty() ? 44100 : jobs.front().rate.value_or(44100);
    const std::vector<double> edges = PlotLayout(plot.rate, phase).ColumnEdges();
    // Each curve's settings in words, keyed by what they set, in the units of the user guide.
    using Words = std::vector<std::pair<std::string, std::string>>;
    std::vector<Words> curves;
    std::string name;
    for (RenderJob job : jobs) {
        job.rate = plot.rate;
        const ImpulseResponse impulse = MeasureImpulseResponse(plugin, host, job);
        if (!impulse.complete)
            std::fprintf(stderr,
                         "warning: the impulse response was cut after %lld frames; the "
                         "narrowest peaks may be drawn slightly off\n",
                         static_cast<long long>(kMaxImpulseFrames));
        name = impulse.plugName;
        std::vector<std::int32_t> values;
        for (const ParamReading& p : impulse.params)
            values.push_back(p.value);
        Words words = SettingWords(values);
        if (job.center.value_or(false)) words.push_back({kCenterSwitch.name, "Center on"});
        curves.push_back(words);
        plot.curves.push_back({"", SampleResponse(FrequencyResponse(impulse), edges)});
    }
    // A word every curve has alike goes to the title, the others to the curves' entries.
    std::string title;
    auto append = [](std::string& text, const std::string& word) {
        text += (text.empty() ? "" : ", ") + word;
    };
    for (std::size_t c = 0; c < curves.size(); ++c)
        for (const auto& word : curves[c]) {
            const bool shared = std::all_of(curves.begin(), curves.end(), [&](const Words& other) {
                return std::find(other.begin(), other.end(), word) != other.end();
            });
            if (!shared)
                append(plot.curves[c].label, word.second);
            else if (c == 0)
                append(title, word.second);
        }
    plot.title = name.empty() ? title : title.empty() ? name : name + ": " + title;
    return plot;
}

std::unique_ptr<TDIB> DrawPlot(const Plot& plot) {
    PlotLayout layout(plot.rate, plot.phase);
    layout.FitDecibels(plot.curves);
    const LegendGrid legend = LegendFor(plot, layout.Magnitude().Right - layout.Magnitude().Left);
    layout.SetLegendRows(legend.rows);
    auto dib = std::make_unique<TDIB>(layout.Width(), layout.Height(), 32);
    dib->FillRect({0, 0, layout.Width(), layout.Height()}, kBackground);
    TQuickFont& label = Style("P_Normal");

    // The magnitude panel: grid, 0 dB line, curves, dB labels.
    const TRect& mag = layout.Magnitude();
    dib->FillRect(mag, kPanel);
    FrequencyGrid(*dib, mag, layout);
    const double firstLine = layout.DbStep() * std::ceil(layout.DbBottom() / layout.DbStep());
    for (double db = firstLine; db <= layout.DbTop(); db += layout.DbStep()) {
        const double y = layout.YOfDb(db);
        HorizontalLine(*dib, mag, y, db == 0 ? kZeroLine : kMajorGrid);
        Text(*dib, label, DbLabel(db), kLabel, QTJ_AlignRight | QTJ_VAlignCenter, mag.Left - 8, y);
    }
    Text(*dib, label, "dB", kLabel, QTJ_AlignRight | QTJ_VAlignBottom, mag.Left - 8, mag.Top - 4);
    Frame(*dib, mag);
    for (std::size_t i = 0; i < plot.curves.size(); ++i)
        Curve(
            *dib, mag, plot.curves[i].points, CurveColor(i), layout,
            [&](const ResponsePoint& p) { return layout.YOfDb(p.db); },
            [](const ResponsePoint&) { return false; },
            [](const ResponsePoint&, const ResponsePoint&) { return false; });

    // The phase panel: -180..180 degrees; the curve breaks where the phase wraps or jumps
    // (a notch's centre), and where the magnitude is too small for a phase to mean anything.
    if (plot.phase) {
        const TRect& ph = layout.Phase();
        dib->FillRect(ph, kPanel);
        FrequencyGrid(*dib, ph, layout);
        for (int degrees = -180; degrees <= 180; degrees += 45) {
            const double y = layout.YOfDegrees(degrees);
            HorizontalLine(*dib, ph, y, degrees == 0 ? kZeroLine : kMajorGrid);
            if (degrees % 90 == 0)
                Text(*dib, label, DbLabel(degrees) + "\u00B0", kLabel,
                     QTJ_AlignRight | QTJ_VAlignCenter, ph.Left - 8, y);
        }
        Text(*dib, label, "phase", kLabel, QTJ_VAlignBottom, ph.Left, ph.Top - 4);
        Frame(*dib, ph);
        for (std::size_t i = 0; i < plot.curves.size(); ++i)
            Curve(
                *dib, ph, plot.curves[i].points, CurveColor(i), layout,
                [&](const ResponsePoint& p) { return layout.YOfDegrees(p.degrees); },
                [](const ResponsePoint& p) { return p.db < kPhaseFloorDb; },
                [](const ResponsePoint& a, const ResponsePoint& b) {
                    return std::fabs(a.degrees - b.degrees) > 180;
                });
    }
    FrequencyLabels(*dib, plot.phase ? layout.Phase() : mag, layout);

    // The header: the shared settings, and the rate.
    TQuickFont& title = Style("P_LargeBold");
    Text(*dib, title, plot.title, kTitle, QTJ_VAlignCenter, mag.Left, kTop / 2.0 - 2);
    char rate[48];
    std::snprintf(rate, sizeof rate, "at %.0f Hz", plot.rate);
    Text(*dib, label, rate, kLabel, QTJ_AlignRight | QTJ_VAlignCenter, mag.Right, kTop / 2.0 - 2);
    Legend(*dib, plot, legend, mag.Left, layout.Height() - layout.LegendHeight());
    return dib;
}

TextSession::TextSession() {
    if (TextModuleRunning()) return;
    // The library's own message box would stop an unattended run; the error says it instead.
    SetMessageBoxHandler([](const std::u16string&, const std::u16string&) {});
    if (!LoadFontCacheLibrary())
        throw std::runtime_error("cannot draw text: the font cache library VirivUrovEveri is "
                                 "missing beside tandem-host");
    StartTextModule();
    started_ = true;
}

TextSession::~TextSession() {
    if (started_) StopTextModule();
}

void WritePlotPng(const std::string& path, const Plot& plot) {
    const TextSession text;
    const std::unique_ptr<TDIB> dib = DrawPlot(plot);
    WriteBytes(path, dib->SavePNG());
}

bool PicturesAvailable() {
    return true;
}

void WriteResponsePlot(const std::string& path, const PluginModule& plugin, ReferenceHost& host,
                       const std::vector<RenderJob>& jobs, bool phase) {
    WritePlotPng(path, MeasurePlot(plugin, host, jobs, phase));
}

} // namespace tandem::host

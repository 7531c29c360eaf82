// Display density: the quantised scale objects every control, form, menu and bitmap renderer
// sizes itself by, and the process-wide set of them. GUI thread only.
//
// Calling order: ApplyPPI (through LoadSharedSettings, settings/shared_settings.h) once at
// start; the metrics objects are read from then on.
#pragma once

#include <cstdint>
#include <string>

namespace tandem {

constexpr int kMinPPI = 96;
constexpr int kMaxPPI = 384;

struct TDispMetrics {
    std::int32_t PPI = 96; // quantised, 96..384
    float Scale = 1;       // PPI / 96
    float InvScale = 1;
    std::int32_t TruePPI = 96; // physical density
    float TrueScale = 1;
    std::int32_t LineSize = 1;
    std::int32_t ThinLineSize = 1;
    float LineSizeF = 1;
    float ThinLineSizeF = 1;
    float LineScale = 1;
    float HalfLine = 1;
    std::int32_t ScaleInt = 1;

    // Callers pass sizes in 96-dpi units.
    std::int32_t Scaled(double x) const;
    float ScaledF(float x) const { return x * Scale; }
    float Unscaled(float x) const { return x * InvScale; }
    std::int32_t TrueScaled(double x) const;
    float TrueScaledF(float x) const { return x * TrueScale; }
};

// round(x − 0.49999997), ties to even: the integer part of a positive x. Out-of-range values
// saturate instead of overflowing.
std::int32_t RoundDown(double x);

// Both densities are clamped into 96..384; the scale is quantised to steps of 0.25 below 2
// and 0.5 from 2 on. Sets TwoTruePixels.
void SetDensity(TDispMetrics& m, int ppi, int true_ppi);
inline void SetDensity96(TDispMetrics& m, int ppi) {
    SetDensity(m, ppi, ppi);
}

// The process-wide metrics. DefaultMetrics stays at 96.
extern const TDispMetrics DefaultMetrics;
extern TDispMetrics MainMetrics;
extern TDispMetrics PopupMetrics;
extern TDispMetrics ToolbarMetrics;
extern TDispMetrics RoundedMetrics; // a multiple of 96
extern std::int32_t TwoTruePixels;
// "PPI flags" bit 0: lines scale with the full factor; clear: with half of it.
extern std::int32_t PPIFlags;

// What the platform tells about the display. Zero means unknown.
struct TDisplayInfo {
    int ScreenPPI = 96;      // the screen's logical pixels per inch
    int DesktopHeight = 0;   // pixels; 0: no limit is applied
    int MeasuredTruePPI = 0; // physical density of the first monitor
};

// The display as the window system reports it (on X11: the Xft.dpi resource, else the
// screen's physical size). TANDEM_SCREEN_PPI, TANDEM_DESKTOP_HEIGHT and TANDEM_TRUE_PPI
// override the values (tests, screenshots).
TDisplayInfo QueryDisplayInfo();

// Turns the five density settings (below 96: automatic) into the metrics objects. Stores the
// scaling notice when the desktop is too small for the density asked for.
void ApplyPPI(int main, int popups, int toolbars, int true_ppi, int rounded,
              const TDisplayInfo& display);

// The notice stored by the last ApplyPPI that had to clip the scaling; empty otherwise.
const std::u16string& PendingScalingNotice();

} // namespace tandem

/*
 * Turns the density settings and the measured display into scale objects. ApplyPPI settles
 * automatic values, clips to the desktop height and hands the results to SetDensity, which
 * quantises the scale and derives the line sizes from it. QueryDisplayInfo supplies the display's
 * side, with environment overrides applied last. SetDensity reads PPIFlags, so the flags must be
 * set before the metrics are computed.
 */
#include "settings/disp_metrics.h"

#include "platform/catalogue.h"
#include "platform/window.h"
#include "settings/shared_settings.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tandem {

const TDispMetrics DefaultMetrics;
TDispMetrics MainMetrics;
TDispMetrics PopupMetrics;
TDispMetrics ToolbarMetrics;
TDispMetrics RoundedMetrics;
std::int32_t TwoTruePixels = 2;
std::int32_t PPIFlags = 1;

namespace {

std::u16string g_scaling_notice;

// Ties to even in every rounding mode; infinities count as no number.
std::int32_t RoundEven(double x) {
    return std::isfinite(x) ? RoundToInt32Saturated(x) : 0;
}

int EnvInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Trailing text, a negative number or one above 100000 rejects the whole value, so 12x gives
    // the fallback. 0 is accepted and, as the desktop height, switches the clipping off.
    if (*end != '\0' || v < 0 || v > 100000) return fallback;
    return static_cast<int>(v);
}

} // namespace

std::int32_t RoundDown(double x) {
    // The offset is just under a half, so a value a hair below an integer still reaches it, while
    // 1.5 gives 1 and 2.0 gives 2.
    return RoundEven(x - 0.49999997);
}

std::int32_t TDispMetrics::Scaled(double x) const {
    return RoundDown(x * Scale);
}
std::int32_t TDispMetrics::TrueScaled(double x) const {
    return RoundDown(x * TrueScale);
}

void SetDensity(TDispMetrics& m, int ppi, int true_ppi) {
    const int p = std::clamp(ppi, kMinPPI, kMaxPPI);
    double s = p / 96.0;
    // 110 is 1.146, which rounds to 5 quarters, so the scale is 1.25 and PPI 120. 200 is 2.083,
    // which rounds to 4 halves, so PPI is 192.
    s = s >= 2 ? RoundEven(s * 2) / 2.0 : RoundEven(s * 4) / 4.0;
    m.Scale = static_cast<float>(s);
    m.PPI = RoundEven(s * 96);
    m.InvScale = static_cast<float>(1 / s);
    // The physical density enters products with every size; out of range it would overflow.
    m.TruePPI = std::clamp(true_ppi, kMinPPI, kMaxPPI);
    m.TrueScale = m.TruePPI / 96.0f;
    double line = 1;
    if (m.PPI != 96) line = (PPIFlags & 1) ? s : std::max(s * 0.5, 1.0);
    m.LineScale = static_cast<float>(line);
    m.LineSize = RoundDown(line);
    m.ThinLineSize = std::max(RoundDown(line * 0.55), 1);
    m.LineSizeF = static_cast<float>(m.LineSize);
    m.ThinLineSizeF = static_cast<float>(m.ThinLineSize);
    m.HalfLine = static_cast<float>(std::max(line * 0.5, 1.0));
    m.ScaleInt = RoundDown(s);
    // Process-wide, so the last call wins; ApplyPPI passes the same true_ppi in its four calls,
    // which makes their order irrelevant.
    TwoTruePixels = RoundDown(2.0 * m.TrueScale);
}

TDisplayInfo QueryDisplayInfo() {
    TDisplayInfo info;
    info.ScreenPPI = GetScreenPPI();
    info.DesktopHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (info.DesktopHeight <= 0) info.DesktopHeight = GetSystemMetrics(SM_CYSCREEN);
    // The first monitor's raw density: (x + y) halved when above 193, else 96; at most 400.
    const auto monitors = EnumDisplayMonitors();
    std::uint32_t x = 0, y = 0;
    if (!monitors.empty() && GetDpiForMonitor(monitors[0], MDT_RAW_DPI, &x, &y)) {
        const std::uint64_t sum = std::uint64_t{x} + y;
        info.MeasuredTruePPI =
            static_cast<int>(std::min<std::uint64_t>(sum > 193 ? sum / 2 : 96, 400));
    }
    info.ScreenPPI = EnvInt("TANDEM_SCREEN_PPI", info.ScreenPPI);
    info.DesktopHeight = EnvInt("TANDEM_DESKTOP_HEIGHT", info.DesktopHeight);
    info.MeasuredTruePPI = EnvInt("TANDEM_TRUE_PPI", info.MeasuredTruePPI);
    return info;
}

void ApplyPPI(int main, int popups, int toolbars, int true_ppi, int rounded,
              const TDisplayInfo& display) {
    // Main is settled first because automatic popups and toolbars copy it.
    if (main < 96) main = std::max(display.ScreenPPI, 96);
    if (popups < 96) popups = main;
    if (toolbars < 96) toolbars = main;
    if (display.DesktopHeight > 0) {
        // Leaves about 512 unscaled units of height before quantisation: 1080 pixels give 202,
        // which SetDensity turns into 192. Under 512 pixels the limit falls below 96 and
        // SetDensity raises it to 96 again.
        const int limit = display.DesktopHeight * 96 / 512;
        if (limit < main || limit < popups || limit < toolbars) {
            main = std::min(main, limit);
            popups = std::min(popups, limit);
            toolbars = std::min(toolbars, limit);
            g_scaling_notice =
                Translate(u"The GUI scaling factor has been clipped for safety on this desktop.");
        }
    }
    if (true_ppi < 96) true_ppi = display.MeasuredTruePPI > 0 ? display.MeasuredTruePPI : main;
    SetDensity(MainMetrics, main, true_ppi);
    SetDensity(PopupMetrics, popups, true_ppi);
    SetDensity(ToolbarMetrics, toolbars, true_ppi);
    // Clamped first so that the rounding to a multiple of 96 cannot overflow.
    const int base = std::clamp(rounded > 95 ? rounded : main, kMinPPI, kMaxPPI);
    // The nearest multiple of 96, halves going up: 120 gives 96 and 144 gives 192.
    SetDensity(RoundedMetrics, (base + 48) / 96 * 96, true_ppi);
    // The popup menu look and the pooled bitmaps depend on the scale.
    SetInputDeviceType(InputDeviceType(), 0);
    if (SettingsHooks().FreeTempDIBs) SettingsHooks().FreeTempDIBs();
}

const std::u16string& PendingScalingNotice() {
    return g_scaling_notice;
}

} // namespace tandem

// Monitors, their work areas and densities, and the system metrics built on them.
#include "platform/window_internal.h"

namespace tandem {

using namespace detail;

namespace {
// Asks the backend anew on each call and never returns an empty list, so callers may use front()
// unchecked. A handle is a position in this list plus one, so it means the same monitor only while
// the backend keeps its order.
std::vector<MonitorRecord> Monitors() {
    auto m = BackendRef().Monitors();
    if (m.empty()) m.push_back({{0, 0, 1024, 768}, {0, 0, 1024, 768}, 96, 96, 96, 96, true});
    return m;
}
// Squared distance from p to the nearest pixel inside r, zero when p is inside. Right and bottom
// are exclusive, hence the + 1: with r.right = 1024, a point at x = 1024 is 1 away.
std::int64_t Distance(const Rect& r, Point p) {
    std::int64_t dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    std::int64_t dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}
} // namespace

// Handles count from 1, which leaves 0 free to mean no monitor.
std::vector<HMONITOR> EnumDisplayMonitors() {
    std::vector<HMONITOR> out;
    for (std::size_t i = 0; i < Monitors().size(); ++i)
        out.push_back(HMONITOR(i + 1));
    return out;
}

// A monitor that contains the point wins whatever the flags say; they only choose the answer for a
// point outside all of them.
HMONITOR MonitorFromPoint(Point p, std::uint32_t flags) {
    auto ms = Monitors();
    std::size_t best = 0, primary = 0;
    std::int64_t bestD = -1;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        if (ms[i].primary) primary = i;
        if (ms[i].monitor.Contains(p)) return HMONITOR(i + 1);
        std::int64_t d = Distance(ms[i].monitor, p);
        // The strict comparison keeps the earlier monitor when two are equally near; -1 means none
        // was measured yet.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    if (flags == MONITOR_DEFAULTTONULL) return 0;
    return HMONITOR((flags == MONITOR_DEFAULTTOPRIMARY ? primary : best) + 1);
}

// The largest overlap wins, and the first listed on a tie. With monitors at x 0..1024 and
// 1024..2048, a rectangle at x 900..1200 and 100 high overlaps them by 12400 and 17600, so the
// second is returned.
HMONITOR MonitorFromRect(const Rect& r, std::uint32_t flags) {
    auto ms = Monitors();
    std::int64_t bestArea = 0;
    HMONITOR best = 0;
    for (std::size_t i = 0; i < ms.size(); ++i) {
        Rect in = Intersect(ms[i].monitor, r);
        std::int64_t a = std::int64_t(in.Width()) * in.Height();
        if (a > bestArea) {
            bestArea = a;
            best = HMONITOR(i + 1);
        }
    }
    if (best) return best;
    // No overlap, or an empty rectangle: the centre point and the flags decide.
    return MonitorFromPoint({r.left + r.Width() / 2, r.top + r.Height() / 2}, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, std::uint32_t flags) {
    Rect r;
    if (!GetWindowRect(hwnd, &r))
        return flags == MONITOR_DEFAULTTONULL ? 0 : MonitorFromPoint({}, flags);
    return MonitorFromRect(r, flags);
}

// Handles outside 1..size fail and leave `out` untouched.
bool GetMonitorInfo(HMONITOR monitor, MONITORINFO* out) {
    auto ms = Monitors();
    if (monitor < 1 || std::size_t(monitor) > ms.size() || !out) return false;
    const auto& m = ms[std::size_t(monitor) - 1];
    out->rcMonitor = m.monitor;
    out->rcWork = m.work;
    out->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    return true;
}

bool GetDpiForMonitor(HMONITOR monitor, MonitorDpiType type, std::uint32_t* x, std::uint32_t* y) {
    auto ms = Monitors();
    if (monitor < 1 || std::size_t(monitor) > ms.size()) return false;
    const auto& m = ms[std::size_t(monitor) - 1];
    // Every type other than MDT_RAW_DPI gets the effective density.
    const bool raw = type == MDT_RAW_DPI;
    if (x) *x = raw ? m.rawDpiX : m.dpiX;
    if (y) *y = raw ? m.rawDpiY : m.dpiY;
    return true;
}

int GetDisplayFrequency() {
    return BackendRef().DisplayFrequency();
}

int GetSystemMetrics(int index) {
    auto ms = Monitors();
    Rect primary = ms.front().monitor, virt;
    for (const auto& m : ms) {
        if (m.primary) primary = m.monitor;
        // The virtual screen spans all monitors, so its origin can be negative: one at x -1280..0
        // beside one at 0..1920 gives left -1280 and width 3200.
        virt = Union(virt, m.monitor);
    }
    switch (index) {
    case SM_CXSCREEN:
        return primary.Width();
    case SM_CYSCREEN:
        return primary.Height();
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_XVIRTUALSCREEN:
        return virt.left;
    case SM_YVIRTUALSCREEN:
        return virt.top;
    case SM_CXVIRTUALSCREEN:
        return virt.Width();
    case SM_CYVIRTUALSCREEN:
        return virt.Height();
    case SM_CMONITORS:
        return int(ms.size());
    case SM_DIGITIZER:
        return BackendRef().TouchDevice().digitizer;
    case SM_MAXIMUMTOUCHES:
        return BackendRef().TouchDevice().maxTouches;
    case SM_TABLETPC:
        return BackendRef().TouchDevice().tabletPC ? 1 : 0;
    case SM_CONVERTIBLESLATEMODE:
        // Inverted on purpose: this metric is 0 in slate mode.
        return BackendRef().TouchDevice().slate ? 0 : 1;
    case SM_SYSTEMDOCKED:
        return BackendRef().TouchDevice().docked ? 1 : 0;
    default:
        return 0;
    }
}

Rect GetWorkArea() {
    auto ms = Monitors();
    for (const auto& m : ms)
        if (m.primary) return m.work;
    // With no monitor marked primary, the first one stands in.
    return ms.front().work;
}

bool IsProcessDpiAware() {
    return true;
}

int GetScreenPPI() {
    auto ms = Monitors();
    for (const auto& m : ms)
        if (m.primary) return int(m.dpiY);
    return int(ms.front().dpiY);
}

bool PerPixelTranslucencyAvailable() {
    return BackendRef().PerPixelTranslucency();
}

} // namespace tandem

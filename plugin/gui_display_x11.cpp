// The plug-in's GUI on Linux: an X display when one answers, connected to when the first
// editor is shown, and the GUI library with its text module.
#include "plugin/gui_host.h"

#include "graphics/dib.h"
#include "platform/debug_log.h"
#include "platform/x11/x11.h"
#include "services/quick_timers.h"
#include "settings/disp_metrics.h"
#include "text/cursor_glyphs.h"

#include <cstdlib>
#include <string>

namespace tandem::gui_display {

namespace {
int g_startedAtPPI = 0; // the screen density the GUI library started with
} // namespace

bool EditorAvailable() {
    return true;
}

bool Open() {
    return UseX11Backend();
}

bool ChosenWithTheFirstEditor() {
    return true;
}

void DisplayChanged() {
    // Cursors are the backend's objects: made again on the server's. The frame rate is
    // the display's now.
    RegisterCursorGlyphs();
    SetAnimInterval(std::abs(FrameInterval(0)));
    // The editor forms made so far were laid out for the density the library started with
    // (the headless backend's 96 dpi, or TANDEM_SCREEN_PPI): they keep it, so that a form
    // and the metrics it draws through agree. A display of another density is said once.
    const int now = QueryDisplayInfo().ScreenPPI;
    if (now != g_startedAtPPI)
        DebugLog("GUI: the display has " + std::to_string(now) + " dpi; the editor keeps the " +
                 std::to_string(g_startedAtPPI) + " dpi it was laid out for");
}

bool DisplayLost() {
    return X11ConnectionLost();
}

void StartLibrary() {
    StartDisplayAndText();
    g_startedAtPPI = QueryDisplayInfo().ScreenPPI;
}

void StopLibrary() {
    FreeTempDIBs();
    StopDisplayAndText();
}

int Density() {
    return MainMetrics.PPI;
}

WindowHandle HostHandle(HWND window) {
    const unsigned long id = X11WindowId(window);
    return id ? WindowHandle(id) : window;
}

} // namespace tandem::gui_display

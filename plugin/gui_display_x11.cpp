// The plug-in's GUI on Linux: an X display when one is reachable, and the GUI library with
// its text module.
#include "plugin/gui_host.h"

#include "graphics/dib.h"
#include "platform/x11/x11.h"
#include "settings/disp_metrics.h"
#include "text/cursor_glyphs.h"

namespace tandem::gui_display {

bool EditorAvailable() {
    return true;
}

bool Open() {
    return UseX11Backend();
}

void StartLibrary() {
    StartDisplayAndText();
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

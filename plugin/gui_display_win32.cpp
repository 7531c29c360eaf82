// The plug-in's GUI on Windows: the win32 backend, driven by the host's own message loop
// (our loop step runs whenever it brings the thread in), and the GUI library with its text
// module.
#include "plugin/gui_host.h"

#include "framework/application.h"
#include "graphics/dib.h"
#include "platform/backend.h"
#include "platform/win32/win32.h"
#include "plugin/float_modes.h"
#include "settings/disp_metrics.h"
#include "text/cursor_glyphs.h"

namespace tandem::gui_display {

namespace {
// The host's loop calls in here as it calls any of the library's entries: under the library's
// floating-point modes, with the host's given back, and no exception leaving.
void LoopStep() {
    const FloatModeGuard modes;
    GuardedCall([] { PumpGui(); });
}
} // namespace

bool EditorAvailable() {
    return true;
}

bool Open() {
    if (!UseWin32Backend()) return false;
    SetLoopStep(LoopStep);
    return true;
}

bool ChosenWithTheFirstEditor() {
    return false;
}

void DisplayChanged() {}

bool DisplayLost() {
    return false;
}

void StartLibrary() {
    StartDisplayAndText();
}

void StopLibrary() {
    // Their renderers are the signal-processing library's, which goes after the last instance.
    FreeTempDIBs();
    StopDisplayAndText();
}

int Density() {
    return MainMetrics.PPI;
}

WindowHandle HostHandle(HWND window) {
    const std::uintptr_t native = Win32NativeWindow(window);
    return native ? WindowHandle(native) : window;
}

} // namespace tandem::gui_display

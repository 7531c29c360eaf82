// The plug-in's GUI where no window backend of the system is written yet (Windows): headless,
// laid out at 96 pixels per inch, without the text module.
#include "plugin/gui_host.h"

namespace tandem::gui_display {

bool EditorAvailable() {
    return false;
}

bool Open() {
    return false;
}

bool ChosenWithTheFirstEditor() {
    return false;
}

void DisplayChanged() {}

bool DisplayLost() {
    return false;
}

void StartLibrary() {}

void StopLibrary() {}

int Density() {
    return 96;
}

WindowHandle HostHandle(HWND window) {
    return window;
}

} // namespace tandem::gui_display

// The editor's window drawn into a PNG file without a display (tandem-host editor
// --screenshot, and the demo's picture).
#pragma once

#include "host/plugin_module.h"

#include <string>

namespace tandem::host {

// Makes the plug-in's window system headless: call before the plug-in library is loaded, and
// set `dpi` (96..384, 0: the default) before its first instance is made.
void PrepareHeadlessEditor(int dpi);

// Shows an instance's editor in a host window of the headless window system (loaded with the
// saved state `state`, if given), and writes the window (title bar, editor, hint and status
// lines) to `png`. False with a reason in `error` where the editor cannot be drawn.
bool DrawEditorWindow(const PluginModule& plugin, const std::string& png, const std::string& state,
                      int dpi, bool trace, std::string* error);

} // namespace tandem::host

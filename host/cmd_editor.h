// tandem-host editor [--seconds S] [--screenshot FILE.png] [--trace]: the plug-in's editor
// in a host window with the host's hint line; with --screenshot, drawn headless into a PNG.
#pragma once

#include "host/commands.h"

namespace tandem::host {

int RunEditor(const Args& args);

} // namespace tandem::host

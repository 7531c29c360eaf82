// tandem-host window-check: a host window with an embedded framework panel that shows the
// pointer and key messages it receives, live; with --screenshot FILE.png the same window
// drawn through the headless backend.
#pragma once

#include "host/commands.h"

namespace tandem::host {

int RunWindowCheck(const Args& args);

} // namespace tandem::host

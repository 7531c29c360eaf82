// tandem-host gallery FILE.png [--dpi N]: every drawn control in every style and state
// (minimum, default, maximum, hover, pressed, disabled) on one labelled sheet, composed
// through the headless backend at the density asked for (96 by default), so that a designer
// sees them all at once.
#pragma once

#include "host/commands.h"

namespace tandem::host {

int RunGallery(const Args& args);

} // namespace tandem::host

// tandem-host plot on a platform without the raster and text layers yet: listed, with no
// handler.
#include "host/commands.h"

namespace tandem::host {

extern const Command kPlotCommand = {
    .name = "plot",
    .summary = "(not available on this platform yet)",
};

} // namespace tandem::host

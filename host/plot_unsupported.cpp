// Response plots where the build has no raster and text layers yet (Windows).
#include "host/plot.h"

#include <stdexcept>

namespace tandem::host {

bool PicturesAvailable() {
    return false;
}

void WriteResponsePlot(const std::string&, const PluginModule&, ReferenceHost&,
                       const std::vector<RenderJob>&, bool) {
    throw std::runtime_error("pictures are not available on this platform yet");
}

} // namespace tandem::host

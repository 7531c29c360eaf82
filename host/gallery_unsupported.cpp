// tandem-host gallery on a platform whose drawing layers are not built yet: listed, with no
// handler.
#include "host/commands.h"

namespace tandem::host {

extern const Command kGalleryCommand = {
    .name = "gallery",
    .summary = "(not available on this platform yet)",
};

} // namespace tandem::host

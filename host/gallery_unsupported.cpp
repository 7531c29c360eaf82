// tandem-host gallery on a platform whose drawing layers are not built yet.
#include "host/gallery.h"

#include <cstdio>

namespace tandem::host {

int RunGallery(const Args&) {
    std::fprintf(stderr, "tandem-host gallery: not available on this platform yet\n");
    return 2;
}

} // namespace tandem::host

// tandem-host window-check on a platform whose window backend is not written yet.
#include "host/window_check.h"

#include <cstdio>

namespace tandem::host {

int RunWindowCheck(const Args&) {
    std::fprintf(stderr, "tandem-host window-check: not available on this platform yet\n");
    return 2;
}

} // namespace tandem::host

// tandem-host validate on a platform whose child-process runner and export reader are not
// written yet.
#include "host/validate/validate.h"

#include <cstdio>

namespace tandem::host {

int RunValidate(const Args&) {
    std::fprintf(stderr, "tandem-host validate: not available on this platform yet\n");
    return 2;
}

} // namespace tandem::host

#include "host/private_display.h"

namespace tandem::host {

std::unique_ptr<PrivateDisplay> StartPrivateDisplayIfNone() {
    return nullptr; // the desktop is always there
}

} // namespace tandem::host

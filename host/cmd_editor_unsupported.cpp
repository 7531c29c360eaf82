// tandem-host editor on a platform whose window backend is not written yet.
#include "host/cmd_editor.h"

#include <cstdio>

namespace tandem::host {

int RunEditor(const Args&) {
    std::fprintf(stderr, "tandem-host editor: not available on this platform yet\n");
    return 2;
}

} // namespace tandem::host

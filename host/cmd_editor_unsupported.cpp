// tandem-host editor on a platform whose window backend is not written yet: listed, with no
// handler.
#include "host/commands.h"

namespace tandem::host {

extern const Command kEditorCommand = {
    .name = "editor",
    .summary = "(not available on this platform yet)",
};

} // namespace tandem::host

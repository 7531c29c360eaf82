// tandem-host validate on a platform whose child-process runner and export reader are not
// written yet: listed, with no handler.
#include "host/commands.h"

namespace tandem::host {

extern const Command kValidateCommand = {
    .name = "validate",
    .summary = "(not available on this platform yet)",
};

} // namespace tandem::host

// tandem-host validate [PATH]: runs the validator's checks against a library that exports
// CreatePlugInstance, each check in a child process of its own.
#pragma once

#include "host/commands.h"

namespace tandem::host {

int RunValidate(const Args& args);

} // namespace tandem::host

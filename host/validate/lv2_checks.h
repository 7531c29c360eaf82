// The validator's checks of an LV2 plug-in, through lilv: the same ideas as the protocol's
// checks, each in its own child process, for any plug-in on the LV2 path or in a bundle.
// The context's path is the plug-in's URI; its bundle, when given, is loaded besides the
// LV2 path.
#pragma once

#include "host/validate/checks.h"

#include <string>
#include <vector>

namespace tandem::validate::lv2 {

// Whether `target` names an LV2 plug-in (a URI) or a bundle (a folder) rather than a library.
bool IsTarget(const std::string& target);

// The URIs of the plug-ins `target` stands for: the one URI, or every plug-in of the bundle.
// Empty with `error` set when there is none.
std::vector<std::string> Plugins(const std::string& target, std::string* error);

// In the order they run and print.
const std::vector<Check>& AllChecks();

} // namespace tandem::validate::lv2

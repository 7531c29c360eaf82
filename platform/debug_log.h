// The debugger output: silent unless TANDEM_DEBUG is set in the environment, then stderr.
#pragma once

#include <string_view>

namespace tandem {

void DebugLog(std::string_view message);

// Whether DebugLog writes anything (read once).
bool DebugLogEnabled();

} // namespace tandem

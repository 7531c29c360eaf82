// The program's arguments in UTF-8. The narrow argv of a Windows program is in the 8-bit
// code page and loses every character outside it; this reads the wide command line instead.
#pragma once

#include <string>
#include <vector>

namespace tandem::win32 {

// All arguments, the program's name first; `fallback` when the wide command line cannot be
// read or does not split into as many arguments.
std::vector<std::string> Utf8Arguments(const std::vector<std::string>& fallback);

} // namespace tandem::win32

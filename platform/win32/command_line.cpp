#include "platform/win32/command_line.h"

#include "platform/win32/wide.h"
#include "platform/win32/windows_api.h"

#include <shellapi.h>

namespace tandem::win32 {

std::vector<std::string> Utf8Arguments(const std::vector<std::string>& fallback) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return fallback;
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    // The C runtime and the shell split a few quoting corner cases differently; where the
    // count disagrees, the runtime's split is kept.
    return arguments.size() == fallback.size() ? arguments : fallback;
}

} // namespace tandem::win32

// Setting the process's environment on either platform (the plug-in, loaded later, reads its
// GUI backend and density from there).
#pragma once

#include <cstdlib>
#include <string>

namespace tandem::host {

inline void SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void ClearEnvironment(const std::string& name) {
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

} // namespace tandem::host

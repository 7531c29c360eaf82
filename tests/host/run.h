// Runs tandem-host as a user would and collects what it printed.
#pragma once

#include <cstdio>
#include <string>

namespace tandem::test {

struct HostRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs tandem-host with `arguments` (in `folder` when one is given).
inline HostRun RunHost(const std::string& arguments, const std::string& folder = "") {
    HostRun run;
    const std::string command = (folder.empty() ? "" : "cd '" + folder + "' && ") +
                                std::string(TANDEM_HOST_PATH) + " " + arguments + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace tandem::test

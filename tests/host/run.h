// Runs tandem-host as a user would and collects what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tandem::test {

struct HostRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs a shell command line and collects its output, stderr included.
inline HostRun RunCommand(const std::string& line) {
    HostRun run;
    const std::string command = line + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs tandem-host with `arguments` (in `folder` when one is given).
inline HostRun RunHost(const std::string& arguments, const std::string& folder = "") {
    return RunCommand((folder.empty() ? "" : "cd '" + folder + "' && ") +
                      std::string(TANDEM_HOST_PATH) + " " + arguments);
}

} // namespace tandem::test

// The Windows reference host and plug-in under Wine against the Linux ones: the same
// commands must print the same, render the same samples and save the same state bytes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Outcome {
    int exitCode = -1;
    std::string output; // stdout and stderr together, line ends as on Linux
};

Outcome Execute(const std::string& command) {
    Outcome outcome;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        outcome.output.append(buffer, n);
    const int status = ::pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::erase(outcome.output, '\r');
    return outcome;
}

Outcome Linux(const std::string& arguments) {
    return Execute(TANDEM_LINUX_HOST " " + arguments);
}
Outcome Windows(const std::string& arguments) {
    return Execute(TANDEM_WINE_RUN " tandem-host.exe " + arguments);
}

// A Linux path as the Windows host sees it (Wine maps the root to drive Z:).
std::string WinePath(const std::string& path) {
    return "Z:" + path;
}

TEST(WindowsHost, InfoAndProtocolCheckAnswerAsOnLinux) {
    for (const char* command : {"info", "protocol-check", "protocol-check --trace"}) {
        SCOPED_TRACE(command);
        const Outcome onLinux = Linux(command);
        const Outcome onWindows = Windows(command);
        EXPECT_EQ(onLinux.exitCode, 0) << onLinux.output;
        EXPECT_EQ(onWindows.exitCode, 0) << onWindows.output;
        EXPECT_EQ(onWindows.output, onLinux.output);
    }
}

TEST(WindowsHost, RefusesWhatIsNoPlugIn) {
    const struct {
        std::string plugin;
        const char* says;
    } cases[] = {
        {"Z:/nonexistent/TandemPlug.dll", "no plug-in file"},
        {WinePath(TANDEM_WIN32_BIN "/tandem-host.exe"), "without the entry CreatePlugInstance"},
        {WinePath(TANDEM_WIN32_BIN "/../CMakeCache.txt"), "not a loadable library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        const Outcome outcome = Windows("info --plugin '" + c.plugin + "'");
        EXPECT_NE(outcome.exitCode, 0);
        EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
    }
}

} // namespace

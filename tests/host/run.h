// Runs tandem-host as a user would and collects what it printed.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

// A test with a folder of its own, named after the test and removed after it.
class InFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tandem-host-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // tandem-host run in the folder: a relative file name lands there.
    HostRun Run(const std::string& arguments) const { return RunHost(arguments, dir_.string()); }
    std::filesystem::path dir_;
};

} // namespace tandem::test

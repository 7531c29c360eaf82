// Runs tandem-host as a user would and collects what it printed.
#pragma once

#include "tests/support/child_program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace tandem::test {

using HostRun = CommandResult;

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

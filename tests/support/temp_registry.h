// A registry of the test's own: an empty folder that TANDEM_REGISTRY_DIR points at while this
// object lives (the hive files HKCU.reg and HKLM.reg go there), removed afterwards, when the
// variable is back at what it was (tests/support/test_environment.cpp sets it for every
// program).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tandem::test {

class TempRegistry {
public:
    explicit TempRegistry(const std::string& tag)
        : dir_(std::filesystem::temp_directory_path() /
               (tag + "-" + std::to_string(::getpid()) + "-" + TestName())) {
        if (const char* before = std::getenv("TANDEM_REGISTRY_DIR")) before_ = before;
        std::filesystem::create_directories(dir_);
        ::setenv("TANDEM_REGISTRY_DIR", dir_.c_str(), 1);
    }
    ~TempRegistry() {
        if (before_)
            ::setenv("TANDEM_REGISTRY_DIR", before_->c_str(), 1);
        else
            ::unsetenv("TANDEM_REGISTRY_DIR");
        std::filesystem::remove_all(dir_);
    }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }

private:
    static std::string TestName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info ? info->name() : "suite";
    }
    std::filesystem::path dir_;
    std::optional<std::string> before_;
};

} // namespace tandem::test

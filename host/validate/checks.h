// The validator's checks. Each runs in its own child process (child_process.h) and either
// returns its result or throws CheckFailed with the reason.
#pragma once

#include "host/validate/child_process.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tandem::validate {

enum class Status { Pass, Fail, Skip, Warn };

struct CheckResult {
    Status status = Status::Pass;
    std::string reason;
};

struct CheckContext {
    std::string path;
    std::string bundle; // LV2: the bundle folder to load besides the LV2 path, when given
    std::uint64_t seed = 0;
    int strictness = 5; // 1..10: scales the iterations
    StepFn step;        // progress, shown when the check crashes or hangs

    void Step(const std::string& what) const {
        if (step) step(what);
    }
    // `base` iterations at strictness 5, at least 1.
    int Scaled(int base) const { return base * strictness / 5 > 0 ? base * strictness / 5 : 1; }
};

struct Check {
    const char* name;
    const char* title;
    CheckResult (*run)(const CheckContext& context);
};

// In the order they run and print.
const std::vector<Check>& AllChecks();

CheckResult CheckLoad(const CheckContext& context);
CheckResult CheckLifecycle(const CheckContext& context);
CheckResult CheckInstances(const CheckContext& context);
CheckResult CheckGrid(const CheckContext& context);
CheckResult CheckSilence(const CheckContext& context);
CheckResult CheckParamFuzz(const CheckContext& context);
CheckResult CheckParamText(const CheckContext& context);
CheckResult CheckState(const CheckContext& context);
CheckResult CheckRealTime(const CheckContext& context);
CheckResult CheckFpControl(const CheckContext& context);
CheckResult CheckEditor(const CheckContext& context);

// The defined symbols a library file exports (Linux: its ELF dynamic symbol table), minus
// the linker's own markers. Empty with `error` set when the file cannot be read as one.
std::vector<std::string> ExportedSymbols(const std::string& path, std::string* error);

// What the file asks of the loader that hardened systems refuse: "a writable and executable
// segment (program header 2)", "an executable stack", "text relocations" (Linux: from the ELF
// program headers and dynamic section). Empty with `error` set when the file cannot be read.
std::vector<std::string> LoadHazards(const std::string& path, std::string* error);

} // namespace tandem::validate

// tandem-host.exe validate under Wine: its children are started by the check's name and a
// crash, a hang or a wrong export table of the library under test reaches the table as on
// Linux; and the PE export reader, run here on the Windows libraries themselves.
#include "host/validate/pe_exports.h"
#include "tests/support/child_program.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Outcome = tandem::test::CommandResult;

// Windows programs' lines end as on Linux here.
Outcome Execute(const std::string& command) {
    return tandem::test::RunCommand(command, true);
}

// The validator's editor check opens windows: a display of its own when the run has none, a
// Wine server of its own (see wine-run).
const bool kWindowsEnvironment = [] {
    ::setenv("TANDEM_WINE_XVFB", "1", 0);
    ::setenv("TANDEM_WINE_DESKTOP", "1", 0);
    return true;
}();

std::string Fixture(const std::string& variant) {
    return std::string(TANDEM_WIN32_DIR) + "/test-fixtures/fixture_" + variant + ".dll";
}

// The validator on a library, with the broken one's faults named in the environment.
Outcome Validate(const std::string& library, const std::string& options,
                 const std::string& faults = "") {
    const std::string env = faults.empty() ? "" : "TANDEM_FIXTURE_FAULTS=" + faults + " ";
    return Execute(env + TANDEM_WINE_RUN " tandem-host.exe validate 'Z:" + library + "' --seed 3 " +
                   options);
}

// The table's line of a check: its title, then its result.
std::string LineOf(const std::string& output, const std::string& title) {
    const std::size_t at = output.find(title);
    if (at == std::string::npos) return "";
    return output.substr(at, output.find('\n', at) - at);
}

TEST(WindowsValidate, AGoodLibraryPassesEveryCheckEachInAChildOfItsOwn) {
    const Outcome o = Validate(Fixture("good"), "--strictness 1");
    EXPECT_EQ(o.exitCode, 0) << o.output;
    EXPECT_NE(LineOf(o.output, "Load").find("PASS"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("0 failed"), std::string::npos) << o.output;
    // The plug-in itself, with its editor in real windows.
    const Outcome plug = Execute(TANDEM_WINE_RUN " tandem-host.exe validate --seed 3 "
                                                 "--strictness 1");
    EXPECT_EQ(plug.exitCode, 0) << plug.output;
    EXPECT_NE(LineOf(plug.output, "Editor").find("PASS"), std::string::npos) << plug.output;
}

TEST(WindowsValidate, CrashesHangsAndExportsOfABrokenLibraryReachTheTable) {
    const struct {
        const char* name;
        std::string library, faults, options, title, says;
    } cases[] = {
        {"a crash on a loaded state is the child's exception", Fixture("broken"), "bad-state",
         "--only state", "State", "crashed with exception 0xC0000005 (access violation)"},
        {"a hang is killed at the watchdog", Fixture("broken"), "editor-hang",
         "--only editor --timeout 3", "Editor", "still running after 3 s (killed)"},
        {"a second export fails the load check", Fixture("extra_export"), "", "--only load", "Load",
         "exports 1 symbol besides CreatePlugInstance: fixture_helper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = Validate(c.library, c.options, c.faults);
        EXPECT_EQ(o.exitCode, 1) << o.output;
        const std::string line = LineOf(o.output, c.title);
        EXPECT_NE(line.find("FAIL"), std::string::npos) << o.output;
        EXPECT_NE(line.find(c.says), std::string::npos) << o.output;
    }
    const Outcome none = Validate(Fixture("no_entry"), "");
    EXPECT_EQ(none.exitCode, 2) << none.output;
    EXPECT_NE(none.output.find("is a library without the entry CreatePlugInstance"),
              std::string::npos)
        << none.output;
}

TEST(PeExports, TheWindowsLibrariesExportWhatTheirHostsLookUp) {
    const struct {
        std::string file;
        std::vector<std::string> names;
    } cases[] = {
        {std::string(TANDEM_WIN32_DIR) + "/bin/TandemPlug.dll", {"CreatePlugInstance"}},
        {std::string(TANDEM_WIN32_DIR) + "/bin/VirivUrovEveri.dll",
         {"AcquireSharedAnimTimer", "AcquireSharedThreadBank", "FontCache_AcquireFont",
          "FontCache_CleanUp", "FontCache_GetStats"}},
        {Fixture("extra_export"), {"CreatePlugInstance", "fixture_helper"}},
        {Fixture("no_entry"), {"CreateOtherInstance"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_EQ(tandem::validate::PeExportNamesOfFile(c.file, &error), c.names);
        EXPECT_EQ(error, "");
    }
}

TEST(PeExports, WhatIsNoLibraryOrLeavesTheFileIsRefused) {
    std::vector<std::uint8_t> file;
    {
        std::FILE* f = std::fopen(Fixture("good").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        for (int c; (c = std::fgetc(f)) != EOF;)
            file.push_back(std::uint8_t(c));
        std::fclose(f);
    }
    ASSERT_GT(file.size(), 0x200u);
    const struct {
        const char* name;
        std::size_t keep; // bytes of the good file kept
        std::size_t at;   // a byte changed, or 0
        const char* says;
    } cases[] = {
        {"empty", 0, 0, "no MZ header"},
        {"the DOS header only", 64, 0, "no PE signature"},
        {"no PE signature", file.size(), 0x3C, "no PE signature"},
        {"cut inside the sections", 0x200, 0, "outside the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> broken(file.begin(), file.begin() + std::ptrdiff_t(c.keep));
        if (c.at) broken[c.at] ^= 0x40;
        std::string error;
        EXPECT_TRUE(tandem::validate::PeExportNames(broken, &error).empty());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

} // namespace

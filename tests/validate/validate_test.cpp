// tandem-host validate end to end: the well-behaved fixture passes, each fault of the broken
// fixture fails exactly the checks that are there for it, and the command's interface holds.
#include "host/rt_guard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace tandem::test {
namespace {

struct ValidatorRun {
    int exitCode = -1;
    std::string output;
    std::map<std::string, std::string> status; // check name -> PASS, FAIL, SKIP, WARN
    std::map<std::string, std::string> reason;
};

// Runs the validator; `environment` is put in front of the command.
ValidatorRun Validate(const std::string& arguments, const std::string& environment = "") {
    static int counter = 0;
    const std::string json = std::string(TANDEM_TEST_OUTPUT) + "/validate-" +
                             std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".json";
    std::remove(json.c_str());
    const std::string command = environment + " " + TANDEM_HOST_PATH + " validate --json " + json +
                                " " + arguments + " 2>&1";
    ValidatorRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    std::ifstream in(json);
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    static const std::regex row(
        R"re("name": "([a-z]+)", "title": "[^"]*", "status": "([A-Z]+)", "reason": "((?:[^"\\]|\\.)*)")re");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row);
         it != std::sregex_iterator(); ++it) {
        run.status[(*it)[1]] = (*it)[2];
        std::string reason;
        const std::string escaped = (*it)[3];
        for (std::size_t i = 0; i < escaped.size(); ++i)
            reason += escaped[i] == '\\' && i + 1 < escaped.size() ? escaped[++i] : escaped[i];
        run.reason[(*it)[1]] = reason;
    }
    std::remove(json.c_str());
    return run;
}

std::set<std::string> Failed(const ValidatorRun& run) {
    std::set<std::string> names;
    for (const auto& [name, status] : run.status)
        if (status == "FAIL") names.insert(name);
    return names;
}

std::string Join(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ",") + n;
    return out;
}

TEST(Validate, TheGoodFixturePassesEveryCheck) {
    const ValidatorRun run = Validate("--seed 1 --strictness 2 " TANDEM_GOOD_FIXTURE);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.status.size(), 9u) << run.output;
    for (const auto& [name, status] : run.status) {
        SCOPED_TRACE(name + ": " + run.reason.at(name));
        if (name == "editor")
            EXPECT_EQ(status, "SKIP");
        else if (name == "silence") // the subnormal timing may only warn on a busy machine
            EXPECT_TRUE(status == "PASS" || status == "WARN");
        else
            EXPECT_EQ(status, "PASS");
    }
    EXPECT_EQ(run.reason.at("editor"), "no editor");
    EXPECT_NE(run.output.find("seed 1, strictness 2"), std::string::npos) << run.output;
}

struct FaultCase {
    const char* faults; // TANDEM_FIXTURE_FAULTS
    std::set<std::string> fails;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.faults;
}

class ValidateFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ValidateFault, FailsExactlyItsChecks) {
    const FaultCase& c = GetParam();
    std::set<std::string> expected = c.fails;
    // Sanitizer runtimes own the locks; the guard then sees allocations only.
    if (std::string(c.faults) == "lock" && !rt::WatchesLocks()) expected.clear();
    const ValidatorRun run = Validate("--seed 3 --strictness 2 " TANDEM_BROKEN_FIXTURE,
                                      std::string("TANDEM_FIXTURE_FAULTS=") + c.faults);
    EXPECT_EQ(run.exitCode, expected.empty() ? 0 : 1) << run.output;
    EXPECT_EQ(Join(Failed(run)), Join(expected)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    BrokenFixture, ValidateFault,
    testing::Values(FaultCase{"overrun", {"grid"}}, FaultCase{"input", {"grid"}},
                    // An unclamped value reaches the filter from automation and from a state.
                    FaultCase{"nan", {"params", "state"}}, FaultCase{"denormal", {"silence"}},
                    FaultCase{"alloc", {"realtime"}}, FaultCase{"lock", {"realtime"}},
                    FaultCase{"bad-state", {"state"}}, FaultCase{"tags", {"lifecycle"}},
                    FaultCase{"text", {"text"}}, FaultCase{"none", {}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        std::string name = info.param.faults;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST(Validate, ReasonsNameWhatWentWrong) {
    struct {
        const char* faults;
        const char* check;
        const char* says;
    } cases[] = {
        {"overrun", "grid", "written outside the block (frame 1 left)"},
        // A signal, or a sanitizer's exit, while the state that did it is named.
        {"bad-state", "state", " during random state"},
        {"alloc", "realtime", "RenderEffect allocated"},
        {"tags", "lifecycle", "a hint carried tag"},
        {"text", "text", R"(is not valid UTF-8: "Cutoff: 0 \xB0")"},
        {"denormal", "silence", "silence still gives"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        const ValidatorRun run = Validate(std::string("--seed 5 --strictness 1 --only ") + c.check +
                                              " " TANDEM_BROKEN_FIXTURE,
                                          std::string("TANDEM_FIXTURE_FAULTS=") + c.faults);
        ASSERT_EQ(run.status.count(c.check), 1u) << run.output;
        EXPECT_NE(run.reason.at(c.check).find(c.says), std::string::npos) << run.reason.at(c.check);
    }
}

TEST(Validate, ShowsTheEditorInRealParentsAndCatchesAHang) {
    ValidatorRun headless = Validate("--only editor " TANDEM_BROKEN_FIXTURE, "env -u DISPLAY");
    EXPECT_EQ(headless.exitCode, 0) << headless.output;
    EXPECT_EQ(headless.status["editor"], "SKIP");
    EXPECT_EQ(headless.reason["editor"], "the editor exists, but there is no display (DISPLAY is "
                                         "not set)");

    if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "no xvfb-run";
    ValidatorRun shown =
        Validate("--seed 2 --strictness 2 --only editor " TANDEM_BROKEN_FIXTURE, "xvfb-run -a");
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_EQ(shown.status["editor"], "PASS") << shown.output;

    ValidatorRun hang = Validate("--timeout 2 --only editor " TANDEM_BROKEN_FIXTURE,
                                 "TANDEM_FIXTURE_FAULTS=editor-hang xvfb-run -a");
    EXPECT_EQ(hang.exitCode, 1) << hang.output;
    EXPECT_EQ(hang.reason["editor"], "still running after 2 s (killed) during show in parent 2")
        << hang.output;
}

TEST(Validate, ExtraExportsFailTheLoadCheckOnly) {
    const ValidatorRun run = Validate("--seed 1 --strictness 1 " TANDEM_EXTRA_EXPORT_FIXTURE);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(Join(Failed(run)), "load") << run.output;
    ASSERT_EQ(run.reason.count("load"), 1u);
    EXPECT_NE(run.reason.at("load").find("fixture_helper"), std::string::npos) << run.output;
}

TEST(Validate, RefusesWhatIsNoPlugIn) {
    struct {
        std::string path;
        const char* says;
    } cases[] = {
        {"/nonexistent/plug.so", "no file at /nonexistent/plug.so"},
        {TANDEM_HOST_PATH, "is not a loadable library"},
        {TANDEM_NO_ENTRY_FIXTURE, "is a library without the entry CreatePlugInstance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ValidatorRun run = Validate(c.path);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_TRUE(run.status.empty());
    }
}

TEST(Validate, OptionsSelectChecksAndRejectNonsense) {
    const ValidatorRun some =
        Validate("--only grid,load --seed 9 --strictness 1 " TANDEM_GOOD_FIXTURE);
    EXPECT_EQ(some.exitCode, 0) << some.output;
    EXPECT_EQ(some.status.size(), 2u) << some.output;
    EXPECT_EQ(some.status.count("grid") + some.status.count("load"), 2u);
    EXPECT_NE(some.output.find("seed 9"), std::string::npos);

    for (const char* bad :
         {"--only nosuchcheck", "--strictness 0", "--strictness 11", "--seed x", "--bogus"}) {
        SCOPED_TRACE(bad);
        const ValidatorRun run = Validate(std::string(bad) + " " TANDEM_GOOD_FIXTURE);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.status.empty());
    }
}

} // namespace
} // namespace tandem::test

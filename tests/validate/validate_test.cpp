// tandem-host validate end to end: the well-behaved fixture passes, each fault of the broken
// fixture fails exactly the checks that are there for it with a reason that names it, and the
// command's interface holds.
#include "host/rt_guard.h"
#include "tests/host/run.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
    const test::HostRun host = test::RunCommand(environment + " " + TANDEM_HOST_PATH +
                                                " validate --json " + json + " " + arguments);
    ValidatorRun run;
    run.exitCode = host.exitCode;
    run.output = host.output;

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
    ASSERT_EQ(run.status.size(), 11u) << run.output;
    for (const auto& [name, status] : run.status) {
        SCOPED_TRACE(name + ": " + run.reason.at(name));
        if (name == "editor")
            EXPECT_EQ(status, "SKIP");
        else if (name == "realtime" && !rt::WatchesLocks()) // the thread sanitizer's build
            EXPECT_EQ(status, "WARN");
        else
            EXPECT_EQ(status, "PASS");
    }
    EXPECT_EQ(run.reason.at("editor"), "no editor");
    EXPECT_NE(run.output.find("seed 1, strictness 2"), std::string::npos) << run.output;
}

struct FaultCase {
    const char* faults; // TANDEM_FIXTURE_FAULTS
    // The checks that fail, each with a part of its reason that names the cause.
    std::map<std::string, std::string> fails;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.faults;
}

// The seeds each fault runs with: "--seed 3" unless TANDEM_VALIDATE_SEEDS gives "FIRST:COUNT"
// (to show that a fault is caught whatever the seed).
std::vector<std::uint64_t> SeedsToTry() {
    std::uint64_t first = 3, count = 1;
    if (const char* given = std::getenv("TANDEM_VALIDATE_SEEDS"))
        std::sscanf(given, "%" SCNu64 ":%" SCNu64, &first, &count);
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t k = 0; k < count; ++k)
        seeds.push_back(first + k);
    return seeds;
}

class ValidateFault : public testing::TestWithParam<FaultCase> {};

// At the default strictness, as a user runs it.
TEST_P(ValidateFault, FailsExactlyItsChecksNamingTheCause) {
    const FaultCase& c = GetParam();
    const std::string faults = c.faults;
    // The thread sanitizer's runtime owns the locks and blocking calls.
    if ((faults == "lock" || faults == "sleep") && !rt::WatchesLocks())
        GTEST_SKIP() << "locks and blocking calls are not watched in this build";
    std::set<std::string> expected;
    for (const auto& [check, says] : c.fails)
        expected.insert(check);
    for (const std::uint64_t seed : SeedsToTry()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const ValidatorRun run =
            Validate("--seed " + std::to_string(seed) + " " TANDEM_BROKEN_FIXTURE,
                     "TANDEM_FIXTURE_FAULTS=" + faults);
        EXPECT_EQ(run.exitCode, expected.empty() ? 0 : 1) << run.output;
        EXPECT_EQ(Join(Failed(run)), Join(expected)) << run.output;
        for (const auto& [check, says] : c.fails) {
            const auto reason = run.reason.find(check);
            if (reason != run.reason.end()) {
                EXPECT_NE(reason->second.find(says), std::string::npos)
                    << check << ": " << reason->second;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    BrokenFixture, ValidateFault,
    testing::Values(
        FaultCase{"overrun", {{"grid", "written outside the block (frame 1 left)"}}},
        // Read past the input and written past the output: the input's marker moves over.
        FaultCase{"pairs", {{"grid", "written outside the block"}}},
        FaultCase{"zero-length",
                  {{"grid", "a block of 0 frames: written outside the block (frame 0 left)"}}},
        FaultCase{"input", {{"grid", "the input changed"}}},
        FaultCase{"in-place", {{"grid", ": in place gives"}}},
        // An unclamped value reaches the filter from automation and from a state.
        FaultCase{"nan",
                  {{"params", "ParamExchange("}, {"state", "after loading the saved state"}}},
        // The ends of int32 only: the fixed values find them, and so do the one-byte variants
        // of a state (a high byte of 0x80 over zeros).
        FaultCase{
            "extremes",
            {{"params", "ParamExchange(0, -2147483648, 0x1), then block 0: frame 0 left: NaN"},
             {"state", "after loading the saved state with byte"}}},
        FaultCase{"denormal", {{"silence", "silence still gives"}}},
        FaultCase{"hidden-denormal",
                  {{"silence", "the output is 0, but rendering more silence computes with "
                               "subnormal numbers"}}},
        FaultCase{"skip-silence", {{"silence", "into silence: frame 0 left: not written"}}},
        FaultCase{"alloc", {{"realtime", "RenderEffect allocated"}}},
        FaultCase{"lock", {{"realtime", "(pthread_mutex_lock)"}}},
        FaultCase{"sleep", {{"realtime", "calls that may block (first usleep)"}}},
        FaultCase{"stall", {{"realtime", "RenderEffect computed for"}}},
        FaultCase{"spin", {{"realtime", "RenderEffect waits for the parameter thread"}}},
        FaultCase{"shared-state", {{"instances", "instances influence each other"}}},
        // A signal, or a sanitizer's exit, while the state that did it is named.
        FaultCase{"bad-state", {{"state", " during loading the saved state with byte"}}},
        FaultCase{"state-byte",
                  {{"state", " during loading the saved state with byte 5 set to 0xFF"}}},
        FaultCase{"tags", {{"lifecycle", "a hint carried tag"}}},
        FaultCase{"text", {{"text", R"(is not valid UTF-8: "Cutoff: 0 \xB0")"}}},
        FaultCase{"fp-ftz",
                  {{"fp", "RenderEffect of 0 frames changed the floating-point control: MXCSR "
                          "0x1F80 to 0x9FC0 (flush-to-zero set, denormals-are-zero set)"}}},
        FaultCase{"fp-x87",
                  {{"fp", "CreatePlugInstance changed the floating-point control: x87 control "
                          "word 0x37F to 0x7F (precision 24 bits instead of 64 bits)"}}},
        // A pole outside the unit circle: finite for the first blocks, growing after.
        FaultCase{"unstable",
                  {{"params", "ParamExchange(0, 2147483647, 0x1) is unstable: infinite output "}}},
        FaultCase{"low-rate", {{"grid", "1000 Hz, block 1: frame 0 left: NaN"}}},
        FaultCase{"fixed-buffer",
                  {{"grid", "a block of 65536 frames, longer than any before: frame 20000 left: "
                            "not written"}}},
        // A single short read it survives; a stream that keeps answering in pieces it does not.
        FaultCase{"piece-read",
                  {{"state", "through a stream moving 1 byte a call leaves an instance that "
                             "saves"}}},
        FaultCase{"piece-write",
                  {{"state", "saving through a stream moving 1 byte a call reports success"}}},
        // Only values inside the ranges drift, which the round trip of the range ends misses.
        FaultCase{"state-drift", {{"state", "the first save gives"}}},
        FaultCase{"slow-instance", {{"load", "the first instance takes"}}}, FaultCase{"none", {}},
        // A correct plug-in whose helper process holds the report pipe open.
        FaultCase{"helper", {}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        std::string name = info.param.faults;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST(Validate, ShowsTheEditorInRealParentsAndCatchesAHang) {
    ValidatorRun headless = Validate("--only editor " TANDEM_BROKEN_FIXTURE, "env -u DISPLAY");
    EXPECT_EQ(headless.exitCode, 0) << headless.output;
    EXPECT_EQ(headless.status["editor"], "SKIP");
    EXPECT_EQ(headless.reason["editor"], "the editor exists, but there is no display (DISPLAY is "
                                         "not set)");

    // The test command's own display when there is one: xvfb-run's exit code also reports
    // its own clean-up, which fails now and then when many servers start at once.
    const char* display = std::getenv("DISPLAY");
    const bool haveDisplay = display != nullptr && *display != '\0';
    if (!haveDisplay && ::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "no display";
    const std::string onDisplay = haveDisplay ? "" : "xvfb-run -a";
    ValidatorRun shown =
        Validate("--seed 2 --strictness 2 --only editor " TANDEM_BROKEN_FIXTURE, onDisplay);
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_EQ(shown.status["editor"], "PASS") << shown.output;

    ValidatorRun locale = Validate("--seed 2 --strictness 2 --only editor " TANDEM_BROKEN_FIXTURE,
                                   "TANDEM_FIXTURE_FAULTS=locale " + onDisplay);
    EXPECT_EQ(locale.exitCode, 1) << locale.output;
    EXPECT_EQ(locale.reason["editor"], "the editor shown before any sample rate or block changed "
                                       "the process's locale from \"C.UTF-8\" to \"C\"")
        << locale.output;

    ValidatorRun hang = Validate("--timeout 2 --only editor " TANDEM_BROKEN_FIXTURE,
                                 "TANDEM_FIXTURE_FAULTS=editor-hang " + onDisplay);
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

TEST(Validate, LibrariesTheLoaderShouldRefuseFailTheLoadCheckOnly) {
    // Built from the well-behaved fixture's source: only the load check may see a difference.
    // The library with an unresolved symbol goes through every check (the others load it
    // lazily); the other two differ from it only in their headers.
    struct {
        const char* path;
        const char* only;
        const char* says;
    } cases[] = {
        {TANDEM_UNRESOLVED_FIXTURE, "",
         "does not load with immediate binding: " TANDEM_UNRESOLVED_FIXTURE
         ": undefined symbol: fixture_nowhere"},
        {TANDEM_WX_FIXTURE, "--only load,grid ",
         "asks the loader for a writable and executable segment"},
        {TANDEM_TEXTREL_FIXTURE, "--only load,grid ", "asks the loader for text relocations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ValidatorRun run = Validate(std::string(c.only) + "--seed 1 --strictness 1 " + c.path);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(Join(Failed(run)), "load") << run.output;
        EXPECT_NE(run.reason["load"].find(c.says), std::string::npos) << run.output;
    }
}

#ifdef TANDEM_LV2_FIXTURE_BUNDLE
// The LV2 path holds the LV2 schema bundles and the system's plug-ins, not the bundles under test:
// those come from the folder given.
const std::string kLv2Path = "LV2_PATH=/usr/lib/lv2";

TEST(ValidateLv2, OurBundleAndTheFixturePassEveryCheck) {
    for (const std::string bundle : {TANDEM_LV2_BUNDLE, TANDEM_LV2_FIXTURE_BUNDLE}) {
        for (const char* seed : {"1", "2", "3"}) {
            SCOPED_TRACE(bundle + ", seed " + seed);
            const ValidatorRun run =
                Validate(std::string("--seed ") + seed + " " + bundle, kLv2Path);
            EXPECT_EQ(run.exitCode, 0) << run.output;
            ASSERT_EQ(run.status.size(), 8u) << run.output;
            for (const auto& [name, status] : run.status)
                EXPECT_EQ(status, "PASS") << name << ": " << run.reason.at(name);
        }
    }
}

class ValidateLv2Fault : public testing::TestWithParam<FaultCase> {};

TEST_P(ValidateLv2Fault, FailsExactlyItsCheckNamingTheCause) {
    const FaultCase& c = GetParam();
    std::set<std::string> expected;
    for (const auto& [check, says] : c.fails)
        expected.insert(check);
    ValidatorRun run = Validate("--seed 3 " TANDEM_LV2_FIXTURE_BUNDLE,
                                kLv2Path + " TANDEM_LV2_FIXTURE_FAULTS=" + c.faults);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(Join(Failed(run)), Join(expected)) << run.output;
    for (const auto& [check, says] : c.fails)
        EXPECT_NE(run.reason[check].find(says), std::string::npos) << check << ": " << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    BrokenLv2Fixture, ValidateLv2Fault,
    testing::Values(
        FaultCase{"alloc",
                  {{"realtime", "run made 400 allocations 400 frees in 400 runs, though it "
                                "declares lv2:hardRTCapable"}}},
        // A signal, or a sanitizer's exit, while the chunk that did it is named.
        FaultCase{"short-chunk",
                  {{"state", " during restoring a chunk of 0 of 8 bytes for "
                             "urn:tandem:test:lv2-fixture#record"}}},
        FaultCase{
            "range",
            {{"controls",
              "port 'gain' at 2 (inside its range 0..2), block 0: port 'out' frame 0: NaN"}}}),
    [](const testing::TestParamInfo<FaultCase>& info) {
        std::string name = info.param.faults;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

TEST(ValidateLv2, RefusesWhatIsNoLv2PlugIn) {
    const ValidatorRun uri = Validate("urn:tandem:test:no-such-plugin", kLv2Path);
    EXPECT_EQ(uri.exitCode, 2) << uri.output;
    EXPECT_NE(uri.output.find("is no LV2 plug-in on the LV2 path"), std::string::npos)
        << uri.output;
    const ValidatorRun folder = Validate(TANDEM_TEST_OUTPUT, kLv2Path);
    EXPECT_EQ(folder.exitCode, 2) << folder.output;
    EXPECT_NE(folder.output.find("is a folder without LV2 plug-ins"), std::string::npos)
        << folder.output;
}
#endif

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

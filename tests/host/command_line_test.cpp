// The one parser behind every command of tandem-host, against a command record of its own.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandem::host {
namespace {

// Feeds lists of argument words to Parse and RunCommandLine and compares the outcome with what
// each case expects. The first two tests parse against kProbe, which has no run handler and is
// never run; their rows depend on its exact options, its single operand and its one global, so a
// change to the record can change what they should expect. The last test runs kOuter and kInner
// through a command table, and the handlers report back through their return codes and gRan.
const Command kProbe = {
    .name = "probe",
    .summary = "a command for the parser's tests",
    .synopsis = "[PATH]",
    .description = nullptr,
    .options =
        {
            {"--out", "FILE", "where to write"},
            {"--set", "NAME=VALUE", "a setting", true},
            {"--center", nullptr, "a switch"},
        },
    .globals = kPluginOption,
    .operands = 1,
};

using Words = std::vector<std::string>;

TEST(CommandLine, ParsesOptionsOperandsAndGlobalsAnywhere) {
    const struct {
        Words words;
        const char* out; // the value of --out; null when not given
        Words sets;      // the values of --set
        bool center;     // --center given
        Words operands;
        const char* plugin; // --plugin's value; null when not given
    } cases[] = {
        {{}, nullptr, {}, false, {}, nullptr},
        {{"--out", "a.wav"}, "a.wav", {}, false, {}, nullptr},
        {{"--out=a.wav"}, "a.wav", {}, false, {}, nullptr},
        {{"--out="}, "", {}, false, {}, nullptr},
        {{"--set", "Q=1", "--set=Gain=2", "--set", "Q=3"},
         nullptr,
         {"Q=1", "Gain=2", "Q=3"},
         false,
         {},
         nullptr},
        {{"lib.so", "--center"}, nullptr, {}, true, {"lib.so"}, nullptr},
        {{"--out", "-"}, "-", {}, false, {}, nullptr},
        {{"--out", "-5"}, "-5", {}, false, {}, nullptr},
        {{"-"}, nullptr, {}, false, {"-"}, nullptr},
        {{"--", "--out"}, nullptr, {}, false, {"--out"}, nullptr},
        {{"--plugin", "p.so", "--out", "x"}, "x", {}, false, {}, "p.so"},
        {{"--out", "x", "--plugin=p.so"}, "x", {}, false, {}, "p.so"},
    };
    for (const auto& c : cases) {
        std::string trace;
        // Brackets keep the word boundaries visible in a failure: {"--out", "a.wav"} prints as
        // [--out] [a.wav], while {"--out=a.wav"} prints as [--out=a.wav].
        for (const std::string& w : c.words)
            trace += "[" + w + "] ";
        SCOPED_TRACE(trace);
        const Arguments args = Parse(kProbe, c.words);
        // Has is checked apart from Value because an absent --out and "--out=" both give an empty
        // value; only Has tells them apart.
        EXPECT_EQ(args.Has("--out"), c.out != nullptr);
        EXPECT_EQ(args.Value("--out"), c.out ? c.out : "");
        EXPECT_EQ(args.Values("--set"), c.sets);
        EXPECT_EQ(args.Has("--center"), c.center);
        EXPECT_EQ(args.Operands(), c.operands);
        EXPECT_EQ(args.Has("--plugin"), c.plugin != nullptr);
        if (c.plugin) {
            EXPECT_EQ(args.PluginPath(), c.plugin);
        }
        EXPECT_FALSE(args.Trace());
    }
}

TEST(CommandLine, MistakesAreUsageErrorsThatSayWhat) {
    const struct {
        Words words;
        // Only a part of the message, so a row may stop short of the option's synopsis, as "--out
        // needs a value" does.
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=3"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--ou", "x"}, "unknown option --ou"},
        {{"--out"}, "--out needs a value: --out FILE"},
        {{"--out", "--center"}, "--out needs a value"},
        {{"--out", "a", "--out", "b"}, "--out is given twice"},
        {{"--center", "--center"}, "--center is given twice"},
        {{"--center=yes"}, "--center takes no value"},
        {{"--trace"}, "--trace does not apply to probe"},
        {{"a.so", "b.so"}, "unexpected argument b.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            Parse(kProbe, c.words);
            // Reached only when Parse returns without throwing. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "parsed";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// A command that runs another of its table, as the demo runs the editor's screenshot.
std::string gRan;
const Command kInner = {
    .name = "inner",
    .summary = "run by another",
    .options = {{"--out", "FILE", "where to write"}},
    .run =
        [](const Arguments& args) {
            gRan = "inner " + args.Value("--out");
            // Differs from the 0 that kOuter returns when it finds no inner command, so the exit
            // code shows which way the run went.
            return 3;
        },
};
const Command kOuter = {
    .name = "outer",
    .summary = "runs another",
    .run =
        [](const Arguments& args) {
            EXPECT_EQ(args.FindCommand("missing"), nullptr);
            const Command* inner = args.FindCommand("inner");
            // The inner command gets arguments parsed against its own options, and its result
            // becomes the outer one's.
            return inner ? inner->run(Parse(*inner, {"--out", "x"})) : 0;
        },
};

TEST(CommandLine, ACommandFindsTheOthersOfItsTable) {
    EXPECT_EQ(RunCommandLine({"outer"}, {&kOuter, &kInner}), 3);
    EXPECT_EQ(gRan, "inner x");
    // Without this, "inner x" from the first run would remain and the check after the second run
    // would fail.
    gRan.clear();
    // With kInner left out of the table the lookup gives null, so nothing is run and gRan stays
    // empty.
    EXPECT_EQ(RunCommandLine({"outer"}, {&kOuter}), 0);
    EXPECT_EQ(gRan, "");
    EXPECT_EQ(Parse(kOuter, {}).FindCommand("outer"), nullptr); // no table behind Parse alone
}

} // namespace
} // namespace tandem::host

// tandem-host end to end: the real program loading the real plug-in.
#include "tests/host/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace tandem::test {
namespace {

// The whole output is compared, so a line added to info, a reordering or a change in how a field
// is printed fails here until this text is changed with it.
TEST(Host, InfoPrintsTheRecord) {
    const HostRun run = RunHost("info");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "Version: 1\n"
                          "FullName: Tandem Plain Filter\n"
                          "BriefName: Plain Filter\n"
                          "Flags: 0x00400000\n"
                          "ParamCount: 4\n");
}

TEST(Host, ProtocolCheckPasses) {
    const HostRun run = RunHost("protocol-check");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("0 failed"), std::string::npos) << run.output;
}

// One message line is looked for anywhere in the output, so the trace may grow around it, but the
// wording of that line is fixed. The option stands after the command here; CommandLineAnswers also
// puts it before.
TEST(Host, TraceShowsEveryMessage) {
    const HostRun run = RunHost("protocol-check --trace");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("tag 101: message 33 (index 0, value 1)"), std::string::npos)
        << run.output;
}

// The rows go one step further each time: a path with no file, a file that exists but cannot be
// loaded (the host program itself), and a library that loads but lacks the entry. Each step has
// its own message, so a user can tell which one failed.
TEST(Host, RefusesWhatIsNoPlugIn) {
    struct {
        std::string plugin;
        const char* says;
    } cases[] = {
        {"/nonexistent/TandemPlug.so", "no plug-in file"},
        {TANDEM_HOST_PATH, "not a loadable library"},
        {TANDEM_NO_ENTRY_PATH, "without the entry CreatePlugInstance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin);
        const HostRun run = RunHost("info --plugin " + c.plugin);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST(Host, APlugInNamedWithoutAFolderIsTakenFromTheCurrentFolder) {
    const std::string folder = TANDEM_HOST_PATH;
    // The host's folder, its path cut at the last slash, becomes the current folder of the run, so
    // the plug-in has to lie beside the program. The dynamic loader looks up a bare file name in
    // its library search path and not in the current folder, which is why this case has its own
    // test.
    const HostRun run = RunHost("info --plugin TandemPlug.so", folder.substr(0, folder.rfind('/')));
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// The commands `tandem-host --help` lists.
std::vector<std::string> ListedCommands() {
    const std::string help = RunHost("--help").output;
    std::vector<std::string> names;
    // 11 is the length of the heading with both its line ends, so reading starts at the first
    // command's line.
    std::istringstream lines(help.substr(help.find("\ncommands:\n") + 11));
    // The list ends at the first line that is not indented by two spaces. A name runs from column
    // 2 to the next space: in "  info  ..." that space is at 6, and 6 - 2 gives the four letters
    // of info.
    for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;)
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
    return names;
}

TEST(Host, EveryCommandPrintsItsHelpInEveryWayAsked) {
    const std::vector<std::string> names = ListedCommands();
    // Without a least count, a change in the help's layout that left the list empty would let the
    // loop below pass without checking a command.
    ASSERT_GE(names.size(), 6u) << RunHost("--help").output;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const HostRun help = RunHost("help " + name);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.output.rfind("usage: tandem-host " + name, 0), 0u) << help.output;
        EXPECT_NE(help.output.find("--help"), std::string::npos);
        // In the last form the request for help wins over an unknown option before it; without the
        // request, CommandLineAnswers expects exit code 2 for that option.
        for (const std::string& asked :
             {name + " --help", name + " -h", "--help " + name, name + " --bogus --help"}) {
            SCOPED_TRACE(asked);
            const HostRun run = RunHost(asked);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.output, help.output);
        }
    }
}

TEST(Host, CommandLineAnswers) {
    const struct {
        const char* arguments;
        int exitCode;
        const char* says; // at the start of the output when it begins with "^"
    } cases[] = {
        {"--help", 0, "^usage: tandem-host [--plugin PATH] [--trace] COMMAND"},
        {"help", 0, "^usage: tandem-host [--plugin PATH] [--trace] COMMAND"},
        {"-h", 0, "^usage: tandem-host [--plugin PATH] [--trace] COMMAND"},
        {"", 2, "^usage: tandem-host"},
        {"--version", 0, "^tandem-host " TANDEM_VERSION "\n"},
        {"info --version", 0, "^tandem-host " TANDEM_VERSION "\n"},
        {"--trace protocol-check", 0, "tag 101: message 33 (index 0, value 1)"},
        {"--plugin " TANDEM_NO_ENTRY_PATH " info", 1, "without the entry CreatePlugInstance"},
        {"info --plugin " TANDEM_NO_ENTRY_PATH, 1, "without the entry CreatePlugInstance"},
        {"no-such-command", 2, "^tandem-host: unknown command 'no-such-command'"},
        {"help no-such-command", 2, "^tandem-host: unknown command 'no-such-command'"},
        {"help info render", 2, "help takes one command's name"},
        {"info --bogus", 2,
         "^tandem-host info: unknown option --bogus (see tandem-host info --help)"},
        {"--bogus info", 2, "^tandem-host: unknown option --bogus (see tandem-host --help)"},
        {"info extra", 2, "unexpected argument extra (see tandem-host info --help)"},
        {"info --plugin", 2, "--plugin needs a value"},
        {"--plugin", 2, "--plugin needs a value"},
        {"--trace", 2, "^usage: tandem-host"},
        {"window-check --plugin x.so", 2, "--plugin does not apply to window-check"},
        {"render --signal noise --out x.wav --rate 0", 2, "(see tandem-host render --help)"},
        // The exit status rule, where a script's author looks.
        {"--help", 0, "\nexit status: 0 done; 1 failed (a file cannot be read or written"},
        {"render --help", 0, "\nexit status: 0 done; 1 failed"},
        {"help plot", 0, "\nexit status: 0 done; 1 failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const HostRun run = RunHost(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        const std::string says = c.says;
        if (says[0] == '^')
            EXPECT_EQ(run.output.rfind(says.substr(1), 0), 0u) << run.output;
        else
            EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
    }
}

#if defined(__linux__)
// --play asks for sound: where the audio device does not open (here: ALSA told of no device
// at all), one line says so and names the device, ALSA's own complaints stay out, and the
// command fails before a window opens (so without a display too).
TEST(Host, PlayWithoutAnAudioDeviceFailsInOneLine) {
    const HostRun run = RunCommand("ALSA_CONFIG_PATH=/dev/null env -u DISPLAY " +
                                   std::string(TANDEM_HOST_PATH) + " editor --play --seconds 1");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output.rfind("tandem-host editor: no audio output: the ALSA device \"default\" "
                               "did not open (",
                               0),
              0u)
        << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
}
#endif

} // namespace
} // namespace tandem::test

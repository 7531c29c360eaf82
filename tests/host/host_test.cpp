// tandem-host end to end: the real program loading the real plug-in.
#include "tests/host/run.h"

#include <gtest/gtest.h>

namespace tandem::test {
namespace {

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

TEST(Host, TraceShowsEveryMessage) {
    const HostRun run = RunHost("protocol-check --trace");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("tag 101: message 33 (index 0, value 1)"), std::string::npos)
        << run.output;
}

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
    const HostRun run = RunHost("info --plugin TandemPlug.so", folder.substr(0, folder.rfind('/')));
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(Host, UnknownCommandsAndArgumentsAreErrors) {
    EXPECT_EQ(RunHost("no-such-command").exitCode, 2);
    EXPECT_NE(RunHost("info --bogus").exitCode, 0);
    EXPECT_NE(RunHost("info --plugin").exitCode, 0);
}

} // namespace
} // namespace tandem::test

// ./scripts/demo on a fresh clone: what it builds is all its demo and the user guide's next
// steps use, so the editor it draws is the guide's picture (logo included), the LV2 bundle
// loads in an LV2 host and the LADSPA library in a LADSPA host.
#include "tests/host/run.h"
#include "tests/text/golden_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tandem::test {
namespace {

namespace fs = std::filesystem;

// The targets scripts/demo builds.
std::string DemoTargets() {
    std::ifstream script(std::string(TANDEM_SOURCE_DIR) + "/scripts/demo");
    std::stringstream text;
    text << script.rdbuf();
    std::smatch m;
    const std::string s = text.str();
    return std::regex_search(s, m, std::regex("TANDEM_TARGETS=\"([^\"]+)\"")) ? m[1].str() : "";
}

// The files scripts/demo's build makes: every node of the build graph below its targets.
TEST(Demo, BuildsWhatTheDemoAndTheGuideUse) {
    if (std::string(TANDEM_NINJA).empty()) GTEST_SKIP() << "the build is not a Ninja one";
    const std::string targets = DemoTargets();
    ASSERT_FALSE(targets.empty()) << "no TANDEM_TARGETS in scripts/demo";
    const HostRun graph =
        RunCommand(std::string(TANDEM_NINJA) + " -C '" TANDEM_BUILD_DIR "' -t graph " + targets);
    ASSERT_EQ(graph.exitCode, 0) << graph.output;
    std::set<std::string> built;
    const std::regex label("label=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(graph.output.begin(), graph.output.end(), label);
         it != std::sregex_iterator(); ++it)
        built.insert((*it)[1].str());
    const std::string bundle = "lib/lv2/tandem-plain-filter.lv2/";
    for (const std::string& file : std::vector<std::string>{
             "bin/tandem-host", "bin/TandemPlug.so", "bin/dsp_ippv2.so", "bin/VirivUrovEveri.so",
             "bin/CVGlyphsEx.cvfont", "bin/CVCursors.cvfont", bundle + "manifest.ttl",
             bundle + "tandem-plain-filter.ttl", bundle + "tandem-plain-filter.so",
             bundle + "tandem-plain-filter_ui.so", bundle + "TandemPlug.so",
             bundle + "CVGlyphsEx.cvfont", bundle + "locale.stamp",
             "lib/ladspa/tandem_plain_filter.so", "lib/ladspa/tandem-plain-filter/TandemPlug.so",
             "lib/ladspa/tandem-plain-filter/dsp_ippv2.so"})
        EXPECT_TRUE(built.count(file)) << file << " is not built by " << targets;
}

// The demo's editor.png is the user guide's docs/images/editor.png, pixel for pixel, and the
// bundle it built is one lv2info reads.
TEST(Demo, DrawsTheGuidesEditorAndItsBundleLoads) {
    const fs::path out = fs::temp_directory_path() / ("tandem-demo-" + std::to_string(::getpid()));
    const HostRun run = RunHost("demo --out '" + out.string() + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    testing::Pixels drawn, guide;
    ASSERT_TRUE(testing::ReadPng((out / "editor.png").string(), drawn));
    ASSERT_TRUE(
        testing::ReadPng(std::string(TANDEM_SOURCE_DIR) + "/docs/images/editor.png", guide));
    fs::remove_all(out);
    EXPECT_EQ(drawn.width, guide.width);
    EXPECT_EQ(drawn.height, guide.height);
    EXPECT_TRUE(drawn.bgra == guide.bgra) << "the demo's editor is not the guide's picture "
                                             "(./scripts/demo --pictures docs/images redraws it)";

    const HostRun info = RunCommand("LV2_PATH='" TANDEM_BUILD_DIR
                                    "/lib/lv2' lv2info urn:corvane:lv2:tandem-plain-filter");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("Tandem Plain Filter"), std::string::npos) << info.output;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // analyseplugin loads the library, and carries no sanitizer runtime for an instrumented one.
    const HostRun ladspa = RunCommand("LADSPA_PATH='" TANDEM_BUILD_DIR
                                      "/lib/ladspa' analyseplugin tandem_plain_filter.so");
    EXPECT_EQ(ladspa.exitCode, 0) << ladspa.output;
    EXPECT_NE(ladspa.output.find("tandem_plain_filter"), std::string::npos) << ladspa.output;
#endif
}

} // namespace
} // namespace tandem::test

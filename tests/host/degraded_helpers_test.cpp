// The plug-in with a damaged or foreign helper library beside it, as a user's copy of the
// plug-in's folder may have it, in a host that lives elsewhere and with no registry: every
// tandem-host command ends normally, the editor's status line says what it draws without and
// why, and the validator's editor check fails naming it. With the helpers intact, the same
// folder draws the whole editor: the helpers are found beside the plug-in.
#include "tests/host/run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace tandem::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<char>;

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

// tandem-host in a folder of its own, the plug-in and its companions in another.
class DegradedHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("degraded-helpers-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "host");
        fs::create_directories(root_ / "plug-in");
        fs::copy_file(TANDEM_HOST_PATH, root_ / "host" / "tandem-host");
        const fs::path bin = fs::path(TANDEM_PLUGIN_PATH).parent_path();
        for (const char* name : {"TandemPlug.so", "dsp_ippv2.so", "VirivUrovEveri.so",
                                 "CVGlyphsEx.cvfont", "CVCursors.cvfont"})
            fs::copy_file(bin / name, root_ / "plug-in" / name);
        fs::copy(bin / "locale", root_ / "plug-in" / "locale", fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path Plug(const char* name) const { return root_ / "plug-in" / name; }
    HostRun Run(const std::string& arguments) const {
        // No registry (the test environment's folder cannot exist), no dialog that would wait
        // for a click.
        return RunCommand("cd '" + root_.string() + "' && TANDEM_NO_DIALOGS=1 " + display_ +
                          " host/tandem-host --plugin plug-in/TandemPlug.so " + arguments);
    }
    // The validator's verdict and reason of its editor check.
    std::pair<std::string, std::string> EditorCheck(const HostRun& run) const {
        const std::string json = ReadJson();
        static const std::regex row(
            R"re("name": "editor", "title": "[^"]*", "status": "([A-Z]+)", "reason": "((?:[^"\\]|\\.)*)")re");
        std::smatch m;
        if (!std::regex_search(json, m, row)) return {"none", run.output};
        return {m[1], m[2]};
    }
    std::string ReadJson() const {
        const Bytes b = ReadFile(root_ / "report.json");
        return std::string(b.begin(), b.end());
    }

    fs::path root_;
    std::string display_;
};

TEST_F(DegradedHelpers, EveryCommandEndsAndTheEditorSaysWhatItDrawsWithout) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display";
        // The validator's editor check needs a display for its parent windows.
        display_ = "xvfb-run -a";
        if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "no display";
    }
    const Bytes renderer = ReadFile(Plug("dsp_ippv2.so"));
    const Bytes fonts = ReadFile(Plug("VirivUrovEveri.so"));
    const auto truncated = [](Bytes b) {
        b.resize(4096);
        return b;
    };
    const auto thirtyTwoBit = [](Bytes b) {
        b[4] = 1; // ELFCLASS32
        return b;
    };
    const Bytes text = {'n', 'o', ' ', 'l', 'i', 'b', 'r', 'a', 'r', 'y', '\n'};
    struct {
        const char* what;
        const char* file;
        Bytes bytes;
        std::string status; // what the status line says; "" for an intact editor
    } cases[] = {
        {"intact", "dsp_ippv2.so", renderer, ""},
        {"truncated renderer", "dsp_ippv2.so", truncated(renderer),
         "drawing without the vector renderer (" + Plug("dsp_ippv2.so").string() +
             ": truncated to 4096 bytes: its segments go on to byte "},
        {"32-bit renderer", "dsp_ippv2.so", thirtyTwoBit(renderer),
         "drawing without the vector renderer (" + Plug("dsp_ippv2.so").string() +
             ": a 32-bit library; this process is 64-bit)"},
        {"text for a renderer", "dsp_ippv2.so", text,
         "drawing without the vector renderer (" + Plug("dsp_ippv2.so").string() +
             ": not an ELF file)"},
        {"truncated font cache", "VirivUrovEveri.so", truncated(fonts),
         "drawing without its fonts (" + Plug("VirivUrovEveri.so").string() +
             ": truncated to 4096 bytes: its segments go on to byte "},
        {"32-bit font cache", "VirivUrovEveri.so", thirtyTwoBit(fonts),
         "drawing without its fonts (" + Plug("VirivUrovEveri.so").string() +
             ": a 32-bit library; this process is 64-bit)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Plug("dsp_ippv2.so"), renderer);
        WriteFile(Plug("VirivUrovEveri.so"), fonts);
        WriteFile(Plug(c.file), c.bytes);

        const HostRun info = Run("info");
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_NE(info.output.find("FullName: Tandem Plain Filter"), std::string::npos)
            << info.output;
        const HostRun render = Run("render --signal sweep --out out.wav");
        EXPECT_EQ(render.exitCode, 0) << render.output;
        EXPECT_TRUE(fs::exists(root_ / "out.wav"));
        fs::remove(root_ / "out.wav");

        const HostRun shot = Run("editor --screenshot shot.png");
        EXPECT_EQ(shot.exitCode, 0) << shot.output;
        EXPECT_TRUE(fs::exists(root_ / "shot.png"));
        const std::size_t at = shot.output.find("status: ");
        if (c.status.empty()) {
            EXPECT_EQ(at, std::string::npos) << shot.output;
        } else {
            ASSERT_NE(at, std::string::npos) << shot.output;
            EXPECT_EQ(shot.output.substr(at + 8, c.status.size()), c.status) << shot.output;
        }

        const HostRun validate = Run("validate --seed 1 --strictness 1 --json report.json");
        const auto [verdict, reason] = EditorCheck(validate);
        if (c.status.empty()) {
            EXPECT_EQ(validate.exitCode, 0) << validate.output;
            EXPECT_EQ(verdict, "PASS") << reason;
        } else {
            EXPECT_EQ(validate.exitCode, 1) << validate.output;
            EXPECT_EQ(verdict, "FAIL") << reason;
            EXPECT_EQ(reason.rfind("the editor is degraded: it reports \\\"" + c.status, 0), 0u)
                << reason;
            // Nothing but the editor fails: the audio side needs no helper.
            EXPECT_EQ(ReadJson().find("\"status\": \"FAIL\""),
                      ReadJson().rfind("\"status\": \"FAIL\""))
                << validate.output;
        }
        fs::remove(root_ / "report.json");
    }
}

} // namespace
} // namespace tandem::test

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
#include <future>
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

// One case's folder: tandem-host in a folder of its own, the plug-in and its companions in
// another beside it.
class CaseFolder {
public:
    explicit CaseFolder(const fs::path& root) : root_(root) {
        fs::create_directories(root_ / "host");
        fs::create_directories(root_ / "plug-in");
        fs::copy_file(TANDEM_HOST_PATH, root_ / "host" / "tandem-host");
        const fs::path bin = fs::path(TANDEM_PLUGIN_PATH).parent_path();
        for (const char* name : {"TandemPlug.so", "dsp_ippv2.so", "VirivUrovEveri.so",
                                 "CVGlyphsEx.cvfont", "CVCursors.cvfont"})
            fs::copy_file(bin / name, root_ / "plug-in" / name);
        fs::copy(bin / "locale", root_ / "plug-in" / "locale", fs::copy_options::recursive);
    }
    fs::path Plug(const std::string& name) const { return root_ / "plug-in" / name; }
    fs::path Root() const { return root_; }
    HostRun Run(const std::string& display, const std::string& arguments) const {
        // No registry (the test environment's folder cannot exist), no dialog that would wait
        // for a click.
        return RunCommand("cd '" + root_.string() + "' && TANDEM_NO_DIALOGS=1 " + display +
                          " host/tandem-host --plugin plug-in/TandemPlug.so " + arguments);
    }
    std::string ReadText(const char* name) const {
        const Bytes b = ReadFile(root_ / name);
        return std::string(b.begin(), b.end());
    }

private:
    fs::path root_;
};

// What the four commands said in one case.
struct Runs {
    HostRun info, render, shot, validate;
    bool wav = false, png = false;
    std::string json;
};

// The validator's verdict and reason of its editor check, as its JSON report has them.
std::pair<std::string, std::string> EditorCheck(const std::string& json) {
    static const std::regex row(
        R"re("name": "editor", "title": "[^"]*", "status": "([A-Z]+)", "reason": "((?:[^"\\]|\\.)*)")re");
    std::smatch m;
    if (!std::regex_search(json, m, row)) return {"none", json};
    return {m[1], m[2]};
}

TEST(DegradedHelpers, EveryCommandEndsAndTheEditorSaysWhatItDrawsWithout) {
    std::string display;
    const char* shown = std::getenv("DISPLAY");
    if (shown == nullptr || *shown == '\0') {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display";
        // The validator's editor check needs a display for its parent windows.
        if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "no display";
        display = "xvfb-run -a";
    }
    const fs::path root =
        fs::temp_directory_path() / ("degraded-helpers-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path bin = fs::path(TANDEM_PLUGIN_PATH).parent_path();
    const Bytes renderer = ReadFile(bin / "dsp_ippv2.so");
    const Bytes fonts = ReadFile(bin / "VirivUrovEveri.so");
    const auto truncated = [](Bytes b) {
        b.resize(4096);
        return b;
    };
    const auto thirtyTwoBit = [](Bytes b) {
        b[4] = 1; // ELFCLASS32
        return b;
    };
    const Bytes text = {'n', 'o', ' ', 'l', 'i', 'b', 'r', 'a', 'r', 'y', '\n'};
    struct Case {
        const char* what;
        const char* file;
        Bytes bytes;
        // What the status line says after "drawing without " and the file's path; "" for an
        // intact editor.
        std::string status;
    };
    const std::vector<Case> cases = {
        {"intact", "dsp_ippv2.so", renderer, ""},
        {"truncated renderer", "dsp_ippv2.so", truncated(renderer),
         "the vector renderer (#: truncated to 4096 bytes: its segments go on to byte "},
        {"32-bit renderer", "dsp_ippv2.so", thirtyTwoBit(renderer),
         "the vector renderer (#: a 32-bit library; this process is 64-bit)"},
        {"text for a renderer", "dsp_ippv2.so", text, "the vector renderer (#: not an ELF file)"},
        {"truncated font cache", "VirivUrovEveri.so", truncated(fonts),
         "its fonts (#: truncated to 4096 bytes: its segments go on to byte "},
        {"32-bit font cache", "VirivUrovEveri.so", thirtyTwoBit(fonts),
         "its fonts (#: a 32-bit library; this process is 64-bit)"},
    };
    // The cases side by side, each in a folder of its own (a sanitizer's start-up is slow).
    std::vector<std::future<Runs>> running;
    std::vector<CaseFolder> folders;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        folders.emplace_back(root / std::to_string(i));
        WriteFile(folders.back().Plug(cases[i].file), cases[i].bytes);
    }
    for (const CaseFolder& folder : folders)
        running.push_back(std::async(std::launch::async, [&folder, &display] {
            Runs r;
            r.info = folder.Run(display, "info");
            r.render = folder.Run(display, "render --signal sweep --out out.wav");
            r.wav = fs::exists(folder.Root() / "out.wav");
            r.shot = folder.Run(display, "editor --screenshot shot.png");
            r.png = fs::exists(folder.Root() / "shot.png");
            // The load check beside it: the library itself is sound.
            r.validate = folder.Run(display, "validate --seed 1 --strictness 1 --only load,editor "
                                             "--json report.json");
            r.json = folder.ReadText("report.json");
            return r;
        }));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const Runs r = running[i].get();
        std::string status = c.status;
        if (const std::size_t hash = status.find('#'); hash != std::string::npos)
            status.replace(hash, 1, folders[i].Plug(c.file).string());
        if (!status.empty()) status = "drawing without " + status;

        EXPECT_EQ(r.info.exitCode, 0) << r.info.output;
        EXPECT_NE(r.info.output.find("FullName: Tandem Plain Filter"), std::string::npos)
            << r.info.output;
        EXPECT_EQ(r.render.exitCode, 0) << r.render.output;
        EXPECT_TRUE(r.wav);
        EXPECT_EQ(r.shot.exitCode, 0) << r.shot.output;
        EXPECT_TRUE(r.png);
        const std::size_t at = r.shot.output.find("status: ");
        if (status.empty()) {
            EXPECT_EQ(at, std::string::npos) << r.shot.output;
        } else {
            ASSERT_NE(at, std::string::npos) << r.shot.output;
            EXPECT_EQ(r.shot.output.substr(at + 8, status.size()), status) << r.shot.output;
        }

        const auto [verdict, reason] = EditorCheck(r.json);
        EXPECT_NE(r.json.find(R"("name": "load", "title": "Load", "status": "PASS")"),
                  std::string::npos)
            << r.validate.output;
        if (status.empty()) {
            EXPECT_EQ(r.validate.exitCode, 0) << r.validate.output;
            EXPECT_EQ(verdict, "PASS") << reason;
        } else {
            EXPECT_EQ(r.validate.exitCode, 1) << r.validate.output;
            EXPECT_EQ(verdict, "FAIL") << reason;
            EXPECT_EQ(reason.rfind("the editor is degraded: it reports \\\"" + status, 0), 0u)
                << reason;
        }
    }
    fs::remove_all(root);
}

} // namespace
} // namespace tandem::test

#include "services/library_locator.h"

#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/temp_registry.h"
#include "util/utf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tandem {
namespace {

namespace fs = std::filesystem;

// A private registry and three folders: shared, engine and an empty one.
class LocatorTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("locator_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_ / "shared");
        fs::create_directories(root_ / "engine");
        ResetSharedLibraryFolders();
    }
    void TearDown() override {
        // A test's hooks capture its local variables by reference, so they must not stay installed
        // once the test body has returned.
        SetLibrarySearchFolderHooks({});
        ResetSharedLibraryFolders();
        // Some of these files lie beside the executable, outside root_, where remove_all does not
        // reach and a leftover would be found by later lookups.
        for (const fs::path& p : made_)
            fs::remove(p);
        fs::remove_all(root_);
    }
    void SetValue(RegHive hive, const char* name, const std::string& text) {
        RegValue value;
        value.text = Utf8ToUtf16(text);
        ASSERT_TRUE(RegWrite(hive, kSharedPathsKey, name, value));
    }
    std::string Touch(const fs::path& path) {
        std::ofstream(path) << "x";
        made_.push_back(path);
        return path.string();
    }
    std::string Dir(const char* sub) { return (root_ / sub).string() + "/"; }

    test::TempRegistry registry_{"locator"};
    fs::path root_;
    std::vector<fs::path> made_;
};

TEST_F(LocatorTest, FoldersComeFromTheRegistryWithTrailingSeparators) {
    SetValue(RegHive::CurrentUser, "Quillon engine", Dir("engine") + "Quillon.exe");
    SetValue(RegHive::LocalMachine, "Shared DLLs", (root_ / "shared").string());
    const SharedLibraryFolders& f = GetSharedLibraryFolders();
    EXPECT_EQ(f.EngineFolder, Dir("engine"));
    EXPECT_EQ(f.SharedFolder, Dir("shared"));
    EXPECT_EQ(f.HostFolder, FolderOf(ExecutablePath()));
    // The locator is linked into this program: its library is the program.
    EXPECT_EQ(f.LibraryFolder, FolderOf(ExecutablePath()));
}

TEST_F(LocatorTest, CandidatesAreTriedSharedThenEngineThenHost) {
    // Each step adds a file in a folder of higher rank and leaves the earlier ones in place, so
    // the path returned shows which folder wins.
    std::string inHost = Touch(fs::path(FolderOf(ExecutablePath())) / "locator_probe.so");
    // Neither value: the library beside the executable is found.
    EXPECT_EQ(FindSharedLibrary("locator_probe.dll", true, ""), inHost);

    // "Quillon engine" only: the engine folder wins over the host folder.
    ResetSharedLibraryFolders();
    SetValue(RegHive::CurrentUser, "Quillon engine", Dir("engine") + "Quillon.exe");
    std::string inEngine = Touch(root_ / "engine" / "locator_probe.so");
    // Without a "Shared DLLs" value the engine folder also serves as the shared folder.
    EXPECT_EQ(GetSharedLibraryFolders().SharedFolder, Dir("engine"));
    EXPECT_EQ(FindSharedLibrary("locator_probe.dll", true, ""), inEngine);

    ResetSharedLibraryFolders();
    SetValue(RegHive::CurrentUser, "Shared DLLs", Dir("shared"));
    std::string inShared = Touch(root_ / "shared" / "locator_probe.so");
    EXPECT_EQ(FindSharedLibrary("locator_probe.dll", true, ""), inShared);
}

// A plug-in library with the locator inside, its host elsewhere: the library's own folder is
// searched after the others, so that a machine without the registry's folders finds the
// helpers in the plug-in's folder (an LV2 bundle) and a folder the registry names still wins.
TEST_F(LocatorTest, ThePlugInLibrarysOwnFolderComesLast) {
    ModuleHandle module = LoadModule(TANDEM_LOCATOR_MODULE);
    ASSERT_NE(module, nullptr);
    using Find = const char* (*)(const char*);
    using Folder = const char* (*)();
    auto find = reinterpret_cast<Find>(ModuleSymbol(module, "LocatorModuleFind"));
    auto libraryFolder =
        reinterpret_cast<Folder>(ModuleSymbol(module, "LocatorModuleLibraryFolder"));
    ASSERT_TRUE(find && libraryFolder);
    const fs::path plugIn = FolderOf(TANDEM_LOCATOR_MODULE);
    const fs::path host = FolderOf(ExecutablePath());
    ASSERT_NE(plugIn, host);
    find("none");
    EXPECT_EQ(std::string(libraryFolder()), plugIn.string());

    const std::string name = "locator_probe_" + std::to_string(::getpid());
    const std::string file = name + ".so";
    struct {
        const char* what;
        bool shared, engine, inHost, inPlugIn;
        std::string expect;
    } cases[] = {
        // No registry, the host's program elsewhere: the jalv case.
        {"plug-in folder only", false, false, false, true, (plugIn / file).string()},
        {"beside the host too", false, false, true, true, (host / file).string()},
        {"in the engine folder too", false, true, false, true, Dir("engine") + file},
        {"in the shared folder too", true, false, false, true, Dir("shared") + file},
        {"nowhere", false, false, false, false, file},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::path& p : made_)
            fs::remove(p);
        made_.clear();
        fs::remove(registry_.Dir() / "HKCU.reg");
        if (c.shared) {
            SetValue(RegHive::CurrentUser, "Shared DLLs", Dir("shared"));
            Touch(root_ / "shared" / file);
        }
        if (c.engine) {
            SetValue(RegHive::CurrentUser, "Quillon engine", Dir("engine") + "Quillon.exe");
            Touch(root_ / "engine" / file);
        }
        if (c.inHost) Touch(host / file);
        if (c.inPlugIn) Touch(plugIn / file);
        EXPECT_EQ(std::string(find((name + ".dll").c_str())), c.expect);
    }
    FreeModule(module);
}

TEST_F(LocatorTest, NamesGetTheModuleSuffixAndSubFolders) {
    SetValue(RegHive::CurrentUser, "Shared DLLs", Dir("shared"));
    fs::create_directories(root_ / "shared" / "tools");
    std::string tools = Touch(root_ / "shared" / "tools" / "CVTools.so");
    // "CVTools" and "CVTools.dll" both become "CVTools.so". With nameOnly the "/elsewhere/" part
    // is dropped before the folders are put in front, and the sub-folder works with or without its
    // trailing slash.
    struct {
        const char* name;
        bool nameOnly;
        const char* sub;
        std::string expect;
    } cases[] = {
        {"CVTools", false, "tools", tools},
        {"CVTools.dll", false, "tools/", tools},
        {"/elsewhere/CVTools.dll", true, "tools", tools},
        // No candidate exists: the relative name is left to the system's search.
        {"Missing.dll", false, "", "Missing.so"},
        {"Missing", false, "sub", "sub/Missing.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindSharedLibrary(c.name, c.nameOnly, c.sub), c.expect);
    }
}

TEST_F(LocatorTest, TheSearchFolderIsRestoredAfterTheLoad) {
    SetValue(RegHive::CurrentUser, "Shared DLLs", Dir("shared"));
    std::vector<std::string> calls;
    std::string current = "C:\\Host\\";
    SetLibrarySearchFolderHooks({[&] { return current; },
                                 [&](const std::string& folder) {
                                     calls.push_back(folder);
                                     current = folder;
                                 }});
    // The file is found but cannot be loaded, so this covers the failure path: the search folder
    // goes from "C:\Host\" to the shared folder and must still come back.
    std::string bogus = Touch(root_ / "shared" / "not_a_library.so");
    EXPECT_EQ(LoadSharedLibrary("not_a_library.dll", true, ""), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{Dir("shared"), "C:\\Host\\"}));
    EXPECT_EQ(current, "C:\\Host\\");

    // A relative result points the search at the shared folder.
    calls.clear();
    EXPECT_EQ(LoadSharedLibrary("absent_everywhere.dll", true, ""), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{Dir("shared"), "C:\\Host\\"}));
}

} // namespace
} // namespace tandem

// The shared library locator on Windows: folders from the real registry, and the library
// search folder pointed at the found library for its load only.
#include "services/library_locator.h"

#include "platform/module.h"
#include "platform/registry.h"
#include "platform/win32/library_search.h"
#include "platform/win32/wide.h"
#include "platform/win32/windows_api.h"
#include "util/utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace tandem {
namespace {

namespace fs = std::filesystem;

// The shared paths key of the current user holds a folder of this test's own; the key is
// put back as it was afterwards.
class Locator : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = RegRead(RegHive::CurrentUser, kSharedPathsKey, "Shared DLLs");
        folder_ = fs::temp_directory_path() /
                  win32::Wide("tandem locator ✓ " + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char* name : {"probe_module.dll", "probe_dependency.dll"})
            fs::copy_file(fs::path(win32::Wide(TANDEM_PROBE_DIR)) / name, folder_ / name);
        RegValue value;
        value.text = Utf8ToUtf16(win32::Narrow(folder_.wstring()));
        ASSERT_TRUE(RegWrite(RegHive::CurrentUser, kSharedPathsKey, "Shared DLLs", value));
        ResetSharedLibraryFolders();
    }
    void TearDown() override {
        if (saved_)
            RegWrite(RegHive::CurrentUser, kSharedPathsKey, "Shared DLLs", *saved_);
        else
            RegDeleteValue(RegHive::CurrentUser, kSharedPathsKey, "Shared DLLs");
        ResetSharedLibraryFolders();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Folder() const { return win32::Narrow(folder_.wstring()) + "\\"; }

    std::optional<RegValue> saved_;
    fs::path folder_;
};

TEST_F(Locator, LoadsFromTheSharedFolderWithItsDependencyAndRestoresTheSearchFolder) {
    EXPECT_EQ(GetSharedLibraryFolders().SharedFolder, Folder());
    EXPECT_EQ(FindSharedLibrary("probe_module", true, ""), Folder() + "probe_module.dll");

    win32::SetLibrarySearchFolder("C:\\windows\\");
    ModuleHandle module = LoadSharedLibrary("probe_module.dll", true, "");
    ASSERT_NE(module, nullptr) << "its dependency beside it was not found";
    EXPECT_EQ(win32::LibrarySearchFolder(), "C:\\windows\\");
    win32::SetLibrarySearchFolder("");
    auto value = reinterpret_cast<int (*)()>(ModuleSymbol(module, "ProbeValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 43);
    const auto* modeAtLoad =
        static_cast<const DWORD*>(ModuleSymbol(module, "ProbeErrorModeAtLoad"));
    ASSERT_NE(modeAtLoad, nullptr);
    EXPECT_TRUE(*modeAtLoad & SEM_NOOPENFILEERRORBOX);
    FreeModule(module);

    // Nothing found: the relative name is left to the system, which does not find it.
    EXPECT_EQ(FindSharedLibrary("no_such_library", true, "sub"), "sub\\no_such_library.dll");
    EXPECT_EQ(LoadSharedLibrary("no_such_library", true, ""), nullptr);
    EXPECT_EQ(win32::LibrarySearchFolder(), "");
}

// The DLL that holds the locator (here the test program itself) names the last folder; a
// library cut short in a searched folder is refused with the reason, the loader never sees it.
TEST_F(Locator, TheLibrarysOwnFolderComesLastAndACutLibraryIsRefused) {
    EXPECT_EQ(GetSharedLibraryFolders().LibraryFolder, FolderOf(ExecutablePath()));
    fs::copy_file(folder_ / "probe_module.dll", folder_ / "probe_cut.dll");
    fs::resize_file(folder_ / "probe_cut.dll", 2048);
    std::string error;
    EXPECT_EQ(LoadSharedLibrary("probe_cut", true, "", &error), nullptr);
    EXPECT_EQ(error, Folder() +
                         "probe_cut.dll: truncated to 2048 bytes: its sections go on to "
                         "byte " +
                         error.substr(error.rfind(' ') + 1))
        << error;
}

} // namespace
} // namespace tandem

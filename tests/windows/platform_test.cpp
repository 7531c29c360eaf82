// The win32 backends of the platform layer, run under Wine or Windows: module loading with
// UTF-8 paths, the library search folder, and the real registry.
#include "platform/catalogue.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/win32/library_search.h"
#include "platform/win32/wide.h"

#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tandem {
namespace {

namespace fs = std::filesystem;

// Folds case byte by byte for comparing paths, which Windows may hand back in other case. The
// detour through unsigned char is needed because std::tolower is undefined for negative values,
// and the bytes of non-ASCII UTF-8 are negative where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Converts to wide text first, so the UTF-8 bytes never go through the path's own narrow
// conversion.
fs::path PathOf(const std::string& utf8) {
    return fs::path(win32::Wide(utf8));
}
std::string Utf8Of(const fs::path& path) {
    return win32::Narrow(path.wstring());
}

// A fresh folder with a non-ASCII name, holding copies of the two probe libraries.
class ModuleFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / PathOf(std::string("tandem Mödül ✓ ") + info->name() +
                                                     "-" + std::to_string(GetCurrentProcessId()));
        // A crashed run whose process id has come round again may have left this folder; copy_file
        // below throws when its target already exists.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const fs::path probes = PathOf(TANDEM_PROBE_DIR);
        // Both are needed: probe_module.dll imports a function from probe_dependency.dll.
        for (const char* name : {"probe_module.dll", "probe_dependency.dll"})
            fs::copy_file(probes / name, folder_ / name);
    }
    void TearDown() override {
        // The non-throwing overload: a test that stopped at an ASSERT may still have the module
        // loaded, and Windows will not delete its file then.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // Ends in a backslash, so callers append a file name directly.
    std::string Folder() const { return Utf8Of(folder_) + "\\"; }

    fs::path folder_;
};

TEST_F(ModuleFolder, LoadsFromUtf8PathWithSearchFolderAndRestoresIt) {
    const std::string path = Folder() + "probe_module.dll";
    ASSERT_TRUE(FileExists(path));

    // Its dependency lies beside it, where the system does not look by itself.
    std::string error;
    // Has to come before the load that succeeds. The file is known to exist, so the failure stems
    // from the import; were the dependency found here, the later success would say nothing about
    // the search folder.
    ASSERT_EQ(LoadModule(path, &error), nullptr);
    EXPECT_NE(error.find("probe_module.dll"), std::string::npos) << error;

    // The check after the scope compares with an empty folder, so the test must also start from
    // one.
    ASSERT_EQ(win32::LibrarySearchFolder(), "");
    const UINT errorMode = GetThreadErrorMode();
    ModuleHandle module = nullptr;
    {
        // Needed only while LoadModule resolves the import. The scope closes before the remaining
        // checks, so they see the restored folder while the module stays loaded.
        win32::ScopedLibrarySearchFolder search(Folder());
        EXPECT_EQ(Lower(win32::LibrarySearchFolder()), Lower(Folder()));
        module = LoadModule(path, &error);
    }
    EXPECT_EQ(win32::LibrarySearchFolder(), "");
    ASSERT_NE(module, nullptr) << error;

    auto value = reinterpret_cast<int (*)()>(ModuleSymbol(module, "ProbeValue"));
    ASSERT_NE(value, nullptr);
    // 42 from probe_dependency.dll plus 1 added by probe_module.dll: the call really reaches the
    // second library.
    EXPECT_EQ(value(), 43);
    EXPECT_EQ(ModuleSymbol(module, "NoSuchSymbol"), nullptr);

    // No message box while it loaded; the thread's own mode afterwards.
    const auto* modeAtLoad =
        static_cast<const DWORD*>(ModuleSymbol(module, "ProbeErrorModeAtLoad"));
    // DllMain stores the mode on process attach, which runs inside LoadModule on this thread. The
    // variable lives in the module, so it must be read before FreeModule.
    ASSERT_NE(modeAtLoad, nullptr);
    EXPECT_TRUE(*modeAtLoad & SEM_NOOPENFILEERRORBOX) << *modeAtLoad;
    EXPECT_TRUE(*modeAtLoad & SEM_FAILCRITICALERRORS) << *modeAtLoad;
    EXPECT_EQ(GetThreadErrorMode(), errorMode);
    EXPECT_EQ(Lower(ModulePathOf(reinterpret_cast<const void*>(value))), Lower(path));
    // From here on value and modeAtLoad point into unloaded memory.
    FreeModule(module);
}

TEST(LibrarySearchFolder, NestedScopesRestoreTheOuterFolder) {
    {
        win32::ScopedLibrarySearchFolder outer("C:\\windows\\");
        {
            win32::ScopedLibrarySearchFolder inner("C:\\windows\\system32\\");
            EXPECT_EQ(Lower(win32::LibrarySearchFolder()), "c:\\windows\\system32\\");
        }
        EXPECT_EQ(Lower(win32::LibrarySearchFolder()), "c:\\windows\\");
        // An empty folder makes the scope a no-op: the outer folder stays in force. The plain
        // setter below differs, as an empty string clears the folder there.
        win32::ScopedLibrarySearchFolder none("");
        EXPECT_EQ(Lower(win32::LibrarySearchFolder()), "c:\\windows\\");
    }
    EXPECT_EQ(win32::LibrarySearchFolder(), "");

    // The plain setter, as the shared library locator saves and restores with it.
    win32::SetLibrarySearchFolder("C:\\windows\\");
    EXPECT_EQ(Lower(win32::LibrarySearchFolder()), "c:\\windows\\");
    win32::SetLibrarySearchFolder("");
    EXPECT_EQ(win32::LibrarySearchFolder(), "");
}

TEST(Module, PathsOfTheRunningProgram) {
    const std::string exe = ExecutablePath();
    // 27 is the length of the expected ending, backslash included. The min keeps the start from
    // wrapping below zero: a path of 10 characters would be compared whole.
    EXPECT_EQ(Lower(exe.substr(exe.size() - std::min<std::size_t>(exe.size(), 27))),
              "\\windows_platform_tests.exe");
    // Static, so that its address lies in the program's image; a stack address belongs to no
    // module.
    static const int in_exe = 0;
    EXPECT_EQ(ModulePathOf(&in_exe), exe);
    EXPECT_EQ(ModulePathOf(nullptr), "");
    EXPECT_EQ(kPathSeparator, '\\');
    EXPECT_STREQ(kModuleSuffix, ".dll");
    // The folder exists, but only files count.
    EXPECT_FALSE(FileExists(FolderOf(exe)));
    EXPECT_TRUE(FileExists(exe));
    EXPECT_FALSE(FileExists(exe + ".missing"));
}

// The suffix is added only if the last path component has no dot, so the one in "v1.2" does not
// count. The folder keeps its closing separator, which may be a backslash, a slash or a drive's
// colon.
TEST(Module, NamesAndFolders) {
    struct {
        const char* in;
        const char* file;
        const char* folder;
    } cases[] = {
        {"dsp_ippv2.dll", "dsp_ippv2.dll", ""},
        {"CVTools", "CVTools.dll", ""},
        {"C:\\Shared\\VirivUrovEveri.dll", "C:\\Shared\\VirivUrovEveri.dll", "C:\\Shared\\"},
        {"C:\\v1.2\\CVTools", "C:\\v1.2\\CVTools.dll", "C:\\v1.2\\"},
        {"C:/mixed/name", "C:/mixed/name.dll", "C:/mixed/"},
        {"C:name", "C:name.dll", "C:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ModuleFileName(c.in), c.file);
        EXPECT_EQ(FolderOf(c.in), c.folder);
    }
}

// Values under a key of this process's own, removed afterwards.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // Only names the key; the first write creates it.
        key_ = "Software\\Corvane\\Tandem tests\\" + std::to_string(GetCurrentProcessId());
    }
    void TearDown() override {
        // Deletes recursively, since the key to remove has the per-process key below it.
        RegDeleteTreeW(HKEY_CURRENT_USER, win32::Wide("Software\\Corvane\\Tandem tests").c_str());
    }
    std::string key_;
};

TEST_F(Registry, EveryTypeRoundTrips) {
    RegValue text;
    text.text = u"Grüße \u2713";
    RegValue expand;
    expand.type = RegValue::Type::ExpandString;
    // Must come back with the variable unexpanded.
    expand.text = u"%WINDIR%\\x";
    RegValue multi;
    multi.type = RegValue::Type::MultiString;
    // The length is explicit because the constructor would otherwise stop at the inner null: 3 + 1
    // + 3 = 7 units.
    multi.text = std::u16string(u"one\0two", 7);
    RegValue dword;
    dword.type = RegValue::Type::DWord;
    // The top bit is set, so a sign extension into the wider number field would show.
    dword.number = 0xA1B2C3D4u;
    RegValue qword;
    qword.type = RegValue::Type::QWord;
    qword.number = 0x0102030405060708ull;
    RegValue binary;
    binary.type = RegValue::Type::Binary;
    binary.bytes = {0, 1, 0xFE, 0xFF, 7};
    // Stays at its defaults: an empty text must read back as a present value, not as a missing
    // one.
    RegValue empty;

    const std::pair<const char*, RegValue*> values[] = {
        {"Text ✓", &text}, {"Expand", &expand}, {"Multi", &multi}, {"DWord", &dword},
        {"QWord", &qword}, {"Binary", &binary}, {"Empty", &empty},
    };
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(RegWrite(RegHive::CurrentUser, key_, name, *value));
        const std::optional<RegValue> read = RegRead(RegHive::CurrentUser, key_, name);
        ASSERT_TRUE(read.has_value());
        // All fields are compared for each type, so those a type does not use must come back at
        // their defaults.
        EXPECT_EQ(read->type, value->type);
        EXPECT_EQ(read->text, value->text);
        EXPECT_EQ(read->number, value->number);
        EXPECT_EQ(read->bytes, value->bytes);
    }
    EXPECT_TRUE(RegKeyExists(RegHive::CurrentUser, key_));
    EXPECT_EQ(RegistryFile(RegHive::CurrentUser), "");
}

TEST_F(Registry, TypedReadsRefuseOtherTypesAndMissingValues) {
    RegValue text;
    text.text = u"12";
    RegValue dword;
    dword.type = RegValue::Type::DWord;
    dword.number = 12;
    ASSERT_TRUE(RegWrite(RegHive::CurrentUser, key_, "Text", text));
    ASSERT_TRUE(RegWrite(RegHive::CurrentUser, key_, "Number", dword));

    EXPECT_EQ(RegReadString(RegHive::CurrentUser, key_, "Text"), u"12");
    EXPECT_EQ(RegReadDWord(RegHive::CurrentUser, key_, "Number"), 12u);
    // The text "12" is not converted to a number, nor the number to text.
    EXPECT_EQ(RegReadDWord(RegHive::CurrentUser, key_, "Text"), std::nullopt);
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, key_, "Number"), std::nullopt);
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, key_, "Missing"), std::nullopt);
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, key_ + "\\Missing", "Text"), std::nullopt);
    // The failed read above must not have created the key.
    EXPECT_FALSE(RegKeyExists(RegHive::CurrentUser, key_ + "\\Missing"));

    // Key and value names compare case-insensitively, as on the text store.
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, Lower(key_), "TEXT"), u"12");

    EXPECT_TRUE(RegDeleteValue(RegHive::CurrentUser, key_, "Text"));
    EXPECT_EQ(RegRead(RegHive::CurrentUser, key_, "Text"), std::nullopt);
    // Deleting one value leaves its neighbour under the same key.
    EXPECT_EQ(RegReadDWord(RegHive::CurrentUser, key_, "Number"), 12u);
}

// Writes through the raw API, where size and type can disagree. The reads must neither run past
// the stored bytes nor invent the rest.
TEST_F(Registry, AValueOfOddSizeOrForeignTypeIsReadSafely) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, win32::Wide(key_).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE three[3] = {'a', 0, 'b'};
    RegSetValueExW(key, L"OddText", 0, REG_SZ, three, 3);        // no terminator, odd size
    RegSetValueExW(key, L"ShortNumber", 0, REG_DWORD, three, 2); // too short for a DWORD
    RegSetValueExW(key, L"Link", 0, REG_LINK, three, 3);
    RegCloseKey(key);

    // The bytes 'a', 0 form one UTF-16 unit; the lone 'b' is half a unit and is dropped.
    EXPECT_EQ(RegReadString(RegHive::CurrentUser, key_, "OddText"), u"a");
    // Two bytes of the four needed: the value is refused, not padded.
    EXPECT_EQ(RegRead(RegHive::CurrentUser, key_, "ShortNumber"), std::nullopt);
    const std::optional<RegValue> link = RegRead(RegHive::CurrentUser, key_, "Link");
    ASSERT_TRUE(link.has_value());
    // A type without a counterpart in RegValue arrives as raw bytes, at its stored size of 3.
    EXPECT_EQ(link->type, RegValue::Type::Binary);
    EXPECT_EQ(link->bytes.size(), 3u);
}

} // namespace
} // namespace tandem

namespace tandem {
namespace {

// The host names the catalogue folder in UTF-8; a folder outside the system's 8-bit code
// page (a user name with accents, a localised "Program Files") still translates.
TEST(Catalogue, ReadsFromFoldersWithAnyName) {
    // The plain ASCII name comes first as a control: if only the second fails, the folder name is
    // to blame.
    for (const char* name : {"tandem catalogues", "tandem Kataloge ✓ Übersetzung"}) {
        SCOPED_TRACE(name);
        const fs::path folder = fs::temp_directory_path() / PathOf(name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy(PathOf(TANDEM_CATALOGUE_DIR), folder, fs::copy_options::recursive);
        MessageCatalogue catalogue;
        catalogue.Bind(Utf8Of(folder), "de");
        catalogue.Domain("Default");
        // The translation differs from the source text, so a lookup that merely returned its input
        // would fail.
        EXPECT_EQ(catalogue.Translate("Default", u"Freq"), u"Frequenz");
        // The catalogue is still alive here, so a failed removal is ignored and does not fail the
        // test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

} // namespace
} // namespace tandem

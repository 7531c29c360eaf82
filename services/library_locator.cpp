#include "services/library_locator.h"

#include <atomic>

#include "platform/module.h"
#include "platform/registry.h"
#include "util/utf.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tandem {

const char* const kSharedPathsKey = "Software\\Corvane\\Shared\\Paths";

namespace {

SharedLibraryFolders gFolders;

// Windows: the process's search folder (SetDllDirectory), put back after each load. A
// function-local static, because the libraries are loaded from other files' load-time code.
LibrarySearchFolderHooks& SearchHooks() {
    static LibrarySearchFolderHooks hooks =
        HasLibrarySearchFolder()
            ? LibrarySearchFolderHooks{LibrarySearchFolder, SetLibrarySearchFolder}
            : LibrarySearchFolderHooks{};
    return hooks;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\' || c == kPathSeparator;
}

std::string WithTrailingSeparator(std::string text) {
    if (!text.empty() && !IsSeparator(text.back())) text += kPathSeparator;
    return text;
}

// Folder part including its separator; registry values may use either separator.
std::string FolderPart(const std::string& path) {
    return FolderOf(path);
}

std::string FileNamePart(const std::string& path) {
    return path.substr(FolderPart(path).size());
}

// Looks at the file name alone, so a dot in a folder does not count, nor does a leading one:
// "v1.2/dsp" and ".dsp" have no extension, "dsp.dll" has.
bool HasExtension(const std::string& name) {
    std::string file = FileNamePart(name);
    std::size_t dot = file.rfind('.');
    return dot != std::string::npos && dot > 0;
}

std::optional<std::string> ReadPathValue(const char* valueName) {
    for (RegHive hive : {RegHive::CurrentUser, RegHive::LocalMachine}) {
        std::optional<std::u16string> text = RegReadString(hive, kSharedPathsKey, valueName);
        // An empty current-user value counts as absent, so the local machine's is tried next.
        if (text && !text->empty()) return Utf16ToUtf8(*text);
    }
    return std::nullopt;
}

void ComputeFolders() {
    gFolders.EngineFolder.clear();
    std::string exe = ExecutablePath();
    if (!exe.empty()) gFolders.HostFolder = FolderPart(exe);

    if (std::optional<std::string> engine = ReadPathValue("Quillon engine")) {
        std::string engineFile = FolderPart(*engine) + "KSEngine.dll";
        gFolders.EngineFolder = WithTrailingSeparator(FolderPart(engineFile));
    }
    gFolders.SharedFolder = WithTrailingSeparator(ReadPathValue("Shared DLLs").value_or(""));
    if (gFolders.SharedFolder.empty()) gFolders.SharedFolder = gFolders.EngineFolder;
    // Any object of this file names the library it was linked into.
    gFolders.LibraryFolder = FolderPart(ModulePathOf(&gFolders));
}

// "FILE is in none of the folders searched (A, B)", each folder named once.
std::string NotFound(const std::string& file, const SharedLibraryFolders& folders) {
    std::vector<const std::string*> named;
    for (const std::string* folder : {&folders.SharedFolder, &folders.EngineFolder,
                                      &folders.HostFolder, &folders.LibraryFolder})
        if (!folder->empty() && std::none_of(named.begin(), named.end(),
                                             [&](const std::string* n) { return *n == *folder; }))
            named.push_back(folder);
    std::string text = file + " is in none of the folders searched (";
    for (std::size_t i = 0; i < named.size(); ++i)
        text += (i ? ", " : "") + *named[i];
    return text + ")";
}

} // namespace

const SharedLibraryFolders& GetSharedLibraryFolders() {
    // While SharedFolder stays empty, each call reads the registry again.
    if (gFolders.SharedFolder.empty()) ComputeFolders();
    return gFolders;
}

void ResetSharedLibraryFolders() {
    gFolders = {};
}

void SetLibrarySearchFolderHooks(LibrarySearchFolderHooks hooks) {
    SearchHooks() = std::move(hooks);
}

namespace {

// The first candidate that exists, or the relative name with `found` false.
std::string Find(const std::string& name, bool nameOnly, const std::string& subFolder,
                 bool& found) {
    const SharedLibraryFolders& folders = GetSharedLibraryFolders();
    std::string file = HasExtension(name) ? name : name + ".dll";
    if (nameOnly) file = FileNamePart(file);
    file = FolderPart(file) + ModuleFileName(FileNamePart(file));
    std::string relative = WithTrailingSeparator(subFolder) + file;

    found = true;
    for (const std::string* folder : {&folders.SharedFolder, &folders.EngineFolder,
                                      &folders.HostFolder, &folders.LibraryFolder}) {
        if (folder->empty()) continue;
        std::string candidate = *folder + relative;
        if (FileExists(candidate)) return candidate;
    }
    found = false;
    return relative;
}

} // namespace

std::string FindSharedLibrary(const std::string& name, bool nameOnly,
                              const std::string& subFolder) {
    bool found = false;
    return Find(name, nameOnly, subFolder, found);
}

ModuleHandle LoadSharedLibrary(const std::string& name, bool nameOnly, const std::string& subFolder,
                               std::string* error) {
    bool found = false;
    std::string path = Find(name, nameOnly, subFolder, found);
    std::string reason;
    ModuleHandle module = nullptr;
    LibrarySearchFolderHooks& hooks = SearchHooks();
    if (!hooks.set) {
        module = LoadModule(path, &reason);
    } else {
        std::string folder = FolderPart(path);
        if (folder.empty()) folder = GetSharedLibraryFolders().SharedFolder;
        std::string previous = hooks.get ? hooks.get() : std::string();
        hooks.set(folder);
        module = LoadModule(path, &reason);
        hooks.set(previous);
    }
    if (module == nullptr && error != nullptr)
        *error = found || FileExists(path) ? reason : NotFound(path, GetSharedLibraryFolders());
    return module;
}

namespace {
std::atomic<bool> g_processEnding{false};
} // namespace

void MarkProcessEnding() {
    g_processEnding.store(true);
}

bool ProcessEnding() {
    return g_processEnding.load();
}

} // namespace tandem

/*
 * Turns a library's base name into a path and loads it from there. The folders come from the
 * registry and the executable's path and stay cached in gFolders, which the search tries in a
 * fixed order. Loading runs that search first, then wraps the system load in a change of the
 * search folder when a set hook is present. Hooks must be replaced before the load they are meant
 * to affect.
 */
#include "services/library_locator.h"

#include "platform/module.h"
#include "platform/registry.h"
#include "util/utf.h"

#include <optional>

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
    // Must follow the engine lookup, whose result is the fallback here.
    gFolders.SharedFolder = WithTrailingSeparator(ReadPathValue("Shared DLLs").value_or(""));
    if (gFolders.SharedFolder.empty()) gFolders.SharedFolder = gFolders.EngineFolder;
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

std::string FindSharedLibrary(const std::string& name, bool nameOnly,
                              const std::string& subFolder) {
    const SharedLibraryFolders& folders = GetSharedLibraryFolders();
    std::string file = HasExtension(name) ? name : name + ".dll";
    if (nameOnly) file = FileNamePart(file);
    // Only the file name is converted to the platform's form; a folder given in the name is kept.
    // With subFolder "x", "dsp" becomes "dsp.dll" and, on Linux, "x/dsp.so".
    file = FolderPart(file) + ModuleFileName(FileNamePart(file));
    std::string relative = WithTrailingSeparator(subFolder) + file;

    for (const std::string* folder :
         {&folders.SharedFolder, &folders.EngineFolder, &folders.HostFolder}) {
        if (folder->empty()) continue;
        std::string candidate = *folder + relative;
        if (FileExists(candidate)) return candidate;
    }
    return relative;
}

ModuleHandle LoadSharedLibrary(const std::string& name, bool nameOnly,
                               const std::string& subFolder) {
    std::string path = FindSharedLibrary(name, nameOnly, subFolder);
    LibrarySearchFolderHooks& hooks = SearchHooks();
    if (!hooks.set) return LoadModule(path);

    std::string folder = FolderPart(path);
    // The search found nothing and the relative path has no folder, so dependencies are looked up
    // in SharedFolder.
    if (folder.empty()) folder = GetSharedLibraryFolders().SharedFolder;
    // Read before the change below; without a get hook, an empty folder is set afterwards.
    std::string previous = hooks.get ? hooks.get() : std::string();
    hooks.set(folder);
    ModuleHandle module = LoadModule(path);
    // Runs for a null module too, so a failed load also puts the folder back.
    hooks.set(previous);
    return module;
}

} // namespace tandem

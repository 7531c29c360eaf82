// Finds and loads the maker's shared libraries, which live in shared folders rather than
// beside the plug-in.
//
// The folders are computed at the first call (and again while SharedFolder is still empty):
//   HostFolder    - folder of the process's main executable
//   EngineFolder  - folder of the file named by "Quillon engine" under
//                   "Software\Corvane\Shared\Paths" (current user first, then local machine)
//   SharedFolder  - "Shared DLLs" under the same key; EngineFolder when that is absent
//   LibraryFolder - folder of the library that holds this code (the plug-in's: an LV2 bundle,
//                   the DLL's folder), for a machine without the registry's folders and a host
//                   that lives elsewhere; the last folder searched
// Each is empty or ends in the platform's separator.
//
// Library names are module base names: "dsp_ippv2.dll" is "dsp_ippv2.so" on Linux.
#pragma once

#include "platform/module.h"

#include <functional>
#include <string>

namespace tandem {

struct SharedLibraryFolders {
    std::string HostFolder;
    std::string EngineFolder;
    std::string SharedFolder;
    std::string LibraryFolder;
};

extern const char* const kSharedPathsKey; // "Software\Corvane\Shared\Paths"

// The folders, computing them when they are not yet known.
const SharedLibraryFolders& GetSharedLibraryFolders();
// Forgets the folders so that the next call reads the registry again (tests).
void ResetSharedLibraryFolders();

// The path under which `name` should be loaded: the first of SharedFolder, EngineFolder,
// HostFolder and LibraryFolder (each + subFolder + name) that exists, else subFolder + name for
// the system's own search. `nameOnly` strips a folder from `name` first.
std::string FindSharedLibrary(const std::string& name, bool nameOnly, const std::string& subFolder);

// Finds and loads the library; null on failure, with the reason in `error` when given (the
// caller reports it). A file that is no loadable library of this process (platform/module.h's
// CheckLibraryFile) is refused before the loader sees it. While it loads, the system's library
// search folder points at the library's folder so that its own dependencies resolve from
// there; the previous setting is restored afterwards.
ModuleHandle LoadSharedLibrary(const std::string& name, bool nameOnly, const std::string& subFolder,
                               std::string* error = nullptr);

// How the system's library search folder is read and set around a load. Windows installs
// functions over GetDllDirectory/SetDllDirectory; Linux has no such setting and leaves both
// empty, so the found path is loaded directly.
struct LibrarySearchFolderHooks {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
};
void SetLibrarySearchFolderHooks(LibrarySearchFolderHooks hooks);

// The process is ending with the plug-in still loaded (Windows: the library's detach at
// process exit). The system then detaches the libraries in its own order, a helper loaded
// after the plug-in before it: from here on nothing a helper made may be released and nothing
// in a helper called. Set from the library's entry point, so only a flag.
void MarkProcessEnding();
bool ProcessEnding();

} // namespace tandem

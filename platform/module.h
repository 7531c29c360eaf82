// Loading shared libraries and finding files of the running process.
//
// Names given to LoadModule are paths; a name without a folder is left to the system's own
// search. ".dll" module names of the protocol are mapped by ModuleFileName to the platform's
// suffix (".so" here, ".dll" on Windows).
#pragma once

#include <string>

namespace tandem {

using ModuleHandle = void*;

// The platform's folder separator and module suffix.
extern const char kPathSeparator;
extern const char* const kModuleSuffix;

// Loads with immediate binding; on failure returns null and, when `error` is given, the
// system's reason. A path with a folder is checked with CheckLibraryFile first.
ModuleHandle LoadModule(const std::string& path, std::string* error = nullptr);
// Whether the file is a library of the running process's format, word size and machine that
// is as long as its headers say (platform/library_image.h); false with the reason in `why`.
// A damaged file is refused here instead of crashing the process inside the loader.
bool CheckLibraryFile(const std::string& path, std::string* why = nullptr);
void* ModuleSymbol(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

// The full path of the module (library or executable) that contains `address`; empty when
// unknown.
std::string ModulePathOf(const void* address);
// The full path of the process's main executable; empty when unknown.
std::string ExecutablePath();

// "dsp_ippv2.dll" -> "dsp_ippv2.so" on Linux; a name without an extension gets the suffix.
std::string ModuleFileName(const std::string& name);

// Folder part of a path, with the trailing separator ("" when there is no folder).
std::string FolderOf(const std::string& path);
bool FileExists(const std::string& path);

// The system's library search folder, which a helper library's own dependencies resolve
// from (Windows: SetDllDirectory). Platforms without such a setting answer false from
// HasLibrarySearchFolder; there the getter answers "" and the setter does nothing.
bool HasLibrarySearchFolder();
std::string LibrarySearchFolder();
// "" goes back to the system's default order.
void SetLibrarySearchFolder(const std::string& folder);

} // namespace tandem

// A library of its own with its own copy of the locator, loaded by the locator test from a
// folder apart from the test program: what a plug-in library is to its host.
#include "services/library_locator.h"

#include <string>

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// Where this library's locator finds `name` (name only, no sub-folder), with freshly read
// folders; the text lives until the next call.
MODULE_EXPORT const char* LocatorModuleFind(const char* name) {
    static std::string found;
    tandem::ResetSharedLibraryFolders();
    found = tandem::FindSharedLibrary(name, true, "");
    return found.c_str();
}

MODULE_EXPORT const char* LocatorModuleLibraryFolder() {
    static std::string folder;
    folder = tandem::GetSharedLibraryFolders().LibraryFolder;
    return folder.c_str();
}

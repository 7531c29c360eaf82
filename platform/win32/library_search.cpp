#include "platform/win32/library_search.h"

#include "platform/win32/wide.h"

#include "platform/win32/windows_api.h"

namespace tandem::win32 {

namespace {

// The current search folder; false when none is set. The API cannot tell "none" from ""
// (which takes the current folder out of the search): both come back empty and are
// restored as "none", the system's default order.
bool CurrentFolder(std::wstring& folder) {
    DWORD size = GetDllDirectoryW(0, nullptr);
    for (int attempt = 0; size > 1 && attempt < 4; ++attempt) {
        folder.assign(size, L'\0');
        const DWORD length = GetDllDirectoryW(size, folder.data());
        if (length < size) {
            folder.resize(length);
            return length > 0;
        }
        size = length + 1;
    }
    folder.clear();
    return false;
}

} // namespace

ScopedLibrarySearchFolder::ScopedLibrarySearchFolder(const std::string& folder) {
    if (folder.empty()) return;
    hadFolder_ = CurrentFolder(previous_);
    changed_ = SetDllDirectoryW(Wide(folder).c_str()) != 0;
}

ScopedLibrarySearchFolder::~ScopedLibrarySearchFolder() {
    if (!changed_) return;
    SetDllDirectoryW(hadFolder_ ? previous_.c_str() : nullptr);
}

void SetLibrarySearchFolder(const std::string& folder) {
    SetDllDirectoryW(folder.empty() ? nullptr : Wide(folder).c_str());
}

std::string LibrarySearchFolder() {
    std::wstring folder;
    CurrentFolder(folder);
    return Narrow(folder);
}

} // namespace tandem::win32

// The process's library search folder (SetDllDirectory) for the span of one load. A helper
// library's own dependencies resolve from its folder; afterwards the folder that was in force
// before is put back, so that the host goes on finding its own libraries as it did.
#pragma once

#include <string>

namespace tandem::win32 {

class ScopedLibrarySearchFolder {
public:
    // An empty folder leaves the search folder alone.
    explicit ScopedLibrarySearchFolder(const std::string& folder);
    ~ScopedLibrarySearchFolder();
    ScopedLibrarySearchFolder(const ScopedLibrarySearchFolder&) = delete;
    ScopedLibrarySearchFolder& operator=(const ScopedLibrarySearchFolder&) = delete;

private:
    bool changed_ = false;
    bool hadFolder_ = false;
    std::wstring previous_;
};

// The search folder now in force ("" when none is set).
std::string LibrarySearchFolder();
// Sets the search folder; "" goes back to the system's default order.
void SetLibrarySearchFolder(const std::string& folder);

} // namespace tandem::win32

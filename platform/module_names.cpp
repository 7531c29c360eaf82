// Name handling shared by every backend of the module loader.
#include "platform/module.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace tandem {

namespace {

std::string Lower(std::string text) {
    // std::tolower needs a value in unsigned char range; a negative char would be undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

std::string ModuleFileName(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    // A dot before the base name belongs to a folder: in "lib.d/dsp" the dot is at 3 and the base
    // at 6, so the result is "lib.d/dsp" plus the suffix.
    if (dot == std::string::npos || dot < base) return name + kModuleSuffix;
    // The protocol names its helper libraries with the Windows suffix.
    if (Lower(name.substr(dot)) == ".dll") return name.substr(0, dot) + kModuleSuffix;
    return name;
}

std::string FolderOf(const std::string& path) {
    std::size_t end = path.size();
    // Stops just after the last separator of either kind, so "a/b" gives "a/".
    while (end > 0 && !IsSeparator(path[end - 1]))
        --end;
    return path.substr(0, end);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts and a folder does not.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace tandem

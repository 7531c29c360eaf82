/*
 * Implements the module loader on the dl functions and finds files of the running process through
 * dladdr and /proc/self/exe. Failures come back as null or an empty string.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace tandem {

const char kPathSeparator = '/';
const char* const kModuleSuffix = ".so";

ModuleHandle LoadModule(const std::string& path, std::string* error) {
    // Unresolved symbols fail here instead of at a later call, and the module's symbols stay out
    // of the lookup for libraries loaded afterwards.
    ModuleHandle module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr && error != nullptr) {
        const char* reason = dlerror();
        *error = reason ? reason : "cannot load " + path;
    }
    return module;
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
    return module ? dlsym(module, name) : nullptr;
}

void FreeModule(ModuleHandle module) {
    if (module) dlclose(module);
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
    char resolved[PATH_MAX];
    // Falls back to the loader's own name for the file if it cannot be resolved.
    if (realpath(info.dli_fname, resolved) != nullptr) return resolved;
    return info.dli_fname;
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Linux resolves a library's own dependencies through its run path, not a process setting.
bool HasLibrarySearchFolder() {
    return false;
}

std::string LibrarySearchFolder() {
    return {};
}

void SetLibrarySearchFolder(const std::string&) {}

} // namespace tandem

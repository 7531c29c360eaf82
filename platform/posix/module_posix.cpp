#include "platform/module.h"

#include "platform/library_image.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandem {

const char kPathSeparator = '/';
const char* const kModuleSuffix = ".so";

namespace {

// The ELF machine this code was built for.
constexpr std::uint16_t kMachine =
#if defined(__x86_64__)
    62;
#elif defined(__i386__)
    3;
#elif defined(__aarch64__)
    183;
#elif defined(__arm__)
    40;
#elif defined(__riscv)
    243;
#else
#error "the ELF machine of this target is not known"
#endif

} // namespace

bool CheckLibraryFile(const std::string& path, std::string* why) {
    std::string problem = "cannot be read";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        const ReadAt read = [fd](std::uint64_t offset, std::size_t n, std::uint8_t* out) {
            for (std::size_t done = 0; done < n;) {
                const ssize_t got = ::pread(fd, out + done, n - done, off_t(offset + done));
                if (got <= 0) return false;
                done += std::size_t(got);
            }
            return true;
        };
        problem =
            ElfLibraryProblem(read, std::uint64_t(st.st_size), {int(sizeof(void*) * 8), kMachine});
    }
    if (fd >= 0) ::close(fd);
    if (problem.empty()) return true;
    if (why != nullptr) *why = path + ": " + problem;
    return false;
}

ModuleHandle LoadModule(const std::string& path, std::string* error) {
    // A bare name is the system's to search; a file we name is looked at first.
    if (!FolderOf(path).empty() && FileExists(path) && !CheckLibraryFile(path, error))
        return nullptr;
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

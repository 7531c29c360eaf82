// Module loading on Windows: the wide API throughout, so that a folder name outside the
// system's 8-bit code page still loads.
#include "platform/module.h"

#include "platform/library_image.h"
#include "platform/win32/library_search.h"
#include "platform/win32/wide.h"

#include "platform/win32/windows_api.h"

#include <cstdint>

namespace tandem {

const char kPathSeparator = '\\';
const char* const kModuleSuffix = ".dll";

namespace {

// The system's text for an error code, without the trailing line break.
std::string ErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    std::string result = "error " + std::to_string(code);
    if (!text.empty()) result += ": " + win32::Narrow(text);
    return result;
}

// GetModuleFileNameW truncates silently; grow the buffer until the name fits.
std::string FileNameOf(HMODULE module) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), length));
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The PE machine this code was built for.
constexpr std::uint16_t kMachine =
#if defined(__i386__)
    0x14C;
#elif defined(__x86_64__)
    0x8664;
#elif defined(__aarch64__)
    0xAA64;
#else
#error "the PE machine of this target is not known"
#endif

} // namespace

bool CheckLibraryFile(const std::string& path, std::string* why) {
    std::string problem = "cannot be read";
    HANDLE file = CreateFileW(win32::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size{};
    if (file != INVALID_HANDLE_VALUE && GetFileSizeEx(file, &size) && size.QuadPart >= 0) {
        const ReadAt read = [file](std::uint64_t offset, std::size_t n, std::uint8_t* out) {
            OVERLAPPED at{};
            at.Offset = DWORD(offset);
            at.OffsetHigh = DWORD(offset >> 32);
            DWORD got = 0;
            return n <= 0xFFFFFFFFu && ReadFile(file, out, DWORD(n), &got, &at) && got == n;
        };
        problem = PeLibraryProblem(read, std::uint64_t(size.QuadPart),
                                   {int(sizeof(void*) * 8), kMachine});
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (problem.empty()) return true;
    if (why != nullptr) *why = path + ": " + problem;
    return false;
}

ModuleHandle LoadModule(const std::string& path, std::string* error) {
    // A bare name is the system's to search; a file we name is looked at first.
    if (!FolderOf(path).empty() && FileExists(path) && !CheckLibraryFile(path, error))
        return nullptr;
    // A library that is missing or broken must not stop a host behind a message box: the
    // error mode that suppresses the system's boxes is in force for the load only.
    DWORD previousMode = 0;
    const bool modeSet = SetThreadErrorMode(
        GetThreadErrorMode() | SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS, &previousMode);
    HMODULE module = LoadLibraryW(win32::Wide(path).c_str());
    const DWORD code = GetLastError();
    if (modeSet) SetThreadErrorMode(previousMode, nullptr);
    if (!module && error) *error = path + ": " + ErrorText(code);
    return reinterpret_cast<ModuleHandle>(module);
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void FreeModule(ModuleHandle module) {
    if (module) FreeLibrary(static_cast<HMODULE>(module));
}

std::string ModulePathOf(const void* address) {
    // A null address would name the executable.
    HMODULE module = nullptr;
    if (!address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        static_cast<LPCWSTR>(address), &module))
        return {};
    return FileNameOf(module);
}

std::string ExecutablePath() {
    return FileNameOf(nullptr);
}

std::string ModuleFileName(const std::string& name) {
    std::size_t start = name.size();
    while (start > 0 && !IsSeparator(name[start - 1]))
        --start;
    if (name.find('.', start) != std::string::npos) return name;
    return name + kModuleSuffix;
}

std::string FolderOf(const std::string& path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1]) || (i == 2 && path[1] == ':')) return path.substr(0, i);
    return {};
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasLibrarySearchFolder() {
    return true;
}

std::string LibrarySearchFolder() {
    return win32::LibrarySearchFolder();
}

void SetLibrarySearchFolder(const std::string& folder) {
    win32::SetLibrarySearchFolder(folder);
}

} // namespace tandem

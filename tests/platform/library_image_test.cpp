// The checks that keep a damaged or foreign library away from the loader, on real libraries
// and copies of them changed one field at a time: the C library this test runs with (ELF) and
// a 32-bit Windows DLL of the cross compiler's (PE).
#include "platform/library_image.h"
#include "platform/module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glob.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tandem {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(Bytes& b, std::size_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        b[at + i] = std::uint8_t(value >> (8 * i));
}

std::uint64_t Get(const Bytes& b, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = width; i-- > 0;)
        v = (v << 8) | b[at + i];
    return v;
}

struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::string problem; // "" for a usable library, else the start of the reason
};

void Expect(const Bytes& original, const std::vector<Case>& cases,
            std::string (*check)(const std::uint8_t*, std::size_t, LibraryTarget),
            LibraryTarget target) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = original;
        c.change(bytes);
        const std::string problem = check(bytes.data(), bytes.size(), target);
        if (c.problem.empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << problem;
    }
}

std::string CLibrary() {
    return ModulePathOf(reinterpret_cast<const void*>(&::dlopen));
}

#if defined(__x86_64__)
constexpr LibraryTarget kElfTarget{64, 62};

TEST(LibraryImage, ElfLibrariesOfAnotherKindOrCutShortAreRefused) {
    const Bytes libc = ReadFile(CLibrary());
    ASSERT_GT(libc.size(), 65536u);
    const std::uint64_t shoff = Get(libc, 40, 8);
    ASSERT_LT(shoff, libc.size());
    const auto cut = [](std::size_t size) { return [size](Bytes& b) { b.resize(size); }; };
    const auto set = [](std::size_t at, std::uint64_t v, std::size_t width) {
        return [=](Bytes& b) { Put(b, at, v, width); };
    };
    Expect(libc,
           {
               {"the library itself", [](Bytes&) {}, ""},
               {"cut to 4 KiB", cut(4096), "truncated to 4096 bytes: its segments go on to byte "},
               {"cut inside its section headers", cut(shoff + 1),
                "truncated to " + std::to_string(shoff + 1) + " bytes: its section headers"},
               {"cut inside its header", cut(40), "truncated to 40 bytes: its header"},
               {"program headers far past the end", set(32, 1ull << 62, 8),
                "truncated to " + std::to_string(libc.size()) + " bytes: its program headers"},
               {"32-bit", set(4, 1, 1), "a 32-bit library; this process is 64-bit"},
               {"another machine", set(18, 183, 2),
                "a library for AArch64; this process runs on x86-64"},
               {"a program, not a library", set(16, 2, 2), "not a shared library (ELF type 2)"},
               {"big-endian", set(5, 2, 1), "a big-endian library"},
               {"a text file",
                [](Bytes& b) {
                    b.assign({'#', '!', '/', 'b', 'i', 'n', '\n'});
                },
                "not an ELF file"},
               {"an empty file", cut(0), "not an ELF file"},
           },
           &ElfLibraryProblem, kElfTarget);
}

// The loader itself is spared: a library cut short beside us fails to load with the reason,
// where it would otherwise be mapped past its end and the process die of SIGBUS.
TEST(LibraryImage, LoadModuleRefusesADamagedFileAndLoadsTheIntactOne) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("library_image_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const Bytes libc = ReadFile(CLibrary());
    const std::string truncated = (dir / "cut.so").string();
    std::ofstream(truncated, std::ios::binary)
        .write(reinterpret_cast<const char*>(libc.data()), 4096);
    std::string why;
    EXPECT_FALSE(CheckLibraryFile(truncated, &why));
    std::string error;
    EXPECT_EQ(LoadModule(truncated, &error), nullptr);
    EXPECT_EQ(error, why);
    EXPECT_EQ(why.rfind(truncated + ": ", 0), 0u) << why;
    EXPECT_NE(error.find("truncated to 4096 bytes"), std::string::npos) << error;

    EXPECT_TRUE(CheckLibraryFile(CLibrary()));
    ModuleHandle intact = LoadModule(CLibrary(), &error);
    EXPECT_NE(intact, nullptr) << error;
    FreeModule(intact);
    std::filesystem::remove_all(dir);
}
#endif

// A 32-bit DLL the MinGW cross compiler ships: the format the Windows build loads.
std::string WindowsDll() {
    glob_t found{};
    std::string path;
    if (::glob("/usr/lib/gcc/i686-w64-mingw32/*/libgcc_s_dw2-1.dll", 0, nullptr, &found) == 0 &&
        found.gl_pathc > 0)
        path = found.gl_pathv[0];
    ::globfree(&found);
    return path;
}

TEST(LibraryImage, PeLibrariesOfAnotherKindOrCutShortAreRefused) {
    const std::string dll = WindowsDll();
    if (dll.empty()) GTEST_SKIP() << "the MinGW cross compiler (g++-mingw-w64-i686) is missing";
    const Bytes pe = ReadFile(dll);
    ASSERT_GT(pe.size(), 8192u);
    const std::size_t coff = std::size_t(Get(pe, 0x3C, 4));
    constexpr LibraryTarget kPeTarget{32, 0x14C};
    const auto cut = [](std::size_t size) { return [size](Bytes& b) { b.resize(size); }; };
    const auto set = [](std::size_t at, std::uint64_t v, std::size_t width) {
        return [=](Bytes& b) { Put(b, at, v, width); };
    };
    Expect(pe,
           {
               {"the library itself", [](Bytes&) {}, ""},
               {"cut to 4 KiB", cut(4096), "truncated to 4096 bytes: its sections go on to byte "},
               {"PE header past the end", set(0x3C, 0x7FFFFFF0, 4),
                "truncated to " + std::to_string(pe.size()) + " bytes: its PE header"},
               {"another machine", set(coff + 4, 0x1C4, 2),
                "a library for ARM; this process runs on i386"},
               {"an ELF library", [](Bytes& b) { b = ReadFile(CLibrary()); }, "not a PE file"},
           },
           &PeLibraryProblem, kPeTarget);
    // The same DLL to a 64-bit process.
    EXPECT_EQ(PeLibraryProblem(pe.data(), pe.size(), {64, 0x8664}),
              "a 32-bit library; this process is 64-bit");
}

} // namespace
} // namespace tandem

// Whether the bytes of a file make a shared library that a process can hand to its loader:
// of the expected format, word size and machine, and long enough for every part its headers
// declare. A loader maps the declared parts without looking at the file's length, and a
// library cut short (a broken copy, a disk that filled up) takes the process down with a
// bus error inside the loader instead of failing the load.
//
// Both checks are plain code over bytes, so that either can be tested on any platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tandem {

struct LibraryTarget {
    int bits;              // 32 or 64
    std::uint16_t machine; // ELF e_machine or PE Machine of the running process
};

// Reads `n` bytes at `offset` of a file into `out`; false when it cannot. Only the headers and
// their tables are read, never the contents.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t n, std::uint8_t* out)>;

// An empty text when `data` is a little-endian ELF shared object of `target` whose program
// headers, segments, section headers and sections all lie within `size` bytes; otherwise why
// it is not.
std::string ElfLibraryProblem(const std::uint8_t* data, std::size_t size, LibraryTarget target);
// The same for a file of `size` bytes read through `read`.
std::string ElfLibraryProblem(const ReadAt& read, std::uint64_t size, LibraryTarget target);

// The same for a PE image: DOS and PE headers, the optional header's kind (PE32 for 32 bits,
// PE32+ for 64), the machine, and every section's raw data. A program passes as the system's
// loader takes one too (its entry is then what is missing).
std::string PeLibraryProblem(const std::uint8_t* data, std::size_t size, LibraryTarget target);
std::string PeLibraryProblem(const ReadAt& read, std::uint64_t size, LibraryTarget target);

} // namespace tandem

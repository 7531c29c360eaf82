#include "platform/library_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tandem {

namespace {

// Little-endian fields at an offset the caller has checked.
std::uint64_t Field(const std::uint8_t* p, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = width; i-- > 0;)
        v = (v << 8) | p[i];
    return v;
}

// Whether [offset, offset + count * entry) lies within `size`, without overflow.
bool Within(std::uint64_t offset, std::uint64_t count, std::uint64_t entry, std::uint64_t size) {
    if (offset > size) return false;
    if (entry != 0 && count > (size - offset) / entry) return false;
    return offset + count * entry <= size;
}

std::string ElfMachineName(std::uint64_t machine) {
    switch (machine) {
    case 3:
        return "i386";
    case 40:
        return "ARM";
    case 62:
        return "x86-64";
    case 183:
        return "AArch64";
    case 243:
        return "RISC-V";
    default:
        return "machine " + std::to_string(machine);
    }
}

std::string PeMachineName(std::uint64_t machine) {
    switch (machine) {
    case 0x14C:
        return "i386";
    case 0x8664:
        return "x86-64";
    case 0x1C4:
        return "ARM";
    case 0xAA64:
        return "ARM64";
    default:
        return "machine " + std::to_string(machine);
    }
}

std::string Truncated(const char* part, std::uint64_t needed, std::uint64_t size) {
    return "truncated to " + std::to_string(size) + " bytes: its " + part + " go on to byte " +
           std::to_string(needed);
}

} // namespace

namespace {

// `n` bytes at `offset`, or an empty block when they cannot be read.
std::vector<std::uint8_t> Block(const ReadAt& read, std::uint64_t offset, std::uint64_t n) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(n));
    if (n != 0 && !read(offset, block.size(), block.data())) block.clear();
    return block;
}

} // namespace

std::string ElfLibraryProblem(const ReadAt& read, std::uint64_t size, LibraryTarget target) {
    const std::vector<std::uint8_t> eh = Block(read, 0, std::min<std::uint64_t>(size, 64));
    const std::uint8_t* data = eh.data();
    if (eh.size() < 16 || data[0] != 0x7F || data[1] != 'E' || data[2] != 'L' || data[3] != 'F')
        return "not an ELF file";
    const int bits = data[4] == 1 ? 32 : data[4] == 2 ? 64 : 0;
    if (bits == 0) return "an ELF file of unknown class " + std::to_string(data[4]);
    if (bits != target.bits)
        return "a " + std::to_string(bits) + "-bit library; this process is " +
               std::to_string(target.bits) + "-bit";
    if (data[5] != 1) return "a big-endian library";
    const bool wide = bits == 64;
    const std::size_t header = wide ? 64 : 52;
    if (size < header) return Truncated("header", header, size);

    const std::size_t word = wide ? 8 : 4;
    const std::uint64_t type = Field(data + 16, 2);
    const std::uint64_t machine = Field(data + 18, 2);
    const std::uint64_t phoff = Field(data + (wide ? 32 : 28), word);
    const std::uint64_t shoff = Field(data + (wide ? 40 : 32), word);
    const std::size_t at = wide ? 54 : 42; // e_phentsize, e_phnum, e_shentsize, e_shnum
    const std::uint64_t phentsize = Field(data + at, 2), phnum = Field(data + at + 2, 2);
    const std::uint64_t shentsize = Field(data + at + 4, 2), shnum = Field(data + at + 6, 2);

    if (type != 3) return "not a shared library (ELF type " + std::to_string(type) + ")";
    if (machine != target.machine)
        return "a library for " + ElfMachineName(machine) + "; this process runs on " +
               ElfMachineName(target.machine);
    const std::uint64_t phsize = wide ? 56 : 32, shsize = wide ? 64 : 40;
    if (phnum == 0 || phentsize != phsize) return "no usable program headers";
    if (!Within(phoff, phnum, phentsize, size))
        return Truncated("program headers", phoff + phnum * phentsize, size);
    const std::vector<std::uint8_t> phs = Block(read, phoff, phnum * phentsize);
    if (phs.empty()) return "its program headers cannot be read";
    for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::uint8_t* ph = phs.data() + i * phentsize;
        const std::uint64_t offset = Field(ph + (wide ? 8 : 4), word);
        const std::uint64_t filesz = Field(ph + (wide ? 32 : 16), word);
        if (!Within(offset, 1, filesz, size)) return Truncated("segments", offset + filesz, size);
    }
    if (shnum != 0) {
        if (shentsize != shsize) return "no usable section headers";
        if (!Within(shoff, shnum, shentsize, size))
            return Truncated("section headers", shoff + shnum * shentsize, size);
        const std::vector<std::uint8_t> shs = Block(read, shoff, shnum * shentsize);
        if (shs.empty()) return "its section headers cannot be read";
        for (std::uint64_t i = 0; i < shnum; ++i) {
            const std::uint8_t* sh = shs.data() + i * shentsize;
            const std::uint64_t kind = Field(sh + 4, 4);
            const std::uint64_t offset = Field(sh + (wide ? 24 : 16), word);
            const std::uint64_t length = Field(sh + (wide ? 32 : 20), word);
            // SHT_NULL and SHT_NOBITS occupy nothing in the file.
            if (kind == 0 || kind == 8) continue;
            if (!Within(offset, 1, length, size))
                return Truncated("sections", offset + length, size);
        }
    }
    return {};
}

std::string PeLibraryProblem(const ReadAt& read, std::uint64_t size, LibraryTarget target) {
    const std::vector<std::uint8_t> dos = Block(read, 0, std::min<std::uint64_t>(size, 64));
    if (dos.size() < 64 || dos[0] != 'M' || dos[1] != 'Z') return "not a PE file";
    const std::uint64_t pe = Field(dos.data() + 0x3C, 4);
    if (!Within(pe, 1, 24, size)) return Truncated("PE header", pe + 24, size);
    const std::vector<std::uint8_t> coffBlock = Block(read, pe, 24);
    if (coffBlock.empty()) return "its PE header cannot be read";
    const std::uint8_t* coff = coffBlock.data();
    if (coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0) return "not a PE file";
    const std::uint64_t machine = Field(coff + 4, 2);
    const std::uint64_t sections = Field(coff + 6, 2);
    const std::uint64_t optionalSize = Field(coff + 20, 2);
    const std::uint64_t optional = pe + 24;
    if (optionalSize < 64 || !Within(optional, 1, optionalSize, size))
        return Truncated("optional header", optional + optionalSize, size);
    const std::vector<std::uint8_t> opt = Block(read, optional, optionalSize);
    if (opt.empty()) return "its optional header cannot be read";
    const std::uint64_t magic = Field(opt.data(), 2);
    const int bits = magic == 0x10B ? 32 : magic == 0x20B ? 64 : 0;
    if (bits == 0) return "a PE file of unknown kind " + std::to_string(magic);
    if (bits != target.bits)
        return "a " + std::to_string(bits) + "-bit library; this process is " +
               std::to_string(target.bits) + "-bit";
    if (machine != target.machine)
        return "a library for " + PeMachineName(machine) + "; this process runs on " +
               PeMachineName(target.machine);
    const std::uint64_t headers = Field(opt.data() + 60, 4);
    if (headers > size) return Truncated("headers", headers, size);
    const std::uint64_t table = optional + optionalSize;
    if (!Within(table, sections, 40, size))
        return Truncated("section table", table + sections * 40, size);
    const std::vector<std::uint8_t> tableBlock = Block(read, table, sections * 40);
    if (sections != 0 && tableBlock.empty()) return "its section table cannot be read";
    for (std::uint64_t i = 0; i < sections; ++i) {
        const std::uint8_t* sec = tableBlock.data() + i * 40;
        const std::uint64_t raw = Field(sec + 16, 4), offset = Field(sec + 20, 4);
        if (raw != 0 && !Within(offset, 1, raw, size))
            return Truncated("sections", offset + raw, size);
    }
    return {};
}

namespace {

ReadAt FromMemory(const std::uint8_t* data, std::size_t size) {
    return [data, size](std::uint64_t offset, std::size_t n, std::uint8_t* out) {
        if (offset > size || n > size - offset) return false;
        std::memcpy(out, data + offset, n);
        return true;
    };
}

} // namespace

std::string ElfLibraryProblem(const std::uint8_t* data, std::size_t size, LibraryTarget target) {
    return ElfLibraryProblem(FromMemory(data, size), size, target);
}

std::string PeLibraryProblem(const std::uint8_t* data, std::size_t size, LibraryTarget target) {
    return PeLibraryProblem(FromMemory(data, size), size, target);
}

} // namespace tandem

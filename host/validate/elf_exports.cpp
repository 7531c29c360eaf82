#include "host/validate/checks.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace tandem::validate {
namespace {

// In one read: a debug build's library runs to hundreds of megabytes.
std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<char> file;
    if (!in) return file;
    file.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
    file.resize(static_cast<std::size_t>(in.gcount()));
    return file;
}

template <class Ehdr, class Shdr, class Sym, unsigned char kClass>
bool ReadDynamicSymbols(const std::vector<char>& file, std::vector<std::string>& names) {
    if (file.size() < sizeof(Ehdr)) return false;
    Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    // The section lookup below steps by sizeof(Shdr), so a table with another entry size cannot be
    // read.
    if (eh.e_ident[EI_CLASS] != kClass || eh.e_shentsize != sizeof(Shdr)) return false;
    const auto section = [&](std::size_t i, Shdr& out) {
        const std::size_t at = eh.e_shoff + i * sizeof(Shdr);
        if (at + sizeof(Shdr) > file.size()) return false;
        std::memcpy(&out, file.data() + at, sizeof out);
        return true;
    };
    // Names the toolchain itself puts into a library; without this set they would count as its
    // exports.
    static const std::set<std::string> linkerMarkers = {"_init", "_fini", "_edata", "_end",
                                                        "__bss_start"};
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        Shdr symtab;
        if (!section(i, symtab) || symtab.sh_type != SHT_DYNSYM) continue;
        Shdr strtab;
        if (!section(symtab.sh_link, strtab)) return false;
        if (symtab.sh_offset + symtab.sh_size > file.size() ||
            strtab.sh_offset + strtab.sh_size > file.size())
            return false;
        // Entry 0 is ELF's reserved null symbol. A 72-byte table of 24-byte Elf64_Sym entries
        // gives k = 1 and 2.
        for (std::size_t k = 1; k < symtab.sh_size / sizeof(Sym); ++k) {
            Sym sym;
            std::memcpy(&sym, file.data() + symtab.sh_offset + k * sizeof(Sym), sizeof sym);
            // Binding is the high four bits, type the low four: 0x12 is a global (1) function (2).
            const unsigned bind = sym.st_info >> 4;
            const unsigned type = sym.st_info & 0xF;
            if (sym.st_shndx == SHN_UNDEF) continue;
            if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
            if ((sym.st_other & 3) == STV_HIDDEN || (sym.st_other & 3) == STV_INTERNAL) continue;
            // Version definitions appear as absolute symbols of value 0.
            if (sym.st_shndx == SHN_ABS && sym.st_value == 0 && type == STT_OBJECT) continue;
            if (sym.st_name >= strtab.sh_size) continue;
            const char* name = file.data() + strtab.sh_offset + sym.st_name;
            const std::size_t room = strtab.sh_size - sym.st_name;
            // Bounded by the rest of the string table, as the name may lack its terminating zero.
            const std::string text(name, strnlen(name, room));
            if (!linkerMarkers.count(text)) names.push_back(text);
        }
        return true;
    }
    return true; // no dynamic symbols at all
}

template <class Ehdr, class Phdr, class Dyn, unsigned char kClass>
bool ReadLoadHazards(const std::vector<char>& file, std::vector<std::string>& hazards) {
    if (file.size() < sizeof(Ehdr)) return false;
    Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (eh.e_ident[EI_CLASS] != kClass || (eh.e_phnum > 0 && eh.e_phentsize != sizeof(Phdr)))
        return false;
    bool textRelocations = false;
    for (std::size_t i = 0; i < eh.e_phnum; ++i) {
        const std::size_t at = eh.e_phoff + i * sizeof(Phdr);
        if (at + sizeof(Phdr) > file.size()) return false;
        Phdr ph;
        std::memcpy(&ph, file.data() + at, sizeof ph);
        if ((ph.p_flags & PF_W) && (ph.p_flags & PF_X)) {
            if (ph.p_type == PT_LOAD)
                hazards.push_back("a writable and executable segment (program header " +
                                  std::to_string(i) + ")");
            else if (ph.p_type == PT_GNU_STACK)
                hazards.push_back("an executable stack");
        }
        if (ph.p_type != PT_DYNAMIC) continue;
        if (ph.p_offset + ph.p_filesz > file.size()) return false;
        for (std::size_t k = 0; k + 1 <= ph.p_filesz / sizeof(Dyn); ++k) {
            Dyn dyn;
            std::memcpy(&dyn, file.data() + ph.p_offset + k * sizeof(Dyn), sizeof dyn);
            if (dyn.d_tag == DT_NULL) break;
            if (dyn.d_tag == DT_TEXTREL || (dyn.d_tag == DT_FLAGS && (dyn.d_un.d_val & DF_TEXTREL)))
                textRelocations = true;
        }
    }
    // Each one makes the loader write to code pages, which hardened systems refuse.
    if (textRelocations) hazards.push_back("text relocations");
    return true;
}

} // namespace

std::vector<std::string> LoadHazards(const std::string& path, std::string* error) {
    const std::vector<char> file = ReadFile(path);
    std::vector<std::string> hazards;
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        if (error) *error = "not an ELF file";
        return hazards;
    }
    const bool ok =
        file[EI_CLASS] == ELFCLASS64
            ? ReadLoadHazards<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn, ELFCLASS64>(file, hazards)
            : ReadLoadHazards<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn, ELFCLASS32>(file, hazards);
    if (!ok && error) *error = "unreadable ELF program headers";
    return hazards;
}

std::vector<std::string> ExportedSymbols(const std::string& path, std::string* error) {
    const std::vector<char> file = ReadFile(path);
    std::vector<std::string> names;
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        if (error) *error = "not an ELF file";
        return names;
    }
    const bool ok =
        file[EI_CLASS] == ELFCLASS64
            ? ReadDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, ELFCLASS64>(file, names)
            : ReadDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, ELFCLASS32>(file, names);
    if (!ok && error) *error = "unreadable ELF section table";
    return names;
}

} // namespace tandem::validate

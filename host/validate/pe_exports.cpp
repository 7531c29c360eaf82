/*
 * Lists the names a PE image exports by following offsets through its bytes, without loading it.
 * The walk goes from the MZ header to the PE signature, the optional header and the export
 * directory, then through the table of name addresses to each string. Addresses inside the image
 * are turned into file positions through the section table. The reads share one flag that stays
 * false after the first read past the end, so several fields can be read before it is tested.
 */
#include "host/validate/pe_exports.h"

#include <fstream>
#include <iterator>

namespace tandem::validate {
namespace {

// Little-endian fields of the file, 0 past its end; `ok` turns false when one was asked for.
struct Bytes {
    const std::vector<std::uint8_t>& data;
    bool ok = true;
    std::uint32_t U16(std::uint64_t at) {
        // The comma expression clears the flag and yields 0. Nothing sets the flag back to true,
        // so a later test covers the earlier reads too.
        if (at + 2 > data.size()) return ok = false, 0;
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8;
    }
    std::uint32_t U32(std::uint64_t at) {
        if (at + 4 > data.size()) return ok = false, 0;
        return U16(at) | U16(at + 2) << 16;
    }
};

} // namespace

std::vector<std::string> PeExportNames(const std::vector<std::uint8_t>& file, std::string* error) {
    const auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::vector<std::string>{};
    };
    Bytes b{file};
    // A file too short for this field reads as 0 and fails the comparison, so the flag needs no
    // test here.
    if (b.U16(0) != 0x5A4D) return fail("no MZ header");
    const std::uint32_t pe = b.U32(0x3C);
    if (!b.ok || b.U32(pe) != 0x00004550) return fail("no PE signature");
    // The COFF header follows the 4-byte signature and is 20 bytes long; the optional header
    // starts right after it.
    const std::uint64_t coff = pe + 4;
    const std::uint32_t sections = b.U16(coff + 2);
    const std::uint32_t optionalSize = b.U16(coff + 16);
    const std::uint64_t optional = coff + 20;
    const std::uint32_t magic = b.U16(optional);
    // The data directories follow the fixed part, whose length the format tells.
    std::uint64_t directories = 0;
    if (magic == 0x10B)
        directories = optional + 96;
    else if (magic == 0x20B)
        directories = optional + 112;
    else
        return fail("unknown optional header");
    // The number of directories is the last field before them, in both formats. The export
    // directory is the first entry.
    const std::uint32_t directoryCount = b.U32(directories - 4);
    if (!b.ok || directoryCount == 0) return fail("no data directories");
    const std::uint32_t exportRva = b.U32(directories);
    const std::uint32_t exportSize = b.U32(directories + 4);
    if (!b.ok) return fail("truncated header");
    if (exportRva == 0 || exportSize == 0) return {}; // exports nothing
    // Addresses of the image to places in the file, through the section table.
    const std::uint64_t table = optional + optionalSize;
    // Finds the section that holds the address and moves it by that section's file position: with
    // virtualAddress 0x2000 and rawAt 0x600, address 0x2010 becomes 0x610. Testing rva >=
    // virtualAddress first keeps the unsigned subtraction from wrapping.
    const auto fileOffset = [&](std::uint32_t rva, std::uint64_t* out) {
        for (std::uint32_t i = 0; i < sections && i < 256; ++i) {
            const std::uint64_t s = table + std::uint64_t(i) * 40;
            const std::uint32_t virtualSize = b.U32(s + 8), virtualAddress = b.U32(s + 12);
            const std::uint32_t rawSize = b.U32(s + 16), rawAt = b.U32(s + 20);
            const std::uint32_t extent = virtualSize > rawSize ? virtualSize : rawSize;
            if (rva >= virtualAddress && rva - virtualAddress < extent) {
                *out = std::uint64_t(rawAt) + (rva - virtualAddress);
                return b.ok && *out < file.size();
            }
        }
        return false;
    };
    std::uint64_t directory = 0;
    if (!fileOffset(exportRva, &directory)) return fail("the export directory is outside the file");
    const std::uint32_t nameCount = b.U32(directory + 24);
    const std::uint32_t namesRva = b.U32(directory + 32);
    std::uint64_t names = 0;
    // With no names the table address is not looked up, so a library that exports by ordinal alone
    // gives an empty list without an error.
    if (!b.ok || (nameCount && !fileOffset(namesRva, &names)))
        return fail("the export names are outside the file");
    if (nameCount > 65536) return fail("too many export names");
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < nameCount; ++i) {
        std::uint64_t at = 0;
        // A table entry past the end of the file clears the flag, which makes fileOffset fail as
        // well.
        if (!fileOffset(b.U32(names + std::uint64_t(i) * 4), &at))
            return fail("an export name is outside the file");
        std::string name;
        // A name is cut at 4096 characters and still listed; only one that meets the end of the
        // file before its terminator is an error.
        while (at < file.size() && file[at] != 0 && name.size() < 4096)
            name.push_back(char(file[at++]));
        if (at >= file.size()) return fail("an export name runs past the file");
        out.push_back(name);
    }
    return out;
}

std::vector<std::string> PeExportNamesOfFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return {};
    }
    // The braces still pick the iterator-range constructor, because stream iterators do not
    // convert to bytes.
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    return PeExportNames(file, error);
}

} // namespace tandem::validate

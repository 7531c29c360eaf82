// The names in a Windows library's export directory, read from the file as bytes (PE32 and
// PE32+), so that any platform can read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tandem::validate {

// The exported names of the PE image `file`; empty with `error` set when it is none or its
// export directory leaves the file.
std::vector<std::string> PeExportNames(const std::vector<std::uint8_t>& file, std::string* error);
std::vector<std::string> PeExportNamesOfFile(const std::string& path, std::string* error);

} // namespace tandem::validate

// The exports a Windows library offers: the names of its PE export directory.
#include "host/validate/checks.h"
#include "host/validate/pe_exports.h"

namespace tandem::validate {

std::vector<std::string> ExportedSymbols(const std::string& path, std::string* error) {
    return PeExportNamesOfFile(path, error);
}

// Windows maps sections as their headers ask and has no text relocations to speak of: the
// loader's own checks (DEP) refuse what matters there.
std::vector<std::string> LoadHazards(const std::string&, std::string*) {
    return {};
}

} // namespace tandem::validate

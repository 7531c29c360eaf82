// The exports a Windows library offers: the names of its PE export directory.
#include "host/validate/checks.h"
#include "host/validate/pe_exports.h"

namespace tandem::validate {

std::vector<std::string> ExportedSymbols(const std::string& path, std::string* error) {
    return PeExportNamesOfFile(path, error);
}

} // namespace tandem::validate

// Where golden-image tests put what they drew. The golden images live in the source tree and
// are only read there; a failing or new case writes its picture into the build folder
// (TANDEM_ACTUAL_DIR, set by the test's CMake target), never beside the golden image.
// TANDEM_UPDATE_GOLDEN=1 is the one way to write golden images, on purpose.
#pragma once

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tandem::test {

inline long ProcessId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return ::getpid();
#endif
}

inline bool UpdatingGolden() {
    const char* update = std::getenv("TANDEM_UPDATE_GOLDEN");
    return update && *update == '1';
}

// The path of the picture a case drew: <TANDEM_ACTUAL_DIR>/<name><suffix>.
inline std::string ActualImagePath(const std::string& name, const char* suffix = ".actual.png") {
    return std::string(TANDEM_ACTUAL_DIR) + "/" + name + suffix;
}

// Writes `path` through `write(temporary path)` and a rename, so that two runs writing the
// same picture at once never leave a torn file. The temporary file keeps the extension, which
// picks the format. False when either step fails.
template <typename Write> bool WriteImageFile(const std::string& path, Write write) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target(path);
    fs::create_directories(target.parent_path(), error);
    const std::string temporary = (target.parent_path() / ("." + std::to_string(ProcessId()) + "-" +
                                                           target.filename().string()))
                                      .string();
    if (!write(temporary)) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    return !error;
}

} // namespace tandem::test

#include "host/audio_file.h"
#include "host/render_job.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tandem::host {

namespace {

// The library's reason in the user's terms: its own texts name its internals ("System error :
// No such file or directory.").
std::string ReadError(const std::string& path) {
    const int error = errno;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(FilePath(path), ignored)) return OpenError(path, false);
    switch (sf_error(nullptr)) {
    case SF_ERR_UNRECOGNISED_FORMAT:
        return "cannot read " + path +
               ": not an audio file, or of a format tandem-host does not "
               "read";
    case SF_ERR_MALFORMED_FILE:
        return "cannot read " + path + ": the audio file is damaged or incomplete";
    case SF_ERR_UNSUPPORTED_ENCODING:
        return "cannot read " + path + ": an audio encoding tandem-host does not read";
    default:
        errno = error;
        return OpenError(path, false);
    }
}

} // namespace

AudioReader::AudioReader(const std::string& path) {
    SF_INFO info{};
    errno = 0;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error(ReadError(path));
    if (info.frames < 0 || info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        throw std::runtime_error("cannot read " + path + ": not a usable audio file");
    }
    file_ = file;
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
}

AudioReader::~AudioReader() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

std::int64_t AudioReader::Read(float* samples, std::int64_t frames) {
    return sf_readf_float(static_cast<SNDFILE*>(file_), samples, frames);
}

} // namespace tandem::host

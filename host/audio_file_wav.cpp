// Audio files of the Windows host: WAV through our own codec, file names through the wide
// API so that any UTF-8 path opens.
#include "host/audio_file.h"
#include "host/wav_file.h"

#include "platform/win32/wide.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tandem::host {

namespace {

struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

} // namespace

Audio ReadAudioFile(const std::string& path) {
    File file{_wfopen(win32::Wide(path).c_str(), L"rb")};
    if (file.f == nullptr)
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    if (std::ferror(file.f)) throw std::runtime_error("cannot read " + path);
    return DecodeWav(bytes, path);
}

void WriteAudioFile(const std::string& path, const Audio& audio) {
    const std::vector<std::uint8_t> bytes = EncodeWavFloat(audio);
    File file{_wfopen(win32::Wide(path).c_str(), L"wb")};
    if (file.f == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.f) == bytes.size();
    const bool closed = std::fclose(file.f) == 0;
    file.f = nullptr;
    if (!written || !closed) throw std::runtime_error("short write to " + path);
}

} // namespace tandem::host

#include "host/audio_file.h"

#include <sndfile.h>

#include <cmath>
#include <stdexcept>

namespace tandem::host {

Audio ReadAudioFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    Audio audio;
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    if (info.frames < 0 || info.channels <= 0 ||
        static_cast<double>(info.frames) * info.channels > 1e10) {
        sf_close(file);
        throw std::runtime_error(path + ": implausible size");
    }
    audio.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t read = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    audio.samples.resize(static_cast<std::size_t>(read) * info.channels);
    return audio;
}

void WriteAudioFile(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(audio.rate));
    info.channels = audio.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    const sf_count_t frames = audio.Frames();
    const sf_count_t written = sf_writef_float(file, audio.samples.data(), frames);
    const int closed = sf_close(file);
    if (written != frames || closed != 0) throw std::runtime_error("short write to " + path);
}

} // namespace tandem::host

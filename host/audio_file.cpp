// What every audio file backend shares: whole files through the streaming reader and writer.
#include "host/audio_file.h"

#include <stdexcept>

namespace tandem::host {

Audio ReadAudioFile(const std::string& path) {
    AudioReader reader(path);
    // Held in memory whole: refuse what could not be, on a 32-bit host far sooner.
    const double limit = sizeof(void*) == 4 ? 4e8 : 4e9;
    if (static_cast<double>(reader.Frames()) * reader.Channels() > limit)
        throw std::runtime_error(path + ": too long to hold in memory");
    Audio audio;
    audio.rate = reader.Rate();
    audio.channels = reader.Channels();
    audio.samples.resize(static_cast<std::size_t>(reader.Frames()) * reader.Channels());
    const std::int64_t read = reader.Read(audio.samples.data(), reader.Frames());
    audio.samples.resize(static_cast<std::size_t>(read) * reader.Channels());
    return audio;
}

void WriteAudioFile(const std::string& path, const Audio& audio) {
    AudioWriter writer(path, audio.rate, audio.channels);
    writer.Write(audio.samples.data(), audio.Frames());
    writer.Close();
}

} // namespace tandem::host

// What every audio file backend shares: whole files through the streaming reader, the writer
// (our own on every platform, so that a file is the same bytes wherever it was made), and the
// reasons a file does not open.
#include "host/audio_file.h"

#include "host/render_job.h"
#include "host/wav_file.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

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

AudioWriter::AudioWriter(const std::string& path, double rate, int channels)
    : path_(path), rate_(rate), channels_(channels) {
    // Checked before the file is made: a header that cannot be written leaves no file.
    const std::vector<std::uint8_t> header = WavFloatHeader(rate, channels, 0);
    errno = 0;
    file_.open(FilePath(path), std::ios::binary | std::ios::trunc);
    if (!file_) throw std::runtime_error(OpenError(path, true));
    file_.write(reinterpret_cast<const char*>(header.data()),
                static_cast<std::streamsize>(header.size()));
}

AudioWriter::~AudioWriter() {
    // A file left by a failed render still says how much it holds.
    try {
        Close();
    } catch (const std::exception&) {
    }
}

void AudioWriter::Write(const float* samples, std::int64_t frames) {
    if (frames <= 0) return;
    // The targets are little-endian: the floats go out as they are in memory.
    file_.write(reinterpret_cast<const char*>(samples),
                static_cast<std::streamsize>(frames * channels_ * sizeof(float)));
    if (!file_) throw std::runtime_error("cannot write " + path_ + ": the disk may be full");
    frames_ += static_cast<std::uint64_t>(frames);
}

void AudioWriter::Close() {
    if (!file_.is_open()) return;
    // The sizes are known only now: the header is written again over the first one.
    const std::vector<std::uint8_t> header = WavFloatHeader(rate_, channels_, frames_);
    file_.seekp(0);
    file_.write(reinterpret_cast<const char*>(header.data()),
                static_cast<std::streamsize>(header.size()));
    file_.close();
    if (file_.fail()) throw std::runtime_error("cannot complete " + path_);
}

std::string OpenError(const std::string& path, bool writing) {
    const int error = errno;
    namespace fs = std::filesystem;
    const fs::path file = FilePath(path);
    const fs::path folder = file.parent_path();
    std::error_code ignored;
    std::string why;
    if (fs::is_directory(file, ignored))
        why = "it is a folder";
    else if (!folder.empty() && !fs::is_directory(folder, ignored))
        why = "no folder " + folder.string();
    else if (!writing && !fs::exists(file, ignored))
        why = "no such file";
    else if (error == EACCES || error == EPERM)
        why = "permission denied";
    else if (error != 0)
        why = std::generic_category().message(error);
    else
        why = "the system gave no reason";
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return std::string(writing ? "cannot write " : "cannot read ") + path + ": " + why;
}

} // namespace tandem::host

// Audio files of the reference host: any format the file library reads, as interleaved
// floats; written as 32-bit float WAV in the plain standard form (an 18-byte format chunk and
// a fact chunk), the same bytes for the same samples every time.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tandem::host {

struct Audio {
    double rate = 44100;
    int channels = 2;
    std::vector<float> samples; // interleaved
    std::int64_t Frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

// Throws std::runtime_error with the reason in one line of the user's terms.
Audio ReadAudioFile(const std::string& path);
void WriteAudioFile(const std::string& path, const Audio& audio);

// Streaming access, so that a long file never has to fit in memory.
class AudioReader {
public:
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;
    double Rate() const { return rate_; }
    int Channels() const { return channels_; }
    std::int64_t Frames() const { return frames_; }
    // Reads up to `frames` interleaved frames; returns how many were read (0 at the end).
    std::int64_t Read(float* samples, std::int64_t frames);

private:
    void* file_ = nullptr;
    double rate_ = 0;
    int channels_ = 0;
    std::int64_t frames_ = 0;
};

// Written a chunk at a time; the header is completed by Close.
class AudioWriter {
public:
    AudioWriter(const std::string& path, double rate, int channels);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;
    void Write(const float* samples, std::int64_t frames);
    void Close(); // throws when the file could not be completed

private:
    std::string path_;
    double rate_;
    int channels_;
    std::uint64_t frames_ = 0;
    std::ofstream file_;
};

// "cannot read PATH: no such file" and the like, after a failed open: the reason in the
// user's terms, never a library's or the system's raw text.
std::string OpenError(const std::string& path, bool writing);

} // namespace tandem::host

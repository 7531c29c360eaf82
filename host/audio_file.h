// Audio files of the reference host: any format the file library reads, as interleaved
// floats; written as 32-bit float WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tandem::host {

struct Audio {
    double rate = 44100;
    int channels = 2;
    std::vector<float> samples; // interleaved
    std::int64_t Frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

// Throws std::runtime_error with the file library's reason.
Audio ReadAudioFile(const std::string& path);
void WriteAudioFile(const std::string& path, const Audio& audio);

} // namespace tandem::host

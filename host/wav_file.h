// WAV without libsndfile: decodes 8-, 16-, 24- and 32-bit PCM and 32-bit float, plain or
// WAVE_FORMAT_EXTENSIBLE, for the Windows host; encodes 32-bit float, for every host's writer.
#pragma once

#include "host/audio_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tandem::host {

struct WavFormat {
    std::uint16_t format = 0; // 1 PCM, 3 float (the sub-format of an extensible header)
    int channels = 0;
    int bits = 0;
    int block = 0; // bytes per frame
    std::uint32_t rate = 0;
};

// The body of a "fmt " chunk; throws std::runtime_error naming `name` for a format that is
// not read.
WavFormat ParseWavFormat(const std::uint8_t* body, std::size_t size, const std::string& name);
// `frames` whole frames of `data` as interleaved floats, scaled as libsndfile scales them.
void DecodeWavSamples(const WavFormat& format, const std::uint8_t* data, std::size_t frames,
                      float* out);
// The 58 bytes before the samples of a 32-bit float file of `frames` frames: the format chunk
// as the WAVE format has it for float data (18 bytes, no extension) and the fact chunk, and
// nothing that changes from run to run.
std::vector<std::uint8_t> WavFloatHeader(double rate, int channels, std::uint64_t frames);

// A whole file in memory. A data chunk that runs past the end of the file gives the whole
// frames it holds.
Audio DecodeWav(const std::vector<std::uint8_t>& file, const std::string& name);
std::vector<std::uint8_t> EncodeWavFloat(const Audio& audio);

} // namespace tandem::host

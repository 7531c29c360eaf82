// WAV without libsndfile, for the Windows host: decodes 8-, 16-, 24- and 32-bit PCM and
// 32-bit float, plain or WAVE_FORMAT_EXTENSIBLE; encodes 32-bit float.
#pragma once

#include "host/audio_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tandem::host {

// Throws std::runtime_error naming `name` for anything that is no readable WAV file. A data
// chunk that runs past the end of the file gives the whole frames it holds.
Audio DecodeWav(const std::vector<std::uint8_t>& file, const std::string& name);
std::vector<std::uint8_t> EncodeWavFloat(const Audio& audio);

} // namespace tandem::host

#include "host/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tandem::host {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

float Sample(const std::uint8_t* p, std::uint16_t format, int bits) {
    if (format == kFormatFloat) {
        const std::uint32_t word = U32(p);
        float v;
        std::memcpy(&v, &word, sizeof v);
        return v;
    }
    switch (bits) {
    case 8:
        return static_cast<float>(int(p[0]) - 128) / 128.0f;
    case 16:
        return static_cast<float>(static_cast<std::int16_t>(U16(p))) / 32768.0f;
    case 24: {
        // Sign-extend through the top byte of a 32-bit word.
        const auto word = static_cast<std::int32_t>(
            std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
        return static_cast<float>(word / 256) / 8388608.0f;
    }
    default:
        return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(U32(p))) /
                                  2147483648.0);
    }
}

} // namespace

Audio DecodeWav(const std::vector<std::uint8_t>& file, const std::string& name) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("cannot read " + name + ": " + why);
    };
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        fail("not a WAV file");

    std::uint16_t format = 0;
    int channels = 0, bits = 0, block = 0;
    std::uint32_t rate = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    // Chunks in any order; each is padded to an even size; unknown ones are skipped.
    for (std::size_t at = 12; file.size() - at >= 8;) {
        const std::uint8_t* chunk = file.data() + at;
        const std::size_t size = U32(chunk + 4);
        const std::size_t held = std::min(size, file.size() - at - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (held < 16) fail("short format chunk");
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = U32(chunk + 12);
            block = U16(chunk + 20);
            bits = U16(chunk + 22);
            if (format == kFormatExtensible) {
                if (held < 40) fail("short extensible format chunk");
                format = U16(chunk + 32); // the sub-format GUID begins with the format tag
            }
        } else if (std::memcmp(chunk, "data", 4) == 0 && data == nullptr) {
            data = chunk + 8;
            dataSize = held;
        }
        if (size > file.size() - at - 8) break;
        at += 8 + size + (size & 1);
        if (at > file.size()) break;
    }
    if (block == 0 && format == 0) fail("no format chunk");
    if (data == nullptr) fail("no data chunk");
    const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool ieee = format == kFormatFloat && bits == 32;
    if (!pcm && !ieee)
        fail("unsupported sample format " + std::to_string(format) + " with " +
             std::to_string(bits) + " bits (8/16/24/32-bit PCM and 32-bit float are read)");
    if (channels < 1 || block != channels * (bits / 8)) fail("inconsistent format chunk");
    if (rate < 1 || rate > 4000000) fail("sample rate " + std::to_string(rate));

    Audio audio;
    audio.rate = rate;
    audio.channels = channels;
    const std::size_t frames = dataSize / static_cast<std::size_t>(block);
    const std::size_t bytes = static_cast<std::size_t>(bits / 8);
    audio.samples.resize(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < audio.samples.size(); ++i)
        audio.samples[i] = Sample(data + i * bytes, format, bits);
    return audio;
}

std::vector<std::uint8_t> EncodeWavFloat(const Audio& audio) {
    if (audio.channels < 1 || audio.channels > 0xFFFF)
        throw std::runtime_error("cannot write " + std::to_string(audio.channels) + " channels");
    const std::size_t bytes = audio.samples.size() * 4;
    if (bytes > 0xFFFFFFFFu - 64) throw std::runtime_error("too long for a WAV file");
    const auto dataBytes = static_cast<std::uint32_t>(bytes);
    const auto rate = static_cast<std::uint32_t>(std::lround(audio.rate));
    const auto channels = static_cast<std::uint32_t>(audio.channels);

    std::vector<std::uint8_t> out;
    out.reserve(58 + bytes);
    PutTag(out, "RIFF");
    Put32(out, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 18);
    Put16(out, kFormatFloat);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * 4);
    Put16(out, channels * 4);
    Put16(out, 32);
    Put16(out, 0);
    // A file that is not PCM carries its frame count.
    PutTag(out, "fact");
    Put32(out, 4);
    Put32(out, static_cast<std::uint32_t>(audio.samples.size() / channels));
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (const float v : audio.samples) {
        std::uint32_t word;
        std::memcpy(&word, &v, sizeof word);
        Put32(out, word);
    }
    return out;
}

} // namespace tandem::host

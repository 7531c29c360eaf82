/*
 * Converts between WAV files in memory and interleaved float samples. Decoding walks the chunks,
 * has the format chunk checked, and only then turns the data bytes into floats, so the sample
 * conversion can rely on a format already accepted. Encoding writes 32-bit float only: a
 * fixed-size header, then the samples. Fields are put together and taken apart byte by byte, so
 * the byte order of the machine does not matter. Errors are thrown as std::runtime_error.
 */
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

// Keeps the low 16 bits of v; Put32 uses it for both halves, low half first.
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

// Converts one sample, with PCM scaled to -1 up to just under 1. It expects a format that
// ParseWavFormat accepted, so float means 32 bits and the default case is 32-bit PCM.
float Sample(const std::uint8_t* p, std::uint16_t format, int bits) {
    if (format == kFormatFloat) {
        const std::uint32_t word = U32(p);
        float v;
        std::memcpy(&v, &word, sizeof v);
        return v;
    }
    switch (bits) {
    case 8:
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1 and 192 gives 0.5.
        return static_cast<float>(int(p[0]) - 128) / 128.0f;
    case 16:
        return static_cast<float>(static_cast<std::int16_t>(U16(p))) / 32768.0f;
    case 24: {
        // Sign-extend through the top byte of a 32-bit word.
        const auto word = static_cast<std::int32_t>(
            std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 24);
        // The low byte is zero, so the division is exact and keeps the sign: bytes 00 00 80 make
        // -2147483648, then -8388608, then -1.
        return static_cast<float>(word / 256) / 8388608.0f;
    }
    default:
        return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(U32(p))) /
                                  2147483648.0);
    }
}

} // namespace

// `size` is the number of body bytes really present, and the length checks come before the reads
// they cover. `name` appears only in the error messages.
WavFormat ParseWavFormat(const std::uint8_t* body, std::size_t size, const std::string& name) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("cannot read " + name + ": " + why);
    };
    if (size < 16) fail("short format chunk");
    WavFormat f;
    f.format = U16(body);
    f.channels = U16(body + 2);
    f.rate = U32(body + 4);
    f.block = U16(body + 12);
    f.bits = U16(body + 14);
    if (f.format == kFormatExtensible) {
        if (size < 40) fail("short extensible format chunk");
        f.format = U16(body + 24); // the sub-format GUID begins with the format tag
    }
    const bool pcm =
        f.format == kFormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    const bool ieee = f.format == kFormatFloat && f.bits == 32;
    if (!pcm && !ieee)
        fail("unsupported sample format " + std::to_string(f.format) + " with " +
             std::to_string(f.bits) + " bits (8/16/24/32-bit PCM and 32-bit float are read)");
    // 24-bit stereo must have a block of 6. DecodeWav counts frames by the block while samples are
    // stepped by bits / 8, so the two have to agree; at least one channel also keeps the block
    // from being 0 as a divisor.
    if (f.channels < 1 || f.block != f.channels * (f.bits / 8)) fail("inconsistent format chunk");
    if (f.rate < 1 || f.rate > 4000000) fail("sample rate " + std::to_string(f.rate));
    return f;
}

// The caller provides frames * block readable bytes at `data` and room for frames * channels
// floats at `out`.
void DecodeWavSamples(const WavFormat& format, const std::uint8_t* data, std::size_t frames,
                      float* out) {
    const std::size_t count = frames * static_cast<std::size_t>(format.channels);
    const std::size_t bytes = static_cast<std::size_t>(format.bits / 8);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Sample(data + i * bytes, format.format, format.bits);
}

std::vector<std::uint8_t> WavFloatHeader(double rate, int channels, std::uint64_t frames) {
    if (channels < 1 || channels > 0xFFFF)
        throw std::runtime_error("cannot write " + std::to_string(channels) + " channels");
    const std::uint64_t bytes = frames * static_cast<std::uint64_t>(channels) * 4;
    // The margin leaves room for the 50 bytes that the RIFF size counts besides the samples, so
    // the 32-bit sum below cannot wrap.
    if (bytes > 0xFFFFFFFFu - 64) throw std::runtime_error("too long for a WAV file");
    const auto dataBytes = static_cast<std::uint32_t>(bytes);
    const auto hz = static_cast<std::uint32_t>(std::lround(rate));
    const auto n = static_cast<std::uint32_t>(channels);

    std::vector<std::uint8_t> out;
    out.reserve(58);
    PutTag(out, "RIFF");
    // Counts what follows this field: 100 stereo frames are 800 data bytes, so 850 is written here
    // and the whole file has 858.
    Put32(out, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 18);
    Put16(out, kFormatFloat);
    Put16(out, n);
    Put32(out, hz);
    Put32(out, hz * n * 4);
    Put16(out, n * 4);
    Put16(out, 32);
    // The length of the format extension, which is empty; these two bytes make the chunk 18 long
    // instead of 16.
    Put16(out, 0);
    // A file that is not PCM carries its frame count.
    PutTag(out, "fact");
    Put32(out, 4);
    Put32(out, static_cast<std::uint32_t>(frames));
    PutTag(out, "data");
    Put32(out, dataBytes);
    return out;
}

Audio DecodeWav(const std::vector<std::uint8_t>& file, const std::string& name) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("cannot read " + name + ": " + why);
    };
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        fail("not a WAV file");

    WavFormat format;
    bool haveFormat = false;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    // Chunks in any order, each padded to an even size; unknown ones are skipped.
    for (std::size_t at = 12; file.size() - at >= 8;) {
        const std::uint8_t* chunk = file.data() + at;
        const std::size_t size = U32(chunk + 4);
        // A chunk that claims more than the file holds is cut to what is there, so a truncated
        // recording still decodes.
        const std::size_t held = std::min(size, file.size() - at - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            format = ParseWavFormat(chunk + 8, held, name);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && data == nullptr) {
            data = chunk + 8;
            dataSize = held;
        }
        // Added in 64 bits, so the padding cannot wrap a size near the 32-bit limit.
        const std::uint64_t padded = std::uint64_t(size) + (size & 1);
        // Stops at a chunk that reaches the end. This keeps `at` within the file, without which
        // the unsigned subtraction in the loop condition would wrap.
        if (padded >= file.size() - at - 8) break;
        at += 8 + static_cast<std::size_t>(padded);
    }
    // Checked after the loop because the format chunk may come after the data.
    if (!haveFormat) fail("no format chunk");
    if (data == nullptr) fail("no data chunk");

    Audio audio;
    audio.rate = format.rate;
    audio.channels = format.channels;
    // An incomplete last frame is dropped: 10 bytes with a block of 4 give 2 frames.
    const std::size_t frames = dataSize / static_cast<std::size_t>(format.block);
    audio.samples.resize(frames * static_cast<std::size_t>(format.channels));
    DecodeWavSamples(format, data, frames, audio.samples.data());
    return audio;
}

// The header takes its data size from Frames() while the body is written from samples.size(), so
// the samples must make up whole frames of `channels` values.
std::vector<std::uint8_t> EncodeWavFloat(const Audio& audio) {
    const auto frames = static_cast<std::uint64_t>(audio.Frames());
    std::vector<std::uint8_t> out = WavFloatHeader(audio.rate, audio.channels, frames);
    const std::size_t header = out.size();
    out.resize(header + audio.samples.size() * 4);
    for (std::size_t i = 0; i < audio.samples.size(); ++i) {
        std::uint32_t word;
        std::memcpy(&word, &audio.samples[i], sizeof word);
        for (int b = 0; b < 4; ++b)
            out[header + 4 * i + std::size_t(b)] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return out;
}

} // namespace tandem::host

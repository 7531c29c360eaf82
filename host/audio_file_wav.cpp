// Audio files of the Windows host: WAV through our own codec, streamed a chunk at a time;
// file names through the wide API so that any UTF-8 path opens.
#include "host/audio_file.h"
#include "host/wav_file.h"

#include "platform/win32/wide.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace tandem::host {

namespace {

std::FILE* Open(const std::string& path, const wchar_t* mode) {
    return _wfopen(win32::Wide(path).c_str(), mode);
}

// Builds the value byte by byte, lowest first, so neither alignment nor host byte order matters:
// bytes 10 01 00 00 (hex) give 0x110.
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

struct ReadState {
    std::FILE* file = nullptr;
    WavFormat format;
    // Whole frames of the data chunk not yet handed out; a short read sets it to 0, which ends the
    // stream.
    std::int64_t framesLeft = 0;
    // Raw file bytes of one Read before decoding, kept between calls so that its memory is reused.
    std::vector<std::uint8_t> buffer;
};

} // namespace

AudioReader::AudioReader(const std::string& path) {
    auto state = std::make_unique<ReadState>();
    errno = 0;
    state->file = Open(path, L"rb");
    if (state->file == nullptr) throw std::runtime_error(OpenError(path, false));
    std::FILE* f = state->file;
    struct Closer {
        ReadState* s;
        ~Closer() {
            if (s) std::fclose(s->file);
        }
    } closer{state.get()};
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("cannot read " + path + ": " + why);
    };

    _fseeki64(f, 0, SEEK_END);
    const std::int64_t size = _ftelli64(f);
    _fseeki64(f, 0, SEEK_SET);
    std::uint8_t head[12];
    if (std::fread(head, 1, 12, f) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        fail("not a WAV file");

    // Walk the chunks: the format may come after the data, so the data is found first and
    // returned to once the format is known.
    bool haveFormat = false;
    std::int64_t dataAt = -1, dataSize = 0;
    for (std::int64_t at = 12; size - at >= 8;) {
        std::uint8_t chunk[8];
        _fseeki64(f, at, SEEK_SET);
        if (std::fread(chunk, 1, 8, f) != 8) break;
        const std::int64_t length = U32(chunk + 4);
        const std::int64_t held = std::min(length, size - at - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            std::vector<std::uint8_t> body(
                static_cast<std::size_t>(std::min<std::int64_t>(held, 4096)));
            if (std::fread(body.data(), 1, body.size(), f) != body.size())
                fail("short format chunk");
            state->format = ParseWavFormat(body.data(), body.size(), path);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && dataAt < 0) {
            dataAt = at + 8;
            dataSize = held;
        }
        if (haveFormat && dataAt >= 0) break;
        at += 8 + length + (length & 1);
    }
    if (!haveFormat) fail("no format chunk");
    if (dataAt < 0) fail("no data chunk");
    _fseeki64(f, dataAt, SEEK_SET);

    state->framesLeft = dataSize / state->format.block;
    rate_ = state->format.rate;
    channels_ = state->format.channels;
    frames_ = state->framesLeft;
    closer.s = nullptr;
    file_ = state.release();
}

AudioReader::~AudioReader() {
    auto* state = static_cast<ReadState*>(file_);
    if (state == nullptr) return;
    std::fclose(state->file);
    delete state;
}

std::int64_t AudioReader::Read(float* samples, std::int64_t frames) {
    auto* state = static_cast<ReadState*>(file_);
    // Bounded by the data chunk, so that chunks stored after it are never decoded as samples.
    const std::int64_t wanted = std::min(frames, state->framesLeft);
    if (wanted <= 0) return 0;
    const std::size_t block = static_cast<std::size_t>(state->format.block);
    state->buffer.resize(static_cast<std::size_t>(wanted) * block);
    const std::size_t got = std::fread(state->buffer.data(), 1, state->buffer.size(), state->file);
    const std::size_t whole = got / block;
    DecodeWavSamples(state->format, state->buffer.data(), whole, samples);
    // A file that ends early ends the data.
    state->framesLeft = whole == static_cast<std::size_t>(wanted) ? state->framesLeft - wanted : 0;
    return static_cast<std::int64_t>(whole);
}

} // namespace tandem::host

// The Windows host's own WAV codec, checked on Linux against libsndfile: what the Linux host
// reads, the Windows host must read as the same samples, and what it writes must read back.
#include "host/wav_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tandem::host {
namespace {

// Reads through stream buffer iterators, which skip no whitespace and translate nothing. A file
// that cannot be opened gives an empty vector, as the iterator then starts at its end.
std::vector<std::uint8_t> Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file written by libsndfile in `format`, removed with the object.
class SndfileWav {
public:
    SndfileWav(int format, int channels, int rate, const std::vector<float>& samples) {
        // mkstemp writes the unique name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/tandem-wav-XXXXXX";
        const int fd = ::mkstemp(name);
        // Only the name is wanted: libsndfile opens the file again by its path.
        if (fd >= 0) ::close(fd);
        path_ = name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* f = sf_open(path_.c_str(), SFM_WRITE, &info);
        if (f == nullptr) throw std::runtime_error(sf_strerror(nullptr));
        // Floats beyond the integer range are clipped when converted to PCM; without this
        // libsndfile could let them wrap to the other sign.
        sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // The count is in frames, not samples: 602 stereo samples are 301 frames.
        sf_writef_float(f, samples.data(), sf_count_t(samples.size() / std::size_t(channels)));
        sf_close(f);
    }
    ~SndfileWav() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::vector<float> TestSamples(std::size_t count) {
    std::vector<float> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = float(std::sin(0.37 * double(i)) * 0.9);
    // Exact values among the sine: the lowest PCM value, one just below full scale, and silence.
    // The guard keeps the indices 1 to 3 inside the vector.
    if (count > 4) v[1] = -1.0f, v[2] = 0.999f, v[3] = 0.0f;
    return v;
}

// The caller passes a zeroed info: libsndfile wants the format field 0 when it opens a file for
// reading, and fills in the rest itself.
std::vector<float> ReadWithSndfile(const std::string& path, SF_INFO& info) {
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) throw std::runtime_error(sf_strerror(nullptr));
    std::vector<float> v(std::size_t(info.frames * info.channels));
    sf_readf_float(f, v.data(), info.frames);
    sf_close(f);
    return v;
}

TEST(WavFile, DecodesWhatLibsndfileWrites) {
    const struct {
        const char* what;
        int format;
        int channels;
    } cases[] = {
        {"16-bit PCM stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
        {"24-bit PCM stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
        {"32-bit PCM mono", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1},
        {"8-bit PCM mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
        {"32-bit float stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
        {"24-bit PCM, extensible header", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2},
        {"32-bit float, extensible header", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An odd number of frames gives the 8-bit mono case a data chunk of 301 bytes, an odd
        // length.
        const SndfileWav file(c.format, c.channels, 48000, TestSamples(301 * c.channels));
        SF_INFO info{};
        const std::vector<float> want = ReadWithSndfile(file.Path(), info);
        const Audio got = DecodeWav(Slurp(file.Path()), file.Path());
        EXPECT_EQ(got.rate, 48000);
        EXPECT_EQ(got.channels, c.channels);
        // The sizes must agree before the bytes are compared, since memcmp reads want.size()
        // floats from both vectors; a mismatch ends the test here.
        ASSERT_EQ(got.samples.size(), want.size());
        // The same scaling as libsndfile's: bit for bit.
        EXPECT_EQ(std::memcmp(got.samples.data(), want.data(), want.size() * sizeof(float)), 0);
    }
}

TEST(WavFile, EncodedFloatReadsBackThroughLibsndfile) {
    Audio audio;
    audio.rate = 44100;
    audio.channels = 2;
    audio.samples = TestSamples(2 * 257);
    audio.samples[7] = 1.5f; // float WAV carries values beyond full scale
    const std::vector<std::uint8_t> bytes = EncodeWavFloat(audio);

    char name[] = "/tmp/tandem-wav-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
    SF_INFO info{};
    const std::vector<float> back = ReadWithSndfile(name, info);
    std::remove(name);
    // The equality also pins the plain header: an extensible one would be reported as
    // SF_FORMAT_WAVEX.
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    // Exact comparison is right here, as the samples stay 32-bit floats all the way and are not
    // rescaled.
    EXPECT_EQ(back, audio.samples);

    // The same bytes go through the host's own decoder, so encoder and decoder are also checked
    // against each other, without a file between them.
    const Audio decoded = DecodeWav(bytes, "encoded");
    EXPECT_EQ(decoded.samples, audio.samples);
}

// Broken files: a clear error or the whole frames present, never a read past the end.
TEST(WavFile, BrokenFilesGiveAnErrorOrTheFramesPresent) {
    Audio audio;
    audio.channels = 2;
    audio.samples = TestSamples(2 * 100);
    const std::vector<std::uint8_t> good = EncodeWavFloat(audio);
    // What is left after 4 bytes per sample is everything before the first sample. The 4 bytes
    // just before that point hold the data chunk's size, which a case below overwrites.
    const std::size_t header = good.size() - audio.samples.size() * 4;

    // Gives each case its own damaged copy, so that `good` stays intact for the cases after it.
    auto with = [&](auto change) {
        std::vector<std::uint8_t> b = good;
        change(b);
        return b;
    };
    // Little-endian, as WAV fields are: 0xFFFFFFF0 is stored as F0 FF FF FF.
    auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    // The patched offsets follow the plain WAV header: 16 the format chunk's size, 20 the format
    // tag, 22 the channels, 24 the rate, 34 the bits per sample. The cut case keeps 13 data bytes,
    // one stereo frame of 8 and a partial one of 5, so 2 samples remain. A data size past the end
    // still yields the 200 samples that are there.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error; // null: decodes
        std::size_t samples;
    } cases[] = {
        {"empty", {}, "not a WAV file", 0},
        {"text", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a WAV file", 0},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 12),
         "no format chunk", 0},
        {"data cut mid-frame", std::vector<std::uint8_t>(good.begin(), good.begin() + header + 13),
         nullptr, 2},
        {"data size past the end", with([&](auto& b) { put32(b, header - 4, 0xFFFFFFF0u); }),
         nullptr, 200},
        {"format size past the end", with([&](auto& b) { put32(b, 16, 0xFFFFFFF0u); }),
         "no data chunk", 0},
        {"zero channels", with([&](auto& b) { b[22] = 0; }), "inconsistent format chunk", 0},
        {"64-bit float", with([&](auto& b) { b[34] = 64; }), "unsupported sample format", 0},
        {"A-law", with([&](auto& b) { b[20] = 6; }), "unsupported sample format", 0},
        {"zero rate", with([&](auto& b) { put32(b, 24, 0); }), "sample rate", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.error == nullptr) {
            const Audio got = DecodeWav(c.bytes, "case");
            EXPECT_EQ(got.samples.size(), c.samples);
            continue;
        }
        try {
            // The result is dropped, because reaching the next line at all is the failure.
            DecodeWav(c.bytes, "case.wav");
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            // The message must carry both the reason and the name given to DecodeWav, so that a
            // user can tell which file was refused.
            EXPECT_NE(std::strstr(e.what(), c.error), nullptr) << e.what();
            EXPECT_NE(std::strstr(e.what(), "case.wav"), nullptr) << e.what();
        }
    }
}

} // namespace
} // namespace tandem::host

// The Windows host's streaming WAV reader and writer on the real file API: chunked reads,
// chunks in unusual order, files that end early, non-ASCII names.
#include "host/audio_file.h"
#include "host/wav_file.h"
#include "platform/win32/wide.h"
#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tandem::host {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, made before it runs and deleted after. Files are named through
// Path, so the non-ASCII folder name is part of every path the reader and writer open.
class AudioFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  win32::Wide("tandem wav ✓ " + std::to_string(GetCurrentProcessId()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // With an error_code, remove_all reports failure there instead of throwing, so a file that
        // can't be deleted doesn't fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Path(const std::string& name) const {
        return win32::Narrow((folder_ / win32::Wide(name)).wstring());
    }
    void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::FILE* f = _wfopen(win32::Wide(Path(name)).c_str(), L"wb");
        // A fatal assertion leaves only Put, so the calling test carries on.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static Audio Signal(int channels, std::size_t frames) {
        Audio a;
        a.rate = 48000;
        a.channels = channels;
        // Samples are interleaved and run from -100/128 to 100/128. Dividing by a power of two is
        // exact in float, so tests can compare with equality.
        for (std::size_t i = 0; i < frames * std::size_t(channels); ++i)
            a.samples.push_back(float(int(i % 201) - 100) / 128.0f);
        return a;
    }
    fs::path folder_;
};

TEST_F(AudioFiles, WriterAndChunkedReaderRoundTrip) {
    const Audio a = Signal(2, 1000);
    {
        AudioWriter writer(Path("Grüße.wav"), a.rate, a.channels);
        // Write counts frames, while the pointer moves by samples, hence 2 * at. The chunks are
        // 300, 300, 300 and 100 frames.
        for (std::size_t at = 0; at < 1000; at += 300)
            writer.Write(a.samples.data() + 2 * at, std::min<std::int64_t>(300, 1000 - at));
        writer.Close();
    }
    AudioReader reader(Path("Grüße.wav"));
    EXPECT_EQ(reader.Rate(), 48000);
    EXPECT_EQ(reader.Channels(), 2);
    EXPECT_EQ(reader.Frames(), 1000);
    std::vector<float> back(2000);
    std::int64_t got = 0;
    // Reads return 333, 333, 333, 1 and then 0. The fourth asks for more than the buffer has left,
    // so it relies on Read stopping at the last frame.
    for (std::int64_t n; (n = reader.Read(back.data() + 2 * got, 333)) > 0;)
        got += n;
    EXPECT_EQ(got, 1000);
    EXPECT_EQ(back, a.samples);
    EXPECT_EQ(reader.Read(back.data(), 10), 0);
}

TEST_F(AudioFiles, OddLayoutsReadAsInMemory) {
    const Audio a = Signal(1, 77);
    const std::vector<std::uint8_t> plain = EncodeWavFloat(a);
    // fmt at 12 (26 bytes), fact at 38 (12), data at 50.
    std::vector<std::uint8_t> dataFirst(plain.begin(), plain.begin() + 12);
    dataFirst.insert(dataFirst.end(), plain.begin() + 50, plain.end());
    dataFirst.insert(dataFirst.end(), plain.begin() + 12, plain.begin() + 50);
    // The data chunk holds 77 * 4 = 308 bytes. Losing 10 leaves 298, which is 74 whole samples and
    // half of another, while the header still declares the full size.
    std::vector<std::uint8_t> cut(plain.begin(), plain.end() - 10);

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t samples;
    } cases[] = {
        {"plain.wav", plain, 77},
        {"data-before-format.wav", dataFirst, 77},
        {"cut.wav", cut, 74},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.name, c.bytes);
        const Audio read = ReadAudioFile(Path(c.name));
        ASSERT_EQ(read.samples.size(), c.samples);
        EXPECT_EQ(read.samples,
                  std::vector<float>(a.samples.begin(), a.samples.begin() + long(c.samples)));
        // The in-memory decoder must give the same samples for the same bytes, including the cut
        // file.
        EXPECT_EQ(DecodeWav(c.bytes, c.name).samples, read.samples);
    }
}

TEST_F(AudioFiles, ErrorsNameTheFile) {
    Put("text.wav", {'h', 'e', 'l', 'l', 'o'});
    // The first file exists but is too short for a WAV header; the second is never created, so
    // opening it fails.
    for (const char* name : {"text.wav", "missing.wav"}) {
        SCOPED_TRACE(name);
        try {
            ReadAudioFile(Path(name));
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::strstr(e.what(), name), nullptr) << e.what();
        }
    }
    // The constructor itself must throw when the parent folder is absent, before any Write.
    EXPECT_THROW(AudioWriter(Path("no such folder\\x.wav"), 44100, 2), std::runtime_error);
}

} // namespace
} // namespace tandem::host

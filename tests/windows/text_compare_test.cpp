// The Windows font cache library under Wine against the Linux one: the same font files,
// looks and strings (text_samples.h) through both.
//
// Unhinted, both draw the same outlines the same way (FreeType's on Linux; DirectWrite's
// outlines, our emboldening and our rasteriser on Windows): the pixels may differ by a few
// levels where the two rasterisers round coverage apart, and the ink by 2.5 %.
//
// With the default hinting Linux draws FreeType's light hinting, which moves stems and
// heights to the pixel grid by up to half a pixel, while Windows stays unhinted (DirectWrite
// hints no outlines). So there the test holds them to the same layout and ink, not to the
// same bytes: the inked box within a pixel on each side, the total ink within 6 %, and the
// images blurred by a 3 x 3 box within 64 levels per pixel. A failing sample writes both
// images as PNG for a look.
#include "tests/text/golden_image.h"
#include "tests/windows/text_samples.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tandem {
namespace {

namespace fs = std::filesystem;
using text_samples::kHeight;
using text_samples::kWidth;

constexpr const char* kFontFolder = "/usr/share/fonts/truetype";

struct Ink {
    int left = kWidth, top = kHeight, right = 0, bottom = 0;
    double total = 0; // sum of coverage (255 - grey) over the image, in pixels
};

// Black on white: the ink of a pixel is how far its green falls below white.
Ink InkOf(const std::vector<std::uint8_t>& px) {
    Ink ink;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int v = 255 - px[(std::size_t(y) * kWidth + x) * 4 + 1];
            if (v == 0) continue;
            ink.total += v / 255.0;
            if (v < 32) continue; // faint fringes do not move the box
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    return ink;
}

// The image blurred by a 3 x 3 box: sub-pixel shifts of edges cost little there.
std::vector<double> Blurred(const std::vector<std::uint8_t>& px) {
    std::vector<double> out(std::size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = std::clamp(x + dx, 0, kWidth - 1);
                    const int sy = std::clamp(y + dy, 0, kHeight - 1);
                    sum += px[(std::size_t(sy) * kWidth + sx) * 4 + 1];
                }
            out[std::size_t(y) * kWidth + x] = sum / 9;
        }
    return out;
}

testing::Pixels AsPixels(const std::vector<std::uint8_t>& px) {
    testing::Pixels p(kWidth, kHeight);
    p.bgra = px;
    return p;
}

int WorstChannel(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

std::vector<std::uint8_t> ReadDump(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (bytes.size() != 8 + std::size_t(kWidth) * kHeight * 4) return {};
    return std::vector<std::uint8_t>(bytes.begin() + 8, bytes.end());
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TextAcrossBuilds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char name[] = "/tmp/tandem-text-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        const std::string command = std::string(TANDEM_WINE_RUN) +
                                    " text_dump.exe 'Z:" + kFontFolder +
                                    "' 'Z:" + TANDEM_WIN32_BIN + "' 'Z:" + dir_ + "'";
        windowsExit_ = RunCommand(command);
        library_ = ::dlopen(TANDEM_FONTCACHE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library_)
            acquire_ = reinterpret_cast<FontCache_AcquireFontFn>(
                ::dlsym(library_, FONTCACHE_ACQUIRE_FONT));
    }
    static void TearDownTestSuite() {
        fs::remove_all(dir_);
        if (library_) ::dlclose(library_);
    }
    static inline std::string dir_;
    static inline int windowsExit_ = -1;
    static inline void* library_ = nullptr;
    static inline FontCache_AcquireFontFn acquire_ = nullptr;
};

struct Drawn {
    std::vector<std::uint8_t> linux, windows;
};

Drawn BothOf(FontCache_AcquireFontFn acquire, const std::string& dir, const text_samples::Sample& s,
             std::uint16_t hinting) {
    const std::string file = s.file;
    const bool glyphFont = file.find('/') == std::string::npos;
    const std::string path =
        (glyphFont ? std::string(TANDEM_LINUX_BIN) : std::string(kFontFolder)) + "/" + file;
    return {
        text_samples::Draw(acquire, path, s, hinting),
        ReadDump(fs::path(dir) / (std::string(s.name) + "." + std::to_string(hinting) + ".bgra"))};
}

void KeepForALook(const text_samples::Sample& s, const char* kind, const Drawn& d) {
    const std::string base = std::string(TANDEM_FAILURE_DIR) + "/" + s.name + "." + kind;
    testing::WritePng(base + ".linux.png", AsPixels(d.linux));
    testing::WritePng(base + ".windows.png", AsPixels(d.windows));
}

TEST_F(TextAcrossBuilds, UnhintedSamplesDifferOnlyByRounding) {
    ASSERT_EQ(windowsExit_, 0) << "text_dump.exe under Wine";
    ASSERT_NE(acquire_, nullptr) << ::dlerror();
    for (const auto& s : text_samples::kSamples) {
        SCOPED_TRACE(s.name);
        const Drawn d = BothOf(acquire_, dir_, s, 0);
        ASSERT_FALSE(d.linux.empty());
        ASSERT_FALSE(d.windows.empty());
        const Ink a = InkOf(d.linux), b = InkOf(d.windows);
        ASSERT_GT(a.total, 20) << "the sample draws something";
        const int worst = WorstChannel(d.linux, d.windows);
        const double inkChange = std::abs(a.total - b.total) / a.total;
        const bool ok = worst <= 24 && inkChange <= 0.025;
        EXPECT_TRUE(ok) << "largest difference " << worst << ", ink " << a.total << " vs "
                        << b.total;
        if (!ok) KeepForALook(s, "unhinted", d);
    }
}

TEST_F(TextAcrossBuilds, HintedSamplesKeepTheirLayoutAndInk) {
    ASSERT_EQ(windowsExit_, 0) << "text_dump.exe under Wine";
    ASSERT_NE(acquire_, nullptr) << ::dlerror();
    for (const auto& s : text_samples::kSamples) {
        SCOPED_TRACE(s.name);
        const Drawn d = BothOf(acquire_, dir_, s, 1);
        ASSERT_FALSE(d.linux.empty());
        ASSERT_FALSE(d.windows.empty());
        const Ink a = InkOf(d.linux), b = InkOf(d.windows);
        ASSERT_GT(a.total, 20) << "the sample draws something";
        const std::vector<double> ba = Blurred(d.linux), bb = Blurred(d.windows);
        double worst = 0;
        for (std::size_t i = 0; i < ba.size(); ++i)
            worst = std::max(worst, std::abs(ba[i] - bb[i]));
        const double inkChange = std::abs(a.total - b.total) / a.total;
        const bool ok = std::abs(a.left - b.left) <= 1 && std::abs(a.right - b.right) <= 1 &&
                        std::abs(a.top - b.top) <= 1 && std::abs(a.bottom - b.bottom) <= 1 &&
                        inkChange <= 0.06 && worst <= 64;
        EXPECT_TRUE(ok) << "box Linux " << a.left << "," << a.top << "-" << a.right << ","
                        << a.bottom << " Windows " << b.left << "," << b.top << "-" << b.right
                        << "," << b.bottom << "; ink " << a.total << " vs " << b.total
                        << "; blurred difference up to " << worst;
        if (!ok) KeepForALook(s, "hinted", d);
    }
}

} // namespace
} // namespace tandem

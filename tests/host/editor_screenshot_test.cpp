// tandem-host editor --screenshot: the editor's window drawn without a display, through the
// plug-in running headless and its preview.
#include "tests/host/run.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace tandem::test {
namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB
    std::uint32_t At(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
};

Picture ReadPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return p;
    p.width = int(image.width);
    p.height = int(image.height);
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        p.rgb.push_back(std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 |
                        bytes[i + 2]);
    return p;
}

TEST(EditorCommand, AScreenshotIsThePanelOverTheHintLine) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("editor-" + std::to_string(getpid()) + ".png"))
            .string();
    // Headless even where a display is reachable.
    const HostRun run = RunHost("editor --screenshot " + path);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const Picture p = ReadPng(path);
    std::filesystem::remove(path);
    ASSERT_EQ(p.width, 419) << "the editor's width at 96 dpi";
    ASSERT_EQ(p.height, 105 + 20) << "the editor's height and the hint line";
    // The empty panel in the editor's colour (3880753: red 0x31, green 0x37, blue 0x3B), and
    // the hint line in the host's colour with its text.
    for (const auto& [x, y] : {std::pair{0, 0}, {209, 52}, {418, 104}})
        EXPECT_EQ(p.At(x, y), 0x31373Bu) << x << "," << y;
    EXPECT_EQ(p.At(418, 106), 0x3C4048u);
    int text = 0;
    for (int y = 105; y < 125; ++y)
        for (int x = 0; x < 419; ++x)
            text += p.At(x, y) == 0xD0D8E0u;
    EXPECT_GT(text, 100) << "the hint line's words";
}

} // namespace
} // namespace tandem::test

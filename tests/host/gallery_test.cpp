// tandem-host gallery end to end: the sheet as a PNG file at two densities, and its refusals.
#include "tests/host/run.h"
#include "tests/text/golden_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tandem::test {
namespace {

std::string TempPng(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// The sheet is the panel's colour around the controls, and shows the editor's fill colour
// (knob sectors, pointers, the gauge) in many places; at 144 dpi it is half as large again.
TEST(Gallery, DrawsTheSheetAtTheDensityAsked) {
    const std::string at96 = TempPng("tandem_gallery_96.png"),
                      at144 = TempPng("tandem_gallery_144.png");
    HostRun run = RunHost("gallery " + at96);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("at 96 dpi"), std::string::npos) << run.output;
    run = RunHost("gallery " + at144 + " --dpi 144");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    testing::Pixels small, large;
    ASSERT_TRUE(testing::ReadPng(at96, small));
    ASSERT_TRUE(testing::ReadPng(at144, large));
    EXPECT_NEAR(large.width, small.width * 1.5, 2);
    EXPECT_NEAR(large.height, small.height * 1.5, 40); // rows of text round per row
    EXPECT_EQ(small.At(2, 2), 0xFF31373Bu) << "the editor panel's colour";
    int fill = 0;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            fill += small.At(x, y) == 0xFFD9B3E5u;
    EXPECT_GT(fill, 2000);
    std::filesystem::remove(at96);
    std::filesystem::remove(at144);
}

TEST(Gallery, RefusesWhatItCannotDraw) {
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"gallery", "which file?"},
        {"gallery out.png --dpi 50", "not '50'"},
        {"gallery out.png --dpi 400", "not '400'"},
        {"gallery out.png --dpi 12x", "not '12x'"},
        {"gallery out.png --size 3", "unknown option --size"},
        {"gallery a.png b.png", "unexpected argument b.png"},
        {"gallery /nonexistent/folder/out.png", "tandem-host gallery:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const HostRun run = RunHost(c.args);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

} // namespace
} // namespace tandem::test

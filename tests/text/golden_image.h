// Golden images of the text tests: 32-bit B, G, R, A pixels compared with a PNG under
// tests/images/text/, channel by channel, with a stated maximum difference.
//
// A failing case, and one without a golden image, writes what it drew into the build folder
// (tests/support/golden_files.h) and fails, so that a new image is looked at once before it is
// committed. TANDEM_UPDATE_GOLDEN=1 rewrites every golden image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tandem::testing {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra; // rows top-down, stride width × 4

    Pixels() = default;
    Pixels(int w, int h, std::uint32_t argb = 0);
    std::uint8_t* data() { return bgra.data(); }
    int stride() const { return width * 4; }
    std::uint32_t At(int x, int y) const; // 0xAARRGGBB
};

bool WritePng(const std::string& path, const Pixels& pixels);
bool ReadPng(const std::string& path, Pixels& pixels);

// Compares with `name`.png in the golden folder; `tolerance` is the largest difference of any
// channel that still passes.
::testing::AssertionResult MatchesGolden(const std::string& name, const Pixels& pixels,
                                         int tolerance);

} // namespace tandem::testing

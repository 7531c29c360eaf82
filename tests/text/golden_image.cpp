/*
 * Compares a drawn picture with a stored PNG channel by channel and reports the outcome as a test
 * assertion. Pictures are held as four bytes per pixel in blue, green, red, alpha order, and rows
 * go to and from the codec in that layout. In updating mode the comparison gives way to writing
 * the golden file. Otherwise a missing, differently sized or too different golden fails the
 * assertion, and the drawn picture is written out for inspection.
 */
#include "tests/text/golden_image.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "graphics/png_codec.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/golden_files.h"

namespace tandem::testing {

Pixels::Pixels(int w, int h, std::uint32_t argb) : width(w), height(h) {
    bgra.resize(static_cast<std::size_t>(w) * h * 4);
    // Lowest byte first: 0xFF444D53 is stored as 53 4D 44 FF.
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = argb & 255;
        bgra[i + 1] = (argb >> 8) & 255;
        bgra[i + 2] = (argb >> 16) & 255;
        bgra[i + 3] = argb >> 24;
    }
}

std::uint32_t Pixels::At(int x, int y) const {
    // No bounds check: x and y must lie inside the picture.
    const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Through the graphics layer's codec, so that both builds read and write the same files.
bool WritePng(const std::string& path, const Pixels& pixels) {
    std::vector<std::uint8_t> bytes;
    if (!png::Encode(
            pixels.width, pixels.height, true, 3780,
            [&](std::int32_t y, std::uint8_t* row) {
                std::memcpy(row, pixels.bgra.data() + std::size_t(y) * std::size_t(pixels.stride()),
                            std::size_t(pixels.stride()));
            },
            bytes))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool ReadPng(const std::string& path, Pixels& pixels) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    png::Header header;
    // Sides above 32768 are refused before the buffer is allocated and the sizes are narrowed to
    // int.
    if (!png::ReadHeader(bytes.data(), bytes.size(), &header) || header.width > 1u << 15 ||
        header.height > 1u << 15)
        return false;
    // The caller's picture is replaced before decoding, so its contents count only when the result
    // is true.
    pixels = Pixels(static_cast<int>(header.width), static_cast<int>(header.height));
    return png::DecodePixels(bytes.data(), bytes.size(), header, true, pixels.bgra.data(),
                             pixels.stride());
}

::testing::AssertionResult MatchesGolden(const std::string& name, const Pixels& pixels,
                                         int tolerance) {
    const std::string path = std::string(TANDEM_GOLDEN_DIR) + "/" + name + ".png";
    const auto write = [&](const std::string& file) {
        return test::WriteImageFile(file,
                                    [&](const std::string& p) { return WritePng(p, pixels); });
    };
    // Success here means the file was written; nothing is compared.
    if (test::UpdatingGolden()) {
        if (!write(path)) return ::testing::AssertionFailure() << "cannot write " << path;
        return ::testing::AssertionSuccess();
    }
    Pixels golden;
    if (!ReadPng(path, golden)) {
        const std::string drawn = test::ActualImagePath(name, ".png");
        // The result of this write is ignored, as the assertion fails either way.
        write(drawn);
        return ::testing::AssertionFailure()
               << "no golden image " << path << "; the picture drawn is in " << drawn
               << ": check it by eye, then copy it there";
    }
    const std::string actual = test::ActualImagePath(name);
    // Must come before the pixel loop, which uses one index for both buffers and could otherwise
    // read past the golden's end.
    if (golden.width != pixels.width || golden.height != pixels.height) {
        write(actual);
        return ::testing::AssertionFailure()
               << name << ": size " << pixels.width << "x" << pixels.height << ", golden "
               << golden.width << "x" << golden.height << "; the picture drawn is in " << actual;
    }
    int worst = 0, worst_x = 0, worst_y = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            for (int c = 0; c < 4; ++c) {
                // For width 59, channel 3 of pixel (2, 1) is byte (59 + 2) * 4 + 3 = 247.
                const std::size_t i = (static_cast<std::size_t>(y) * pixels.width + x) * 4 + c;
                const int d = std::abs(int(pixels.bgra[i]) - int(golden.bgra[i]));
                // Strictly greater, so among equal differences the first in row order is reported.
                if (d > worst) {
                    worst = d;
                    worst_x = x;
                    worst_y = y;
                }
            }
    // The tolerance is inclusive: with 8, a difference of 8 passes and 9 fails.
    if (worst > tolerance) {
        write(actual);
        return ::testing::AssertionFailure()
               << name << ": channel difference " << worst << " at (" << worst_x << ", " << worst_y
               << "), tolerance " << tolerance << "; the picture drawn is in " << actual;
    }
    return ::testing::AssertionSuccess();
}

} // namespace tandem::testing

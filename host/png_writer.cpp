/*
 * Turns premultiplied pixels into PNG bytes in memory and then writes them in one go. The encoder
 * pulls its rows through a callback that undoes the premultiplication. The file is opened only
 * after encoding has succeeded, so a failed encoding leaves an existing file as it was.
 */
#include "host/png_writer.h"

#include "graphics/png_codec.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace tandem::host {

bool WritePng(const std::string& path, const PixelImage& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0) {
        if (error) *error = "empty image";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    const bool encoded = png::Encode(
        image.width, image.height, true, 3780, // 96 pixels per inch
        [&](std::int32_t y, std::uint8_t* row) {
            for (std::int32_t x = 0; x < image.width; ++x) {
                const std::uint32_t p = image.At(x, y);
                const std::uint32_t a = p >> 24;
                // Adding a / 2 rounds to nearest: c = 64 at a = 128 gives (16320 + 64) / 128 =
                // 128. The clamp catches colours above their alpha.
                auto straight = [a](std::uint32_t c) {
                    return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a);
                };
                row[x * 4 + 0] = std::uint8_t(straight(p & 0xFF));
                row[x * 4 + 1] = std::uint8_t(straight((p >> 8) & 0xFF));
                row[x * 4 + 2] = std::uint8_t(straight((p >> 16) & 0xFF));
                row[x * 4 + 3] = std::uint8_t(a);
            }
        },
        bytes);
    if (!encoded) {
        if (error) *error = "cannot encode " + path;
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace tandem::host

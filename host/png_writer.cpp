#include "host/png_writer.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace tandem::host {

bool WritePng(const std::string& path, const PixelImage& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0) {
        if (error) *error = "empty image";
        return false;
    }
    std::vector<std::uint8_t> rgba(std::size_t(image.width) * image.height * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        const std::uint32_t a = p >> 24;
        auto straight = [a](std::uint32_t c) {
            return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a);
        };
        rgba[i * 4 + 0] = std::uint8_t(straight((p >> 16) & 0xFF));
        rgba[i * 4 + 1] = std::uint8_t(straight((p >> 8) & 0xFF));
        rgba[i * 4 + 2] = std::uint8_t(straight(p & 0xFF));
        rgba[i * 4 + 3] = std::uint8_t(a);
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), image.width * 4, nullptr)) {
        if (error) *error = png.message[0] ? png.message : "cannot write " + path;
        png_image_free(&png);
        return false;
    }
    return true;
}

} // namespace tandem::host

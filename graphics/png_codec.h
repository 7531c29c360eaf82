// PNG files behind one small interface: libpng on Linux (png_codec_libpng.cpp), the
// platform's imaging codecs on Windows (png_codec_wic.cpp). The header and the physical
// size chunk are read here, the same on both, so that only the pixels come from the codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tandem::png {

struct Header {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0;
    int colourType = 0; // 6: RGBA
};

// False when `data` does not start with a PNG signature and an image header.
bool ReadHeader(const std::uint8_t* data, std::size_t size, Header* out);
// The horizontal density of the physical size chunk in pixels per metre (at most 2^30), 0
// when the file has none or gives it in another unit.
std::int32_t PixelsPerMetre(const std::uint8_t* data, std::size_t size);

// Decodes every pixel into rows of `stride` bytes from `rows`, top-down: B, G, R, A with
// straight alpha when `rgba` (opaque where the file has none), else B, G, R with the
// transparency dropped. False on any
// damage; what was written is then garbage.
bool DecodePixels(const std::uint8_t* data, std::size_t size, const Header& header, bool rgba,
                  std::uint8_t* rows, std::ptrdiff_t stride);

// Writes an 8-bit RGB (or RGBA) file with the given density in both directions; `row`
// fills the pixels of one row as B, G, R (, A).
bool Encode(std::int32_t width, std::int32_t height, bool alpha, std::uint32_t pixelsPerMetre,
            const std::function<void(std::int32_t y, std::uint8_t* bgr)>& row,
            std::vector<std::uint8_t>& out);

} // namespace tandem::png

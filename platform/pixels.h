// A view of 32-bit pixels as bitmaps hold them: B, G, R, A bytes with premultiplied alpha,
// rows top-down, `stride` bytes from one row to the next. The window system blits these.
#pragma once

#include <cstdint>

namespace tandem {

struct PixelView {
    const std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
};

} // namespace tandem

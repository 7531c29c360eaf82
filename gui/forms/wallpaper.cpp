#include "gui/forms/wallpaper.h"

#include <algorithm>

namespace tandem {

void TileWallpaper(const TWallpaperLayout& layout,
                   const std::function<void(const TWallpaperPiece&)>& put) {
    const std::int32_t w = layout.width, h = layout.height;
    const std::int32_t pw = layout.paperWidth, ph = layout.paperHeight;
    const TRect& b = layout.border;
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return;
    const std::int32_t xEnd = std::min(w, layout.clip.Right),
                       yEnd = std::min(h, layout.clip.Bottom);

    // Emits one piece, its source clipped to the wallpaper.
    const auto emit = [&](std::int32_t sx, std::int32_t sy, std::int32_t sw, std::int32_t sh,
                          std::int32_t x, std::int32_t y) {
        if (x + sw <= layout.clip.Left || y + sh <= layout.clip.Top) return;
        TRect source{std::max(sx, 0), std::max(sy, 0), std::min(sx + sw, pw),
                     std::min(sy + sh, ph)};
        if (source.IsEmpty()) return;
        put({source, x + (source.Left - sx), y + (source.Top - sy)});
    };

    // The piece after one ending at `at` along an axis of the target's `size` and the
    // paper's `paper`, with fixed edges `lead` and `trail`: the middle band until the trailing
    // edge is reached, then the trailing edge.
    const auto next = [](std::int32_t at, std::int32_t size, std::int32_t paper, std::int32_t lead,
                         std::int32_t trail, std::int32_t& from, std::int32_t& length) {
        if (at < size - trail) {
            from = lead;
            length = std::min(size - trail - at, paper - trail - lead);
        } else {
            from = paper - trail;
            length = trail;
        }
    };
    std::int32_t y = 0, sy = layout.offsetY, sh = std::min(h, ph - layout.offsetY) - b.Bottom;
    while (y < yEnd && sh > 0) {
        std::int32_t x = 0, sx = layout.offsetX, sw = std::min(w, pw - layout.offsetX) - b.Right;
        while (x < xEnd && sw > 0) {
            emit(sx, sy, sw, sh, x, y);
            x += sw;
            next(x, w, pw, b.Left, b.Right, sx, sw);
        }
        y += sh;
        next(y, h, ph, b.Top, b.Bottom, sy, sh);
    }
}

} // namespace tandem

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

    std::int32_t y = 0, sy = layout.offsetY, sh = std::min(h, ph - layout.offsetY) - b.Bottom;
    while (y < yEnd && sh > 0) {
        std::int32_t x = 0, sx = layout.offsetX, sw = std::min(w, pw - layout.offsetX) - b.Right;
        while (x < xEnd && sw > 0) {
            emit(sx, sy, sw, sh, x, y);
            x += sw;
            if (x < w - b.Right) {
                sx = b.Left;
                sw = std::min(w - b.Right - x, pw - b.Right - b.Left);
            } else {
                sx = pw - b.Right;
                sw = b.Right;
            }
        }
        y += sh;
        if (y < h - b.Bottom) {
            sy = b.Top;
            sh = std::min(h - b.Bottom - y, ph - b.Bottom - b.Top);
        } else {
            sy = ph - b.Bottom;
            sh = b.Bottom;
        }
    }
}

} // namespace tandem

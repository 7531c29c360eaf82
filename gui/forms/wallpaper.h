// The wallpaper of a WP panel: a picture laid over the panel as a nine-patch. Its four
// corners stay as they are, its edge bands and its middle are repeated (never stretched),
// and the right and bottom edge pieces always end exactly at the panel's right and bottom.
#pragma once

#include "graphics/dib.h"

#include <functional>

namespace tandem {

// One piece of the tiling: the part `source` of the wallpaper goes to (x, y) of the target.
struct TWallpaperPiece {
    TRect source;
    std::int32_t x = 0, y = 0;
};

struct TWallpaperLayout {
    std::int32_t width = 0, height = 0;           // the target (the panel)
    std::int32_t paperWidth = 0, paperHeight = 0; // the wallpaper
    TRect border;                                 // fixed edge widths: Left, Top, Right, Bottom
    std::int32_t offsetX = 0, offsetY = 0;        // where the first row and column start reading
    TRect clip;                                   // the target's clip; nothing outside is asked for
};

// Calls `put` for every piece, row by row, left to right. A piece of zero or negative size
// ends its row (or, for a row's height, the tiling), so that no wallpaper and border
// combination can stall the loop; sources are clipped to the wallpaper, with the target
// place moved by what was cut off the left or top.
void TileWallpaper(const TWallpaperLayout& layout,
                   const std::function<void(const TWallpaperPiece&)>& put);

} // namespace tandem

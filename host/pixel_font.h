// A small bitmap font (5 x 7, upper-case letters, digits and a few signs) and filled
// rectangles, for what the reference host draws itself: its window checks and hint lines,
// the same in a live window and in a screenshot.
#pragma once

#include "platform/gdi.h"

#include <string>

namespace tandem::host {

void FillRectIn(PixelImage& img, Rect r, std::uint32_t argb);
// Text at (x, y), each font pixel `scale` screen pixels; lower-case letters are drawn as
// capitals, characters the font lacks as '?'. Answers the x where the text ends.
int DrawText(PixelImage& img, int x, int y, const std::string& text, std::uint32_t argb,
             int scale = 1);
// The height of a line of text at `scale`.
constexpr int TextHeight(int scale = 1) {
    return 7 * scale;
}

} // namespace tandem::host

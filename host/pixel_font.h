// A small bitmap font (5 x 7 above the base line and two rows of descenders: letters, digits
// and a few signs) and filled rectangles, for what the reference host draws itself: its window
// checks and hint lines, the same in a live window and in a screenshot.
#pragma once

#include "platform/gdi.h"

#include <string>

namespace tandem::host {

void FillRectIn(PixelImage& img, Rect r, std::uint32_t argb);
// Text at (x, y), each font pixel `scale` screen pixels (a fractional scale blends the edges);
// characters the font lacks are drawn as '?'. Answers the x where the text ends.
int DrawText(PixelImage& img, int x, int y, const std::string& text, std::uint32_t argb,
             double scale = 1);
// The height of a line of text at `scale` from its top to the base line (descenders reach two
// font pixels below).
constexpr int TextHeight(double scale = 1) {
    return int(7 * scale + 0.5);
}

} // namespace tandem::host

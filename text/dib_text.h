// Text on bitmaps: the DrawText family on a TDIB, through its clip rectangle and origin.
// GUI thread only.
#pragma once

#include "graphics/dib.h"
#include "text/quick_font.h"

namespace tandem {

// The bitmap's pixels as a text surface (no pixels unless it is 32-bit).
TTextSurface TextSurfaceOf(TDIB& dib);

void DrawText(TDIB& dib, TQuickFont& font, const std::u16string& text, int opacity,
              std::uint32_t color, std::uint32_t flags, TTextRect& rect);
void DrawTextInRect(TDIB& dib, TQuickFont& font, const std::u16string& text, int opacity,
                    std::uint32_t color, std::uint32_t flags, TRect& rect);
void DrawTextAt(TDIB& dib, TQuickFont& font, const std::u16string& text, int opacity,
                std::uint32_t color, std::uint32_t flags, double x, double y);

} // namespace tandem

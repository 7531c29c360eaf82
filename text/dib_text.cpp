/*
 * Lets the surface-based text functions work on a TDIB: each call wraps the bitmap, with its
 * current origin and clip rectangle, in a fresh surface and hands over to the overload of the same
 * name.
 */
#include "text/dib_text.h"

namespace tandem {

TTextSurface TextSurfaceOf(TDIB& dib) {
    TTextSurface s;
    // Size and clip are filled in even when there are no pixels, so text can still be measured on
    // such a bitmap.
    if (dib.BitCount() == 32 && !dib.Empty()) s.Bits = dib.Image().Bits;
    s.Width = dib.Width();
    s.Height = dib.Height();
    s.Stride = dib.Stride();
    s.OriginX = dib.OriginX();
    s.OriginY = dib.OriginY();
    s.ClipLeft = dib.ClipRect.Left;
    s.ClipTop = dib.ClipRect.Top;
    s.ClipRight = dib.ClipRect.Right;
    s.ClipBottom = dib.ClipRect.Bottom;
    return s;
}

void DrawText(TDIB& dib, TQuickFont& font, const std::u16string& text, int opacity,
              std::uint32_t color, std::uint32_t flags, TTextRect& rect) {
    TTextSurface s = TextSurfaceOf(dib);
    DrawText(s, font, text, opacity, color, flags, rect);
}

void DrawTextInRect(TDIB& dib, TQuickFont& font, const std::u16string& text, int opacity,
                    std::uint32_t color, std::uint32_t flags, TRect& rect) {
    TTextSurface s = TextSurfaceOf(dib);
    // Copied over and back because a measuring call returns its box in the rectangle.
    TTextRectInt r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    DrawTextInRect(s, font, text, opacity, color, flags, r);
    rect = {r.Left, r.Top, r.Right, r.Bottom};
}

void DrawTextAt(TDIB& dib, TQuickFont& font, const std::u16string& text, int opacity,
                std::uint32_t color, std::uint32_t flags, double x, double y) {
    TTextSurface s = TextSurfaceOf(dib);
    DrawTextAt(s, font, text, opacity, color, flags, x, y);
}

} // namespace tandem

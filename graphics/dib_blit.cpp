/*
 * Sends a bitmap's pixels to a device context through one replaceable function pointer, shared by
 * every call, so installing another function redirects all later blits. The public calls choose
 * copying or blending and a constant alpha, then meet in one helper that turns the source
 * rectangle from drawing into pixel coordinates and clips it. A 32-bit bitmap whose own alpha may
 * count is handed over directly; other cases are first drawn into an opaque 32-bit temporary.
 */
#include "graphics/dib_blit.h"

#include "platform/gdi.h"

#include <algorithm>
#include <cstdlib>

namespace tandem {

namespace {

bool WindowSystemBlit(TDeviceContext dc, std::int32_t x, std::int32_t y, const PixelView& source,
                      const TRect& r, TDIBBlitMode mode, std::uint8_t alpha) {
    return BlitPixels(dc, x, y, source, Rect{r.Left, r.Top, r.Right, r.Bottom},
                      mode == TDIBBlitMode::Copy ? BlitMode::Copy : BlitMode::Blend, alpha);
}

TDIBBlitFunction gBlit = &WindowSystemBlit;

// Source rectangle in pixel coordinates, clipped to the bitmap; false when empty.
bool PixelRect(const TDIB& dib, const TRect& srcRect, std::int32_t& x, std::int32_t& y,
               TRect& out) {
    // Drawing coordinates plus the origin give pixel coordinates; 64-bit sums keep extreme
    // rectangles from wrapping.
    std::int64_t l = std::int64_t(srcRect.Left) + dib.OriginX(),
                 t = std::int64_t(srcRect.Top) + dib.OriginY(),
                 r = std::int64_t(srcRect.Right) + dib.OriginX(),
                 b = std::int64_t(srcRect.Bottom) + dib.OriginY();
    std::int64_t cl = std::max<std::int64_t>(l, 0), ct = std::max<std::int64_t>(t, 0);
    std::int64_t cr = std::min<std::int64_t>(r, dib.Width()),
                 cb = std::min<std::int64_t>(b, dib.Height());
    if (cr <= cl || cb <= ct) return false;
    // The destination moves by what was cut from the left and top, so visible pixels stay in
    // place: with origin 0, a source left of -10 and x = 50, the blit starts at pixel column 0 and
    // x becomes 60.
    x = std::int32_t(std::clamp<std::int64_t>(x + (cl - l), INT32_MIN, INT32_MAX));
    y = std::int32_t(std::clamp<std::int64_t>(y + (ct - t), INT32_MIN, INT32_MAX));
    out = {std::int32_t(cl), std::int32_t(ct), std::int32_t(cr), std::int32_t(cb)};
    return true;
}

bool Blit(const TDIB& dib, TDeviceContext dc, std::int32_t x, std::int32_t y, const TRect& srcRect,
          TDIBBlitMode mode, std::uint8_t alpha, bool opaque) {
    TRect r;
    if (!gBlit || dib.Empty() || !PixelRect(dib, srcRect, x, y, r)) return false;
    if (dib.BitCount() == 32 && !opaque) return gBlit(dc, x, y, dib.View(), r, mode, alpha);
    // Other depths, and blends that ignore the source's alpha, go through an opaque copy.
    TDIB copy(r.Right - r.Left, r.Bottom - r.Top, 32, true);
    TDIB& source = const_cast<TDIB&>(dib);
    std::int32_t ox = source.OriginX(), oy = source.OriginY();
    // PixelRect answered in pixel coordinates but CopyTo expects drawing coordinates, so the
    // origin is taken off again.
    source.CopyTo(copy, 0, {r.Left - ox, r.Top - oy, r.Right - ox, r.Bottom - oy}, 0);
    copy.MakeOpaque({0, 0, copy.Width(), copy.Height()});
    return gBlit(dc, x, y, copy.View(), {0, 0, copy.Width(), copy.Height()}, mode, alpha);
}

} // namespace

TDIBBlitFunction DefaultDIBBlitFunction() {
    return &WindowSystemBlit;
}

void SetDIBBlitFunction(TDIBBlitFunction blit) {
    gBlit = blit;
}

bool DrawToDC(const TDIB& dib, TDeviceContext dc, std::int32_t x, const TRect& srcRect,
              std::int32_t y) {
    return Blit(dib, dc, x, y, srcRect, TDIBBlitMode::Copy, 255, dib.BitCount() != 32);
}

bool AlphaBlendToDC(const TDIB& dib, TDeviceContext dc, std::int32_t x, std::int32_t opacity,
                    const TRect& srcRect, std::int32_t y) {
    if (opacity == 0 || srcRect.IsEmpty()) return false;
    // The absolute value is taken in 64 bits because -2^31 has no positive 32-bit counterpart;
    // -300 gives 255.
    auto alpha = std::uint8_t(std::min<std::int64_t>(std::llabs(opacity), 255));
    return Blit(dib, dc, x, y, srcRect, TDIBBlitMode::Blend, alpha,
                opacity < 0 || dib.BitCount() != 32);
}

bool DrawToDC(const TDIBmp& strip, TDeviceContext dc, std::int32_t x, const TRect& srcRect,
              std::int32_t y) {
    if (strip.DrawMode == dmAlphaBlend && strip.BitCount() == 32)
        return AlphaBlendToDC(strip, dc, x, 255, srcRect, y);
    return DrawToDC(static_cast<const TDIB&>(strip), dc, x, srcRect, y);
}

} // namespace tandem

// How bitmaps reach windows: through the window system's blit, which puts the part
// `sourceRect` of `source` at (x, y) of the device context `dc`, copying or blending
// premultiplied pixels scaled by a constant alpha. Tests may install another function; a
// null one makes blits do nothing and answer false.
#pragma once

#include "graphics/dib.h"
#include "platform/pixels.h"

#include <cstdint>

namespace tandem {

using TDeviceContext = std::intptr_t;

enum class TDIBBlitMode { Copy, Blend };

using TDIBBlitFunction = bool (*)(TDeviceContext dc, std::int32_t x, std::int32_t y,
                                  const PixelView& source, const TRect& sourceRect,
                                  TDIBBlitMode mode, std::uint8_t alpha);

void SetDIBBlitFunction(TDIBBlitFunction blit);
// The window system's blit, installed at start.
TDIBBlitFunction DefaultDIBBlitFunction();

// Copies the part `srcRect` (drawing coordinates) of the bitmap to (x, y) of `dc`. Bitmaps
// below 32 bits go through an opaque 32-bit copy.
bool DrawToDC(const TDIB& dib, TDeviceContext dc, std::int32_t x, const TRect& srcRect,
              std::int32_t y);
// Blends with constant alpha min(|opacity|, 255); per-pixel alpha only for a 32-bit bitmap
// and opacity >= 0. Nothing for opacity 0 or an empty rectangle.
bool AlphaBlendToDC(const TDIB& dib, TDeviceContext dc, std::int32_t x, std::int32_t opacity,
                    const TRect& srcRect, std::int32_t y);
// A strip in dmAlphaBlend mode blends with 255; other modes copy.
bool DrawToDC(const TDIBmp& strip, TDeviceContext dc, std::int32_t x, const TRect& srcRect,
              std::int32_t y);

} // namespace tandem

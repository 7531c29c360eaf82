// Device contexts: where pixels go. A window's device context draws into the window's
// surface, clipped to what of the window is visible (and, inside BeginPaint, to the update
// region); a pixel device context draws into a caller's 32-bit buffer (a bitmap's). Pixels
// are PixelView's format everywhere: B, G, R, A premultiplied, rows top-down.
//
// Coordinates: drawing calls take logical coordinates, which the viewport origin moves
// (SetViewportOrgEx); clip regions are relative to the context's own origin (the client
// area's top-left for a window) and do not move with the viewport.
#pragma once

#include "platform/pixels.h"
#include "platform/window.h"

#include <cstdint>
#include <vector>

namespace tandem {

using HDC = std::intptr_t;

struct MutablePixelView {
    std::uint8_t* bits = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    PixelView View() const { return {bits, width, height, stride}; }
};

// An owned 32-bit image (screenshots, composed window trees).
struct PixelImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB in memory order B, G, R, A
    PixelImage() = default;
    PixelImage(std::int32_t w, std::int32_t h, std::uint32_t fill = 0);
    PixelView View() const;
    MutablePixelView Mutable();
    std::uint32_t At(std::int32_t x, std::int32_t y) const {
        return pixels[std::size_t(y) * width + x];
    }
};

struct PAINTSTRUCT {
    HDC hdc = 0;
    bool fErase = false; // the window must still erase (WM_ERASEBKGND answered 0)
    Rect rcPaint;        // bounds of the update region, client coordinates
};

// Sends WM_NCPAINT when the frame was invalidated and WM_ERASEBKGND when erasing was asked
// for, validates the window and answers a context clipped to the old update region.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);       // the client area
HDC GetWindowDC(HWND hwnd); // the whole window, non-client area included
int ReleaseDC(HWND hwnd, HDC dc);
HDC CreatePixelDC(const MutablePixelView& target);
bool DeleteDC(HDC dc);
HWND WindowFromDC(HDC dc);

bool SetViewportOrgEx(HDC dc, std::int32_t x, std::int32_t y, Point* old);
bool GetViewportOrgEx(HDC dc, Point* out);
bool OffsetViewportOrgEx(HDC dc, std::int32_t dx, std::int32_t dy, Point* old);

inline constexpr int RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
int GetClipBox(HDC dc, Rect* out); // logical coordinates
// null resets the clip to the whole visible area.
int SelectClipRgn(HDC dc, const Region* region);
int IntersectClipRect(HDC dc, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
int ExcludeClipRect(HDC dc, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
// 1 and the region when a clip was selected, 0 when none was.
int GetClipRgn(HDC dc, Region* out);
// What the context may draw at all (the visible part of the window, within BeginPaint also
// only the update region), relative to the context's origin: a paint's rectangles.
int GetRandomRgn(HDC dc, Region* out);
int SaveDC(HDC dc);
bool RestoreDC(HDC dc, int saved); // -1 = the last saved state

enum class BlitMode {
    Copy,  // the pixels replace what is there, alpha included
    Blend, // premultiplied source-over, scaled by the constant alpha
};
// Puts `source` (the part `sourceRect` of it) at logical (x, y): the one call through which
// bitmaps reach windows and other bitmaps.
bool BlitPixels(HDC dc, std::int32_t x, std::int32_t y, const PixelView& source,
                const Rect& sourceRect, BlitMode mode = BlitMode::Copy, std::uint8_t alpha = 255);
bool BitBlt(HDC dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, HDC src,
            std::int32_t sx, std::int32_t sy);
bool AlphaBlend(HDC dst, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, HDC src,
                std::int32_t sx, std::int32_t sy, std::uint8_t alpha);
// Opaque fill with a platform colour 0x00BBGGRR.
bool FillSolidRect(HDC dc, const Rect& r, std::uint32_t colorRef);

inline constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, LOGPIXELSX = 88, LOGPIXELSY = 90;
int GetDeviceCaps(HDC dc, int index);

} // namespace tandem

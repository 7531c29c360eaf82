/*
 * Paints bevel plates and border frames directly into a bitmap, choosing the shape and tones by
 * style. PaintVectorBevel scales its frame widths and corner radii by the display's line size,
 * while PaintQuickBorder works in fixed pixels. For the latter, MakeBevelColors first derives the
 * tones from the parent's colour, and BorderWidth decides whether there is a frame at all. No
 * state is kept between calls.
 */
#include "gui/controls/bevel_paint.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tandem {

namespace {

// A horizontal line in row `row` whose strength fades towards both ends (elliptically, over
// half the width each side, with the given shape), and a soft shadow of the same fade over
// the rows `shadowFrom` .. `shadowTo` that darkens towards the line.
void ShadowSplit(TDIB& dib, std::uint32_t colour, std::int32_t w, std::int32_t row,
                 std::int32_t shadowFrom, std::int32_t shadowTo) {
    if (w <= 0) return;
    const double half = w / 2.0, shape = 1.0 / 3.0;
    std::vector<double> fade(std::size_t(w), 0.0);
    for (std::int32_t x = 0; x < w; ++x) {
        // Measured at the pixel's centre, from -1 at the left edge to 1 at the right. For w = 4, x
        // = 0 gives t = -0.75, a fade of about 0.759 and a strength of 194 out of 256; x = 1 gives
        // 251.
        const double t = std::clamp((x + 0.5 - half) / half, -1.0, 1.0);
        fade[std::size_t(x)] = std::pow(std::max(0.0, 1 - t * t), shape);
    }
    for (std::int32_t x = 0; x < w; ++x)
        dib.BlendPixel(x, row, std::int32_t(std::lround(256 * fade[std::size_t(x)])), colour);
    // The shadow: strength 5 at the line, falling off with the distance from it.
    const std::int32_t n = std::abs(shadowTo - shadowFrom);
    // shadowTo itself is not painted, which lets callers pass -1 or h as the end. With a height of
    // 1 both ends are equal, n is 0 and neither the loop nor its division by n runs.
    const std::int32_t step = shadowTo >= shadowFrom ? 1 : -1;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t y = shadowFrom + i * step;
        // Quadratic fall from 5/16: the first row has strength 80 of 256 at full fade, and with n
        // = 10 the row at i = 5 has 20.
        const double fall = std::pow(1.0 - double(i) / n, 2) * 5 / 16;
        for (std::int32_t x = 0; x < w; ++x)
            dib.BlendPixel(x, y, std::int32_t(std::lround(256 * fall * fade[std::size_t(x)])),
                           0xFF000000u);
    }
}

} // namespace

void PaintVectorBevel(TDIB& dib, const TDispMetrics& m, TVectorBevelStyle style, TColor colour,
                      std::int32_t w, std::int32_t h) {
    if (dib.Empty() || dib.BitCount() != 32 || w <= 0 || h <= 0) return;
    const std::uint32_t c = ToDIBColor(colour);
    // Unit of the frame widths and radii below: with a line size of 2, VB_OpaqueDoubleRounded gets
    // a radius of 10 and a width of 6.
    const std::int32_t u = m.LineSize;
    const TRect r{0, 0, w, h};
    switch (style) {
    case VB_Single:
        break;
    case VB_OpaqueSingle:
        dib.FrameRect(r, c, u, 256);
        break;
    case VB_Plain:
        dib.FillRect(r, c);
        break;
    case VB_ShadowSplit_Up:
        // The line sits in the bottom row and the shadow climbs from the row above it to row 0;
        // the Down style mirrors this from the top row.
        ShadowSplit(dib, c, w, h - 1, h - 2, -1);
        break;
    case VB_ShadowSplit_Down:
        ShadowSplit(dib, c, w, 0, 1, h);
        break;
    case VB_PlainRounded:
        dib.FillRoundRect(r, 4 * u, true, true, true, true, 256, c);
        break;
    case VB_OpaqueDouble:
        dib.FrameRect(r, c, 2 * u, 256);
        break;
    case VB_OpaqueDoubleRounded:
        dib.FrameRoundRect(r, 5 * u, true, true, true, true, 256, c, 3 * u);
        break;
    case VB_OpaqueSingleRounded:
        dib.FrameRoundRect(r, 3 * u, true, true, true, true, 256, c, u);
        break;
    case VB_PlainRoundedTop:
        dib.FillRoundRect(r, 4 * u, true, true, false, false, 256, c);
        break;
    case VB_PlainRoundedBottom:
        dib.FillRoundRect(r, 4 * u, false, false, true, true, 256, c);
        break;
    case VB_PlainRoundedGradient:
        dib.FillRoundRectGradient(r, 4 * u, true, true, true, true, 256, c, AddBrightness(c, -16));
        break;
    }
}

std::int32_t BorderWidth(TQuickBorderStyle style) {
    // Depends on the declaration order of TQuickBorderStyle: a new style must be placed within the
    // group of its width, and the frames drawn in PaintQuickBorder must agree with it.
    if (style <= bsRaised) return 0;
    return style <= bsRoomSingle ? 1 : 2;
}

TBevelColors MakeBevelColors(TColor parentColor, std::int32_t depth) {
    TBevelColors c;
    c.Base = ColorToRGB(parentColor);
    TwoTones(c.Base, c.Dark, c.Light, float(depth), float(depth));
    // Needs the Dark tone that TwoTones has just written; 128 of 256 is an even mix.
    c.Derived = MixColors(c.Dark, c.Base, 128);
    return c;
}

void PaintQuickBorder(TDIB& dib, const TRect& r, TQuickBorderStyle style, const TBevelColors& c) {
    const std::int32_t width = BorderWidth(style);
    if (width == 0 || r.IsEmpty()) return;
    const std::uint32_t base = ToDIBColor(TColor(c.Base)), light = ToDIBColor(TColor(c.Light)),
                        dark = ToDIBColor(TColor(c.Dark)), mid = ToDIBColor(TColor(c.Derived));
    // One pixel in from `r`, for the second ring of the styles that build their two-pixel width
    // from two different one-pixel frames.
    const TRect inner{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    switch (style) {
    case bsRounded:
        dib.FrameRoundRect(r, 3, true, true, true, true, 256, dark, 1);
        break;
    case bsBlack:
        dib.FrameRect(r, 0xFF000000u, 1, 256);
        break;
    // The miter styles draw exactly like their plain counterparts, here and in the cases below.
    case bsSingle:
    case bsMiterSingle:
        dib.FrameBevel(r, dark, 1, 256, light);
        break;
    case bsFlatSingle:
    case bsRoomSingle:
        dib.FrameRect(r, mid, 1, 256);
        break;
    case bsOpaqueSingle:
    case bsOpaqueMiterSingle:
        dib.FrameRect(r, dark, 1, 256);
        break;
    case bsColorSingle:
    case bsColorMiterSingle:
        dib.FrameRect(r, base, 1, 256);
        break;
    case bsDouble:
    case bsMiterDouble:
        dib.FrameBevel(r, dark, 1, 256, light);
        dib.FrameBevel(inner, mid, 1, 256, base);
        break;
    case bsFlatDouble:
        dib.FrameRect(r, mid, 2, 256);
        break;
    case bsOpaqueDouble:
        dib.FrameRect(r, dark, 2, 256);
        break;
    case bsColorDouble:
        dib.FrameRect(r, base, 2, 256);
        break;
    case bsOutlineDouble:
        dib.FrameRect(r, dark, 1, 256);
        dib.FrameRect(inner, light, 1, 256);
        break;
    case bsOpaqueDoubleAlt:
        dib.FrameRect(r, light, 1, 256);
        dib.FrameRect(inner, dark, 1, 256);
        break;
    default:
        break;
    }
}

} // namespace tandem

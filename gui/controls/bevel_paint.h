// The vector bevel's plates and frames, and the border frames of the bordered control.
#pragma once

#include "graphics/colors.h"
#include "graphics/dib.h"
#include "settings/disp_metrics.h"

#include <cstdint>

namespace tandem {

enum TVectorBevelStyle : std::uint8_t {
    VB_Single,
    VB_OpaqueSingle,
    VB_Plain,
    VB_ShadowSplit_Up,
    VB_ShadowSplit_Down,
    VB_PlainRounded,
    VB_OpaqueDouble,
    VB_OpaqueDoubleRounded,
    VB_OpaqueSingleRounded,
    VB_PlainRoundedTop,
    VB_PlainRoundedBottom,
    VB_PlainRoundedGradient
};

// Paints a bevel of w × h in `colour` (resolved, no system colour) at the bitmap's origin.
void PaintVectorBevel(TDIB& dib, const TDispMetrics& m, TVectorBevelStyle style, TColor colour,
                      std::int32_t w, std::int32_t h);

enum TQuickBorderStyle : std::uint8_t {
    bsNone,
    bsUnknown,
    bsRaised,
    bsRounded,
    bsBlack,
    bsSingle,
    bsFlatSingle,
    bsOpaqueSingle,
    bsMiterSingle,
    bsOpaqueMiterSingle,
    bsColorSingle,
    bsColorMiterSingle,
    bsRoomSingle,
    bsDouble,
    bsFlatDouble,
    bsOpaqueDouble,
    bsMiterDouble,
    bsColorDouble,
    bsOutlineDouble,
    bsOpaqueDoubleAlt
};

// 0 for bsNone, bsUnknown, bsRaised; 1 for bsRounded .. bsRoomSingle; 2 for the others.
std::int32_t BorderWidth(TQuickBorderStyle style);

// The bevel colours: the parent's background and its light, dark and in-between tones at
// `depth`.
struct TBevelColors {
    std::uint32_t Base = 0, Light = 0, Dark = 0, Derived = 0; // platform colours
};
TBevelColors MakeBevelColors(TColor parentColor, std::int32_t depth);

// Draws the frame of `style` inside `r` (its outer edge) in the bevel colours.
void PaintQuickBorder(TDIB& dib, const TRect& r, TQuickBorderStyle style, const TBevelColors& c);

} // namespace tandem

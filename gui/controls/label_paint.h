// The quick label's look: background shapes, the text flags its options give, the text
// rectangle, the embossed disabled look, and the measuring behind auto-size and the painted
// extent.
#pragma once

#include "graphics/colors.h"
#include "graphics/dib.h"
#include "settings/disp_metrics.h"

#include <cstdint>
#include <string>

namespace tandem {

class TQuickFont;

enum TQuickLabelStyle : std::uint8_t {
    QL_Square,
    QL_Rounded,
    QL_RoundedTop,
    QL_RoundedBottom,
    QL_RoundedSubtle
};

using TQuickLabelOptions = std::uint16_t;
inline constexpr TQuickLabelOptions loAutoSize = 1 << 0, loAutoWidth = 1 << 1,
                                    loKeepInside = 1 << 2, loVCenter = 1 << 3,
                                    loVCenterUpper = 1 << 4, loWordWrap = 1 << 5,
                                    loEndEllipsis = 1 << 6, loPathEllipsis = 1 << 7,
                                    loTransparent = 1 << 8, loNoFlicker = 1 << 9,
                                    loNoClicks = 1 << 10, loShowDisabled = 1 << 11,
                                    loNoMoveUp = 1 << 12, loHCenter = 1 << 13;

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };

// The text flags of the options and alignment: 0x8000 plus the alignment code, vertical
// centring (24, or 32 with loVCenterUpper), word wrap 0x800, ellipses 0x40 and 0x100, keep
// inside 0x2000000 (not with taCenter).
std::uint32_t LabelTextFlags(TQuickLabelOptions options, TAlignment alignment);

struct TLabelPaint {
    std::int32_t Width = 0, Height = 0;
    TQuickLabelStyle Style = QL_Square;
    TQuickLabelOptions Options = loAutoSize;
    TAlignment Alignment = taLeftJustify;
    TColor Color = 0;     // background, resolved (no system colour)
    TColor FontColor = 0; // resolved
    TQuickFont* Font = nullptr;
    std::u16string Caption;
    std::int32_t TextIntensity = 272;
    float TextOffset = 0;
    std::uint32_t TextFlags = 0x8000;
};

// The rectangle the caption is laid out in (control coordinates).
void LabelTextRect(const TLabelPaint& l, double& left, double& top, double& right, double& bottom);
void PaintQuickLabel(TDIB& dib, const TDispMetrics& m, const TLabelPaint& l);

// Auto-size: the bounds the caption asks for, from the current left edge and size. False
// when the label does not auto-size or has no font to measure with. LabelAutoSizeBounds is
// the arithmetic after the caption has been measured.
void LabelAutoSizeBounds(const TLabelPaint& l, std::int32_t left, double measuredWidth,
                         double measuredHeight, std::int32_t& newLeft, std::int32_t& newWidth,
                         std::int32_t& newHeight);
bool LabelAutoSize(const TLabelPaint& l, std::int32_t left, std::int32_t& newLeft,
                   std::int32_t& newWidth, std::int32_t& newHeight);
// The area the label paints into, in its own coordinates.
TRect LabelPaintedExtent(const TLabelPaint& l);

} // namespace tandem

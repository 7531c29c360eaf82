/*
 * Paints a text label into a 32-bit bitmap and works out how large it should be and which area it
 * touches. PaintQuickLabel draws the background shape and then the caption; it shares
 * LabelTextRect with LabelPaintedExtent, so drawing and measuring start from the same layout.
 * Sizing takes a separate path: LabelAutoSize measures the caption, and LabelAutoSizeBounds does
 * the rounding and alignment. Nothing is kept between calls. The paint and measuring code reads
 * TextFlags as given, so the caller has to keep them in step with Options and Alignment.
 */
#include "gui/controls/label_paint.h"

#include "text/dib_text.h"

#include <cmath>

namespace tandem {

namespace {

constexpr double kUnbounded = 1048576;
constexpr std::uint32_t kKeepInside = 0x2000000, kMeasure = 0x100000;

bool AutoSizing(TQuickLabelOptions o) {
    return o & (loAutoSize | loAutoWidth);
}

} // namespace

std::uint32_t LabelTextFlags(TQuickLabelOptions options, TAlignment alignment) {
    std::uint32_t f = 0x8000u | (alignment == taRightJustify ? 1u
                                 : alignment == taCenter     ? 2u
                                                             : 0u);
    // When both centring options are set, loVCenterUpper wins.
    if (options & loVCenterUpper)
        f |= 32;
    else if (options & loVCenter)
        f |= 24;
    if (options & loWordWrap) f |= 0x800;
    if (options & loEndEllipsis) f |= 0x40;
    if (options & loPathEllipsis) f |= 0x100;
    if ((options & loKeepInside) && alignment != taCenter) f |= kKeepInside;
    return f;
}

void LabelTextRect(const TLabelPaint& l, double& left, double& top, double& right, double& bottom) {
    left = 0;
    top = 0;
    right = l.Width;
    bottom = l.Height;
    if (AutoSizing(l.Options)) {
        // The side away from the aligned edge is opened, so a caption wider than the control is
        // not held to its old width. Centred text keeps both edges.
        if (l.Alignment == taRightJustify) left = -kUnbounded;
        if (l.Alignment == taLeftJustify) right = kUnbounded;
    }
    // Makes room for the light copy, which is drawn one pixel lower. At height 20 the text ends at
    // 19 and the copy at 20.
    if (l.Options & loShowDisabled) bottom -= 1;
    if (!(l.Options & loNoMoveUp)) top -= 1;
    left += l.TextOffset;
    right += l.TextOffset;
}

void PaintQuickLabel(TDIB& dib, const TDispMetrics& m, const TLabelPaint& l) {
    if (dib.Empty() || dib.BitCount() != 32) return;
    // 1. Background.
    if (!(l.Options & loTransparent)) {
        const TRect r{0, 0, l.Width, l.Height};
        const std::uint32_t c = ToDIBColor(l.Color);
        const std::int32_t u = m.LineSize;
        switch (l.Style) {
        case QL_Square:
            dib.FillRect(r, c);
            break;
        case QL_Rounded:
            dib.FillRoundRect(r, 4 * u, true, true, true, true, 256, c);
            break;
        case QL_RoundedTop:
            dib.FillRoundRect(r, 4 * u, true, true, false, false, 256, c);
            break;
        case QL_RoundedBottom:
            dib.FillRoundRect(r, 4 * u, false, false, true, true, 256, c);
            break;
        case QL_RoundedSubtle:
            dib.FillRoundRect(r, 2 * u, true, true, true, true, 256, c);
            break;
        }
    }
    // Tested after the background, so a label without text still shows its shape.
    if (!l.Font || l.Caption.empty()) return;
    // 2. The text rectangle.
    TTextRect rect;
    LabelTextRect(l, rect.Left, rect.Top, rect.Right, rect.Bottom);
    std::uint32_t ink = ToDIBColor(l.FontColor);
    // 3. The embossed look: a light copy two thirds of a pixel right and one down, the main
    // text in the dark tone.
    if (l.Options & loShowDisabled) {
        std::uint32_t dark, light;
        // Both tones derive from the background colour, so FontColor has no effect on a disabled
        // label.
        TwoTones(std::uint32_t(l.Color), dark, light, 60, 86);
        TTextRect shifted{rect.Left + 2.0 / 3, rect.Top + 1, rect.Right + 2.0 / 3, rect.Bottom + 1};
        DrawText(dib, *l.Font, l.Caption, 256, ToDIBColor(TColor(light)), l.TextFlags, shifted);
        ink = ToDIBColor(TColor(dark));
    }
    // 4. The caption.
    DrawText(dib, *l.Font, l.Caption, l.TextIntensity, ink, l.TextFlags, rect);
}

void LabelAutoSizeBounds(const TLabelPaint& l, std::int32_t left, double measuredWidth,
                         double measuredHeight, std::int32_t& newLeft, std::int32_t& newWidth,
                         std::int32_t& newHeight) {
    // The small tolerance absorbs rounding noise: 40.0000001 stays 40, while 40.2 becomes 41.
    newWidth = std::int32_t(std::ceil(measuredWidth - 1e-6));
    newHeight =
        (l.Options & loAutoSize) ? std::int32_t(std::ceil(measuredHeight - 1e-6)) : l.Height;
    if (l.Options & loShowDisabled) newHeight += 1;
    switch (l.Alignment) {
    case taLeftJustify:
        newLeft = left;
        break;
    case taRightJustify:
        // Keeps the right edge in place. Left 10 and width 50 shrinking to 30 gives left 30, and
        // the edge stays at 60.
        newLeft = left + l.Width - newWidth;
        break;
    case taCenter:
        // Growing from 50 to 53 moves the left edge by -1, and shrinking back moves it by +1, so
        // the label does not drift.
        newLeft = left - (newWidth - l.Width) / 2; // C++ division rounds towards zero
        break;
    }
}

bool LabelAutoSize(const TLabelPaint& l, std::int32_t left, std::int32_t& newLeft,
                   std::int32_t& newWidth, std::int32_t& newHeight) {
    if (!AutoSizing(l.Options) || !l.Font) return false;
    double w = 0, h = 0;
    // Of the label's own flags only keep-inside is used; wrapping and ellipses do not affect the
    // measured size.
    l.Font->TextExtent(l.Caption, (l.TextFlags & kKeepInside) | 0x308000u, 0, w, h);
    LabelAutoSizeBounds(l, left, w, h, newLeft, newWidth, newHeight);
    return true;
}

TRect LabelPaintedExtent(const TLabelPaint& l) {
    const TRect client{0, 0, l.Width, l.Height};
    TRect r{-1, 0, l.Width + 1, l.Height};
    if (AutoSizing(l.Options) && !l.Caption.empty() && l.Font) {
        TTextRect t;
        LabelTextRect(l, t.Left, t.Top, t.Right, t.Bottom);
        TTextSurface none;
        // The surface is empty because nothing is to be painted. With kMeasure, the call leaves
        // the caption's bounds in t.
        DrawText(none, *l.Font, l.Caption, 256, 0, l.TextFlags | kMeasure, t);
        // Rounds outwards so that partly covered pixels count: 3.2 to 40.1 becomes 3 to 41.
        r = {std::int32_t(std::floor(t.Left)), std::int32_t(std::floor(t.Top)),
             std::int32_t(std::ceil(t.Right)), std::int32_t(std::ceil(t.Bottom))};
        if (l.Options & loShowDisabled) r.Bottom += 1;
    }
    // An opaque background fills the whole client area, so the extent must include it even when
    // the text is smaller.
    if (!(l.Options & loTransparent)) {
        r.Left = std::min(r.Left, client.Left);
        r.Top = std::min(r.Top, client.Top);
        r.Right = std::max(r.Right, client.Right);
        r.Bottom = std::max(r.Bottom, client.Bottom);
    }
    return r;
}

} // namespace tandem

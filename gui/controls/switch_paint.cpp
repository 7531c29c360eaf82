/*
 * Draws a two-way or multi-position switch from a plain state record, keeping nothing between
 * calls. SwitchTrack turns the size and cell counts into a few coordinates, and both the track
 * drawing and SwitchThumbCentre work from that one result, so thumb and track stay aligned.
 * PaintSwitchSelector lays the track down first, then the unselected cells, then the selected one,
 * each later shape covering the earlier. Callbacks in the state can take over the track or the
 * cells without changing that order.
 */
#include "gui/controls/switch_paint.h"

#include "text/dib_text.h"

#include <algorithm>

namespace tandem {

namespace {

constexpr std::uint32_t kVCentre = 24; // vertical alignment: centre

} // namespace

// With Width 100, Height 50, one column and two rows, c is 25 and the track is vertical. Captions
// on the right then put x0 at 0, xc at 12.5, y1 at 12.5 and y2 at 48 - 12.5 = 35.5.
TSwitchTrack SwitchTrack(const TSwitchPaintState& s, const TDispMetrics& m) {
    TSwitchTrack t;
    const std::int32_t rows = std::max(1, s.NumRows);
    // The division is between integers, so a remainder is dropped before the conversion: a height
    // of 51 over two rows still gives 25.
    t.c = double(s.Height / rows);
    // Equal counts, such as one column and one row, make a horizontal track.
    t.vertical = s.NumCols < s.NumRows;
    // A horizontal track holds one position per column side by side, c apart.
    const double length = t.vertical ? t.c : t.c * std::max(1, s.NumCols);
    if (s.CaptionAlign == tlaRight) {
        t.x0 = 0;
        t.captionX = t.vertical ? 1.25 * t.c : length + 0.25 * t.c + m.Scaled(2);
    } else {
        t.x0 = s.Width - length;
        t.captionX = 0;
    }
    t.xc = t.x0 + t.c / 2;
    if (t.vertical) {
        // The height is cut down to a multiple of four, so the lower end can lie a little above
        // the last cell's middle.
        const double h4 = double((s.Height / 4) * 4);
        t.y1 = t.c / 2;
        t.y2 = h4 - t.c / 2;
    } else {
        t.y1 = t.y2 = t.c / 2;
    }
    return t;
}

void SwitchThumbCentre(const TSwitchTrack& t, const TSwitchPaintState& s, std::int32_t value,
                       const TRect& cell, double& x, double& y) {
    if (t.vertical) {
        x = t.xc;
        // In the 50-high example the second cell's middle is 37.5, and the limit brings the thumb
        // up to 35.5, onto the end disc's centre.
        y = std::min((cell.Top + cell.Bottom) / 2.0, t.y2);
    } else {
        x = t.xc + t.c * std::clamp(value - s.Min, 0, std::max(0, s.NumCols - 1));
        y = t.y1;
    }
}

void PaintSwitchSelector(TDIB& dib, const TDispMetrics& m, const TSwitchPaintState& s) {
    if (dib.Empty() || dib.BitCount() != 32 || s.Width <= 0 || s.Height <= 0) return;
    const TSwitchTrack t = SwitchTrack(s, m);
    const double c = t.c;
    // A height smaller than the number of rows gives c = 0, which leaves nothing to draw.
    if (!(c > 0)) return;
    const std::uint32_t track = ToDIBColor(s.Color), border = ToDIBColor(s.BorderColor),
                        ink = ToDIBColor(s.FontColor);
    // Steps 3 and 4: the pill, its outline a twentieth of the cell wide.
    if (s.PaintTrack) {
        s.PaintTrack();
    } else if (t.vertical) {
        // The border-coloured shapes must come before the track-coloured ones: the smaller inner
        // shapes cover all but a thin rim.
        dib.FillRectF({float(t.x0 + 1), float(t.y1), float(t.x0 + c), float(t.y2)}, border, 2, 256);
        dib.FillCircleAA(border, float(t.xc), float(t.y1), 0, float(c / 2), 1);
        dib.FillCircleAA(border, float(t.xc), float(t.y2), 0, float(c / 2), 1);
        dib.FillCircleAA(track, float(t.xc), float(t.y1), 0, float(0.45 * c), 1);
        dib.FillCircleAA(track, float(t.xc), float(t.y2), 0, float(0.45 * c), 1);
        dib.FillRectF(
            {float(t.x0 + 1 + 0.05 * c), float(t.y1), float(t.x0 + 0.95 * c), float(t.y2)}, track,
            2, 256);
    } else {
        const double xe = t.xc + c * std::max(0, s.NumCols - 1), y = t.y1;
        dib.FillRectF({float(t.xc), float(y - c / 2 + 0.5), float(xe + 1), float(y + c / 2 + 0.5)},
                      border, 2, 256);
        dib.FillCircleAA(border, float(t.xc), float(y), 0, float(c / 2), 1);
        dib.FillCircleAA(border, float(xe), float(y), 0, float(c / 2), 1);
        dib.FillCircleAA(track, float(t.xc), float(y), 0, float(0.45 * c), 1);
        dib.FillCircleAA(track, float(xe), float(y), 0, float(0.45 * c), 1);
        dib.FillRectF(
            {float(t.xc), float(y - 0.45 * c + 0.5), float(xe + 1), float(y + 0.45 * c + 0.5)},
            track, 2, 256);
    }
    // Step 5: every other cell first, the selected one last, on top.
    auto paintCell = [&](std::int32_t v) {
        const TSwitchCell cell = s.CellInfo ? s.CellInfo(v) : TSwitchCell{};
        if (s.PaintCell) {
            s.PaintCell(v, cell.Highlight, cell.R);
            return;
        }
        // Captions on a horizontal track share one captionX, so just the highlighted cells show
        // theirs; otherwise the texts would overprint each other.
        const bool shown = t.vertical || cell.Highlight > 0;
        // Captions are indexed from Min, not from zero, and a value past the end of the list goes
        // without one.
        const std::size_t index = std::size_t(std::int64_t(v) - s.Min);
        if (shown && s.Font && s.Captions && index < s.Captions->size() &&
            !(*s.Captions)[index].empty())
            DrawTextAt(dib, *s.Font, (*s.Captions)[index], 256, ink, kVCentre, t.captionX,
                       cell.R.Top + 0.6 * (cell.R.Bottom - cell.R.Top));
        if (!(cell.Highlight > 0)) return;
        double x, y;
        SwitchThumbCentre(t, s, v, cell.R, x, y);
        const float k = std::min(cell.Highlight, 1.0f);
        // The thumb is a slightly translucent disc under a stronger rim. For c = 24 the disc has
        // radius 9 and the rim runs from 8 to 9; both fade with the highlight.
        dib.FillCircleAA(ink, float(x), float(y), 0, float(0.375 * c), 0.8f * k);
        dib.FillCircleAA(ink, float(x), float(y), float(c / 3), float(0.375 * c), k);
    };
    // The 64-bit counter lets the loop end when Max is the largest 32-bit value.
    for (std::int64_t v = s.Min; v <= s.Max; ++v)
        if (v != s.Value) paintCell(std::int32_t(v));
    if (s.Value >= s.Min && s.Value <= s.Max) paintCell(s.Value);
}

} // namespace tandem

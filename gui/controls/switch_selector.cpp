#include "gui/controls/switch_selector.h"

#include <algorithm>

namespace tandem {

TSwitchSelector::TSwitchSelector(TComponent* owner) : TNoPaintSelector(owner) {
    SetQuickOptions(QuickOptions() | QuickOption::NoFlicker | QuickOption::RegionPaint |
                    QuickOption::DIBOnly);
    QuickFont();
    SetNoFlicker(true);
    // The track's inside is a colour of its own, the window colour of the system's table.
    SetParentColor(false);
    TControl::SetColor(clWindow);
}

void TSwitchSelector::SetNumCols(std::int32_t n) {
    n = std::clamp(n, 1, 2);
    // The other dimension is reset through the base class setter, not this class's own, so the two
    // setters don't call each other.
    if (n > 1) TNoPaintSelector::SetNumRows(1);
    TNoPaintSelector::SetNumCols(n);
}

void TSwitchSelector::SetNumRows(std::int32_t n) {
    n = std::max(n, 1);
    if (n > 1) TNoPaintSelector::SetNumCols(1);
    TNoPaintSelector::SetNumRows(n);
}

void TSwitchSelector::SetCaptionAlign(TCaptionAlign a) {
    if (a == captionAlign_) return;
    captionAlign_ = a;
    Invalidate();
}

void TSwitchSelector::SetBorderColor(TColor c) {
    if (c == borderColor_) return;
    borderColor_ = c;
    // No direct Invalidate is needed, because WndProc repaints on this message.
    Perform(CM_COLORCHANGED);
}

void TSwitchSelector::SetCaptions(const std::vector<std::u16string>& lines) {
    captions_ = lines;
    Invalidate();
}

void TSwitchSelector::WndProc(TMessage& m) {
    // The base class handles the message first, so the repaint request follows its colour
    // handling.
    TNoPaintSelector::WndProc(m);
    if (m.Msg == CM_COLORCHANGED || m.Msg == CM_PARENTCOLORCHANGED) Invalidate();
}

void TSwitchSelector::Paint() {
    TDIB* dib = QuickCanvas()->DIB;
    if (!dib) return;
    // The snapshot points at captions_ and its callbacks capture this, so it must not outlive the
    // call.
    TSwitchPaintState s;
    s.Width = width_;
    s.Height = height_;
    s.NumCols = NumCols();
    s.NumRows = NumRows();
    s.Min = Min();
    s.Max = Max();
    s.Value = Value();
    s.CaptionAlign = captionAlign_;
    s.Color = TColor(ColorToRGB(Color()));
    s.BorderColor = TColor(ColorToRGB(borderColor_));
    TQuickFont* font = QuickFont();
    // A quick font colour of -1 means none of its own, and the control's ordinary font colour is
    // used.
    s.FontColor = TColor(ColorToRGB(font->Color() == -1 ? Font()->Color() : font->Color()));
    s.Font = font;
    s.Captions = &captions_;
    s.CellInfo = [this](std::int32_t v) {
        const TCellInfo c = GetCellInfo(v);
        return TSwitchCell{{c.Left, c.Top, c.Right, c.Bottom}, c.Highlight};
    };
    if (OnPaint) s.PaintTrack = [this] { OnPaint(this); };
    if (OnPaintCell)
        s.PaintCell = [this](std::int32_t cell, float value, const TRect& r) {
            OnPaintCell(this, cell, value, Rect{r.Left, r.Top, r.Right, r.Bottom});
        };
    PaintSwitchSelector(*dib, Metrics(), s);
}

} // namespace tandem

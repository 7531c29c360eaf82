#include "gui/controls/quick_edit.h"

#include "graphics/colors.h"
#include "text/quick_font.h"

#include <algorithm>

namespace tandem {

// ---- TEditLine ---------------------------------------------------------------------------

void TEditLine::Reset(std::u16string text) {
    Text = std::move(text);
    Caret = Text.size();
    AllSelected = !Text.empty();
}

bool TEditLine::KeyDown(std::uint16_t key) {
    const bool all = AllSelected;
    AllSelected = false;
    switch (key) {
    case VK_LEFT:
        if (all)
            Caret = 0;
        else if (Caret > 0)
            --Caret;
        return true;
    case VK_RIGHT:
        Caret = all ? Text.size() : std::min(Text.size(), Caret + 1);
        return true;
    case VK_HOME:
        Caret = 0;
        return true;
    case VK_END:
        Caret = Text.size();
        return true;
    case VK_BACK:
        if (all) {
            Text.clear();
            Caret = 0;
        } else if (Caret > 0) {
            Text.erase(--Caret, 1);
        }
        return true;
    case VK_DELETE:
        if (all) {
            Text.clear();
            Caret = 0;
        } else if (Caret < Text.size()) {
            Text.erase(Caret, 1);
        }
        return true;
    default:
        AllSelected = all;
        return false;
    }
}

bool TEditLine::Char(char16_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (AllSelected) {
        Text.clear();
        Caret = 0;
        AllSelected = false;
    }
    Text.insert(Caret++, 1, c);
    return true;
}

// ---- TQuickEdit --------------------------------------------------------------------------

TQuickEdit::TQuickEdit(TComponent* owner) : TQuickGraphicControl(owner) {
    SetQuickOptions((QuickOptions() | QuickOption::NoFlicker) & ~QuickOption::Transparent);
}

void TQuickEdit::SetText(std::u16string text) {
    line_.Reset(std::move(text));
    Invalidate();
}

void TQuickEdit::SetPlateColor(TColor c) {
    plate_ = c;
    Invalidate();
}

bool TQuickEdit::KeyDown(std::uint16_t key) {
    if (!line_.KeyDown(key)) return false;
    Invalidate();
    return true;
}

bool TQuickEdit::Char(char16_t c) {
    if (!line_.Char(c)) return false;
    Invalidate();
    return true;
}

void TQuickEdit::Paint() {
    TDIB* dib = QuickCanvas()->DIB;
    if (!dib) return;
    const TDispMetrics& m = Metrics();
    TQuickFont* font = QuickFont();
    TLabelPaint l;
    l.Width = width_;
    l.Height = height_;
    l.Options = loNoFlicker | loNoMoveUp;
    l.Color = plate_;
    l.FontColor = TColor(ColorToRGB(font->Color() == -1 ? Font()->Color() : font->Color()));
    l.Font = font;
    l.Caption = line_.Text;
    l.TextFlags = LabelTextFlags(l.Options, taLeftJustify);
    dib->FillRect({0, 0, width_, height_}, ToDIBColor(plate_));
    // The selection: the text's box in the text colour's shade over the plate.
    double left = 0, top = 0, right = 0, bottom = 0;
    LabelTextRect(l, left, top, right, bottom);
    double before = 0, textHeight = 0;
    font->TextExtent(line_.Text.substr(0, line_.Caret), l.TextFlags, 1, before, textHeight);
    if (line_.AllSelected) {
        double w = 0, h = 0;
        font->TextExtent(line_.Text, l.TextFlags, 1, w, h);
        dib->FillRect({std::int32_t(left), 0, std::int32_t(left + w + 1), height_},
                      ToDIBColor(l.FontColor), 64);
    }
    PaintQuickLabel(*dib, m, l);
    // A pixel clear of the last glyph.
    const std::int32_t x = std::min(width_ - 1, std::int32_t(left + before) + m.Scaled(1));
    dib->FillRect({x, 1, x + std::max(1, m.Scaled(1)), height_ - 1}, ToDIBColor(l.FontColor));
}

} // namespace tandem

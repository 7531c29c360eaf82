#include "gui/menus/menu_paint.h"

#include "graphics/colors.h"
#include "text/dib_text.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

namespace {

std::int32_t Nearest(double x) {
    return RoundToInt32Saturated(x);
}

std::uint32_t Dib(TColor c) {
    return ToDIBColor(c);
}

TRect ToT(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// The part of `text` that fits `width` in `font`, with an ellipsis at its start or end.
std::u16string Shortened(TQuickFont& font, const std::u16string& text, int width, bool atStart) {
    int w = 0, h = 0;
    font.TextExtentInt(text, 0x8000, w, h);
    if (w <= width || text.empty()) return text;
    const std::u16string dots = u"\u2026";
    std::size_t lo = 0, hi = text.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        const std::u16string t =
            atStart ? dots + text.substr(text.size() - mid) : text.substr(0, mid) + dots;
        font.TextExtentInt(t, 0x8000, w, h);
        if (w <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return atStart ? dots + text.substr(text.size() - lo) : text.substr(0, lo) + dots;
}

struct RowColors {
    std::uint32_t text, back;
};

RowColors ColorsOf(const TMenuLevelView& v, int index) {
    const TQuickMenuProp& p = v.Look;
    const TMenuItem* item = v.Items[std::size_t(index)];
    const TMenuInfo& info = v.Rows[std::size_t(index)];
    TColor text = p.TextColor, back = p.BackColor;
    if (item == v.Selected && info.Selectable) {
        text = p.HighlightTextColor;
        back = p.HighlightColor;
        if (v.Animations > 2)
            back = TColor(MixColors(std::uint32_t(p.HighlightColor), std::uint32_t(p.BackColor),
                                    176 + Nearest(info.Hover * 80 / (p.MenuScale * 1.75))));
    }
    if (!item->Enabled) text = p.DisabledTextColor;
    if (info.SeparatorKind == 2) {
        text = p.TitleTextColor;
        back = p.SeparatorColor;
    }
    return {Dib(text), Dib(back)};
}

void PaintMark(TDIB& dib, const TMenuLevelView& v, const Rect& r, int symbol, int index, int o) {
    TMenuItem* item = v.Items[std::size_t(index)];
    const RowColors colors = ColorsOf(v, index);
    if (symbol == 1 && !item->Checked()) symbol = 2;
    if (item->RadioItem) symbol = 9;
    int opacity = o;
    if (symbol == 2 || symbol == 9) {
        if (!item->Enabled) return;
        opacity = o * 72 / 256;
    }
    if (symbol == 12 && item->AutoCheck && !item->Checked()) opacity = o * 112 / 256;
    TRect box = ToT(r);
    if (symbol == 12) {
        const char16_t c = char16_t(std::uint32_t(item->ImageIndex) & 0xFFFF);
        DrawTextInRect(dib, v.Look.Font(TQuickMenuProp::fSmallGlyph), std::u16string(1, c), opacity,
                       colors.text, 26, box);
    } else {
        DrawTextInRect(dib, v.Look.Font(TQuickMenuProp::fGlyph),
                       std::u16string(1, char16_t(0x61 + symbol)), opacity, colors.text, 26, box);
    }
    if (item->RadioItem && item->Checked()) {
        box = ToT(r);
        DrawTextInRect(dib, v.Look.Font(TQuickMenuProp::fGlyph),
                       std::u16string(1, char16_t(0x61 + 11)), o, colors.text, 26, box);
    }
}

void PaintContent(TDIB& dib, const TMenuLevelView& v, int index, const Rect& content,
                  const Rect& row) {
    TMenuItem* item = v.Items[std::size_t(index)];
    const TMenuInfo& info = v.Rows[std::size_t(index)];
    const TQuickMenuProp& p = v.Look;
    const RowColors colors = ColorsOf(v, index);
    // 1. Drawn by the item's owner.
    if (item->OnAdvancedDrawItem || item->OnDrawItem) {
        if (v.OwnerDraw) v.OwnerDraw(dib, item, content);
        return;
    }
    const TQuickMenuItemFlags f = info.Flags;
    // 2. A titled separator.
    if (info.SeparatorKind == 2) {
        std::uint32_t flags = 0x18;
        if (f & qmfNormalCaption) flags |= 0x8000;
        TRect box{row.left + p.TitleIndent, row.top, row.right, row.bottom};
        std::u16string title = item->Caption.substr(1);
        if (f & (qmfStartEllipsis | qmfEndEllipsis))
            title = Shortened(v.Look.Font(TQuickMenuProp::fSmall), title,
                              box.Right - box.Left - p.TitleIndent, (f & qmfStartEllipsis) != 0);
        DrawTextInRect(dib, v.Look.Font(TQuickMenuProp::fSmall), title, 272, colors.text, flags,
                       box);
        return;
    }
    // 3. A plain separator.
    if (info.SeparatorKind == 1) {
        dib.FillRect({row.left, row.top + p.SeparatorMargin, row.right,
                      row.top + p.SeparatorMargin + p.SeparatorThickness},
                     Dib(p.SeparatorColor), 256);
        return;
    }
    // 4. Glyph, caption and shortcut; lower rows come in later while the window opens.
    const double scaleH = std::max(double(v.Height), 256.0 * p.MenuScale);
    double g = v.OpenProgress * 0.4 * std::pow(4.0 * row.bottom / scaleH, 2.0);
    g = std::clamp(g, 0.0, 1.0);
    const double d = info.Hover - std::sqrt(g) * 5 * p.MenuScale;
    const std::int32_t di = Nearest(d);
    Rect r = content;
    r.left += p.TextInset;
    const auto glyph = std::uint16_t(std::uint32_t(item->ImageIndex) >> 16);
    if (glyph != 0xFFFF) {
        TRect box{r.left - p.GlyphIndent + di, r.top, r.left + p.GlyphColumn + di, r.bottom};
        DrawTextInRect(dib, v.Look.Font(TQuickMenuProp::fGlyph), std::u16string(1, char16_t(glyph)),
                       Nearest((1 - g) * (1 - g) * 226), colors.text, 0x10801A, box);
        r.left += p.GlyphColumn;
    }
    TRect box{r.left + di, r.top, r.right + di, r.bottom};
    DrawTextInRect(dib,
                   v.Look.Font(item->Default ? TQuickMenuProp::fDefault : TQuickMenuProp::fItem),
                   DisplayCaption(item), Nearest((1 - g) * (1 - g) * 272), colors.text,
                   (f & qmfNormalCaption) ? 0x8018 : 0x18, box);
    if (item->ShortCut) {
        TRect sbox{r.left, r.top, r.right - p.TextInset, r.bottom};
        DrawTextInRect(dib, v.Look.Font(TQuickMenuProp::fShortcut), ShortCutToText(item->ShortCut),
                       188, colors.text, 0x8019, sbox);
    }
}

} // namespace

Rect MenuRowRect(const std::vector<TMenuInfo>& rows, int index, std::int32_t scrollOffset) {
    if (index < 0 || std::size_t(index) >= rows.size()) return {};
    const TMenuInfo& i = rows[std::size_t(index)];
    return {i.Left - scrollOffset, i.Top, i.Right - scrollOffset, i.Bottom};
}

void PaintMenuRow(TDIB& dib, const TMenuLevelView& v, int index, const Rect& row) {
    TMenuItem* item = v.Items[std::size_t(index)];
    const TQuickMenuProp& p = v.Look;
    const TMenuInfo& info = v.Rows[std::size_t(index)];
    // 1. Colours and the background.
    const RowColors colors = ColorsOf(v, index);
    if (colors.back != Dib(p.BackColor)) dib.FillRect(ToT(row), colors.back, 256);
    // 2. The content between the gutter and the arrow column.
    const Rect content{row.left + (v.HasGutter ? p.GutterWidth : p.NoGutterWidth), row.top,
                       row.right - (v.HasArrows ? p.ArrowWidth : p.NoArrowWidth), row.bottom};
    PaintContent(dib, v, index, content, row);
    if (info.SeparatorKind) return;
    // 3. The gutter's mark.
    if (v.HasGutter) {
        int symbol = -1;
        const auto low = std::uint16_t(std::uint32_t(item->ImageIndex) & 0xFFFF);
        if (info.Flags & qmfDraggable)
            symbol = 3;
        else if (item->ImageIndex >= 0)
            symbol = 12;
        else if (item->RadioItem)
            symbol = 9;
        else if (item->Checked() || item->AutoCheck)
            symbol = 1;
        else if (low != 0xFFFF && low <= 12)
            symbol = low;
        if (symbol >= 0) {
            const std::int32_t shift = Nearest(std::sqrt(v.OpenProgress) * 1.5 * p.MenuScale);
            PaintMark(dib, v, {row.left - 1 - shift, row.top, content.left - shift, row.bottom},
                      symbol, index, 256);
        }
    }
    // 4. The sub-menu arrow, bouncing after a click.
    if (v.HasArrows && item->Count() > 0) {
        const std::int32_t back = Nearest(std::abs(info.Bounce * 6 - 3) * p.MenuScale);
        TRect box{content.right - back, row.top, row.right, row.bottom};
        DrawTextInRect(dib, v.Look.Font(TQuickMenuProp::fGlyph), std::u16string(1, u'a'), 256,
                       colors.text, 26, box);
    }
}

void PaintMenuLevel(TDIB& dib, const TMenuLevelView& v) {
    const TQuickMenuProp& p = v.Look;
    const TRect clip = dib.ClipRect;
    const TRect whole{0, 0, v.Width, v.Height};
    // 1. The frame.
    dib.FrameRoundRect(whole, 0, false, false, false, false, 256, Dib(p.FrameColor), p.BorderWidth);
    // 2. Inside the border, above the scroll bar.
    const Rect content = v.Content;
    if (dib.IntersectClip(ToT(content))) {
        dib.FillRect(dib.ClipRect, Dib(p.BackColor), 256);
        // 3. The bars between columns.
        std::int32_t x = p.PadLeft + p.BorderWidth - v.ScrollOffset;
        for (std::size_t c = 0; c + 1 < v.Columns.size(); ++c) {
            const TColumnInfo& col = v.Columns[c];
            if (x > dib.ClipRect.Right) break;
            dib.FillRect({x + col.Width + p.PadRight, dib.ClipRect.Top,
                          x + col.Width + col.Gap - p.PadLeft, dib.ClipRect.Bottom},
                         Dib(p.FrameColor), 256);
            x += col.Width + col.Gap;
        }
        // 4. The rows that meet the clip, column by column until one lies beyond it.
        const Rect clipR{dib.ClipRect.Left, dib.ClipRect.Top, dib.ClipRect.Right,
                         dib.ClipRect.Bottom};
        for (std::size_t i = 0; i < v.Rows.size(); ++i) {
            if (!v.Items[i] || !v.Items[i]->Visible) continue;
            const Rect row = MenuRowRect(v.Rows, int(i), v.ScrollOffset);
            if (row.left >= clipR.right) break;
            if (Intersect(row, clipR).Empty()) continue;
            PaintMenuRow(dib, v, int(i), row);
        }
    }
    dib.SetClip(clip);
}

} // namespace tandem

// A menu window's layout: each row measured, the rows in columns, the window placed on its
// monitor, and the hit tests over the result.
#include "gui/menus/menu_window.h"

#include "settings/disp_metrics.h"
#include "settings/shared_settings.h"
#include "text/dib_text.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

namespace {

std::int32_t Nearest(double x) {
    return RoundToInt32Saturated(x);
}

} // namespace

// [SECTION] layout

void TQuickPopupMenuWindow::Measure(int index, std::int32_t& w, std::int32_t& h) {
    TMenuItem* item = itemRefs_[std::size_t(index)];
    TQuickMenuProp& p = prop_;
    const int kind = SeparatorKind(item);
    const TQuickMenuItemFlags f = ItemFlags(item);
    if (kind == 1) {
        h = p.SeparatorThickness + 2 * p.SeparatorMargin;
        w = 0;
    } else if (kind == 2) {
        h = p.TitleHeight;
        if (f & (qmfStartEllipsis | qmfEndEllipsis)) {
            w = 0;
        } else {
            int tw = 0, th = 0;
            p.Font(TQuickMenuProp::fSmall).TextExtentInt(item->Caption.substr(1), 0x8000, tw, th);
            w = tw + 2 * p.TextInset + 1 - (hasArrows_ ? p.ArrowWidth : p.NoArrowWidth) +
                (p.TitleIndent > 0
                     ? 2 * p.TitleIndent - (hasGutter_ ? p.GutterWidth : p.NoGutterWidth)
                     : p.TextInset);
        }
    } else {
        h = p.ItemHeight;
        int tw = 0, th = 0;
        TQuickFont& font = p.Font(item->Default ? TQuickMenuProp::fDefault : TQuickMenuProp::fItem);
        font.TextExtentInt(DisplayCaption(item), (f & qmfNormalCaption) ? 0x8000 : 0, tw, th);
        w = tw;
        const auto glyph = std::uint16_t(std::uint32_t(item->ImageIndex) >> 16);
        if (glyph != 0xFFFF) {
            int gw = 0, gh = 0;
            p.Font(TQuickMenuProp::fGlyph)
                .TextExtentInt(std::u16string(1, char16_t(glyph)), 0, gw, gh);
            p.GlyphColumn = std::max(p.GlyphColumn, p.GlyphIndent + gw);
        }
        if (item->ShortCut) {
            int sw = 0, sh = 0;
            p.Font(TQuickMenuProp::fShortcut)
                .TextExtentInt(ShortCutToText(item->ShortCut), 0x8000, sw, sh);
            w += sw + p.ShortcutGap;
        }
        w += 2 * p.TextInset + 1;
    }
    if (item->OnMeasureItem) item->OnMeasureItem(item, Canvas(), w, h);
}

void TQuickPopupMenuWindow::Layout(int x, int y, int alignment) {
    TQuickMenuProp& p = prop_;
    alignment_ = alignment;
    // 1. The scroll bar's size, hidden until needed.
    const std::int32_t sbHeight = Nearest(17 * p.MenuScale) | 1;
    ScrollBar->SetArrowsWidth(Nearest(23 * p.MenuScale) | 1);
    ScrollBar->SetVisible(false);
    // 2. Gutter and arrow columns.
    const TQuickPopupOptions options = menu_ ? menu_->Options : 0;
    hasGutter_ = !(options & poHideGutter);
    hasArrows_ = !(options & poHideSubArrows);
    const int count = parentItem_ ? parentItem_->Count() : 0;
    for (TMenuItem* item : itemRefs_)
        if (item) item->RemoveFreeNotification(this);
    itemRefs_.assign(std::size_t(count), nullptr);
    items_.assign(std::size_t(count), TMenuInfo{});
    for (int i = 0; i < count; ++i) {
        TMenuItem* item = parentItem_->Items(i);
        itemRefs_[std::size_t(i)] = item;
        item->FreeNotification(this);
        if (!hasGutter_ && (item->Checked() || item->RadioItem || item->AutoCheck ||
                            (std::uint32_t(item->ImageIndex) & 0xFFFF) != 0xFFFF))
            hasGutter_ = true;
        if (!hasArrows_ && item->Count() > 0) hasArrows_ = true;
    }
    p.GlyphColumn = 0;
    // 3. The work area.
    const Point at = menu_ ? menu_->PopupAt() : Point{x, y};
    MONITORINFO mi;
    Rect work = GetWorkArea();
    if (GetMonitorInfo(MonitorFromPoint({at.x + p.BorderWidth, at.y + p.BorderWidth},
                                        MONITOR_DEFAULTTONEAREST),
                       &mi))
        work = mi.rcWork;
    const TMenuScreenMargins& mg = MenuScreenMargins;
    const std::int32_t minX = work.left + mg.Left, minY = work.top + mg.Top;
    const std::int32_t availW = work.Width() - mg.Left - mg.Right;
    const std::int32_t availH = work.Height() - mg.Bottom - mg.Top - 2 * p.BorderWidth;
    // 4, 5. Columns of rows.
    columns_.assign(1, TColumnInfo{0, 0, 0});
    std::int32_t colHeight = p.PadTop + p.PadBottom, tallest = 0;
    std::int32_t cy = p.BorderWidth + p.PadTop;
    selected_ = nullptr;
    openSub_ = nullptr;
    TMenuItem* checkedRadio = nullptr;
    int radios = 0, others = 0;
    bool columnEmpty = true;
    for (int i = 0; i < count; ++i) {
        TMenuItem* item = itemRefs_[std::size_t(i)];
        TMenuInfo& info = items_[std::size_t(i)];
        info.Flags = ItemFlags(item);
        if (info.Flags & qmfHideIfChild) item->Visible = level_ == 0;
        info.Selectable = item->Visible && item->Enabled && SeparatorKind(item) == 0;
        info.SeparatorKind = std::uint8_t(SeparatorKind(item));
        info.Bounce = info.Hover = 0;
        info.Column = int(columns_.size()) - 1;
        if (!item->Visible) continue;
        if (info.Selectable && item->Default) selected_ = item;
        if (item->RadioItem) {
            ++radios;
            if (item->Checked()) checkedRadio = item;
        } else if (info.Selectable) {
            ++others;
        }
        std::int32_t w = 0, h = 0;
        Measure(i, w, h);
        TColumnInfo& col = columns_.back();
        if (!columnEmpty && (colHeight + h > availH - sbHeight + 1 || item->Break != mbNone)) {
            col.Gap = p.PadRight + (item->Break == mbBreak ? p.BorderWidth : p.BarGap) + p.PadLeft;
            tallest = std::max(tallest, colHeight);
            columns_.push_back({i, w, 0});
            colHeight = p.PadTop + p.PadBottom + h;
            cy = p.BorderWidth + p.PadTop;
        } else {
            colHeight += h;
            col.Width = std::max(col.Width, w);
        }
        columnEmpty = false;
        info.Column = int(columns_.size()) - 1;
        info.Top = cy;
        info.Bottom = cy + h;
        cy += h;
    }
    tallest = std::max(tallest, colHeight);
    // 6, 7, 8. Sizes.
    std::int32_t height = tallest + 2 * p.BorderWidth;
    const std::int32_t extra = (hasGutter_ ? p.GutterWidth : p.NoGutterWidth) +
                               (hasArrows_ ? p.ArrowWidth : p.NoArrowWidth) + p.GlyphColumn;
    std::int32_t total = 2 * p.BorderWidth + p.PadLeft + p.PadRight, widest = 0;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        columns_[c].Width += extra;
        widest = std::max(widest, columns_[c].Width);
        total += columns_[c].Width + (c + 1 < columns_.size() ? columns_[c].Gap : 0);
    }
    if (total < p.MinWidth) {
        columns_.back().Width += p.MinWidth - total;
        widest = std::max(widest, columns_.back().Width);
        total = p.MinWidth;
    }
    // 9. Horizontal places.
    std::vector<std::int32_t> colX(columns_.size());
    std::int32_t cx = p.BorderWidth + p.PadLeft;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        colX[c] = cx;
        cx += columns_[c].Width + columns_[c].Gap;
    }
    for (int i = 0; i < count; ++i) {
        TMenuInfo& info = items_[std::size_t(i)];
        if (!itemRefs_[std::size_t(i)]->Visible) continue;
        info.Left = colX[std::size_t(info.Column)];
        info.Right = info.Left + columns_[std::size_t(info.Column)].Width;
    }
    // 10, 11. The width, and the scroll bar when the columns do not fit.
    std::int32_t width = (options & poSingleColumn)
                             ? widest + 2 * p.BorderWidth + p.PadLeft + p.PadRight
                             : std::min(availW, total);
    const bool scrolls = columns_.size() > 1 && (width < total || (options & poSingleColumn));
    if (scrolls) height += sbHeight - 1;
    // 12. Placement on the work area.
    if (alignment == 1)
        x = x + 1 - width;
    else if (alignment == 2)
        x = x - width / 2;
    x = std::max(minX, std::min(x, minX + availW - width));
    y = std::max(minY, std::min(y, minY + availH - height));
    SetBounds(x, y, width, height);
    // 13.
    if (scrolls) {
        ScrollBar->SetBounds(p.BorderWidth, height - sbHeight - p.BorderWidth,
                             width - 2 * p.BorderWidth, sbHeight);
        ScrollBar->SetRange(total - width, 0);
        ScrollBar->LineSize = 50;
        ScrollBar->PageSize = 4 * ScrollBar->LineSize;
        ScrollBar->SetVisible(true);
    }
    scrollOffset_ = scrolls ? ScrollBar->IntDisplayPosition() : 0;
    // Sideways pans scroll; a finger moving up or down stays a finger over the items.
    Touch.InteractiveGestures = scrolls ? igPan : 0;
    Touch.InteractiveGestureOptions = igoPanSingleFingerHorizontal | igoPanInertia | igoPanGutter;
    // 14. The initial selection: the default item, else the checked one of a radio group.
    if (!selected_ && radios > 0 && others == 0) selected_ = checkedRadio;
    if (selected_) {
        TMenuItem* s = selected_;
        selected_ = nullptr;
        SelectItem(s, true, false);
    }
}

void TQuickPopupMenuWindow::FlipPlacement(int& x, int& alignment, const Rect& parentItemScreen) {
    if (alignment == 0) {
        x = parentItemScreen.left;
        alignment = 1;
    } else {
        x = parentItemScreen.right;
        alignment = 0;
    }
}

int TQuickPopupMenuWindow::ColumnAt(int x) const {
    std::int32_t edge = prop_.BorderWidth + prop_.PadLeft;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        edge += columns_[c].Width + columns_[c].Gap;
        if (x + scrollOffset_ < edge - prop_.PadLeft) return int(c);
    }
    return -1;
}

TMenuItem* TQuickPopupMenuWindow::ItemAt(int x, int y) const {
    const std::int32_t b = prop_.BorderWidth;
    if (x < b || x >= width_ - b || y < b) return nullptr;
    const Rect content = ContentRect();
    if (y >= content.bottom) return nullptr;
    const int col = ColumnAt(x);
    if (col < 0) return nullptr;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const TMenuInfo& info = items_[i];
        if (!itemRefs_[i] || !itemRefs_[i]->Visible || info.Column != col) continue;
        if (info.Bottom > y) return itemRefs_[i];
    }
    return nullptr;
}

Rect TQuickPopupMenuWindow::RowRect(int index) const {
    return MenuRowRect(items_, index, scrollOffset_);
}

Rect TQuickPopupMenuWindow::ContentRect() const {
    const std::int32_t b = prop_.BorderWidth;
    std::int32_t bottom = height_ - b;
    if (ScrollBar && ScrollBar->Visible()) bottom = bottom - ScrollBar->Height() + 1;
    return {b, b, std::max(b, width_ - b), std::max(b, bottom)};
}

} // namespace tandem

// A popup menu level painted into a bitmap: the frame, the bars between columns and the rows
// with their glyphs, marks, captions, shortcuts and sub-menu arrows, from the look and what
// the level shows. The window (menu_window.h) paints through it and adds its opacity and
// fly-out; tests paint a level without one.
//
// GUI thread only (the fonts).
#pragma once

#include "framework/menus.h"
#include "graphics/dib.h"
#include "gui/menus/menu_look.h"
#include "gui/menus/quick_popup.h"
#include "platform/geometry.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tandem {

struct TMenuInfo {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0; // window coordinates, unscrolled
    std::int32_t Column = 0;
    float Bounce = 0, Hover = 0;
    TQuickMenuItemFlags Flags = 0;
    bool Selectable = false;
    std::uint8_t SeparatorKind = 0;
};

struct TColumnInfo {
    std::int32_t FirstItem = 0, Width = 0, Gap = 0;
};

// A level as its painting sees it.
struct TMenuLevelView {
    TQuickMenuProp& Look; // its fonts measure as they draw
    const std::vector<TMenuInfo>& Rows;
    const std::vector<TMenuItem*>& Items; // the row's item, null once freed
    const std::vector<TColumnInfo>& Columns;
    const TMenuItem* Selected;
    bool HasGutter, HasArrows;
    std::int32_t Width, Height, ScrollOffset;
    float OpenProgress; // 0 to 1 while the level opens: lower rows come in later
    Rect Content;       // inside the border, above the scroll bar
    int Animations;     // the animation level: above 2 the highlight follows the hover
    // A row its item's owner draws, within `content`.
    std::function<void(TDIB&, TMenuItem*, const Rect& content)> OwnerDraw;
};

// The row of item `index` in client coordinates (scrolled); empty for none.
Rect MenuRowRect(const std::vector<TMenuInfo>& rows, int index, std::int32_t scrollOffset);
void PaintMenuRow(TDIB& dib, const TMenuLevelView& level, int index, const Rect& row);
// Everything but the window's opacity, within the bitmap's clip (kept).
void PaintMenuLevel(TDIB& dib, const TMenuLevelView& level);

} // namespace tandem

// The look of a quick popup menu's windows: fonts, colours, opacity and sizes, and the
// process-wide look every menu copies when it opens (DefaultMenuProp), kept in step with the
// densities and the display's translucency.
//
// GUI thread only.
#pragma once

#include "framework/graphics.h"
#include "text/quick_font.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tandem {

class TQuickMenuProp {
public:
    enum FontIndex { fItem, fDefault, fSmall, fShortcut, fGlyph, fSmallGlyph };

    TQuickMenuProp();
    ~TQuickMenuProp();
    TQuickMenuProp(const TQuickMenuProp&) = delete;
    TQuickMenuProp& operator=(const TQuickMenuProp&) = delete;

    std::array<std::unique_ptr<TQuickFont>, 6> Fonts;
    TQuickFont& Font(FontIndex i) { return *Fonts[i]; }

    TColor FrameColor = 0, BackColor = 0, TextColor = 0, HighlightColor = 0, HighlightTextColor = 0,
           DisabledTextColor = 0, SeparatorColor = 0, TitleTextColor = 0, MixColor = 0;
    std::uint8_t Alpha = 255, AlphaStep = 40;
    bool OpenLeft = false;
    float MenuScale = 1;
    std::int32_t PadLeft = 2, PadTop = 2, PadRight = 2, PadBottom = 2, MinWidth = 0,
                 ItemHeight = 18, TextInset = 0, BorderWidth = 2, BarGap = 1, GutterWidth = 16,
                 NoGutterWidth = 3, ArrowWidth = 16, NoArrowWidth = 8, GlyphColumn = 0,
                 GlyphIndent = 8, TitleIndent = 3, TitleHeight = 14, SeparatorThickness = 1,
                 SeparatorMargin = 3, ShortcutGap = 22;

    void SetColors(TColor back, TColor highlight, int style);
    void SetColorsEx(TColor back, TColor highlight, int style, TColor highlightText, TColor text);
    void Tint(TColor color);
    void SetScale(float scale);
    void ApplyDefaults();
    void CopyFrom(const TQuickMenuProp& other);
};

// The process-wide look, made and set up on first use (the unit start).
TQuickMenuProp& DefaultMenuProp();
// 0 opaque menus, 1 translucent at once, 2 translucent with fades and fly-outs (the display
// composes per-pixel alpha). Recomputed from the settings and the display on every opening.
int MenuTransparencyLevel();
void UpdateMenuTransparencyLevel();
// Kept free of the monitor's work area when windows are placed: left 1, top 1, right 1,
// bottom 12 pixels.
struct TMenuScreenMargins {
    std::int32_t Left = 1, Top = 1, Right = 1, Bottom = 12;
};
inline constexpr TMenuScreenMargins MenuScreenMargins{};

// At unload: the process-wide look's fonts released (before the font cache library goes),
// its tint forgotten.
void ReleaseDefaultMenuProp();

} // namespace tandem

#include "gui/menus/menu_look.h"

#include "graphics/colors.h"
#include "settings/disp_metrics.h"
#include "settings/shared_settings.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

namespace {

// The process-wide look. A plain pointer: it is freed by ReleaseDefaultMenuProp at unload,
// which may run after the static objects made later than its registration have gone. The
// tint the plug-in gave it is kept across a re-run of the defaults.
struct TMenuLookUnit {
    TQuickMenuProp* prop = nullptr;
    bool tinted = false;
    TColor tint = 0;
    int transparencyLevel = 0;
};
TMenuLookUnit g_look;

TQuickMenuProp*& PropSlot() {
    return g_look.prop;
}

std::int32_t Nearest(double x) {
    return RoundToInt32Saturated(x);
}

void SetHeight(TQuickFont& f, double h) {
    const float v = float(std::clamp(std::abs(h), 1.0, 1000.0));
    if (std::abs(f.Height()) != v) f.SetHeight(v);
}

} // namespace

TQuickMenuProp::TQuickMenuProp() {
    for (auto& f : Fonts)
        f = std::make_unique<TQuickFont>();
}

TQuickMenuProp::~TQuickMenuProp() = default;

void TQuickMenuProp::SetColors(TColor back, TColor highlight, int style) {
    SetColorsEx(back, highlight, style, TColor(AddBrightness(std::uint32_t(highlight), 136)), 0);
}

void TQuickMenuProp::SetColorsEx(TColor back, TColor highlight, int style, TColor highlightText,
                                 TColor text) {
    FrameColor = TColor(AddBrightness(std::uint32_t(back), -168));
    BackColor = back;
    HighlightColor = highlight;
    TextColor = text;
    HighlightTextColor = highlightText;
    if (style == 0) {
        DisabledTextColor = TColor(MixColors(std::uint32_t(text), std::uint32_t(back), 58));
        SeparatorColor = 0;
        TitleTextColor = TColor(MixColors(std::uint32_t(back), 0, 192));
    } else {
        DisabledTextColor = SeparatorColor =
            TColor(MixColors(std::uint32_t(highlight), std::uint32_t(back), 110));
        TitleTextColor = TColor(AddBrightness(std::uint32_t(DisabledTextColor), 68));
    }
    MixColor = TColor(MixColors(std::uint32_t(back), std::uint32_t(highlight), 128));
}

void TQuickMenuProp::Tint(TColor color) {
    SetColors(Colorize(BackColor, color, 0.3f), Colorize(HighlightColor, color, 0.3f), 1);
    if (this == PropSlot()) {
        g_look.tinted = true;
        g_look.tint = color;
    }
}

void TQuickMenuProp::SetScale(float x) {
    const float s = std::max(x, 0.8181818f);
    MenuScale = s;
    const float t = std::max(s, 1.0f);
    SetHeight(Font(fItem), 11 * s);
    SetHeight(Font(fDefault), 11 * s);
    SetHeight(Font(fShortcut),
              std::max(8.8 * s, std::min(double(std::abs(Font(fItem).Height())), 14.0)));
    SetHeight(Font(fSmall), 9 * s);
    SetHeight(Font(fGlyph), 16 * t);
    SetHeight(Font(fSmallGlyph), 9 * t);
    GutterWidth = ArrowWidth = Nearest(std::abs(Font(fGlyph).Height()));
    ItemHeight = Font(fItem).RowHeight(1.25);
    TitleHeight = Font(fSmall).RowHeight(1.25);
    PadLeft = PadTop = PadRight = PadBottom = Nearest(2 * s);
    BorderWidth = Nearest(std::max(2.0f, 1.4f * t));
    BarGap = Nearest(0.6 * t);
    TitleIndent = Nearest(3 * t);
    SeparatorThickness = Nearest(std::max(1.0f, 0.45f * t));
    SeparatorMargin = Nearest(3 * t);
    ShortcutGap = Nearest(22 * t);
    NoGutterWidth = Nearest(3 * t);
    NoArrowWidth = Nearest(8 * t);
    GlyphColumn = 0;
    GlyphIndent = Nearest(8 * t);
}

void TQuickMenuProp::ApplyDefaults() {
    // 1, 2. The fonts, each a copy of the item font with its own weight or slant.
    TQuickFont& item = Font(fItem);
    item.SetName(PopupMetrics.Scale >= 2 ? "P_NormalLight" : "P_Normal");
    Font(fDefault).Assign(item);
    Font(fDefault).SetWeight(0.5f);
    Font(fSmall).Assign(item);
    Font(fSmall).SetWeight(0.2f);
    Font(fSmall).SetXSpacing(Font(fSmall).Weight() + 0.3);
    Font(fShortcut).Assign(item);
    Font(fShortcut).SetItalic(0.75f);
    Font(fShortcut).SetAspect(0.97f);
    Font(fShortcut).SetWeight(0.25f);
    Font(fGlyph).SetName("P_CVGlyphs");
    Font(fSmallGlyph).SetName("P_CVGlyphs");
    // 3, 4. Colours and opacity.
    SetColors(0xC7C2B9, 0x756C5E, 1);
    Alpha = MenuTransparencyLevel() > 0 ? 251 : 255;
    AlphaStep = 40;
    MinWidth = 0;
    TextInset = 0;
    // 5. Sizes.
    SetScale(PopupMetrics.Scale);
}

void TQuickMenuProp::CopyFrom(const TQuickMenuProp& o) {
    for (std::size_t i = 0; i < Fonts.size(); ++i)
        Fonts[i]->Assign(*o.Fonts[i]);
    FrameColor = o.FrameColor;
    BackColor = o.BackColor;
    TextColor = o.TextColor;
    HighlightColor = o.HighlightColor;
    HighlightTextColor = o.HighlightTextColor;
    DisabledTextColor = o.DisabledTextColor;
    SeparatorColor = o.SeparatorColor;
    TitleTextColor = o.TitleTextColor;
    MixColor = o.MixColor;
    Alpha = o.Alpha;
    AlphaStep = o.AlphaStep;
    OpenLeft = o.OpenLeft;
    MenuScale = o.MenuScale;
    PadLeft = o.PadLeft;
    PadTop = o.PadTop;
    PadRight = o.PadRight;
    PadBottom = o.PadBottom;
    MinWidth = o.MinWidth;
    ItemHeight = o.ItemHeight;
    TextInset = o.TextInset;
    BorderWidth = o.BorderWidth;
    BarGap = o.BarGap;
    GutterWidth = o.GutterWidth;
    NoGutterWidth = o.NoGutterWidth;
    ArrowWidth = o.ArrowWidth;
    NoArrowWidth = o.NoArrowWidth;
    GlyphColumn = o.GlyphColumn;
    GlyphIndent = o.GlyphIndent;
    TitleIndent = o.TitleIndent;
    TitleHeight = o.TitleHeight;
    SeparatorThickness = o.SeparatorThickness;
    SeparatorMargin = o.SeparatorMargin;
    ShortcutGap = o.ShortcutGap;
}

TQuickMenuProp& DefaultMenuProp() {
    TQuickMenuProp*& slot = PropSlot();
    if (!slot) {
        UpdateMenuTransparencyLevel();
        slot = new TQuickMenuProp;
        slot->ApplyDefaults();
        // Again whenever the densities change; a tint given once stays.
        SettingsHooks().ApplyPopupMenuLook = [] {
            if (!PropSlot()) return;
            PropSlot()->ApplyDefaults();
            if (g_look.tinted) PropSlot()->Tint(g_look.tint);
        };
    }
    return *slot;
}

int MenuTransparencyLevel() {
    return g_look.transparencyLevel;
}

void UpdateMenuTransparencyLevel() {
    // Desktop composition on this platform is a display that blends per-pixel alpha (a
    // compositing manager on X11); without it translucency cannot be seen at all.
    const int level = MenuTranslucencyMode() > 0 ? 2 : 0;
    if (level == g_look.transparencyLevel) return;
    g_look.transparencyLevel = level;
    if (TQuickMenuProp* slot = PropSlot()) slot->Alpha = level > 0 ? 251 : 255;
}

void ReleaseDefaultMenuProp() {
    if (PropSlot()) SettingsHooks().ApplyPopupMenuLook = nullptr;
    delete PropSlot();
    PropSlot() = nullptr;
    g_look.tinted = false;
}

} // namespace tandem

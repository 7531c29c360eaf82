#include "text/cursor_glyphs.h"

#include <algorithm>
#include <cstdlib>

#include "framework/forms.h"
#include "graphics/dib.h"
#include "platform/debug_log.h"
#include "platform/module.h"
#include "platform/pixels.h"
#include "platform/window.h"
#include "services/library_locator.h"
#include "services/quick_timers.h"
#include "settings/disp_metrics.h"
#include "settings/shared_settings.h"
#include "settings/touch_tools.h"
#include "text/quick_font.h"

namespace tandem {
namespace {

TInstallCursorFn& Installer() {
    static TInstallCursorFn install;
    return install;
}

// The tools library's export: (glyph, index, hotspot) -> a platform cursor handle.
using CreateCursorFromFontFn = std::intptr_t (*)(const char16_t* glyph, std::int32_t index,
                                                 std::int32_t hotspot);

CreateCursorFromFontFn ToolsExport() {
    // Looked up once; a failure is kept as null too, so a library that appears later is not
    // noticed by this process.
    static CreateCursorFromFontFn fn = [] {
        ModuleHandle module = LoadSharedLibrary("CVTools", true, "");
        return module ? reinterpret_cast<CreateCursorFromFontFn>(
                            ModuleSymbol(module, "CreateCursorFromFont"))
                      : nullptr;
    }();
    return fn;
}

} // namespace

// A 32 × 32 cursor gets a 16-pixel glyph and 64 × 48 gets 24; 200 × 200 would give 100 and is held
// at 64.
int CursorGlyphHeight(int cursor_width, int cursor_height) {
    return std::clamp(std::min(cursor_width, cursor_height) * 16 / 32, 16, 64);
}

void UnpremultiplyPixels(std::uint8_t* bgra, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* p = bgra + i * 4;
        const unsigned a = p[3];
        // Alpha 0 would divide by zero, and alpha 255 leaves the colours as they are. Otherwise 64
        // at alpha 128 becomes 64 × 255 / 128 = 127; the minimum catches a colour larger than its
        // alpha.
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<std::uint8_t>(std::min(255u, p[c] * 255u / a));
    }
}

TCursorImage RenderCursorGlyph(const std::u16string& glyph, int cursor_width, int cursor_height) {
    TCursorImage image;
    image.Width = std::clamp(cursor_width, 16, 256);
    image.Height = std::clamp(cursor_height, 16, 256);
    image.Bgra.assign(static_cast<std::size_t>(image.Width) * image.Height * 4, 0);

    TQuickFont font;
    font.SetName("CVCursors.cvfont");
    font.SetOptions(0x20);
    font.SetWeightAspect(1);
    font.SetHinting(QFH_Internal);
    font.SetWeight(1.25f);
    font.SetFilter(QFF_None);
    font.SetHeight(static_cast<float>(CursorGlyphHeight(image.Width, image.Height)));

    // The surface points straight into image.Bgra, so the vector must not be resized until the
    // drawing is done.
    TTextSurface s;
    s.Bits = image.Bgra.data();
    s.Width = image.Width;
    s.Height = image.Height;
    s.Stride = image.Width * 4;
    s.ClipRight = image.Width;
    s.ClipBottom = image.Height;
    DrawTextAt(s, font, glyph, 256, 0xFF000000, 0, 0, 0);
    UnpremultiplyPixels(image.Bgra.data(), image.Bgra.size() / 4);

    // Mask rows are padded to 16 bits: a width of 32 takes 4 bytes, and so does 17.
    const int row_bytes = (image.Width + 15) / 16 * 2;
    image.Mask.assign(static_cast<std::size_t>(row_bytes) * image.Height, 0);
    // Pixel x = 10 lies in byte 1 of its row, at bit 0x80 >> 2 = 0x20.
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            if (image.Bgra[(static_cast<std::size_t>(y) * image.Width + x) * 4 + 3] == 0)
                image.Mask[y * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    return image;
}

void SetCursorInstaller(TInstallCursorFn install) {
    Installer() = std::move(install);
}

bool CursorFromFont(const std::u16string& glyph, int index, int hotspot_x, int hotspot_y,
                    int system_cursor_size) {
    if (CreateCursorFromFontFn create = ToolsExport()) {
        // Packs y into the high and x into the low 16 bits: x 7, y 1 gives 0x00010007.
        const std::int32_t hotspot = (hotspot_y & 0xFFFF) << 16 | (hotspot_x & 0xFFFF);
        if (create(glyph.c_str(), index, hotspot) != 0) return true;
    }
    // Static, so that registering several cursors in a row warns once.
    static bool warned = false;
    if (!warned) {
        warned = true;
        DebugLog("Warning: shared cursor library could not be loaded.");
    }
    const int size = CursorSize(system_cursor_size);
    TCursorImage image = RenderCursorGlyph(glyph, size, size);
    // Clamped against the rendered picture, whose sides may differ from the size asked for.
    image.HotspotX = std::clamp(hotspot_x, 0, image.Width - 1);
    image.HotspotY = std::clamp(hotspot_y, 0, image.Height - 1);
    if (Installer()) return Installer()(index, image);
    // The screen's cursor list, as the platform's cursors.
    PixelView view;
    view.bits = image.Bgra.data();
    view.width = image.Width;
    view.height = image.Height;
    view.stride = image.Width * 4;
    const HCURSOR cursor = CreateCursorFromPixels(view, image.HotspotX, image.HotspotY);
    if (!cursor) return false;
    Screen().SetCursors(static_cast<TCursor>(index), cursor);
    return true;
}

} // namespace tandem

namespace tandem {

void RegisterCursorGlyphs() {
    struct Glyph {
        int index;
        const char16_t* glyph;
        int hot_x, hot_y; // in the 16-pixel grid the cursor font is drawn on
    };
    const bool touch = InputDeviceType() == 1;
    const Glyph glyphs[] = {
        {gcArrow, touch ? u"b" : u"a", touch ? 7 : 1, 1},
        {gcCross, u"c", 10, 10},
        {gcMove, u"d", 10, 10},
        {gcSizeWE, u"e", 10, 10},
        {gcSizeNS, u"f", 10, 10},
    };
    // Hotspots scale with the glyph, not with the cursor: at size 64 the glyph is 32 high and the
    // cross's 10 becomes 10 × 32 / 16 = 20.
    const int size = CursorSize(32);
    const int scale16 = CursorGlyphHeight(size, size);
    for (const Glyph& g : glyphs)
        CursorFromFont(g.glyph, g.index, g.hot_x * scale16 / 16, g.hot_y * scale16 / 16);
}

void StartDisplayAndText() {
    InitDisplaySettings();
    StartTouchTools();
    LoadSystemFontTable();
    StartTextModule();
    // Drawing the cursors takes a glyph font and the search for the tools library; an
    // instance whose editor is never shown needs neither, so they are drawn when a window
    // first asks for a cursor (again after a change of input device).
    const auto defer = [] { Screen().SetCursorFiller(RegisterCursorGlyphs); };
    defer();
    SettingsHooks().RegisterCursorGlyphs = defer;
    SettingsHooks().FreeTempDIBs = FreeTempDIBs;
    SetAnimInterval(std::abs(FrameInterval(0)));
}

void StopDisplayAndText() {
    SettingsHooks() = {};
    Screen().SetCursorFiller(nullptr);
    StopTextModule();
    StopTouchTools();
}

} // namespace tandem

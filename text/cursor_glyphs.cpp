#include "text/cursor_glyphs.h"

#include <algorithm>

#include "platform/debug_log.h"
#include "platform/module.h"
#include "settings/shared_settings.h"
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
    static CreateCursorFromFontFn fn = [] {
        ModuleHandle module = LoadModule(ModuleFileName("CVTools"));
        return module ? reinterpret_cast<CreateCursorFromFontFn>(
                            ModuleSymbol(module, "CreateCursorFromFont"))
                      : nullptr;
    }();
    return fn;
}

} // namespace

int CursorGlyphHeight(int cursor_width, int cursor_height) {
    return std::clamp(std::min(cursor_width, cursor_height) * 16 / 32, 16, 64);
}

void UnpremultiplyPixels(std::uint8_t* bgra, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* p = bgra + i * 4;
        const unsigned a = p[3];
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

    TTextSurface s;
    s.Bits = image.Bgra.data();
    s.Width = image.Width;
    s.Height = image.Height;
    s.Stride = image.Width * 4;
    s.ClipRight = image.Width;
    s.ClipBottom = image.Height;
    DrawTextAt(s, font, glyph, 256, 0xFF000000, 0, 0, 0);
    UnpremultiplyPixels(image.Bgra.data(), image.Bgra.size() / 4);

    const int row_bytes = (image.Width + 15) / 16 * 2;
    image.Mask.assign(static_cast<std::size_t>(row_bytes) * image.Height, 0);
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
        const std::int32_t hotspot = (hotspot_y & 0xFFFF) << 16 | (hotspot_x & 0xFFFF);
        if (create(glyph.c_str(), index, hotspot) != 0) return true;
    }
    static bool warned = false;
    if (!warned) {
        warned = true;
        DebugLog("Warning: shared cursor library could not be loaded.");
    }
    const int size = CursorSize(system_cursor_size);
    TCursorImage image = RenderCursorGlyph(glyph, size, size);
    image.HotspotX = std::clamp(hotspot_x, 0, image.Width - 1);
    image.HotspotY = std::clamp(hotspot_y, 0, image.Height - 1);
    return Installer() ? Installer()(index, image) : false;
}

} // namespace tandem

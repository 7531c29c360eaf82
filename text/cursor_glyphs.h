// Mouse cursors drawn from the cursor glyph font "CVCursors.cvfont", for when the shared
// cursor tools library is not there. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tandem {

// A cursor picture: straight (not premultiplied) B, G, R, A pixels, rows top-down, and a
// monochrome mask with bit 1 where the picture is fully transparent (rows of
// (Width + 15) / 16 × 2 bytes, most significant bit first).
struct TCursorImage {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Bgra;
    std::vector<std::uint8_t> Mask;
    std::int32_t HotspotX = 0;
    std::int32_t HotspotY = 0;
};

// The glyph height for a cursor of that size: half its smaller side, within 16..64.
int CursorGlyphHeight(int cursor_width, int cursor_height);

// Draws `glyph` of the cursor font in black, from the top left corner, into a cursor of the
// given size (clamped to 16..256 a side).
TCursorImage RenderCursorGlyph(const std::u16string& glyph, int cursor_width, int cursor_height);

// Premultiplied to straight alpha: B, G, R each × 255 / A for 0 < A < 255.
void UnpremultiplyPixels(std::uint8_t* bgra, std::size_t pixels);

// Registers a cursor under `index`: through the cursor tools library when it is there, else
// rendered here (the first time with a warning on the debug output). The cursor size is the
// system's, or 32 × "Cursors PPI" / 96 when that is set. The picture becomes a platform
// cursor in the screen's cursor list, unless an installer replaces that step.
using TInstallCursorFn = std::function<bool(int index, const TCursorImage& image)>;
void SetCursorInstaller(TInstallCursorFn install);
bool CursorFromFont(const std::u16string& glyph, int index, int hotspot_x, int hotspot_y,
                    int system_cursor_size = 32);

// The library's own cursors, numbered from kFirstGlyphCursor: arrow (the pointing hand with
// touch input), cross, move, horizontal and vertical resize.
constexpr int kFirstGlyphCursor = 1;
enum TGlyphCursor { gcArrow = kFirstGlyphCursor, gcCross, gcMove, gcSizeWE, gcSizeNS };
void RegisterCursorGlyphs();

// The GUI library's start: display metrics and shared settings, the text module, the cursor
// glyphs (drawn when the screen's cursors are first read or changed), the animation frame
// interval; the settings' hooks point at the cursor glyphs and the bitmap pool.
// StopDisplayAndText undoes the text module.
void StartDisplayAndText();
void StopDisplayAndText();

} // namespace tandem

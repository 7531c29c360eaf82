/*
 * Prepares and measures the bitmaps that drawing tests compare. Canvas makes the filled bitmap,
 * and Grid uses it to lay out a sheet of cells, each painted by the caller's function. A test then
 * hands the result to PixelsOf for the golden comparison, or probes it with CentroidOf and Near.
 * StartFonts keeps its outcome in a function-local static; tests that draw text call it first.
 */
#include "tests/gui/controls/paint_support.h"

#include "graphics/colors.h"
#include "text/font_cache_binding.h"
#include "text/quick_font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace tandem::testing {

TDispMetrics MetricsAt(int ppi) {
    TDispMetrics m;
    SetDensity96(m, ppi);
    return m;
}

std::unique_ptr<TDIB> Canvas(int w, int h, std::int32_t background) {
    auto dib = std::make_unique<TDIB>(w, h, 32, true);
    dib->FillRect({0, 0, w, h}, ToDIBColor(background));
    return dib;
}

void StartFonts() {
    // The initialiser runs on the first call and its result is kept, so a failed load also fails
    // later callers. The folder settings are made before the load so that they are in place when
    // it happens.
    static const bool started = [] {
#ifdef _WIN32
        _putenv_s("TANDEM_FONTS_DIR", "/nonexistent/windows-fonts");
        _putenv_s("TANDEM_REGISTRY_DIR", "/nonexistent/registry");
#else
        ::setenv("TANDEM_FONTS_DIR", "/nonexistent/windows-fonts", 1);
        ::setenv("TANDEM_REGISTRY_DIR", "/nonexistent/registry", 1);
#endif
        SetFontFolders({"/nonexistent/windows-fonts"});
        const bool loaded = LoadFontCacheLibrary();
        if (loaded) RegisterQuickFontStyles();
        return loaded;
    }();
    ASSERT_TRUE(started) << "the font cache library did not load";
}

Pixels PixelsOf(const TDIB& dib) {
    Pixels px(dib.Width(), dib.Height());
    for (int y = 0; y < dib.Height(); ++y)
        std::memcpy(px.data() + std::size_t(y) * px.stride(),
                    dib.Image().Bits + std::size_t(y) * dib.Stride(), std::size_t(px.stride()));
    return px;
}

std::unique_ptr<TDIB> Grid(int count, int perRow, int w, int h, int gap, std::int32_t background,
                           const std::function<void(TDIB& dib, int i)>& paint) {
    // Rows round up so that a part-filled last row gets space: 7 cells at 5 to a row give (7 + 4)
    // / 5 = 2.
    const int cols = std::min(count, perRow), rows = (count + perRow - 1) / perRow;
    auto dib = Canvas(cols * (w + gap) + gap, rows * (h + gap) + gap, background);
    for (int i = 0; i < count; ++i) {
        const int x = gap + (i % perRow) * (w + gap), y = gap + (i / perRow) * (h + gap);
        dib->MoveOrigin(x, y, 1);
        paint(*dib, i);
        dib->MoveOrigin(-x, -y, 1);
    }
    return dib;
}

bool Near(std::uint32_t argb, std::int32_t c, int tolerance) {
    const std::uint32_t want = ToDIBColor(c);
    for (int k = 0; k < 3; ++k)
        if (std::abs(int((argb >> (8 * k)) & 0xFF) - int((want >> (8 * k)) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The box is cut to the bitmap, so it may reach past the edges. With no pixel picked the mean
// stays 0, 0, which count alone tells from a real centre there.
Centroid CentroidOf(const TDIB& dib, const TRect& box,
                    const std::function<bool(int x, int y, std::uint32_t argb)>& pick) {
    Centroid c;
    for (int y = std::max(box.Top, 0); y < std::min(box.Bottom, dib.Height()); ++y)
        for (int x = std::max(box.Left, 0); x < std::min(box.Right, dib.Width()); ++x) {
            const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(
                dib.Image().Bits + std::size_t(y) * dib.Stride());
            if (!pick(x, y, row[x])) continue;
            c.x += x;
            c.y += y;
            ++c.count;
        }
    if (c.count) {
        c.x /= c.count;
        c.y /= c.count;
    }
    return c;
}

} // namespace tandem::testing

// What the drawing tests of the controls share: a bitmap filled with a background, its
// pixels for the golden image comparison, display metrics at a density, and measurements
// taken from the image (colour matches, centroids).
#pragma once

#include "graphics/dib.h"
#include "settings/disp_metrics.h"
#include "tests/text/golden_image.h"

#include <cstdint>
#include <functional>

namespace tandem::testing {

TDispMetrics MetricsAt(int ppi);
// The font cache library loaded from beside the test program and the named styles
// registered, with no Windows fonts folder and an empty registry, so that faces resolve to
// the machine's installed fonts the same way on every run. Once per program.
void StartFonts();
// A 32-bit bitmap of w × h filled with the platform colour `background` (opaque).
std::unique_ptr<TDIB> Canvas(int w, int h, std::int32_t background);
Pixels PixelsOf(const TDIB& dib);
// A sheet of `count` cells of w × h, `perRow` to a row, `gap` around each, on `background`;
// `paint` draws cell i with the bitmap's origin at the cell's corner.
std::unique_ptr<TDIB> Grid(int count, int perRow, int w, int h, int gap, std::int32_t background,
                           const std::function<void(TDIB& dib, int i)>& paint);

// Whether the bitmap pixel `argb` lies within `tolerance` of the platform colour `c` in every
// colour channel.
bool Near(std::uint32_t argb, std::int32_t c, int tolerance);

struct Centroid {
    double x = 0, y = 0;
    int count = 0;
};
// The mean position of the pixels of `dib` inside `box` for which `pick` holds.
Centroid CentroidOf(const TDIB& dib, const TRect& box,
                    const std::function<bool(int x, int y, std::uint32_t argb)>& pick);

} // namespace tandem::testing

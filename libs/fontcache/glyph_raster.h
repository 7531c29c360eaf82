// Glyph outlines made into coverage images, for faces whose platform hands out outlines only
// (DirectWrite on Windows). The steps are those a FreeType glyph takes on Linux, so that the
// two builds draw alike: the outline in pixels (y up, pen at the origin), emboldened along
// the bisectors of its control polygon, transformed, then its exact area coverage with the
// non-zero rule inside the control box rounded out to whole pixels.
//
// Calling order: BeginContour, then LineTo / CubicTo for each segment (a contour closes by
// itself), for every contour; Embolden and Transform as the look asks; Rasterise.
#pragma once

#include "libs/fontcache/glyph_source.h"

#include <vector>

namespace fontcache {

class GlyphOutline {
public:
    void BeginContour(double x, double y);
    void LineTo(double x, double y);
    void CubicTo(double x1, double y1, double x2, double y2, double x3, double y3);

    // Widens every stroke by `x` pixels and raises the glyph by `y` (negative values thin).
    // Each point moves by half the strength along the bisector of its two edges, plus half
    // the strength to the right and up. An outline of no area is left alone.
    void Embolden(double x, double y);
    // x' = xx * x + xy * y + dx; y is kept.
    void Transform(double xx, double xy, double dx);

    // False for an outline without points (the image is then empty, at the pen).
    bool Rasterise(Image* out) const;

    bool Empty() const { return points_.empty(); }

private:
    struct Point {
        double x, y;
        bool onCurve;
    };
    std::vector<Point> points_;
    std::vector<std::size_t> contourEnds_; // one past each contour's last point
};

} // namespace fontcache

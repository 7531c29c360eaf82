// Inside the slider painter: the state of one paint pass in the layout frame, shared by the
// rail and ruler (slider_paint.cpp) and the handles and their markings (slider_styles.cpp).
#pragma once

#include "graphics/vector_renderer.h"
#include "gui/controls/slider_paint.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem::slider {

inline double Nearest(double x) {
    return RoundHalfEven(x);
}

// In a measuring pass `draw` is false: the helpers only grow the extent.
struct Pass {
    TDIB& dib;
    TVectorRenderer* r; // null when measuring or without a renderer
    const TDispMetrics& m;
    const TVectorSliderLook& look;
    const TSliderPaintState& s;
    TSliderLayout l;
    TPaintExtent* extent;
    bool draw;
    std::uint32_t fill = 0, rail = 0, darkRail = 0, handle = 0; // platform colours with alpha
    float grow = 0;                                             // rail growth by the glow
    float y1 = 0, y2 = 0;                                       // fill span

    // Layout point (renderer convention) to a control point for the primitives.
    void Prim(double x, double y, double& px, double& py) const {
        if (s.Horizontal) {
            px = s.Width - y - 0.5;
            py = x - 0.5;
        } else {
            px = x - 0.5;
            py = y - 0.5;
        }
    }
    void Box(double x1, double y1_, double x2, double y2_) {
        if (!extent) return;
        const TRectF r =
            SliderToControl(float(x1), float(y1_), float(x2), float(y2_), s.Width, s.Horizontal);
        extent->AddBox(r.Left, r.Top, r.Right, r.Bottom);
    }
    // The renderer for a shape inside the layout box, or null when measuring.
    TVectorRenderer* Vec(double x1, double y1_, double x2, double y2_) {
        Box(x1, y1_, x2, y2_);
        return draw ? r : nullptr;
    }
    void Disc(std::uint32_t colour, double x, double y, double inner, double outer, float opacity) {
        double px, py;
        Prim(x, y, px, py);
        if (extent) extent->AddDisc(px, py, outer);
        if (draw && outer > 0)
            dib.FillCircleAA(PrimColor(colour), float(px), float(py), float(inner), float(outer),
                             opacity);
    }
    void Line(std::uint32_t colour, double x1, double y1_, double x2, double y2_, double hw,
              float opacity) {
        double ax, ay, bx, by;
        Prim(x1, y1_, ax, ay);
        Prim(x2, y2_, bx, by);
        if (extent) {
            extent->AddDisc(ax, ay, hw);
            extent->AddDisc(bx, by, hw);
        }
        if (draw && hw > 0)
            dib.DrawLineAA(PrimColor(colour), 0, float(ax), float(ay), float(bx), float(by),
                           float(hw), opacity);
    }
    // A bar whose two ends along the travel are shallow curves bulging by d.
    void BulgedBar(double L, double T, double R, double B, double d) {
        const double cx = (L + R) / 2;
        r->ResetPath();
        r->MoveTo(L, T);
        r->QuadricCurveTo(cx, T - d, R, T);
        r->LineTo(R, B);
        r->QuadricCurveTo(cx, B + d, L, B);
        r->ClosePolygon();
    }
    void RoundRect(double L, double T, double R, double B, double rx, double ry) {
        rx = std::clamp(rx, 0.0, (R - L) / 2);
        ry = std::clamp(ry, 0.0, (B - T) / 2);
        r->ResetPath();
        if (rx <= 0 || ry <= 0) {
            r->MoveTo(L, T);
            r->LineTo(R, T);
            r->LineTo(R, B);
            r->LineTo(L, B);
            r->ClosePolygon();
            return;
        }
        r->MoveTo(L + rx, T);
        r->LineTo(R - rx, T);
        r->ArcTo(rx, ry, 0, false, true, R, T + ry);
        r->LineTo(R, B - ry);
        r->ArcTo(rx, ry, 0, false, true, R - rx, B);
        r->LineTo(L + rx, B);
        r->ArcTo(rx, ry, 0, false, true, L, B - ry);
        r->LineTo(L, T + ry);
        r->ArcTo(rx, ry, 0, false, true, L + rx, T);
        r->ClosePolygon();
    }
    double PosY(double p) const { return l.Start + p * l.Length; }
};

// Step 4: the handle, its shadow and the marking on it (HandleStyle other than VSH_None).
void PaintHandle(Pass& p);

} // namespace tandem::slider

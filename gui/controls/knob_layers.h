// Inside the knob painter: the state of one paint pass and the layer painters by style.
// knob_paint.cpp runs the passes and draws the editor's styles; knob_styles.cpp draws the
// others.
#pragma once

#include "graphics/vector_renderer.h"
#include "gui/controls/knob_paint.h"

#include <cmath>

namespace tandem::knob {

inline constexpr double kPi = 3.14159265358979323846;

// One paint pass. In a measuring pass `draw` is false: the helpers only grow the extent.
struct TPass {
    TDIB& dib;
    TVectorRenderer* r; // null when measuring or without a renderer
    const TDispMetrics& m;
    const TVectorWheelLook& look;
    const TWheelPaintState& s;
    TKnobGeometry g;
    TPaintExtent* extent;
    bool draw;
    std::uint32_t fill = 0;     // platform colours with alpha in the top byte
    std::uint32_t rail = 0;     //
    std::uint32_t darkRail = 0; //
    std::uint32_t cap = 0;      //
    double a0 = 0, a1 = 0;      // the value sector
    double angle = 0;           // where reflection and pointer are drawn
    float k = 1;                // cap brightness factor L / 0.27

    // A point at angle a and radius rad for the renderer, and for the primitives.
    double RX(double a, double rad) const { return g.cx + rad * std::cos(a); }
    double RY(double a, double rad) const { return g.cy - rad * std::sin(a); }
    double PX(double a, double rad) const { return g.px + rad * std::cos(a); }
    double PY(double a, double rad) const { return g.py - rad * std::sin(a); }

    // Primitives in platform colours (converted here), growing the extent.
    void Disc(std::uint32_t colour, double cx, double cy, double inner, double outer,
              float opacity);
    void Line(std::uint32_t colour, std::uint32_t trim, double x1, double y1, double x2, double y2,
              double halfWidth, float opacity);
    // The renderer, or null in a measuring pass; `box` is the area the shape may cover in
    // renderer coordinates (centre and radius).
    TVectorRenderer* Vec(double cx, double cy, double radius);
    // Sector of radius rad from a0 to a1 (clockwise when a1 < a0) closed through the centre;
    // a full circle when the span reaches 2π.
    void Sector(double rad, double from, double to);
    // An open arc of radius rad from a0 to a1 (for strokes); a whole circle, and false,
    // when the span reaches 2π.
    bool Arc(double rad, double from, double to);
};

// Layer painters by style, knob_styles.cpp.
void PaintRulerRail(TPass& p);  // the static part of the ruler and line rails
void PaintRulerTicks(TPass& p); // their ticks and value span
void PaintPauseMark(TPass& p, double angle, std::uint32_t colour);
void PaintGear(TPass& p);         // GearStyle other than VWG_None
void PaintCapStyle(TPass& p);     // CapStyle other than VWC_Bevelled
void PaintCapValue(TPass& p);     // the LED ring
void PaintPointerStyle(TPass& p); // PointerStyle other than the three lines
// The face radius of the caps without a rim of their own: the outline ring's centre line.
inline double CapFace(const TPass& p) {
    return p.g.r2 + p.g.w / 2;
}

} // namespace tandem::knob

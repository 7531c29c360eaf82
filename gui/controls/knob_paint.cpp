// The knob's paint passes, its geometry, the editor's styles (gauge rail, bevelled cap with
// reflection, line pointers) and the static image cache.
#include "gui/controls/knob_layers.h"

#include "util/rounding.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace tandem {

using knob::kPi;
using knob::TPass;

// [look] -------------------------------------------------------------------------------------

void TVectorWheelLook::SetAngleSpan(float x) {
    // Angles are radians with y up, so 1.5π points straight down and the gap opens evenly around
    // the bottom. With x = 1/7 the gap is 2π/7 wide and the sweep takes the other 12π/7.
    StartAngle = float((1.5 - double(x)) * kPi);
    EndAngle = float((1.5 + double(x)) * kPi);
}

// Both results come from one of two sources: a mix with the parent colour, or the rail colour. The
// rail is updated first because the second source reads it. Run this again after changing any
// colour or style it reads, since the derived fields do not follow by themselves.
void TVectorWheelLook::DeriveGearColors(TColor parentColor) {
    const bool parent = parentColor != clNone;
    const std::uint32_t back = parent ? ColorToRGB(parentColor) | 0xFF000000u : 0;
    if ((VectorOptions & vwAutoRailColor) && parent)
        RailColor = TColor(ShiftByLuma(back, 8) & 0xFFFFFF);
    std::uint32_t out, light;
    if ((VectorOptions & vwAutoGearOutColor) && parent) {
        // Outline and highlight weights (of 256) of the gear colour, or of the cap colour.
        const bool gear = GearStyle != VWG_None;
        const bool gauge = RailStyle == VWR_Gauge || RailStyle == VWR_FlatGauge;
        const std::uint32_t base = std::uint32_t(gear ? GearColor : CapColor) | 0xFF000000u;
        out = MixColors(base, back, gear ? 100 : 60);
        light = MixColors(base, back, gear ? 60 : (gauge ? 90 : 60));
    } else {
        out = DarkRailColor(RailColor);
        float h, l, s;
        ColorToHSL(TColor(out & 0xFFFFFF), h, l, s);
        // Lightness grows by half and stops at 1: 0.4 becomes 0.6, while 0.8 becomes 1.0 instead
        // of 1.2.
        light = std::uint32_t(HSLToColor(s, std::min(1.0f, l * 1.5f), h)) | 0xFF000000u;
    }
    // The derived colours are stored without alpha; PaintOutlineRing puts the opaque top byte back
    // when it draws.
    GearOutColor = TColor(out & 0xFFFFFF);
    GearHighlightColor = TColor(light & 0xFFFFFF);
}

TVectorWheelLook EditorKnobLook(bool pauseDots) {
    TVectorWheelLook l;
    l.VectorOptions = vwReflection | vwSnapRuler | vwSnapHandle | vwFillRail;
    l.RulerSteps = BuildRulerSteps(2, 9);
    l.RailColor = 5328454;
    l.RailRingColor = clNone;
    l.StartAngle = 4.263589859008789f;
    l.EndAngle = 5.161188125610352f;
    l.CapStyle = VWC_Bevelled;
    l.PointerStyle = VWP_LongLine;
    l.FillColor = l.FillPressedColor = 15053785;
    // This is 5064767, the cap colour below, with the alpha byte set to 255 and read as a signed
    // number.
    l.GearColor = -11712449;
    l.CapColor = 5064767;
    l.GearSize = 0.8f;
    l.CapSize = 1.0f;
    l.GearShadowSize = 0.1f;
    l.CapShadowSize = 0.2f;
    l.DentSize = 0.1f;
    l.PauseStepStyle = pauseDots ? VWPS_Dot : VWPS_None;
    l.RailStyle = VWR_Gauge;
    l.GearStyle = VWG_None;
    l.GearTexture = VWGT_Glossy;
    // The constructor derived these colours from the default rail colour, so they must be derived
    // again now that RailColor has changed.
    l.DeriveGearColors(clNone);
    return l;
}

// [geometry] ---------------------------------------------------------------------------------

namespace {

double Nearest(double x) {
    return RoundHalfEven(x);
}

// The clockwise way from start to end. The default angles give 4.2636 + 6.2832 − 5.1612 = 5.3856,
// about 309°. Equal angles give a full turn, not an empty sweep.
double Sweep(const TVectorWheelLook& look) {
    return double(look.StartAngle) + 2 * kPi - double(look.EndAngle);
}

} // namespace

// Each radius builds on the one before, so the order matters. For a 41 × 41 knob with both line
// sizes 1, GearSize 0.8, CapSize 1 and DentSize 0.1: R = 20.5, rr = 19.5, g = 16 and, without
// glow, cr = 16 and r2 = 14.2583.
TKnobGeometry KnobGeometry(std::int32_t width, std::int32_t height, const TDispMetrics& m,
                           const TVectorWheelLook& look, float fxLevel) {
    TKnobGeometry g;
    g.R = float(std::min(width, height)) / 2;
    g.cx = width / 2.0;
    // The centre follows the shorter side, so in a control taller than it is wide the knob sits at
    // the top; in a wider one it is centred across.
    g.cy = g.R;
    g.px = g.cx - 0.5;
    g.py = g.cy - 0.5;
    g.lw = m.ThinLineSizeF;
    g.u = m.LineSizeF;
    g.rr = g.R - g.lw;
    // At least 2u of rail stays visible around the gear. On a tiny knob this can turn negative
    // although rr is still positive, so the cap painters test their own radii before drawing.
    g.g = float(std::min(Nearest(double(g.rr) * look.GearSize), double(g.rr - 2 * g.u)));
    g.c0 = g.g * look.CapSize;
    // The dent depth is rounded before the glow scales it, so the cap has a whole radius at both
    // ends of the glow and moves smoothly between them. With c0 = 16 and DentSize 0.1 the depth is
    // 2, and cr goes from 16 to 14.
    g.cr = float(Nearest(g.c0) - Nearest(double(g.c0) * look.DentSize) * fxLevel);
    g.w = std::max(0.9f * g.u, 1.4f);
    g.r2 = g.cr - 0.0417f - g.u - g.w / 2;
    g.sweep = float(Sweep(look));
    return g;
}

double KnobAngle(const TVectorWheelLook& look, double p) {
    // Position 0 gives StartAngle and position 1 gives EndAngle − 2π. With the default angles 0.5
    // gives 4.2636 − 2.6928 = π/2, straight up.
    return double(look.StartAngle) - Sweep(look) * p;
}

void BuildFillArc(const TVectorWheelLook& look, bool centered, bool right, bool endless, double p,
                  double& a0, double& a1) {
    // The cases are tested in order: an endless knob with equal angles first, then centred, then
    // right. The ends are not sorted: a centred knob below the middle gets a1 > a0, and its sector
    // runs counterclockwise.
    const double s = Sweep(look), a = double(look.StartAngle) - s * p;
    if (endless && look.StartAngle == look.EndAngle) {
        // An endless knob has no start to fill from, so it shows a mark of 27° centred on the
        // current angle.
        const double h = 0.23561946; // 3π/40
        a0 = a - h;
        a1 = a + h;
    } else if (centered) {
        a0 = double(look.StartAngle) - s / 2;
        a1 = a;
    } else if (right) {
        a0 = a;
        a1 = double(look.EndAngle) - 2 * kPi;
    } else {
        // Filled from the start. At position 0 both ends are equal, which PaintGaugeValue takes as
        // nothing to fill.
        a0 = look.StartAngle;
        a1 = a;
    }
}

bool KnobValueAtPoint(const TVectorWheelLook& look, std::int32_t width, std::int32_t height,
                      std::int32_t x, std::int32_t y, std::int32_t min, std::int32_t max,
                      std::int32_t& value) {
    const double s = Sweep(look);
    // Float angles that close the circle can leave a tiny remainder instead of zero, hence the
    // tolerance. It also keeps the division by s below meaningful.
    if (!(std::fabs(s) > 1e-6)) return false;
    double cx, cy, radius;
    KnobHitGeometry(width, height, cx, cy, radius);
    // Screen y grows downwards, so it is negated to match the knob's angles. The result is then
    // brought from −π .. π into 0 .. 2π.
    double a = std::atan2(-(y - cy), x - cx);
    if (a < 0) a += 2 * kPi;
    // The clockwise distance from the start. On a 41 × 41 knob with the default angles and range 0
    // to 100, the point (20, 0) has a = π/2 and d = 2.6928, half the sweep, so the value is 50.
    double d = double(look.StartAngle) - a;
    if (d < 0) d += 2 * kPi;
    // A point in the gap beyond the sweep belongs to the nearer end: the half next to the
    // start gives the minimum, not the maximum at the far side.
    if (d > s && d - s > (2 * kPi - s) / 2) d = 0;
    // A point in the half of the gap next to the end still has d > s and is clamped to the
    // maximum. In the same knob (22, 40) gives 100, while (18, 40), in the other half, was set to
    // d = 0 and gives 0.
    const double f = std::clamp(d / s, 0.0, 1.0);
    // The range is subtracted in double because max − min may not fit in 32 bits.
    value = std::int32_t(double(min) + Nearest((double(max) - min) * f));
    return true;
}

void KnobHitGeometry(std::int32_t width, std::int32_t height, double& cx, double& cy,
                     double& radius) {
    // The same centre as px and py in KnobGeometry; the two must change together or clicks drift
    // from the drawing. The radius reaches the outermost pixel centres: 19.5 for a side of 40.
    cx = width / 2.0 - 0.5;
    cy = std::min(width, height) / 2.0 - 0.5;
    radius = std::min(width - 1, height - 1) / 2.0;
}

// [paint] helpers ----------------------------------------------------------------------------

namespace knob {

void TPass::Disc(std::uint32_t colour, double cx, double cy, double inner, double outer,
                 float opacity) {
    // Written as a negated test so that NaN is rejected too, before it can reach the extent.
    if (!(outer > 0)) return;
    if (extent) extent->AddDisc(cx, cy, outer);
    if (draw)
        dib.FillCircleAA(PrimColor(colour), float(cx), float(cy), float(inner), float(outer),
                         opacity);
}

void TPass::Line(std::uint32_t colour, std::uint32_t trim, double x1, double y1, double x2,
                 double y2, double halfWidth, float opacity) {
    if (!(halfWidth > 0)) return;
    // The discs at both ends are enough, since a box around them also holds the straight part
    // between.
    if (extent) {
        extent->AddDisc(x1, y1, halfWidth);
        extent->AddDisc(x2, y2, halfWidth);
    }
    if (draw)
        dib.DrawLineAA(PrimColor(colour), trim, float(x1), float(y1), float(x2), float(y2),
                       float(halfWidth), opacity);
}

// The box grows the extent before the null test, so a painter must call this even when it will not
// draw. A null result means there is nothing to draw with, and the caller returns before it sets
// gradients or paths.
TVectorRenderer* TPass::Vec(double cx, double cy, double radius) {
    if (extent) extent->AddBox(cx - radius, cy - radius, cx + radius, cy + radius);
    return draw ? r : nullptr;
}

// Uses the renderer without testing it, as does Sector; call either only after Vec has returned
// one.
bool TPass::Arc(double rad, double from, double to) {
    r->ResetPath();
    const double span = to - from;
    // The ends of a full turn coincide, and an arc given by its end points cannot describe that,
    // so an ellipse is added instead. The small tolerance absorbs rounding in the span.
    if (std::fabs(span) >= 2 * kPi - 1e-9) {
        r->AddEllipse(g.cx, g.cy, rad, rad, 1);
        return false;
    }
    r->MoveTo(RX(from, rad), RY(from, rad));
    // The flags choose among the possible arcs: the longer one when the span exceeds π, and
    // clockwise when the angle falls. From 4.2636 to 0.2244 the span is 4.04, so both are set.
    r->ArcTo(rad, rad, 0, std::fabs(span) > kPi, to < from, RX(to, rad), RY(to, rad));
    return true;
}

void TPass::Sector(double rad, double from, double to) {
    // A whole circle is already closed; lines to the centre would show as a seam when the path is
    // stroked.
    if (!Arc(rad, from, to)) return;
    r->LineTo(g.cx, g.cy);
    r->ClosePolygon();
}

} // namespace knob

// [paint] layers -----------------------------------------------------------------------------

namespace {

bool GaugeRail(TVectorWheelRailStyle s) {
    return s == VWR_Gauge || s == VWR_FlatGauge;
}

bool CapWithoutShadow(TVectorWheelCapStyle s) {
    return s == VWC_GearBumpIn || s == VWC_GearBumpOut || s == VWC_GearHole || s == VWC_GearGlow ||
           s == VWC_GearGlass;
}

// Step 1: colours, the value sector and the pointer angle.
void PrepareColours(TPass& p) {
    const TVectorWheelLook& l = p.look;
    const TWheelPaintState& s = p.s;
    std::uint32_t fill = std::uint32_t(l.FillColor);
    // A knob resting on a pause step keeps its normal fill colour even while it glows.
    if (s.FXLevel > 0 && !s.RestingOnPause())
        fill = BlendTowards(fill, std::uint32_t(l.FillPressedColor), s.FXLevel);
    fill |= 0xFF000000u;
    // The owner receives an opaque colour and may change its alpha too. The disabled look comes
    // afterwards, so its alpha of 0x60 replaces whatever the owner chose.
    if (s.AdjustParams) {
        TParams_VectorWheel params{fill};
        s.AdjustParams(params);
        fill = params.FillColor;
    }
    if (s.ShowDisabled) fill = (fill & 0xFFFFFF) | 0x60000000u;
    p.fill = fill;
    p.rail = std::uint32_t(l.RailColor) | 0xFF000000u;
    p.darkRail = DarkRailColor(l.RailColor);
    const std::uint32_t cap = PressedBlend(l.CapColor, l.CapPressedColor, s.FXLevel);
    p.cap = cap;
    // Red is in the low byte, hence the order of the weights. The default cap colour gives L =
    // 0.273 and k = 1.01, so the shading steps of the cap apply almost as written; darker caps get
    // weaker shading, and black none.
    const double L =
        (0.299 * (cap & 0xFF) + 0.587 * ((cap >> 8) & 0xFF) + 0.114 * ((cap >> 16) & 0xFF)) / 256.0;
    p.k = float(L / 0.27);
    BuildFillArc(l, s.Centered, s.Right, s.Endless, s.DisplayPos, p.a0, p.a1);
    p.angle = KnobAngle(l, s.DisplayPos);
}

// Step 2.
void PaintPauseMarks(TPass& p) {
    if (!p.s.HasPauseSteps() || p.look.PauseStepStyle <= VWPS_None) return;
    // The mark the value sits on is lit in fine mode too, where the detent does not hold.
    for (std::int32_t v : *p.s.PauseSteps) {
        const double pos = (double(v) - p.s.Min) * p.s.PosFactor;
        const bool here = v == p.s.Value;
        knob::PaintPauseMark(p, KnobAngle(p.look, pos), here ? p.fill : p.darkRail);
    }
}

// Step 3, the static part of the gauge rails.
void PaintGaugeRail(TPass& p) {
    const TKnobGeometry& g = p.g;
    const double gap = double(p.look.EndAngle) - p.look.StartAngle;
    // With a gap over 36° the sector gets a stroked outline. The default gap is 51°.
    const bool outlined = gap > kPi / 5;
    if (!outlined) {
        // With a smaller gap a dark disc beneath the sector gives the edge, and also fills the
        // gap. Without a gap only a ring is needed; it starts 0.2071 inside rr, so it runs
        // slightly under the rail.
        const double inner = gap == 0 ? g.rr + 0.5 - 0.7071 : 0;
        p.Disc(p.darkRail, g.px, g.py, inner, g.rr + g.lw + 0.5, 1);
    }
    TVectorRenderer* r = p.Vec(g.cx, g.cy, g.rr + g.lw / 2);
    if (!r) return;
    if (p.look.RailStyle == VWR_FlatGauge) {
        r->FillColor(p.rail);
    } else {
        p.dib.SetShadeGradient(0, p.rail, 0, 0, 0, -12);
        r->FocalGradient(g.cx, g.cy + g.rr, 2 * g.rr, 0, 0, 1.5, 0);
    }
    // With equal angles the float sweep is 2π rounded up, so the span still passes the full circle
    // test in Arc.
    p.Sector(g.rr, p.look.StartAngle, double(p.look.StartAngle) - g.sweep);
    if (outlined) {
        r->LineColor(p.darkRail);
        r->LineWidth(g.lw);
        r->DrawPath(2);
    } else {
        r->DrawPath(0);
    }
}

// Step 3, what follows the value on the gauge rails: the ghost sector and the value sector.
void PaintGaugeValue(TPass& p) {
    const TKnobGeometry& g = p.g;
    const TWheelPaintState& s = p.s;
    if (s.GhostVectorCircle) {
        TColor colour = 0;
        float sa = 0, ea = 0, a = float(p.angle);
        s.GhostVectorCircle(colour, sa, ea, a);
        p.angle = a;
        if (TVectorRenderer* r = p.Vec(g.cx, g.cy, g.rr)) {
            r->FillColor(std::uint32_t(colour) | 0x20000000u);
            if (double(sa) >= double(ea) + 2 * kPi)
                p.Sector(g.rr, 0, 2 * kPi);
            else
                p.Sector(g.rr, sa, ea);
            r->DrawPath(0);
        }
    }
    if (p.a0 == p.a1) return; // the gauges show the value sector whatever vwFillRail says
    if (TVectorRenderer* r = p.Vec(g.cx, g.cy, g.rr)) {
        r->FillColor(p.fill);
        p.Sector(g.rr, p.a0, p.a1);
        r->DrawPath(0);
    }
}

// Step 5 without a gear: the outline ring.
void PaintOutlineRing(TPass& p) {
    const TKnobGeometry& g = p.g;
    if (p.look.CapStyle == VWC_Nothing || p.look.CapStyle == VWC_SoftBumpDbl) return;
    // The ring is 0.5 + u + w/2 wide: 2.2 at line size 1.
    p.Disc(std::uint32_t(p.look.GearOutColor) | 0xFF000000u, g.px, g.py, g.r2, g.cr + 0.4583, 1);
}

// Step 7.
void PaintCapShadow(TPass& p) {
    const TKnobGeometry& g = p.g;
    const float size = p.look.CapShadowSize;
    if (!(size > 0) || CapWithoutShadow(p.look.CapStyle)) return;
    const double rs = g.cr - g.u, ry = (1 + size) * rs;
    if (!(rs > 0)) return;
    if (p.extent) p.extent->AddBox(g.cx - rs, g.cy, g.cx + rs, g.cy + ry);
    if (!p.draw || !p.r) return;
    TVectorRenderer* r = p.r;
    r->FillColor(0x48000000u);
    r->ResetPath();
    r->MoveTo(g.cx - rs, g.cy);
    r->ArcTo(rs, ry, 0, false, false, g.cx + rs, g.cy);
    r->ClosePolygon();
    r->DrawPath(0);
}

// Step 8, VWC_Bevelled: rimmed disc shaded from top to bottom.
void PaintBevelledCap(TPass& p) {
    const TKnobGeometry& g = p.g;
    // With a gear PaintOutlineRing does not run, so the cap brings its own ring, translucent to
    // let the gear show through.
    if (p.look.GearStyle != VWG_None) p.Disc(0xFF000000u, g.px, g.py, g.r2, g.cr + 0.4583, 0.6f);
    const double radius = g.r2 - g.w / 2;
    if (!(radius > 0)) return;
    TVectorRenderer* r = p.Vec(g.cx, g.cy, radius + g.w);
    if (!r) return;
    const float k = p.k;
    // Both gradients run from the top to the bottom of the cap and must be set before
    // DrawRimmedDisc, which is given no colours. The steps scale with k, so the relief suits the
    // cap's brightness.
    p.dib.SetShadeGradient(1, p.cap, 0, -0.5f, 8 * k, -16 * k);
    r->LinearGradient(g.cx, g.cy - g.cr, g.cx, g.cy + g.cr, 1);
    p.dib.SetShadeGradient(0, p.cap, 0, -0.5f, 44 * k, -32 * k);
    r->LinearGradient(g.cx, g.cy - g.cr, g.cx, g.cy + g.cr, 0);
    p.dib.DrawRimmedDisc(g.cx, g.cy, radius, g.w);
}

// Step 8, the reflection on the pointer's side (vwReflection).
void PaintReflection(TPass& p) {
    const TKnobGeometry& g = p.g;
    const double rad = g.cr - g.u;
    if (!(p.look.VectorOptions & vwReflection) || !(rad > 0)) return;
    switch (p.look.CapStyle) {
    case VWC_None:
    case VWC_Nothing:
    case VWC_GearHole:
    case VWC_GearOutline:
        return; // no face to reflect
    default:
        break;
    }
    TVectorRenderer* r = p.Vec(g.cx, g.cy, rad);
    if (!r) return;
    const double a = p.angle;
    // f is −1 with the pointer up, 0 when level and 1 when down. Its positive half is eased, so
    // 0.5 becomes 0.75. With k = 1 the brightness change below is then 76, 32 and −12, a
    // reflection that fades towards the bottom.
    double f = std::fabs(2 * a / kPi - 1) - 1;
    if (f > 0) f = 1 - (1 - f) * (1 - f);
    const float k = p.k;
    const std::uint32_t c1 =
        (AddBrightness(p.cap, std::int32_t(32 - Nearest(44 * k * f))) & 0xFFFFFF) | 0x60000000u;
    const std::uint32_t c2 = AddBrightness(c1, std::int32_t(Nearest(-96.0 * k)));
    // The gradient's axis turns twice as fast as the pointer and the opposite way. It runs from
    // bottom to top with the pointer up or down, and from top to bottom with the pointer level.
    const double theta = 3 * kPi / 2 - 2 * a;
    p.dib.SetGradient(0, c1, c2, 0, 0);
    r->LinearGradient(p.RX(theta + kPi, g.cr), p.RY(theta + kPi, g.cr), p.RX(theta, g.cr),
                      p.RY(theta, g.cr), 0);
    r->ResetPath();
    // The path closes along the chord, not through the centre as Sector does. It spans 2.5
    // radians, less than half a turn, so the short arc is the right one.
    r->MoveTo(p.RX(a - 1.25, rad), p.RY(a - 1.25, rad));
    r->ArcTo(rad, rad, 0, false, false, p.RX(a + 1.25, rad), p.RY(a + 1.25, rad));
    r->ClosePolygon();
    r->DrawPath(0);
}

// Step 9, the three line pointers.
void PaintLinePointer(TPass& p) {
    const TKnobGeometry& g = p.g;
    double rin = 0, rout = g.r2;
    if (p.look.GearStyle != VWG_None && !(p.look.VectorOptions & vwPointerOnCap))
        rout = std::max(double(g.r2), g.g - g.u - g.w / 2.0);
    if (!(rout > rin)) return;
    const double span = rout - rin;
    const double hw = std::clamp(0.1 * span, 0.8333 * g.u, 1.1667 * g.u) + 0.5;
    std::uint32_t trim = 0xFF00FF00u;
    switch (p.look.PointerStyle) {
    case VWP_ShortLine:
        rin += span / 3;
        rout -= span / 24;
        break;
    case VWP_LongestLine:
        trim = 0xFF000000u; // the outer end only: the line reaches into the centre
        break;
    default:
        break;
    }
    const std::uint32_t colour =
        ((p.look.VectorOptions & vwPointerWithGearColor) ? std::uint32_t(p.look.GearColor)
                                                         : p.fill) |
        0xFF000000u;
    const double a = p.angle;
    p.Line(colour, trim, p.PX(a, rin), p.PY(a, rin), p.PX(a, rout), p.PY(a, rout), hw,
           p.s.ShowDisabled ? 1.0f / 3 : 1.0f);
}

} // namespace

void PaintVectorWheel(TDIB& dib, const TDispMetrics& m, const TVectorWheelLook& look,
                      const TWheelPaintState& state, TKnobLayers layers, TRect* extent) {
    const bool measuring = extent != nullptr;
    // Only drawing needs a 32 bit bitmap; a measuring pass accepts an empty one.
    if (!measuring && (dib.Empty() || dib.BitCount() != 32)) return;
    TPaintExtent ext(state.Width, state.Height);
    TPass p{dib,
            measuring ? nullptr : dib.Renderer(),
            m,
            look,
            state,
            KnobGeometry(state.Width, state.Height, m, look, state.FXLevel),
            measuring ? &ext : nullptr,
            !measuring};
    if (p.g.Drawable()) {
        // Runs whichever layers are asked for, since they share these values. The owner's
        // AdjustParams is therefore called once for each pass, three times for a knob painted
        // through the cache.
        PrepareColours(p);
        if (layers & kKnobPauseMarks) PaintPauseMarks(p);
        const bool gauge = GaugeRail(look.RailStyle);
        if (layers & kKnobRail) {
            if (gauge)
                PaintGaugeRail(p);
            else if (look.RailStyle != VWR_None)
                knob::PaintRulerRail(p);
        }
        if (layers & kKnobValue) {
            if (gauge)
                PaintGaugeValue(p);
            else if (look.RailStyle != VWR_None)
                knob::PaintRulerTicks(p);
        }
        if (layers & kKnobCap) {
            if (look.GearStyle == VWG_None)
                PaintOutlineRing(p);
            else
                knob::PaintGear(p);
            PaintCapShadow(p);
            if (look.CapStyle == VWC_Bevelled)
                PaintBevelledCap(p);
            else
                knob::PaintCapStyle(p);
        }
        if (layers & kKnobCapValue) {
            PaintReflection(p);
            knob::PaintCapValue(p);
        }
        if (layers & kKnobPointer) {
            switch (look.PointerStyle) {
            case VWP_ShortLine:
            case VWP_LongLine:
            case VWP_LongestLine:
                PaintLinePointer(p);
                break;
            default:
                knob::PaintPointerStyle(p);
                break;
            }
        }
    }
    // Written even when the knob is too small to draw, so the caller's rectangle is always set.
    if (measuring) *extent = ext.Rounded();
}

TRect MeasureVectorWheel(const TDispMetrics& m, const TVectorWheelLook& look,
                         const TWheelPaintState& state) {
    // A measuring pass gets no renderer and has draw off, so an empty bitmap serves for the
    // reference.
    TDIB none;
    TRect extent;
    PaintVectorWheel(none, m, look, state, kKnobAll, &extent);
    return extent;
}

// [cache] ------------------------------------------------------------------------------------

void TKnobImageCache::Free() {
    mode_ = 0;
    under_.reset();
    over_.reset();
}

void TKnobImageCache::Build(int mode, const TDispMetrics& m, const TVectorWheelLook& look,
                            const TWheelPaintState& state) {
    // Freed first, so that each early return leaves the cache unbuilt and Paint falls back to a
    // full paint.
    Free();
    if (mode != 1 && mode != 2) return;
    TWheelPaintState s = state;
    s.FXLevel = mode == 1 ? 0.0f : 1.0f;
    // The images hold no value layer, and Applies refuses a state with this handler, so it is
    // neither called nor measured here.
    s.GhostVectorCircle = nullptr;
    extent_ = MeasureVectorWheel(m, look, s);
    if (extent_.IsEmpty()) return;
    const std::int32_t w = extent_.Right - extent_.Left, h = extent_.Bottom - extent_.Top;
    auto render = [&](TKnobLayers layers) {
        auto dib = std::make_unique<TDIBmp>(w, h, 32, true);
        dib->FillRect({0, 0, w, h}, 0);
        dib->DrawMode = dmAlphaBlend;
        // Moves the origin so that the extent's corner lands on pixel 0, 0 of the image. It is
        // moved back after painting because DrawTo later addresses the image from its own corner.
        dib->MoveOrigin(-extent_.Left, -extent_.Top, 1);
        PaintVectorWheel(*dib, m, look, s, layers);
        dib->MoveOrigin(extent_.Left, extent_.Top, 1);
        return dib;
    };
    under_ = render(kKnobRail);
    over_ = render(kKnobCap);
    // Set only after both images exist, since Built relies on it. The look is not recorded: after
    // changing it the owner has to build again, or the old rail and cap stay on screen.
    mode_ = mode;
    width_ = state.Width;
    height_ = state.Height;
    ppi_ = m.PPI;
    lineSize_ = m.LineScale;
}

// The glow must match exactly. While it moves between 0 and 1 neither mode applies, and the knob
// is painted in full.
bool TKnobImageCache::Applies(const TDispMetrics& m, const TWheelPaintState& state) const {
    // A ghost sector may move the pointer, which the separate passes could not follow.
    return Built() && !state.GhostVectorCircle && state.Width == width_ &&
           state.Height == height_ && m.PPI == ppi_ && m.LineScale == lineSize_ &&
           state.FXLevel == (mode_ == 1 ? 0.0f : 1.0f);
}

void TKnobImageCache::Paint(TDIB& dib, const TDispMetrics& m, const TVectorWheelLook& look,
                            const TWheelPaintState& state) const {
    if (!Applies(m, state)) {
        PaintVectorWheel(dib, m, look, state);
        return;
    }
    const TRect all{0, 0, extent_.Right - extent_.Left, extent_.Bottom - extent_.Top};
    // The layers keep the order of a full paint: marks, rail image, value, cap image, then
    // reflection and pointer. Drawing both images together would put the value over the cap or
    // under the rail.
    PaintVectorWheel(dib, m, look, state, kKnobPauseMarks);
    under_->DrawTo(dib, extent_.Left, 256, all, extent_.Top);
    PaintVectorWheel(dib, m, look, state, kKnobValue);
    over_->DrawTo(dib, extent_.Left, 256, all, extent_.Top);
    PaintVectorWheel(dib, m, look, state, kKnobCapValue | kKnobPointer);
}

} // namespace tandem

// [layers] -----------------------------------------------------------------------------------

namespace tandem {

TKnobLayerCache::TKey TKnobLayerCache::KeyOf(const TDispMetrics& m, const TVectorWheelLook& look,
                                             const TWheelPaintState& state) {
    TKey k;
    k.look = look;
    k.width = state.Width;
    k.height = state.Height;
    k.ppi = m.PPI;
    k.lineSize = m.LineScale;
    k.thinLine = m.ThinLineSizeF;
    k.lineSizeF = m.LineSizeF;
    k.fxLevel = state.FXLevel;
    k.centered = state.Centered;
    k.right = state.Right;
    k.showDisabled = state.ShowDisabled;
    k.fineMode = state.FineMode;
    k.endless = state.Endless;
    k.min = state.Min;
    k.posFactor = state.PosFactor;
    if (state.PauseSteps) k.pauseSteps = *state.PauseSteps;
    const bool marks = look.PauseStepStyle > VWPS_None;
    k.pauseLit = marks && state.RestingOnPause() ? std::int64_t(state.Value) : INT64_MIN;
    // The fill may follow the value through the owner's event; the lit pause mark and the
    // widest sector are drawn with it.
    TDIB none;
    TPass p{none,    nullptr, m, look, state, KnobGeometry(state.Width, state.Height, m, look, 0),
            nullptr, false};
    PrepareColours(p);
    k.fill = p.fill;
    return k;
}

void TKnobLayerCache::Free() {
    built_ = capReady_ = painted_ = false;
    background_ = rail_ = cap_ = widest_ = capWidest_ = {};
    capKind_ = {};
}

void TKnobLayerCache::Snap(const TDIB& dib, std::vector<std::uint32_t>& out) const {
    const std::int32_t w = extent_.Right - extent_.Left;
    out.resize(std::size_t(w) * std::size_t(extent_.Bottom - extent_.Top));
    std::uint32_t* to = out.data();
    for (std::int32_t y = extent_.Top; y < extent_.Bottom; ++y, to += w)
        std::memcpy(to, dib.PixelAddress(extent_.Left, y), std::size_t(w) * 4);
}

void TKnobLayerCache::Restore(TDIB& dib, const std::vector<std::uint32_t>& from) const {
    const std::int32_t w = extent_.Right - extent_.Left;
    const std::uint32_t* src = from.data();
    for (std::int32_t y = extent_.Top; y < extent_.Bottom; ++y, src += w)
        std::memcpy(dib.PixelAddress(extent_.Left, y), src, std::size_t(w) * 4);
}

bool TKnobLayerCache::SameBackground(const TDIB& dib) const {
    const std::int32_t w = extent_.Right - extent_.Left;
    const std::uint32_t* kept = background_.data();
    for (std::int32_t y = extent_.Top; y < extent_.Bottom; ++y, kept += w)
        if (std::memcmp(kept, dib.PixelAddress(extent_.Left, y), std::size_t(w) * 4) != 0)
            return false;
    return true;
}

void TKnobLayerCache::Build(TDIB& dib, const TDispMetrics& m, const TVectorWheelLook& look,
                            const TWheelPaintState& state) {
    // The paint itself, with the background and the rail kept on the way: a first paint
    // costs no more than before.
    Snap(dib, background_);
    PaintVectorWheel(dib, m, look, state, kKnobPauseMarks | kKnobRail);
    Snap(dib, rail_);
    PaintVectorWheel(dib, m, look, state, kKnobValue);
    PaintVectorWheel(dib, m, look, state, kKnobCap | kKnobCapValue | kKnobPointer);
    key_ = KeyOf(m, look, state);
    built_ = true;
    capReady_ = false;
    builtAt_ = state.DisplayPos;
    repaints_ = 0;
}

void TKnobLayerCache::BuildCapImages(TDIB& dib, const TDispMetrics& m, const TVectorWheelLook& look,
                                     const TWheelPaintState& state) {
    // Drawn in place over the kept rail, where the full paint draws, so that each image holds
    // exactly the pixels that paint would leave.
    Restore(dib, rail_);
    PaintVectorWheel(dib, m, look, state, kKnobCap);
    Snap(dib, cap_);
    TWheelPaintState widest = state;
    widest.DisplayPos = 1;
    widest.Centered = widest.Right = false;
    Restore(dib, rail_);
    PaintVectorWheel(dib, m, look, widest, kKnobValue);
    Snap(dib, widest_);
    PaintVectorWheel(dib, m, look, widest, kKnobCap);
    Snap(dib, capWidest_);
    // Where the cap gives the same pixel over black and over white it hides what is beneath
    // (each blend is monotonic in the pixel beneath); where it leaves black, white and grey
    // as they were it draws nothing.
    const std::uint32_t planes[3] = {0x00000000u, 0xFFFFFFFFu, 0x80808080u};
    std::vector<std::uint32_t> plane(rail_.size()), probe[3];
    for (int i = 0; i < 3; ++i) {
        std::fill(plane.begin(), plane.end(), planes[i]);
        Restore(dib, plane);
        PaintVectorWheel(dib, m, look, state, kKnobCap);
        Snap(dib, probe[i]);
    }
    capKind_.assign(rail_.size(), 0);
    for (std::size_t i = 0; i < rail_.size(); ++i) {
        if (probe[0][i] == probe[1][i])
            capKind_[i] = 1;
        else if (probe[0][i] == planes[0] && probe[1][i] == planes[1] && probe[2][i] == planes[2])
            capKind_[i] = 2;
    }
    capReady_ = true;
}

bool TKnobLayerCache::CapFromImages(TDIB& dib) const {
    const std::int32_t w = extent_.Right - extent_.Left;
    std::size_t i = 0;
    for (std::int32_t y = extent_.Top; y < extent_.Bottom; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(dib.PixelAddress(extent_.Left, y));
        for (std::int32_t x = 0; x < w; ++x, ++i) {
            const std::uint32_t v = row[x];
            // A pixel the cap partly covers over a partly covered sector needs the cap drawn.
            if (v != rail_[i] && v != widest_[i] && capKind_[i] == 0) return false;
        }
    }
    i = 0;
    for (std::int32_t y = extent_.Top; y < extent_.Bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(dib.PixelAddress(extent_.Left, y));
        for (std::int32_t x = 0; x < w; ++x, ++i) {
            const std::uint32_t v = row[x];
            if (v == rail_[i] || capKind_[i] == 1)
                row[x] = cap_[i];
            else if (v == widest_[i])
                row[x] = capWidest_[i];
        }
    }
    return true;
}

void TKnobLayerCache::Paint(TDIB& dib, const TDispMetrics& m, const TVectorWheelLook& look,
                            const TWheelPaintState& state) {
    if (dib.Empty() || dib.BitCount() != 32 || state.GhostVectorCircle || !dib.Renderer()) {
        PaintVectorWheel(dib, m, look, state);
        return;
    }
    // A knob painted once, as when an editor opens, keeps nothing: the images start with
    // its second paint.
    if (!built_ && !painted_) {
        painted_ = true;
        PaintVectorWheel(dib, m, look, state);
        return;
    }
    const TRect extent = MeasureVectorWheel(m, look, state);
    TRect clip;
    dib.GetClip(clip);
    const bool inside = !extent.IsEmpty() && clip.Left <= extent.Left && clip.Top <= extent.Top &&
                        clip.Right >= extent.Right && clip.Bottom >= extent.Bottom;
    if (!inside) {
        PaintVectorWheel(dib, m, look, state);
        return;
    }
    TKey key = KeyOf(m, look, state);
    if (!built_ || !(extent == extent_) || !(key == key_) || !SameBackground(dib)) {
        Free();
        extent_ = extent;
        Build(dib, m, look, state);
        return;
    }
    // The cap's images wait for a value change or a third paint: a knob painted once or
    // twice needs none.
    if (!capReady_ && (state.DisplayPos != builtAt_ || ++repaints_ > 1))
        BuildCapImages(dib, m, look, state);
    Restore(dib, rail_);
    PaintVectorWheel(dib, m, look, state, kKnobValue);
    if (capReady_ && CapFromImages(dib))
        ++capHits_;
    else
        PaintVectorWheel(dib, m, look, state, kKnobCap);
    PaintVectorWheel(dib, m, look, state, kKnobCapValue | kKnobPointer);
    ++hits_;
}

} // namespace tandem

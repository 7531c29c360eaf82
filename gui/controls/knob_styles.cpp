// The knob's styles beyond the editor's: ruler and line rails, pause marks, gears and their
// textures, the other caps and pointers. Each keeps the layer order and the colours of the
// gauge knob: dark rail colour for marks and ticks, fill colour for what shows the value,
// gear outline colour for edges, cap colour for faces.
#include "gui/controls/knob_layers.h"

#include <algorithm>
#include <cmath>

namespace tandem::knob {

namespace {

// These styles stand their ticks on the inner circle and grow outwards. RulerBand turns the answer
// into a direction of +1, and every other ruler style gets -1.
bool Inward(TVectorWheelRailStyle s) {
    return s == VWR_RulerIn || s == VWR_InterFillIn || s == VWR_SolidRulerIn ||
           s == VWR_RulerInArtua;
}

// Works by exclusion, so a style newly added to the enum counts as a ruler and gets ticks unless
// it is listed here.
bool Ruler(TVectorWheelRailStyle s) {
    return s != VWR_None && s != VWR_Gauge && s != VWR_FlatGauge && s != VWR_Line &&
           s != VWR_LineStartEnd;
}

// The ruler band: ticks stand on `anchor` and run `length` outwards (inner rulers) or
// inwards (outer rulers).
struct Band {
    // The anchor is a radius and dir is +1 or -1, so the far end of a full tick lies at anchor +
    // dir * length.
    double anchor, length, dir;
};

Band RulerBand(const TPass& p) {
    const TKnobGeometry& g = p.g;
    // The band starts 1.5 u beyond whichever reaches further, cr + 0.4583 or the radius PaintGear
    // draws with, so inner ticks do not run into the gear.
    const double inner = std::max(double(g.cr) + 0.4583, double(g.g)) + 1.5 * g.u;
    // The length never falls below one u. With inner at 15 and u at 1, an rr of 20 gives 5, while
    // an rr of 15.5 would give 0.5 and is raised to 1.
    const double length = std::max(double(g.rr) - inner, double(g.u));
    if (Inward(p.look.RailStyle)) return {inner, length, 1};
    return {double(g.rr), length, -1};
}

double TickLength(const Band& b, const TRulerStep& t) {
    // The sign of Size tells long ticks from short ones. In a band of length 10, a Size of -1
    // gives 10, 1 gives 5.5 and 0.5 gives 2.75.
    return b.length * std::fabs(t.Size) * (t.Size < 0 ? 1.0 : 0.55);
}

double Lo(double a, double b) {
    return std::min(a, b);
}
double Hi(double a, double b) {
    return std::max(a, b);
}

void StrokeArc(TPass& p, double rad, double from, double to, std::uint32_t colour, double width) {
    // The radius is the centre line of the stroke, so half the width lies outside it and has to be
    // included in the area asked for.
    TVectorRenderer* r = p.Vec(p.g.cx, p.g.cy, rad + width / 2);
    if (!r || from == to) return;
    r->LineColor(colour);
    r->LineWidth(width);
    r->LineCap(2);
    p.Arc(rad, from, to);
    r->DrawPath(1);
    // The cap mode is put back because the renderer is shared: PaintGear, for one, strokes its
    // outline without setting a cap of its own.
    r->LineCap(0);
}

// A gradient of `colour` from +top to +bottom brightness, vertical across radius `rad`.
void VerticalShade(TPass& p, int index, std::uint32_t colour, double rad, float top, float bottom,
                   float shape = 0) {
    // The same index must go to both calls, as it names the gradient slot that is filled here and
    // used on the next line.
    p.dib.SetShadeGradient(index, colour, 0, shape, top, bottom);
    p.r->LinearGradient(p.g.cx, p.g.cy - rad, p.g.cx, p.g.cy + rad, index);
}

void FocalShade(TPass& p, std::uint32_t colour, double rad, float centre, float edge,
                double scale) {
    // This shade lives in slot 0, so a second call replaces the first. A shape has to be drawn
    // before the next shade is set.
    p.dib.SetShadeGradient(0, colour, 0, 0, centre, edge);
    p.r->FocalGradient(p.g.cx, p.g.cy, rad, 0, 0, scale, 0);
}

void RadialShade(TPass& p, std::uint32_t colour, double rad, float centre, float edge,
                 float shape = 0) {
    p.dib.SetShadeGradient(0, colour, 0, shape, centre, edge);
    p.r->RadialGradient(p.g.cx, p.g.cy, rad, 0);
}

void FillDisc(TPass& p, double rad) {
    // Fills with the colour or gradient set last, so the paint must be chosen first. It uses p.r
    // unchecked: call it only after p.Vec has returned a renderer.
    p.r->ResetPath();
    p.r->AddEllipse(p.g.cx, p.g.cy, rad, rad, 1);
    p.r->DrawPath(0);
}

} // namespace

// [rails] ------------------------------------------------------------------------------------

void PaintRulerRail(TPass& p) {
    const TKnobGeometry& g = p.g;
    const TVectorWheelRailStyle style = p.look.RailStyle;
    const double start = p.look.StartAngle, end = start - g.sweep;
    if (style == VWR_Line || style == VWR_LineStartEnd) {
        // The stroke is 1.5 lw wide around rr - lw, so it spans rr - 1.75 lw to rr - 0.25 lw and
        // stays within rr.
        const double rad = g.rr - g.lw;
        StrokeArc(p, rad, start, end, p.darkRail, 1.5 * g.lw);
        // The end marks cross the rail, from 2.5 u inside its centre line out to rr, once at each
        // end of the sweep.
        if (style == VWR_LineStartEnd)
            for (double a : {start, end})
                p.Line(p.darkRail, 0, p.PX(a, rad - 2.5 * g.u), p.PY(a, rad - 2.5 * g.u),
                       p.PX(a, g.rr), p.PY(a, g.rr), 0.6 * g.lw + 0.15, 1);
        return;
    }
    const Band b = RulerBand(p);
    // Solid rulers add a base line along the circle the ticks stand on. The ticks themselves come
    // from PaintRulerTicks.
    if (style == VWR_SolidRulerIn || style == VWR_SolidRulerOut)
        StrokeArc(p, b.anchor, start, end, p.darkRail, g.lw);
    if (style != VWR_InterFillIn && style != VWR_InterFill) return;
    const auto& steps = p.look.RulerSteps;
    TVectorRenderer* r = p.Vec(g.cx, g.cy, g.rr);
    // The strip is built between neighbouring steps, so fewer than two leave nothing to fill.
    if (!r || steps.size() < 2) return;
    // The rail colour keeps its RGB but gets alpha 0x38, which is 56 of 255 or about 22 percent,
    // so the strip stays fainter than the ticks.
    r->FillColor((p.darkRail & 0xFFFFFF) | 0x38000000u);
    // Comparing i + 1 with the size avoids size() - 1, which would wrap round for an empty list.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        const double a = KnobAngle(p.look, steps[i].Pos), c = KnobAngle(p.look, steps[i + 1].Pos);
        // Each piece joins the ends of two neighbouring ticks. In a band of length 10, a step of
        // Size -1 followed by one of Size 1 gives an edge that slopes from 10 down to 5.5.
        const double la = b.anchor + b.dir * TickLength(b, steps[i]);
        const double lc = b.anchor + b.dir * TickLength(b, steps[i + 1]);
        r->ResetPath();
        // Vector paths take RX and RY, while the Line and Disc helpers take PX and PY. The two
        // pairs are not interchangeable.
        r->MoveTo(p.RX(a, b.anchor), p.RY(a, b.anchor));
        r->LineTo(p.RX(a, la), p.RY(a, la));
        r->LineTo(p.RX(c, lc), p.RY(c, lc));
        r->LineTo(p.RX(c, b.anchor), p.RY(c, b.anchor));
        r->ClosePolygon();
        r->DrawPath(0);
    }
}

void PaintRulerTicks(TPass& p) {
    const TKnobGeometry& g = p.g;
    const TVectorWheelRailStyle style = p.look.RailStyle;
    const bool fillRail = p.look.VectorOptions & vwFillRail;
    if (style == VWR_Line || style == VWR_LineStartEnd) {
        // Uses the same centre line as the dark rail but 2.5 lw instead of 1.5 lw, so the value
        // arc covers the rail completely where the two overlap.
        if (fillRail) StrokeArc(p, g.rr - g.lw, p.a0, p.a1, p.fill, 2.5 * g.lw);
        return;
    }
    if (!Ruler(style)) return;
    const Band b = RulerBand(p);
    if (fillRail) StrokeArc(p, b.anchor, p.a0, p.a1, p.fill, 1.5 * g.lw);
    // The highlighted span: the value sector, or only the tick of a pause step the value
    // rests on.
    const bool byFill = p.look.VectorOptions & vwFillRuler;
    // The filled ruler takes precedence: with vwFillRuler set, a resting pause step gets no
    // highlight of its own.
    const bool byPause = !byFill && p.look.PauseStepStyle == VWPS_InRuler && p.s.RestingOnPause();
    // Brings the value onto the scale of the steps' Pos. With Min 0 and PosFactor 0.01, a Value of
    // 50 becomes 0.5.
    const double valuePos = (double(p.s.Value) - p.s.Min) * p.s.PosFactor;
    const bool artua = style == VWR_RulerInArtua;
    for (const TRulerStep& t : p.look.RulerSteps) {
        const double a = KnobAngle(p.look, t.Pos);
        bool lit = false;
        // A disabled knob skips both tests, so its ticks all keep the unlit colour.
        if (!p.s.ShowDisabled) {
            // The sector ends may come in either order, hence Lo and Hi, and the 1e-6 keeps a tick
            // exactly at the value lit despite rounding. The pause test compares positions
            // instead: a tick at 0.5 lights for 0.50005 but not for 0.5002.
            if (byFill)
                lit = a >= Lo(p.a0, p.a1) - 1e-6 && a <= Hi(p.a0, p.a1) + 1e-6;
            else if (byPause)
                lit = std::fabs(t.Pos - valuePos) < 1e-4;
        }
        const double len = TickLength(b, t);
        const double r0 = b.anchor, r1 = b.anchor + b.dir * len;
        // Long ticks are also heavier: with lw at 2 they get 1.6 and short ones 1.1, before the
        // extra for VWR_RulerInArtua.
        double hw = (t.Size < 0 ? 0.75 : 0.5) * g.lw + 0.1;
        if (artua) hw += 0.35 * g.u;
        const std::uint32_t colour =
            lit ? p.fill : (artua ? AddBrightness(p.rail, 40) : p.darkRail);
        p.Line(colour, artua ? 0 : 0xFF00FF00u, p.PX(a, r0), p.PY(a, r0), p.PX(a, r1), p.PY(a, r1),
               hw, 1);
    }
}

// Draws the mark for a single pause at angle a. The marks are placed from rr outwards, which
// leaves the ruler band inside rr to the ticks.
void PaintPauseMark(TPass& p, double a, std::uint32_t colour) {
    const TKnobGeometry& g = p.g;
    const double u = g.u;
    switch (p.look.PauseStepStyle) {
    case VWPS_Dot:
        p.Disc(colour, p.PX(a, g.rr + 1.5 * u), p.PY(a, g.rr + 1.5 * u), 0, 1.1 * u + 0.3, 1);
        break;
    case VWPS_Arc:
        // The arc covers 0.1 radians centred on the pause, so its length grows with the knob:
        // about 5 pixels at a radius of 50.
        StrokeArc(p, g.rr + 1.5 * u, a + 0.05, a - 0.05, colour, 1.2 * u);
        break;
    case VWPS_Arrow:
        if (TVectorRenderer* r = p.Vec(p.g.cx, p.g.cy, g.rr + 3.5 * u)) {
            // Dividing by the base radius turns a distance into an angle, so the arrow keeps its
            // width on any knob. With u at 1 and base at 40, half is 0.04 radians, which is 1.6
            // pixels to each side. The tip points inwards.
            const double tip = g.rr + 0.5 * u, base = g.rr + 3.5 * u, half = 1.6 * u / base;
            r->FillColor(colour);
            r->ResetPath();
            r->MoveTo(p.RX(a, tip), p.RY(a, tip));
            r->LineTo(p.RX(a - half, base), p.RY(a - half, base));
            r->LineTo(p.RX(a + half, base), p.RY(a + half, base));
            r->ClosePolygon();
            r->DrawPath(0);
        }
        break;
    case VWPS_Ruler:
        p.Line(colour, 0, p.PX(a, g.rr + 0.5 * u), p.PY(a, g.rr + 0.5 * u), p.PX(a, g.rr + 3 * u),
               p.PY(a, g.rr + 3 * u), 0.6 * u + 0.1, 1);
        break;
    default: // VWPS_InRuler lights a ruler tick instead; VWPS_None draws nothing
        break;
    }
}

// [gear] -------------------------------------------------------------------------------------

namespace {

// The gear's outline path: a disc, cogs or rounded dents around the centre.
void GearPath(TPass& p, double rad) {
    // Only builds the path. The caller must already hold a renderer from p.Vec, and it sets the
    // paint and calls DrawPath itself.
    TVectorRenderer* r = p.r;
    const TKnobGeometry& g = p.g;
    // At least one dent is required because the pitch below divides by n.
    const int n = std::clamp<int>(p.look.DentCount, 1, 28);
    // DentSize is a share of the radius, held to half of it. At radius 20, 0.1 cuts 2 pixels deep
    // and 0.8 is limited to 10.
    const double depth = rad * std::clamp(double(p.look.DentSize), 0.0, 0.5);
    r->ResetPath();
    // With no depth a cog or dented gear has nothing to cut, so it becomes the plain circle too.
    if (p.look.GearStyle == VWG_Smooth || depth <= 0) {
        r->AddEllipse(g.cx, g.cy, rad, rad, 1);
        return;
    }
    if (p.look.GearStyle == VWG_Cog) {
        // Each tooth covers (0.5 − DentGap) of its pitch at the tip, a little more at the root.
        const double pitch = 2 * kPi / n;
        // This is half the tip's angle. Twelve teeth have a pitch of 30 degrees, and a DentGap of
        // 0.1 leaves 0.4 of that, so top is 6 degrees and root 8.1.
        const double top = pitch * std::clamp(0.5 - double(p.look.DentGap), 0.1, 0.9) / 2;
        // The limit of half a pitch stops neighbouring teeth from overlapping. At the widest tip,
        // 0.9 of the pitch, root would otherwise reach about 0.61 of it.
        const double root = std::min(top * 1.35, pitch / 2);
        for (int i = 0; i < n; ++i) {
            const double c = kPi / 2 + i * pitch;
            // The corners run in rising angle: up one flank, across the tip and down the other.
            // Another order would make the outline cross itself.
            const double pts[4][2] = {
                {c - root, rad - depth}, {c - top, rad}, {c + top, rad}, {c + root, rad - depth}};
            for (int k = 0; k < 4; ++k) {
                const double x = p.RX(pts[k][0], pts[k][1]), y = p.RY(pts[k][0], pts[k][1]);
                if (i == 0 && k == 0)
                    r->MoveTo(x, y);
                else
                    r->LineTo(x, y);
            }
            // The arc follows the root circle to the first corner of the next tooth. After the
            // last tooth that is the starting point again, a full turn later, so the outline
            // closes cleanly.
            const double next = c + pitch - root;
            r->ArcTo(rad - depth, rad - depth, 0, false, false, p.RX(next, rad - depth),
                     p.RY(next, rad - depth));
        }
        r->ClosePolygon();
        return;
    }
    // VWG_Dented: rounded notches, each a smooth dip of the radius.
    const int samples = n * 24;
    // Each notch gets 24 segments, so 28 dents make 672. The inclusive end brings the last point
    // back to the first.
    for (int i = 0; i <= samples; ++i) {
        const double a = kPi / 2 + 2 * kPi * i / samples;
        // The added kPi puts full radius at the top of the gear and the notches halfway between.
        // With 12 dents the first is deepest 15 degrees from the top, and the others follow every
        // 30.
        const double phase = std::cos(n * (a - kPi / 2) + kPi);
        // Cubing narrows the notch and lets it run smoothly into the rim: a phase of 0.5 dips only
        // 0.125 of the depth. The negative half of the wave stays at full radius.
        const double dip = phase > 0 ? std::pow(phase, 3) : 0;
        const double rr = rad - depth * dip;
        if (i == 0)
            r->MoveTo(p.RX(a, rr), p.RY(a, rr));
        else
            r->LineTo(p.RX(a, rr), p.RY(a, rr));
    }
    r->ClosePolygon();
}

} // namespace

void PaintGear(TPass& p) {
    const TKnobGeometry& g = p.g;
    const double rad = g.g;
    // Written as a negation so that a NaN radius returns as well as zero and negative ones.
    if (!(rad > 0)) return;
    const std::uint32_t gear = std::uint32_t(p.look.GearColor) | 0xFF000000u;
    const std::uint32_t out = std::uint32_t(p.look.GearOutColor) | 0xFF000000u;
    // Drop shadow: a soft disc a little below the gear.
    const double shadow = p.look.GearShadowSize;
    if (shadow > 0) {
        // At radius 20 a shadow of 0.1 gives a disc of radius 22 centred 2 pixels lower. Its top
        // then meets the gear's top, and the shadow shows at the sides and below.
        const double sr = rad * (1 + shadow), sy = g.py + rad * shadow;
        // FillSoftEllipse paints straight into the bitmap, so its area is reported by hand. The
        // tests are separate because a pass may want the extent, the pixels or both.
        if (p.extent) p.extent->AddDisc(g.px, sy, sr);
        if (p.draw)
            p.dib.FillSoftEllipse(0xFF000000u, float(g.px), float(sy), float(sr), 1, 0.45f, 2);
    }
    // The extra u leaves room for the widest outline, 2 u centred on the edge.
    TVectorRenderer* r = p.Vec(g.cx, g.cy, rad + g.u);
    if (!r) return;
    // The cases only choose the fill. The path is built and drawn once after the switch, so a new
    // texture needs nothing but its paint here.
    switch (p.look.GearTexture) {
    case VWGT_Glossy:
        FocalShade(p, gear, rad, 48, -32, 1.5);
        break;
    case VWGT_AltGlossy:
        VerticalShade(p, 0, gear, rad, -32, 24);
        break;
    case VWGT_BrightGlossy:
        FocalShade(p, gear, rad, 80, -24, 1.5);
        break;
    case VWGT_HardGlossy:
        VerticalShade(p, 0, gear, rad, 56, -48, 0.8f);
        break;
    case VWGT_SmoothGlossy:
        RadialShade(p, gear, rad, 32, -24, -0.5f);
        break;
    case VWGT_MidGlossy:
        FocalShade(p, gear, rad, 32, -20, 4.0 / 3.0);
        break;
    case VWGT_LinearGlossy:
        VerticalShade(p, 0, gear, rad, 40, -40);
        break;
    case VWGT_UnderColor:
        r->FillColor(AddBrightness(gear, -24));
        break;
    case VWGT_Glass:
        // Alpha 0x90 is 144 of 255, so what lies beneath shows through. The gradient's centre sits
        // a third of the radius above the gear's, which puts the highlight near the top.
        p.dib.SetShadeGradient(0, (gear & 0xFFFFFF) | 0x90000000u, 0, 0, 64, 0);
        r->RadialGradient(g.cx, g.cy - rad / 3, rad * 1.2, 0);
        break;
    case VWGT_Glow:
        RadialShade(p, gear, rad, 72, -8);
        break;
    case VWGT_BevelledGlossy:
        VerticalShade(p, 0, gear, rad, -16, 24);
        break;
    case VWGT_Plain:
    default:
        r->FillColor(gear);
        break;
    }
    GearPath(p, rad);
    if (p.look.GearTexture == VWGT_BevelledGlossy) {
        // The outline shade runs against the fill: light to dark downwards, where the fill goes
        // from dark to light. That contrast, with the doubled width, forms the bevel.
        VerticalShade(p, 1, gear, rad, 40, -40);
        r->LineWidth(2 * g.u);
    } else {
        r->LineColor(out);
        r->LineWidth(g.u);
    }
    // Mode 2 paints the fill and the outline together, so both paints must be set by now.
    r->DrawPath(2);
}

// [caps] -------------------------------------------------------------------------------------

void PaintCapStyle(TPass& p) {
    const TKnobGeometry& g = p.g;
    const double cf = CapFace(p);
    const TVectorWheelCapStyle style = p.look.CapStyle;
    if (style == VWC_None || style == VWC_Nothing || !(cf > 0)) return;
    const float k = p.k;
    const std::uint32_t cap = p.cap;
    const std::uint32_t out = std::uint32_t(p.look.GearOutColor) | 0xFF000000u;
    // Chrome faces: a shaded base with a pattern of highlights added on top.
    struct Chrome {
        int count;
        std::uint8_t flags;
        float ridgeFreq, ridgeDepth, bias, opacity;
    };
    auto chrome = [&](const Chrome& c) {
        // The base goes through the vector renderer and the pattern straight into the bitmap. The
        // base must come first, since the pattern only adds light to it.
        if (p.Vec(g.cx, g.cy, cf)) {
            VerticalShade(p, 0, cap, cf, 24 * k, -36 * k);
            FillDisc(p, cf);
        }
        if (!p.draw) return;
        p.dib.SetPixelMode(pmAdd);
        p.dib.FillPatternDisc(0x58585858u, c.count, float(g.px), float(g.py), 0, float(cf),
                              c.opacity, c.flags, float(p.angle), c.ridgeFreq, c.ridgeDepth,
                              c.bias);
        // The pixel mode belongs to the shared bitmap. Left at pmAdd, whatever is painted next
        // would be added to the image instead of blended.
        p.dib.SetPixelMode(pmBlend);
    };
    // The renderer may be null, so each case tests r before using it. Disc and the bitmap calls do
    // not depend on it.
    TVectorRenderer* r = p.Vec(g.cx, g.cy, cf);
    switch (style) {
    case VWC_SoftBump:
    case VWC_SoftBump2:
    case VWC_SofterBump:
        if (r) {
            const float top = style == VWC_SoftBump2 ? 60 : style == VWC_SofterBump ? 24 : 40;
            const float edge = style == VWC_SoftBump2 ? -40 : style == VWC_SofterBump ? -16 : -30;
            FocalShade(p, cap, cf, top * k, edge * k, style == VWC_SoftBump2 ? 2.0 : 4.0 / 3.0);
            FillDisc(p, cf);
        }
        break;
    case VWC_SoftBumpDbl:
        if (r) {
            FocalShade(p, cap, cf, 28 * k, -36 * k, 4.0 / 3.0);
            FillDisc(p, cf);
            // The smaller bump reuses slot 0, so the outer disc has to be filled before this line.
            p.dib.SetShadeGradient(0, cap, 0, 0, 48 * k, -12 * k);
            r->FocalGradient(g.cx, g.cy, cf * 0.62, 0, 0, 1.5, 0);
            FillDisc(p, cf * 0.62);
        }
        break;
    case VWC_GearBumpIn:
    case VWC_GearBumpOut:
        if (r) {
            // Dark above and light below makes the face look sunken. The raised variant swaps the
            // two.
            if (style == VWC_GearBumpIn)
                VerticalShade(p, 0, cap, cf, -28 * k, 24 * k);
            else
                VerticalShade(p, 0, cap, cf, 36 * k, -28 * k);
            FillDisc(p, cf);
        }
        break;
    case VWC_GearHole:
        p.Disc(AddBrightness(cap, -60), g.px, g.py, 0, cf, 1);
        if (p.draw)
            p.dib.FillRimShade(0x60000000u, 1, float(g.px), float(g.py), float(cf * 0.5), float(cf),
                               1);
        break;
    case VWC_GearChrome:
        chrome({6, 0x04, 0, 0, 0, 0.8f});
        break;
    case VWC_GearGlow:
        if (r) {
            // The centre is always at least 35 percent of the way to the fill colour and gets
            // there fully at FXLevel 1; a level of 0.5 gives 67.5 percent. The rim keeps the cap
            // colour.
            const std::uint32_t glow = BlendTowards(cap, p.fill, 0.35f + 0.65f * p.s.FXLevel);
            p.dib.SetGradient(0, glow | 0xFF000000u, cap, 0, 0.5f);
            r->RadialGradient(g.cx, g.cy, cf, 0);
            FillDisc(p, cf);
        }
        break;
    case VWC_GearGlass:
        if (r) {
            r->FillColor((cap & 0xFFFFFF) | 0x90000000u);
            FillDisc(p, cf);
            // Both ends are white and only the alpha fades. The fade ends 0.1 cf below the centre
            // while the ellipse reaches 0.2 cf, so its lower edge is invisible.
            p.dib.SetGradient(0, 0x50FFFFFFu, 0x00FFFFFFu, 0, 0);
            r->LinearGradient(g.cx, g.cy - cf, g.cx, g.cy + cf * 0.1, 0);
            r->ResetPath();
            r->AddEllipse(g.cx, g.cy - cf * 0.35, cf * 0.8, cf * 0.55, 1);
            r->DrawPath(0);
        }
        break;
    case VWC_GearOutline:
        // Only the ring is painted, so whatever was drawn beneath stays visible inside it.
        p.Disc(out, g.px, g.py, cf - 1.5 * g.u, cf + 0.5, 1);
        break;
    case VWC_Chrome:
        chrome({4, 0x00, 0, 0, 0, 0.9f});
        break;
    case VWC_Chrome2:
        chrome({8, 0x02, 0, 0, 0, 0.8f});
        break;
    case VWC_Chrome3:
        chrome({0, 0x20, 0, 0, -0.2f, 0.7f});
        break;
    case VWC_Chrome4:
        chrome({4, 0x10, 0.9f, 0.5f, 0, 0.9f});
        break;
    case VWC_Chrome5:
        chrome({2, 0x04, 0, 0, 0.1f, 0.8f});
        break;
    case VWC_Chrome6:
        chrome({6, 0x08, 0, 0, 0, 1.0f});
        break;
    case VWC_ColorRing:
        if (r) {
            r->FillColor(cap);
            FillDisc(p, cf);
        }
        // The ring stops 0.5 u short of the edge, leaving a thin rim of cap colour outside it.
        p.Disc(p.fill, g.px, g.py, cf - 2 * g.u, cf - 0.5 * g.u, 1);
        break;
    case VWC_LEDRing:
        if (r) {
            // Just the face. PaintCapValue puts the dots on it and therefore has to run
            // afterwards.
            VerticalShade(p, 0, cap, cf, 20 * k, -20 * k);
            FillDisc(p, cf);
        }
        break;
    case VWC_BevelledArtua:
        if (r) {
            // Both slots must be filled before DrawRimmedDisc, which is given sizes but no
            // colours.
            VerticalShade(p, 1, cap, g.cr, 20 * k, -30 * k, -0.5f);
            VerticalShade(p, 0, cap, g.cr, 16 * k, -16 * k, -0.5f);
            p.dib.DrawRimmedDisc(g.cx, g.cy, cf - 2 * g.w, 2 * g.w);
        }
        break;
    case VWC_Flat:
        if (r) {
            r->FillColor(cap);
            FillDisc(p, cf);
        }
        break;
    case VWC_Retro:
        if (r) {
            r->FillColor(AddBrightness(cap, -8));
            FillDisc(p, cf);
        }
        if (p.draw)
            p.dib.FillPatternDisc(0x50000000u, 0, float(g.px), float(g.py), 0, float(cf * 0.92), 1,
                                  0x10 | 0x01, 0, 0.7f / g.u, 1, 0);
        p.Disc(AddBrightness(cap, 36), g.px, g.py, cf - 1.2 * g.u, cf, 0.8f);
        break;
    default:
        break;
    }
}

void PaintCapValue(TPass& p) {
    if (p.look.CapStyle != VWC_LEDRing) return;
    const TKnobGeometry& g = p.g;
    // A dot is at least 0.9 u and otherwise 7 percent of the face. With u at 1 and cf at 20, the
    // dots have radius 1.4 on a ring of 17.8.
    const double cf = CapFace(p), ring = cf - 2.2 * g.u, dot = std::max(0.9 * g.u, cf * 0.07);
    if (!(ring > dot)) return;
    const auto& steps = p.look.RulerSteps;
    const int n = steps.empty() ? 11 : int(steps.size());
    for (int i = 0; i < n; ++i) {
        // Without ruler steps there are 11 dots at 0, 0.1 and so on up to 1. The division is used
        // only then, so a single step cannot make it divide by zero.
        const double pos = steps.empty() ? double(i) / (n - 1) : steps[std::size_t(i)].Pos;
        const double a = KnobAngle(p.look, pos);
        const bool lit = a >= Lo(p.a0, p.a1) - 1e-6 && a <= Hi(p.a0, p.a1) + 1e-6;
        p.Disc(lit ? p.fill : AddBrightness(p.cap, -40), p.PX(a, ring), p.PY(a, ring), 0, dot, 1);
    }
}

// [pointers] ---------------------------------------------------------------------------------

void PaintPointerStyle(TPass& p) {
    const TKnobGeometry& g = p.g;
    const double a = p.angle;
    const float opacity = p.s.ShowDisabled ? 1.0f / 3 : 1.0f;
    const std::uint32_t colour =
        ((p.look.VectorOptions & vwPointerWithGearColor) ? std::uint32_t(p.look.GearColor)
                                                         : p.fill) |
        0xFF000000u;
    // A tenth of the pointer's length, kept within narrow limits. With u at 1, a rout of 10 gives
    // 1.5, while 30 is limited to 1.1667 and gives 1.6667.
    const double rout = g.r2, hw = std::clamp(0.1 * rout, 0.8333 * g.u, 1.1667 * g.u) + 0.5;
    switch (p.look.PointerStyle) {
    case VWP_Dot:
    case VWP_GlowDot: {
        // Keeps the dot's outer edge one u inside rout. With rout 20 and u 1, the radius is 2 and
        // the centre lies at 17.
        const double dr = std::max(1.25 * g.u, 0.1 * rout), at = rout - dr - g.u;
        if (!(at > 0)) return;
        if (p.look.PointerStyle == VWP_GlowDot && p.s.FXLevel > 0 && !p.s.ShowDisabled) {
            // The halo widens with the effect level: a dot of radius 2 at level 0.5 and u 1 gets a
            // halo of radius 4. It is painted before the dot, which stays crisp on top.
            const double halo = dr + 3 * g.u * p.s.FXLevel + 0.5;
            if (p.extent) p.extent->AddDisc(p.PX(a, at), p.PY(a, at), halo);
            if (p.draw)
                p.dib.FillGlowRing(PrimColor(colour), float(p.PX(a, at)), float(p.PY(a, at)),
                                   float(dr), float(halo), 0.8f * p.s.FXLevel, 3);
        }
        p.Disc(colour, p.PX(a, at), p.PY(a, at), 0, dr, opacity);
        break;
    }
    case VWP_BevelledLine: {
        const double x0 = p.PX(a, 0), y0 = p.PY(a, 0), x1 = p.PX(a, rout), y1 = p.PY(a, rout);
        const double o = 0.5 * g.u;
        // The order makes the bevel: a dark copy shifted down and right, a light one up and left,
        // then the narrower body over both so that their edges remain visible.
        p.Line(0xFF000000u | AddBrightness(colour, -90), 0xFF00FF00u, x0 + o, y0 + o, x1 + o,
               y1 + o, hw, opacity);
        p.Line(0xFF000000u | AddBrightness(colour, 60), 0xFF00FF00u, x0 - o, y0 - o, x1 - o, y1 - o,
               hw, opacity);
        p.Line(colour, 0xFF00FF00u, x0, y0, x1, y1, hw - 0.35 * g.u, opacity);
        break;
    }
    case VWP_Hole: {
        const double hr = std::max(1.6 * g.u, 0.13 * rout), at = rout - hr - g.u;
        if (!(at > 0)) return;
        const double x = p.PX(a, at), y = p.PY(a, at);
        p.Disc(0xFF000000u | AddBrightness(p.cap, -56), x, y, 0, hr, opacity);
        // The light rim is shifted 0.4 u down, so it catches the lower lip of the hole.
        if (p.draw)
            p.dib.FillRimShade(PrimColor(AddBrightness(p.cap, 40) | 0xFF000000u), 0, float(x),
                               float(y + 0.4 * g.u), float(hr * 0.4), float(hr), 0.7f * opacity);
        p.Disc(colour, x, y, 0, hr * 0.45, opacity);
        break;
    }
    case VWP_LongLineArtua: {
        const double x0 = p.PX(a, 0), y0 = p.PY(a, 0), x1 = p.PX(a, rout), y1 = p.PY(a, rout);
        // The black line goes first and is given 0.8 u more width than the coloured one, which
        // leaves a soft dark border around the pointer.
        p.Line(0xFF000000u, 0xFF00FF00u, x0, y0, x1, y1, hw + 0.6 * g.u, 0.5f * opacity);
        p.Line(colour, 0xFF00FF00u, x0, y0, x1, y1, hw - 0.2 * g.u, opacity);
        break;
    }
    default: // VWP_None
        break;
    }
}

} // namespace tandem::knob

// The slider's handles and the markings on them. A handle is drawn in the handle colour (or
// its blend towards the pressed colour), over a shadow of its own shape, and carries the
// marking of PointerStyle at the value's position.
#include "gui/controls/slider_layers.h"

namespace tandem::slider {

namespace {

// Paints the handle in layers: its shadow, the body with an optional border, relief belonging to
// the style, and the pointer marking on top. HandleBox places the handle once and the later steps
// work from that box; shadow and body share ShapePath, so their outlines match. The Pass must
// already hold the handle, fill and rail colours and the layout. Fills are renderer state: a style
// sets its colour or gradient first, and the next DrawPath uses it.
struct Handle {
    double L, T, R, B; // layout frame
    double mid;        // the value's line along the travel
    bool knob;         // a round handle
};

Handle HandleBox(const Pass& p) {
    double pos = p.PosY(p.s.DisplayPos);
    if (p.look.VectorOptions & vwSnapHandle) pos = Nearest(pos);
    const TSliderLayout& l = p.l;
    // mid is the centre of the box when HandleSize and ThinLineSize share their lowest bit. Size
    // 15 at position 58 with U 1 gives 51 to 66 and 58.5; size 30 with U 0 gives 43 to 73 and 58.
    Handle h{l.HandleL, pos + l.HandleTop, l.HandleR, pos + l.HandleBottom, pos + l.U / 2, false};
    h.knob = p.look.HandleStyle >= VSH_SoftBumpKnob;
    return h;
}

// The outline of a rectangular handle: rounded corners, sides pulled in by the pinch.
void RectPath(Pass& p, const Handle& h, double grow) {
    const double L = h.L - grow, T = h.T - grow, R = h.R + grow, B = h.B + grow;
    const double w = R - L, mid = (T + B) / 2;
    // Corner radii stop at half the width and half the height, so opposite corners can meet but
    // not overlap.
    const double rx = std::clamp(double(p.look.HandleCornerSize) * w, 0.0, w / 2);
    const double ry = std::clamp(rx * p.look.HandleCornerAspect, 0.0, (B - T) / 2);
    // A quadratic curve reaches half as far as its control point, so a control point 2q inside
    // pulls the side in by q. At a width of 30 and a pinch of 0.3, q is 2.25 and the waist 25.5; a
    // full pinch halves the width.
    const double q = std::clamp(double(p.look.HandlePinch), 0.0, 1.0) * w / 4;
    TVectorRenderer* r = p.r;
    r->ResetPath();
    r->MoveTo(L + rx, T);
    r->LineTo(R - rx, T);
    // Without a corner size the radii are zero and the arcs drop out; the straight edge then
    // already ends in the corner where the side begins.
    if (rx > 0 && ry > 0) r->ArcTo(rx, ry, 0, false, true, R, T + ry);
    r->QuadricCurveTo(R - 2 * q, mid, R, B - ry);
    if (rx > 0 && ry > 0) r->ArcTo(rx, ry, 0, false, true, R - rx, B);
    r->LineTo(L + rx, B);
    if (rx > 0 && ry > 0) r->ArcTo(rx, ry, 0, false, true, L, B - ry);
    r->QuadricCurveTo(L + 2 * q, mid, L, T + ry);
    if (rx > 0 && ry > 0) r->ArcTo(rx, ry, 0, false, true, L + rx, T);
    r->ClosePolygon();
}

void KnobPath(Pass& p, const Handle& h, double grow) {
    const double cx = (h.L + h.R) / 2, cy = (h.T + h.B) / 2;
    // Taking off U / 2 gives a box of 15 a radius of 7 when U is 1, leaving half a pixel free
    // around the knob.
    const double rad = std::min(h.R - h.L, h.B - h.T) / 2 - p.l.U / 2 + grow;
    TVectorRenderer* r = p.r;
    r->ResetPath();
    if (p.look.HandleStyle == VSH_PointUp) {
        // A near equilateral triangle with its tip towards the far end of the travel: up on a
        // vertical slider, right on a horizontal one.
        r->MoveTo(cx, cy - rad);
        r->LineTo(cx + rad * 0.87, cy + rad * 0.5);
        r->LineTo(cx - rad * 0.87, cy + rad * 0.5);
        r->ClosePolygon();
        return;
    }
    r->AddEllipse(cx, cy, rad, rad, 1);
}

void ShapePath(Pass& p, const Handle& h, double grow) {
    if (h.knob)
        KnobPath(p, h, grow);
    else
        RectPath(p, h, grow);
}

// A vertical shade of the handle colour through the handle box.
void Shade(Pass& p, const Handle& h, float top, float bottom, float shape = 0) {
    // Fills gradient 0 and stretches it from the top to the bottom of the box. It replaces the
    // fill colour the shadow left behind, so it has to precede the body's DrawPath.
    p.dib.SetShadeGradient(0, p.handle, 0, shape, top, bottom);
    p.r->LinearGradient((h.L + h.R) / 2, h.T, (h.L + h.R) / 2, h.B, 0);
}

void PaintMarking(Pass& p, const Handle& h) {
    const double u = p.m.LineSizeF, y = h.mid;
    const double w = h.R - h.L, cx = (h.L + h.R) / 2;
    // Half the length of the shorter markings: a handle 30 wide with HandleMiddle 0.7 gets 10.5 on
    // either side of its centre.
    const double part = std::clamp(double(p.look.HandleMiddle), 0.1, 1.0) * w / 2;
    const std::uint32_t dark = AddBrightness(p.handle, -70), light = AddBrightness(p.handle, 50);
    // A dark line with a fainter light one a line width further on reads as a groove.
    auto carved = [&](double at, double half) {
        p.Line(dark, cx - half, at, cx + half, at, 0.5 * u + 0.1, 1);
        p.Line(light, cx - half, at + u, cx + half, at + u, 0.5 * u, 0.6f);
    };
    const double inset = 1.5 * u;
    switch (p.look.PointerStyle) {
    case VSP_CarvedLine:
        carved(y, part - inset);
        break;
    case VSP_FullCarvedLine:
        carved(y, w / 2 - inset);
        break;
    case VSP_CarvedLine2:
        carved(y - 2 * u, part - inset);
        carved(y + 2 * u, part - inset);
        break;
    case VSP_Band:
    case VSP_FullBand: {
        const double half = p.look.PointerStyle == VSP_Band ? part : w / 2 - 0.5 * u;
        p.Line(p.fill, cx - half + u, y, cx + half - u, y, u, 1);
        break;
    }
    case VSP_Opening:
    case VSP_Opening2: {
        const bool two = p.look.PointerStyle == VSP_Opening2;
        const double at[2] = {two ? y - 2.5 * u : y, y + 2.5 * u};
        for (int i = 0; i < (two ? 2 : 1); ++i)
            p.Line(p.darkRail, cx - part + u, at[i], cx + part - u, at[i], u, 1);
        break;
    }
    case VSP_SideDots:
        p.Disc(p.fill, h.L + 2 * u, y, 0, 1.1 * u + 0.2, 1);
        p.Disc(p.fill, h.R - 2 * u, y, 0, 1.1 * u + 0.2, 1);
        break;
    case VSP_Grid:
        // Five lines, two line widths apart, spread from 4 before the value's line to 4 after it.
        for (int k = -2; k <= 2; ++k)
            p.Line(dark, cx - part + u, y + 2 * k * u, cx + part - u, y + 2 * k * u, 0.45 * u,
                   0.9f);
        break;
    case VSP_Holes:
    case VSP_ColorDots:
        for (int k = -1; k <= 1; ++k)
            p.Disc(p.look.PointerStyle == VSP_Holes ? AddBrightness(p.handle, -80) : p.fill,
                   cx + k * part * 0.6, y, 0, 1.0 * u + 0.2, 1);
        break;
    case VSP_ColorLine:
        p.Line(p.fill, cx - part + u, y, cx + part - u, y, 0.6 * u, 1);
        break;
    default: // VSP_None
        break;
    }
}

} // namespace

void PaintHandle(Pass& p) {
    const Handle h = HandleBox(p);
    const double u = p.m.LineSizeF;
    // The shadow falls downwards on the control: along the travel of a vertical slider,
    // across a horizontal one.
    const double d = std::max(0.0, double(p.look.ShadowSize)) * p.look.HandleSize * 0.25;
    // Layout x becomes the control's y on a horizontal slider, so the offset has to change axis to
    // keep falling downwards.
    const double sx = p.s.Horizontal ? d : 0, sy = p.s.Horizontal ? 0 : d;
    // One box covers both body and shadow, with a line's width to spare for the border and the
    // grown shadow.
    TVectorRenderer* r = p.Vec(h.L - u, h.T - u, h.R + u + sx, h.B + u + sy);
    if (r) {
        if (d > 0) {
            const Handle s{h.L + sx, h.T + sy, h.R + sx, h.B + sy, h.mid, h.knob};
            r->FillColor(0x50000000u);
            ShapePath(p, s, 0.5 * u);
            r->DrawPath(0);
        }
        // The cases here just choose the fill; the outline is built once afterwards for whichever
        // style was picked.
        switch (p.look.HandleStyle) {
        case VSH_Classic:
            Shade(p, h, 40, -40);
            break;
        case VSH_ClassicAlt:
            Shade(p, h, -30, 30);
            break;
        case VSH_ClassicChromed:
            p.dib.SetGradient3(0, AddBrightness(p.handle, 60), AddBrightness(p.handle, -40),
                               AddBrightness(p.handle, 30), 128, 0, 0.4f, -0.4f);
            r->LinearGradient((h.L + h.R) / 2, h.T, (h.L + h.R) / 2, h.B, 0);
            break;
        case VSH_Mixer:
            Shade(p, h, 12, -20);
            break;
        case VSH_SoftBumpKnob:
        case VSH_ChromeKnob:
        case VSH_ChromeKnob2:
            p.dib.SetShadeGradient(0, p.handle, 0, 0, 48, -32);
            r->FocalGradient((h.L + h.R) / 2, (h.T + h.B) / 2, (h.R - h.L) / 2, 0, 0, 4.0 / 3.0, 0);
            break;
        case VSH_PointUp:
            Shade(p, h, 36, -30);
            break;
        default: // VSH_Flat, VSH_SimpleEqKnob
            r->FillColor(p.handle);
            break;
        }
        ShapePath(p, h, 0);
        // An explicit HandleBorder wins. Otherwise the two plainly filled styles get one line of
        // border to set them off, and the shaded ones get none.
        const double border =
            p.look.HandleBorder > 0 ? p.look.HandleBorder * u
            : (p.look.HandleStyle == VSH_Flat || p.look.HandleStyle == VSH_SimpleEqKnob) ? u
                                                                                         : 0;
        if (border > 0) {
            r->LineColor(AddBrightness(p.handle, -48));
            r->LineWidth(border);
            r->DrawPath(2);
        } else {
            r->DrawPath(0);
        }
    }
    // From here on drawing goes through the Pass's own primitives, so it is outside the renderer
    // check above.
    const double cx = (h.L + h.R) / 2, cy = (h.T + h.B) / 2;
    const double rad = std::min(h.R - h.L, h.B - h.T) / 2 - p.l.U / 2;
    switch (p.look.HandleStyle) {
    case VSH_Mixer:
        // Grip ridges across the cap.
        for (double y = h.T + 2 * u; y < h.B - 1.5 * u; y += 2.5 * u)
            if (std::fabs(y - h.mid) > 1.5 * u) {
                p.Line(AddBrightness(p.handle, 36), h.L + u, y, h.R - u, y, 0.4 * u, 0.7f);
                p.Line(AddBrightness(p.handle, -40), h.L + u, y + u, h.R - u, y + u, 0.4 * u, 0.7f);
            }
        break;
    case VSH_ChromeKnob:
    case VSH_ChromeKnob2:
        // The pattern is written straight to the bitmap, past the turned renderer, so Prim first
        // maps the centre to control coordinates. Additive mode must go back to blending before
        // the marking is drawn.
        if (p.draw && rad > 1) {
            double px, py;
            p.Prim(cx, cy, px, py);
            p.dib.SetPixelMode(pmAdd);
            p.dib.FillPatternDisc(0x50505050u, p.look.HandleStyle == VSH_ChromeKnob ? 4 : 8,
                                  float(px), float(py), 0, float(rad), 0.9f, 0x02, 0.3f, 0, 0, 0);
            p.dib.SetPixelMode(pmBlend);
        }
        break;
    case VSH_SimpleEqKnob:
        // A ring one line wide, just inside the rim.
        p.Disc(AddBrightness(p.handle, 40), cx, cy, rad - 1.2 * u, rad - 0.2 * u, 0.7f);
        break;
    default:
        break;
    }
    PaintMarking(p, h);
}

} // namespace tandem::slider

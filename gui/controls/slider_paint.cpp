// The slider's layout and paint pass. Everything is drawn in the layout frame (vertical, y
// along the travel); for a horizontal slider the renderer is turned a quarter and the
// primitives' points are mapped the same way.
#include "gui/controls/slider_layers.h"

#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

using slider::Nearest;
using slider::Pass;

namespace {

// Turns a look, the display metrics and the control's state into geometry, then paints or measures
// a slider from it. LayoutVectorSlider fixes the rail, the handle and the travel; the fill span,
// the handle rectangle and click-to-set read that same record, which keeps hit testing in step
// with the picture. A paint pass carries its renderer, layout and colours in one Pass.
// PrepareColours has to run first, because the painters after it read the fill colour and span it
// leaves there. They then go from back to front: rail, ruler, pause marks, handle.
constexpr double kPi = 3.14159265358979323846;

// True for the styles laid out in a square box, HandleSize both ways, with HandleSizeAspect
// ignored. The test leans on the order of the enumeration: styles from VSH_SoftBumpKnob on count
// as knobs, so a new rectangular style belongs before it. VSH_None counts as well, although no
// handle is painted for it.
bool KnobHandle(TVectorSliderHandleStyle s) {
    return s == VSH_None || s >= VSH_SoftBumpKnob;
}

} // namespace

// Starts from the record's defaults and overrides what differs. No handle is drawn, yet HandleSize
// still matters: the layout insets the travel by it, so with an odd ThinLineSize the travel keeps
// 7 pixels clear at both ends of the frame.
TVectorSliderLook EditorSliderLook() {
    TVectorSliderLook l;
    l.VectorOptions = vwFillRail;
    l.RulerSteps = BuildRulerSteps(0, 1);
    l.RailColor = 4143925;
    l.RailRingColor = 0; // clBlack
    l.FillColor = l.FillPressedColor = 15053785;
    l.HandleColor = 3815216;
    l.HandlePressedColor = 4867904;
    // Equal sizes make the growth computed in PrepareColours zero, so pressing does not widen this
    // rail.
    l.RailSize = l.RailPressedSize = 4;
    l.RailOutline = 1.0f;
    l.HandleSize = 15;
    l.HandleSizeAspect = 2.0f;
    l.HandlePinch = 0.3f;
    l.HandleMiddle = 0.7f;
    l.HandleCornerSize = 0.1f;
    l.HandleCornerAspect = 1.0f;
    l.ShadowSize = 0.2f;
    l.PauseStepStyle = VSPS_Ruler;
    l.RulerStyle = VSRU_None;
    l.RailStyle = VSR_AltGauge;
    l.HandleStyle = VSH_None;
    l.PointerStyle = VSP_None;
    return l;
}

// A frame 100 high with HandleSize 15 and an odd ThinLineSize gives HandleTop -7, HandleBottom 8,
// Start 92 and Length -85. Position 0 is then at y 92 and position 1 at y 7, and the handle just
// reaches the frame's edge at both ends. Length is negative in a frame longer than the handle,
// since the position grows towards smaller y.
TSliderLayout LayoutVectorSlider(const TDispMetrics& m, const TVectorSliderLook& look,
                                 std::int32_t width, std::int32_t height, bool horizontal) {
    TSliderLayout l;
    l.FrameW = horizontal ? height : width;
    l.FrameH = horizontal ? width : height;
    // When HandleSize has the same lowest bit as ThinLineSize, subtracting U makes the halved size
    // whole, so the handle's edges fall on whole pixels around a whole position.
    l.U = float(m.ThinLineSize & 1);
    const float w = float(l.FrameW), h = float(l.FrameH), hs = float(look.HandleSize);
    // 1. The handle: along the travel around the position, across centred on the rail.
    l.HandleTop = -(hs - l.U) / 2;
    l.HandleBottom = l.HandleTop + hs;
    float across = hs;
    if (!KnobHandle(look.HandleStyle)) {
        const int parity = l.FrameW & 1;
        // Rounds the width to the parity of the frame, so that centring leaves whole margins.
        // HandleSize 30 with aspect 0.6 asks for 18; a frame 41 wide turns that into 19, with 11
        // pixels left on either side.
        across = float(Nearest((double(hs) * look.HandleSizeAspect - parity) / 2) * 2 + parity);
    }
    // 2. The rail across.
    l.RailL = (w - float(look.RailSize)) / 2;
    l.RailR = l.RailL + float(look.RailSize);
    l.HandleL = (w - across) / 2;
    l.HandleR = l.HandleL + across;
    // 4. RulerPan moves the track sideways by its share of the free width.
    const float pan = std::clamp(look.RulerPan, -1.0f, 1.0f);
    if (pan != 0) {
        // The free width is what remains on one side of the wider of handle and rail. With a frame
        // of 40 and a handle of 18 it is 11, so a pan of -1 puts the handle's left edge at 0.
        // Rounding the shift preserves the pixel alignment reached above, and moving the four
        // edges together keeps rail and handle centred on each other.
        const float free = std::max(0.0f, (w - std::max(across, float(look.RailSize))) / 2);
        const float shift = float(Nearest(double(pan) * free));
        l.RailL += shift;
        l.RailR += shift;
        l.HandleL += shift;
        l.HandleR += shift;
    }
    // 3. The travel.
    const float margin = look.RailStyle == VSR_Carved ? std::max(0.0f, 0.15f * w) : 0.0f;
    // t and b bound the travel so that the handle stays inside the frame; VSR_Carved gives up a
    // further 15% of the frame's width at both ends. b is one past the last position, hence the -1
    // in Start and Length.
    const float t = margin - l.HandleTop;
    const float b = h - l.HandleBottom + 1 - margin;
    l.Start = b - 1;
    l.Length = -(b - 1 - t);
    return l;
}

// The fill runs from the position to the bottom end, from the top end to the position (right), or
// between the middle and the position (centered). With Start 92, Length -85 and p 0.4 the position
// is y 58, which gives 58 to 93, 7 to 59 and 49.5 to 59 when nothing is snapped.
void SliderFillSpan(const TSliderLayout& l, const TVectorSliderLook& look, bool centered,
                    bool right, double p, float& y1, float& y2) {
    const double a = l.Start + p * l.Length;
    double s, e;
    if (centered) {
        s = l.Start + l.Length / 2.0;
        e = a;
        // Above the middle the position has the smaller y, so the ends trade places to keep y1
        // below y2.
        if (s > e) std::swap(s, e);
    } else if (right) {
        s = double(l.Start) + l.Length;
        e = a;
    } else {
        s = a;
        e = l.Start;
    }
    if (look.VectorOptions & vwSnapRuler) {
        s = Nearest(s);
        e = Nearest(e);
    }
    y1 = float(s);
    // The end is exclusive: adding 1 covers the pixel row at e, so a fill of zero length still
    // shows one row.
    y2 = float(e + 1);
}

TRectF SliderToControl(float x1, float y1, float x2, float y2, std::int32_t width,
                       bool horizontal) {
    if (!horizontal) return {x1, y1, x2, y2};
    // Layout y is mirrored because position 0 has the largest y but belongs at the left. On a
    // control 100 wide, y 85 to 100 lands on x 0 to 15.
    return {float(width) - y2, x1, float(width) - y1, x2};
}

TRect SliderHandleRect(const TSliderLayout& l, const TVectorSliderLook& look, std::int32_t width,
                       bool horizontal, double p) {
    double pos = l.Start + p * l.Length;
    // PaintHandle's box applies the same snapping; the two must agree, or the rectangle reported
    // here drifts from the handle painted.
    if (look.VectorOptions & vwSnapHandle) pos = Nearest(pos);
    const TRectF r = SliderToControl(l.HandleL, float(pos + l.HandleTop), l.HandleR,
                                     float(pos + l.HandleBottom), width, horizontal);
    return {std::int32_t(std::floor(r.Left)), std::int32_t(std::floor(r.Top)),
            std::int32_t(std::ceil(r.Right)), std::int32_t(std::ceil(r.Bottom))};
}

bool SliderValueAtPoint(const TSliderLayout& l, std::int32_t width, bool horizontal, std::int32_t x,
                        std::int32_t y, std::int32_t min, std::int32_t max, std::int32_t& value) {
    // Guards the division below; value is left untouched when there is no travel.
    if (!(std::fabs(l.Length) > 1e-6)) return false;
    // The -1 pairs pixel x with the layout row it covers. On a control 100 wide, x 41 is row 58;
    // with Start 92 and Length -85 that is 0.4 of the travel, or the value 4 in a range of 0 to
    // 10.
    const double pos = horizontal ? double(width) - x - 1 : double(y);
    const double f = std::clamp((pos - l.Start) / l.Length, 0.0, 1.0);
    // The range is taken in double, since max - min can overflow 32 bits.
    value = std::int32_t(double(min) + Nearest((double(max) - min) * f));
    return true;
}

void ScaleSliderLook(TVectorSliderLook& look, int m, int d, const TDispMetrics& metrics) {
    if (d == 0) return;
    auto scaled = [&](std::int32_t v) { return std::int32_t(Nearest(double(v) * m / d)); };
    // Clears the lowest bit of the scaled size and puts back the old one, so the rail stays
    // centred on the same kind of pixel boundary. A rail of 4 at 5/4 scales to 5 and becomes 4;
    // one of 5 doubled gives 10 and becomes 11.
    auto keepParity = [&](std::int32_t v) {
        const std::int32_t s = scaled(v);
        return (s & ~1) | (v & 1);
    };
    look.RailSize = keepParity(look.RailSize);
    look.RailPressedSize = keepParity(look.RailPressedSize);
    // This parity is what makes (HandleSize - U) / 2 a whole number in the layout.
    look.HandleSize = (scaled(look.HandleSize) & ~1) | (metrics.ThinLineSize & 1);
}

// Takes the second tick's position as the spacing of an even ruler, rounds that spacing to whole
// pixels and multiplies it back. With a spacing of 0.25 a travel of 87 has 21.75 pixels per step;
// 22 makes 88, so the growth is 1. A travel of 85 rounds down to 21 and yields -1, so the result
// can also shorten the control.
std::int32_t SliderAutoSizeGrowth(const TSliderLayout& layout, const TVectorSliderLook& look) {
    if (look.RulerSteps.size() < 2 || !(look.RulerSteps[1].Pos > 0)) return 0;
    const double second = look.RulerSteps[1].Pos, length = std::fabs(layout.Length);
    const double d = Nearest(second * length);
    return std::int32_t(Nearest(1.0 / second) * d - length);
}

// [paint] ------------------------------------------------------------------------------------

namespace {

void PrepareColours(Pass& p) {
    const TVectorSliderLook& look = p.look;
    const TSliderPaintState& s = p.s;
    std::uint32_t fill = std::uint32_t(look.FillColor);
    if (s.ShowDisabled) fill = AddBrightness(fill, -96);
    if (s.FXLevel > 0 && !s.RestingOnPause())
        fill = BlendTowards(fill, std::uint32_t(look.FillPressedColor), s.FXLevel);
    // The alpha is forced after the blend and before the handler runs; what AdjustParams returns
    // is used as it stands, alpha included.
    fill |= 0xFF000000u;
    // Growth per side, hence the half: a rail of 4 that is 8 when pressed gains 2 on both sides at
    // an FXLevel of 1.
    p.grow = float(look.RailPressedSize - look.RailSize) * s.FXLevel / 2;
    SliderFillSpan(p.l, look, s.Centered, s.Right, s.DisplayPos, p.y1, p.y2);
    // Runs in a measuring pass too. Its span reaches the rail's fill and the ruler's lit ticks
    // alike.
    if (s.AdjustParams) {
        TParams_VectorSlider params{fill, p.y1, p.y2, 0};
        s.AdjustParams(params);
        fill = params.FillColor;
        p.y1 = params.FillStart;
        p.y2 = params.FillEnd;
    }
    p.fill = fill;
    p.rail = std::uint32_t(look.RailColor) | 0xFF000000u;
    p.darkRail = DarkRailColor(look.RailColor);
    p.handle = PressedBlend(look.HandleColor, look.HandlePressedColor, s.FXLevel);
}

// Step 2: rail and fill.
void PaintRail(Pass& p) {
    const TVectorSliderLook& look = p.look;
    const TSliderLayout& l = p.l;
    double L = l.RailL - p.grow, R = l.RailR + p.grow;
    double T = l.Start + l.Length, B = l.Start + 1; // the ends of the travel
    if ((p.m.ThinLineSize & 1) == 0) {
        T -= 0.5;
        B -= 0.5;
    }
    const double lf = p.m.LineSizeF;
    const bool fillRail = look.VectorOptions & vwFillRail;
    switch (look.RailStyle) {
    case VSR_Gauge:
    case VSR_AltGauge:
    case VSR_GaugeDarkCenter:
    case VSR_GaugeDarkCenterAlt: {
        const double o = look.RailOutline * lf;
        // Vec is given the box about to be painted before any path is built; without a renderer
        // the drawing is skipped.
        TVectorRenderer* r = p.Vec(L - o, T - o - lf, R + o, B + o + lf);
        if (!r) return;
        std::uint32_t outline = p.darkRail;
        if (look.RailStyle == VSR_GaugeDarkCenterAlt) outline = ShiftByLuma(outline, 160);
        r->FillColor(outline);
        if (look.RailStyle == VSR_Gauge) {
            // Lengthened at both ends by half the rail's thickness, so that the rounded ends
            // sit beyond the travel.
            const double half = (R - L) / 2, radius = half + o;
            p.RoundRect(L - o, T - o - half, R + o, B + o + half, radius, radius);
        } else {
            p.BulgedBar(L - o, T - o, R + o, B + o, lf);
        }
        r->DrawPath(0);
        // The inner face is laid over the outline shape, leaving a rim of width o visible around
        // it.
        if (R > L) {
            const int s = look.RailStyle == VSR_GaugeDarkCenter      ? 255
                          : look.RailStyle == VSR_GaugeDarkCenterAlt ? 170
                                                                     : 32;
            r->FillColor(ShiftByLuma(p.rail, s));
            p.BulgedBar(L, T, R, B, lf);
            r->DrawPath(0);
        }
        // AdjustParams may have collapsed or reversed the span, in which case nothing is filled.
        if (fillRail && p.y2 > p.y1) {
            r->FillColor(p.fill);
            p.BulgedBar(L, p.y1, R, p.y2, lf);
            r->DrawPath(0);
        }
        return;
    }
    case VSR_Line: {
        const double b = std::min(Nearest((R - L) / 2), 4.0 * lf);
        TVectorRenderer* r = p.Vec(L, T - b, R, B + b);
        if (!r) return;
        r->FillColor(p.darkRail);
        p.BulgedBar(L, T, R, B, b);
        r->DrawPath(0);
        if (!fillRail) return;
        std::uint32_t colour = p.fill;
        double top = p.y1, bottom = p.y2;
        if (p.s.AdjustFilling) {
            TColor c = TColor(colour), pressed = p.look.FillPressedColor;
            // The handler sees whole layout coordinates, so setting one drops the fractions of the
            // span even if it changes nothing. The colour, Top and Bottom are read back; equal
            // ends hide the fill.
            TRect f{std::int32_t(L), std::int32_t(top), std::int32_t(R), std::int32_t(bottom)};
            p.s.AdjustFilling(c, pressed, f);
            colour = std::uint32_t(c);
            top = f.Top;
            bottom = f.Bottom;
        }
        if (top == bottom) return;
        r->FillColor(colour);
        p.BulgedBar(L, top, R, bottom, b);
        r->DrawPath(0);
        return;
    }
    case VSR_Carved: {
        // A groove cut into the face: dark slot, a lit lower lip, the fill inside.
        const double o = std::max(1.0, double(look.RailOutline * lf));
        TVectorRenderer* r = p.Vec(L - o, T - o, R + o, B + o);
        if (!r) return;
        const double rad = (R - L) / 2 + o;
        r->FillColor((AddBrightness(p.rail, 48) & 0xFFFFFF) | 0x70000000u);
        // The light shape goes down first, shifted by 0.75 of a line; the dark slot then covers it
        // except for the lip at one end.
        p.RoundRect(L - o, T - o + 0.75 * lf, R + o, B + o + 0.75 * lf, rad, rad);
        r->DrawPath(0);
        r->FillColor(ShiftByLuma(p.darkRail, 120));
        p.RoundRect(L - o, T - o, R + o, B + o, rad, rad);
        r->DrawPath(0);
        if (fillRail && p.y2 > p.y1) {
            r->FillColor(p.fill);
            // Clamped to the travel, so a span widened by the handler cannot leave the slot.
            p.RoundRect(L, std::max(double(p.y1), T), R, std::min(double(p.y2), B), (R - L) / 2,
                        (R - L) / 2);
            r->DrawPath(0);
        }
        return;
    }
    default: // VSR_None
        return;
    }
}

// Step 3: ruler ticks on both sides of the track, and the pause marks.
void PaintRuler(Pass& p) {
    const TVectorSliderLook& look = p.look;
    const TSliderLayout& l = p.l;
    const double u = p.m.LineSizeF, w = l.FrameW;
    // Inner rulers begin at the rail; the others begin beyond the handle, so that it does not
    // cover the ticks as it moves.
    const bool inner = look.RulerStyle == VSRU_RulerIn || look.RulerStyle == VSRU_InterFillIn ||
                       look.HandleStyle == VSH_None;
    const double trackL = inner ? l.RailL : std::min(l.RailL, l.HandleL);
    const double trackR = inner ? l.RailR : std::max(l.RailR, l.HandleR);
    const double gap = 1.5 * u;
    // The narrower side decides for both, which keeps the ruler symmetrical even when the track is
    // panned.
    const double room = std::max(2.0 * u, std::min(trackL, w - trackR) - gap);
    const float opacity = look.RulerStyle == VSRU_Transparent ? 0.4f : 1.0f;
    const bool byFill = look.VectorOptions & vwFillRuler;
    const bool byPause = !byFill && look.PauseStepStyle == VSPS_InRuler && p.s.RestingOnPause();
    const double valuePos = (double(p.s.Value) - p.s.Min) * p.s.PosFactor;
    auto length = [&](const TRulerStep& t) {
        // The sign of Size picks the kind of tick, its magnitude the length. With a room of 9.5 a
        // Size of -1 gives 7.6 and a Size of 1 about 4.3; the floor of 1.5 lines keeps small ticks
        // visible.
        return std::max(1.5 * u, room * std::fabs(t.Size) * (t.Size < 0 ? 0.8 : 0.45));
    };
    const auto& steps = look.RulerSteps;
    if (look.RulerStyle == VSRU_InterFillIn || look.RulerStyle == VSRU_InterFill) {
        if (TVectorRenderer* r = p.Vec(0, 0, w, l.FrameH)) {
            r->FillColor((p.darkRail & 0xFFFFFF) | 0x38000000u);
            // Neighbouring ticks span a translucent trapezoid on either side, painted before the
            // ticks so they stay crisp on top. Writing i + 1 < size avoids wrapping below zero
            // when the list is empty.
            for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
                const double ya = p.PosY(steps[i].Pos), yb = p.PosY(steps[i + 1].Pos);
                const double la = length(steps[i]), lb = length(steps[i + 1]);
                for (int side : {-1, 1}) {
                    const double edge = side < 0 ? trackL - gap : trackR + gap;
                    r->ResetPath();
                    r->MoveTo(edge, ya);
                    r->LineTo(edge + side * la, ya);
                    r->LineTo(edge + side * lb, yb);
                    r->LineTo(edge, yb);
                    r->ClosePolygon();
                    r->DrawPath(0);
                }
            }
        }
    }
    for (const TRulerStep& t : steps) {
        const double y = p.PosY(t.Pos) + 0.5;
        bool lit = false;
        if (!p.s.ShowDisabled) {
            if (byFill)
                lit = y >= p.y1 && y <= p.y2;
            else if (byPause)
                lit = std::fabs(t.Pos - valuePos) < 1e-4;
        }
        const std::uint32_t colour = lit ? p.fill : p.darkRail;
        const double hw = (t.Size < 0 ? 0.7 : 0.5) * u + 0.15;
        const double len = length(t);
        p.Line(colour, trackL - gap, y, trackL - gap - len, y, hw, opacity);
        p.Line(colour, trackR + gap, y, trackR + gap + len, y, hw, opacity);
    }
}

void PaintPauseMarks(Pass& p) {
    // Relies on VSPS_InRuler and VSPS_None being the first two enumerators; neither draws marks
    // here.
    if (!p.s.HasPauseSteps() || p.look.PauseStepStyle <= VSPS_None) return;
    const TSliderLayout& l = p.l;
    const double u = p.m.LineSizeF;
    const bool resting = p.s.RestingOnPause();
    for (std::int32_t v : *p.s.PauseSteps) {
        const double y = p.PosY((double(v) - p.s.Min) * p.s.PosFactor) + 0.5;
        const std::uint32_t c = (resting && v == p.s.Value) ? p.fill : p.darkRail;
        const bool handle = p.look.HandleStyle != VSH_None;
        const double left = handle ? std::min(l.RailL, l.HandleL) : l.RailL;
        const double right = handle ? std::max(l.RailR, l.HandleR) : l.RailR;
        switch (p.look.PauseStepStyle) {
        case VSPS_Dot:
            p.Disc(c, left - 2 * u, y, 0, 1.1 * u + 0.3, 1);
            p.Disc(c, right + 2 * u, y, 0, 1.1 * u + 0.3, 1);
            break;
        case VSPS_Bar:
            p.Line(c, l.RailL - 2 * u, y, l.RailR + 2 * u, y, 0.6 * u + 0.2, 1);
            break;
        case VSPS_Ruler:
            p.Line(c, left - u, y, left - 4 * u, y, 0.5 * u + 0.1, 1);
            p.Line(c, right + u, y, right + 4 * u, y, 0.5 * u + 0.1, 1);
            break;
        case VSPS_HorseShoe:
            if (TVectorRenderer* r = p.Vec(l.RailL - 3 * u, y - 3 * u, l.RailR + 3 * u, y + u)) {
                const double rad = (l.RailR - l.RailL) / 2 + 2 * u, cx = (l.RailL + l.RailR) / 2;
                r->LineColor(c);
                r->LineWidth(1.2 * u);
                r->ResetPath();
                r->MoveTo(cx - rad, y);
                // The end points are two radii apart, which makes the arc a half circle around the
                // rail.
                r->ArcTo(rad, rad, 0, false, true, cx + rad, y);
                r->DrawPath(1);
            }
            break;
        default: // VSPS_InRuler lights a ruler tick instead
            break;
        }
    }
}

} // namespace

void PaintVectorSlider(TDIB& dib, const TDispMetrics& m, const TVectorSliderLook& look,
                       const TSliderPaintState& state, TRect* extent) {
    // Asking for an extent turns the pass into a measurement: the bitmap is not checked and may be
    // empty, and no renderer is taken from it.
    const bool measuring = extent != nullptr;
    if (!measuring && (dib.Empty() || dib.BitCount() != 32)) return;
    TPaintExtent ext(state.Width, state.Height);
    TVectorRenderer* r = measuring ? nullptr : dib.Renderer();
    Pass p{dib,
           r,
           m,
           look,
           state,
           LayoutVectorSlider(m, look, state.Width, state.Height, state.Horizontal),
           measuring ? &ext : nullptr,
           !measuring};
    if (p.l.FrameW > 0 && p.l.FrameH > 0) {
        PrepareColours(p);
        if (r && state.Horizontal) {
            dib.ResetRendererTransform();
            // A quarter turn followed by a shift of Width sends (x, y) to (Width - y, x), the same
            // mapping as SliderToControl. The reset beforehand stops an earlier transform from
            // adding to it, and the one after painting hands the bitmap's renderer back unturned.
            dib.RendererRotateAbout(0, 0, kPi / 2, state.Width, 0);
        }
        PaintRail(p);
        if (look.RulerStyle != VSRU_None) PaintRuler(p);
        PaintPauseMarks(p);
        if (look.HandleStyle != VSH_None) slider::PaintHandle(p);
        if (r && state.Horizontal) dib.ResetRendererTransform();
    }
    if (measuring) *extent = ext.Rounded();
}

TRect MeasureVectorSlider(const TDispMetrics& m, const TVectorSliderLook& look,
                          const TSliderPaintState& state) {
    TDIB none;
    TRect a, b;
    // A copy, so the caller's position survives. The handle is measured at both ends of the travel
    // and the union also covers the positions between them.
    TSliderPaintState s = state;
    s.DisplayPos = 0;
    PaintVectorSlider(none, m, look, s, &a);
    s.DisplayPos = 1;
    PaintVectorSlider(none, m, look, s, &b);
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

} // namespace tandem

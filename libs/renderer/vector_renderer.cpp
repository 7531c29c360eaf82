// The vector renderer instance behind "AggCreateInstance": paths, strokes, ellipses and
// gradient fills rasterised by AGG into the attached premultiplied B, G, R, A bitmap.
#include "libs/renderer/renderer_abi.h"

#include <agg_basics.h>
#include <agg_bezier_arc.h>
#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_gamma_functions.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using PixFmt = agg::pixfmt_bgra32_pre;
using CompBlender = agg::comp_op_adaptor_rgba_pre<agg::rgba8, agg::order_bgra>;
using PixFmtComp = agg::pixfmt_custom_blend_rgba<CompBlender, agg::rendering_buffer>;

// Compositing numbers of the contract (AGG 2.4 order) to the installed AGG's operations;
// 28 and the ones this AGG lacks are plain alpha blending (-1).
int CompOpOf(int mode) {
    // Modes 0 to 12 keep their number, 13 falls through to -1, and 14 to 24 move down by one to
    // close that gap: overlay, 16 in the contract, becomes 15.
    if (mode >= 0 && mode <= 12) return mode;
    if (mode >= 14 && mode <= 24) return mode - 1;
    return -1;
}

// Both pixel formats blend premultiplied colours, so the conversion happens once here: 0x800000FF,
// red 255 at alpha 128, is stored with red at about 128.
agg::rgba8 PremultipliedColour(std::uint32_t c) {
    agg::rgba8 colour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
    colour.premultiply();
    return colour;
}

// Supplies the size() and operator[] that AGG's span_gradient expects of a colour table; an index
// past the end reads the last entry.
struct GradientLut {
    agg::rgba8 colours[256];
    static unsigned size() { return 256; }
    const agg::rgba8& operator[](unsigned i) const { return colours[i > 255 ? 255 : i]; }
};

// What a shape is painted with. When gradient is 0 or 1, colour is ignored and matrix takes bitmap
// pixels back to gradient space, where d1 and d2 are the distances of the first and last table
// entries.
struct Paint {
    agg::rgba8 colour{0, 0, 0, 255};
    int gradient = -1; // table index, or -1 for the plain colour
    int kind = 0;      // 1 linear, 2 radial, 3 focal
    agg::trans_affine matrix;
    double d1 = 0, d2 = 100;
    double fx = 0, fy = 0; // focal point in gradient space
};

// Callers hold a pointer to the base part, and Self casts it back from void* without adjustment.
// The base must therefore stay at offset zero, which adding a virtual method could break.
class Renderer : public dsp_abi::Renderer {
public:
    Renderer();

    // Refers to the caller's pixels without owning them, so the bitmap must outlive any drawing
    // done after Attach.
    agg::rendering_buffer buffer;
    bool attached = false;
    int clip[4] = {0, 0, -1, -1}; // inclusive AGG box; set on attach
    bool clipSet = false;
    int compOp = -1;
    Paint fill, line;
    bool noLine = false;
    double lineWidth = 1.0;
    agg::line_cap_e lineCap = agg::butt_cap;
    double minLineWidth = 0.0;
    // Paths pick this up when drawn, gradients when they are set, so changing it in between moves
    // the shape but not its gradient.
    agg::trans_affine transform;
    // Kept in untransformed coordinates with curves as control points; drawing does not clear it.
    agg::path_storage path;
    std::int16_t tables[2][256 * 4] = {};
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;

    template <typename Source> void Render(Source& source, const Paint& paint);
    template <typename PixelFormat, typename Source>
    void RenderWith(PixelFormat& pixf, Source& source, const Paint& paint);
    void FillPath(const Paint& paint);
    void StrokePath(const Paint& paint);
    void SetGradient(Paint& paint, int index, int kind, double x1, double y1, double x2, double y2,
                     double r, double scale, int fa, int fb);
};

// Rasterises the source into coverage, then colours that coverage with either the plain colour or
// a gradient. It is a template because the two pixel formats chosen in Render are unrelated types.
template <typename PixelFormat, typename Source>
void Renderer::RenderWith(PixelFormat& pixf, Source& source, const Paint& paint) {
    agg::renderer_base<PixelFormat> base(pixf);
    // AGG intersects the box with the buffer's bounds, so a clip reaching past the bitmap is cut
    // back to it.
    if (clipSet) base.clip_box(clip[0], clip[1], clip[2], clip[3]);
    // Drops the previous shape's outline, which would otherwise be drawn again with this one.
    // Gamma and filling rule survive the reset.
    ras.reset();
    ras.add_path(source);
    if (paint.gradient < 0) {
        agg::render_scanlines_aa_solid(ras, sl, base, paint.colour);
        return;
    }
    // Rebuilt for each draw, so table entries the caller changes after setting the gradient still
    // take effect.
    GradientLut lut;
    const std::int16_t* t = tables[paint.gradient];
    for (int i = 0; i < 256; ++i) {
        // Undoes the scaling by 128 with rounding: 12800 becomes 100 and 32640 becomes 255. The
        // clamp is needed because an entry may be negative, and 32767 would round to 256.
        auto ch = [&](int k) { return agg::int8u(std::clamp((t[i * 4 + k] + 64) / 128, 0, 255)); };
        agg::rgba8 c(ch(0), ch(1), ch(2), ch(3));
        c.premultiply();
        lut.colours[i] = c;
    }
    using Interpolator = agg::span_interpolator_linear<>;
    agg::span_allocator<agg::rgba8> alloc;
    // The interpolator keeps a pointer to its matrix, so this copy has to live until the scanlines
    // are rendered.
    agg::trans_affine matrix = paint.matrix;
    Interpolator inter(matrix);
    // Each gradient function is a type of its own, so the generic lambda instantiates the span
    // generator once for each.
    auto run = [&](auto& function) {
        using Function = std::decay_t<decltype(function)>;
        agg::span_gradient<agg::rgba8, Interpolator, Function, GradientLut> span(
            inter, function, lut, paint.d1, paint.d2);
        agg::render_scanlines_aa(ras, sl, base, alloc, span);
    };
    // gradient_x measures distance along the x axis and gradient_circle distance from the origin,
    // which is why SetGradient turns and shifts its geometry to fit. Kind 2 takes the last branch.
    if (paint.kind == 1) {
        agg::gradient_x f;
        run(f);
    } else if (paint.kind == 3) {
        agg::gradient_radial_focus f(paint.d2, paint.fx, paint.fy);
        run(f);
    } else {
        agg::gradient_circle f;
        run(f);
    }
}

// Nothing is drawn until Attach has succeeded. Plain alpha blending uses the dedicated pixel
// format; other modes go through the compositing one, which picks the operation at run time.
template <typename Source> void Renderer::Render(Source& source, const Paint& paint) {
    if (!attached) return;
    if (compOp < 0) {
        PixFmt pixf(buffer);
        RenderWith(pixf, source, paint);
    } else {
        PixFmtComp pixf(buffer, unsigned(compOp));
        RenderWith(pixf, source, paint);
    }
}

// Curves are flattened first and transformed afterwards, so their subdivision follows path units
// rather than the final pixel size.
void Renderer::FillPath(const Paint& paint) {
    agg::conv_curve<agg::path_storage> curve(path);
    agg::conv_transform<agg::conv_curve<agg::path_storage>> shape(curve, transform);
    Render(shape, paint);
}

// The outline is built before the transform, so the line width scales with it: width 2 under a
// scale of 3 covers 6 pixels, and unequal scales give strokes of uneven thickness.
void Renderer::StrokePath(const Paint& paint) {
    if (noLine) return;
    agg::conv_curve<agg::path_storage> curve(path);
    agg::conv_stroke<agg::conv_curve<agg::path_storage>> stroke(curve);
    stroke.width(std::max(lineWidth, minLineWidth));
    stroke.line_cap(lineCap);
    agg::conv_transform<agg::conv_stroke<agg::conv_curve<agg::path_storage>>> shape(stroke,
                                                                                    transform);
    Render(shape, paint);
}

// Builds the matrix from gradient space to the bitmap, then inverts it. For kinds 2 and 3, x1 and
// y1 are the centre and x2 and y2 go unused.
void Renderer::SetGradient(Paint& paint, int index, int kind, double x1, double y1, double x2,
                           double y2, double r, double scale, int fa, int fb) {
    // PaintOf hands back the fill paint for an unknown index, so this test must come before any
    // write to paint.
    if (index < 0 || index > 1) return;
    paint.gradient = index;
    paint.kind = kind;
    paint.matrix.reset();
    if (kind == 1) {
        // Rotation has to precede translation, or the start point would itself be turned about the
        // origin. For (10, 20) to (10, 120) the angle is 90 degrees and d2 is 100, so pixel (10,
        // 70) lands at x = 50, halfway through the table.
        paint.matrix *= agg::trans_affine_rotation(std::atan2(y2 - y1, x2 - x1));
        paint.matrix *= agg::trans_affine_translation(x1, y1);
        paint.d1 = 0;
        // The floor keeps the range above zero when both end points coincide.
        paint.d2 = std::max(std::hypot(x2 - x1, y2 - y1), 1e-6);
    } else {
        paint.matrix *= agg::trans_affine_translation(x1, y1);
        paint.d1 = 0;
        paint.d2 = std::max(r, 1e-6);
        // The focus sits above the centre by r / (2 scale), moved by the two integers.
        paint.fx = fa;
        // With r = 100, scale = 2 and fb = 0 the focus is at y = -25, upwards because y grows down
        // the bitmap. A scale of zero or less leaves out the offset and avoids the division.
        paint.fy = fb - (scale > 0 ? r / (2.0 * scale) : 0.0);
        // The focal formula divides by a term that vanishes when the focus lies on the circle, so
        // the focus is pulled in along its own direction to 99% of the radius: with r = 100, a
        // focus at y = -100 moves to -99.
        double limit = paint.d2 * 0.99;
        double dist = std::hypot(paint.fx, paint.fy);
        if (dist > limit) {
            paint.fx *= limit / dist;
            paint.fy *= limit / dist;
        }
    }
    // Adds the transform in force now, then inverts, because spans start from bitmap pixels and
    // look up their place in the gradient.
    paint.matrix *= transform;
    paint.matrix.invert();
}

Renderer* Self(void* p) {
    return static_cast<Renderer*>(p);
}

// ---- slots ----

void DSP_CALL NoOp(void*) {}
// Deletes through the concrete type, since the base has no virtual destructor. The instance and
// its gradient table pointers are invalid afterwards.
void DSP_CALL Release(void* p) {
    delete Self(p);
}

// `row0` is the top row's address; a negative stride means bottom-up memory, whose top row is
// its last. AGG's buffer wants the block's lowest address and finds row 0 from the stride's
// sign itself.
void DSP_CALL Attach(void* p, void* row0, int width, int height, int stride) {
    Renderer* r = Self(p);
    // A rejected bitmap leaves the old buffer and clip in place, but Render ignores them while
    // this flag is false.
    r->attached = row0 && width > 0 && height > 0;
    if (!r->attached) return;
    auto* lowest = static_cast<agg::int8u*>(row0);
    // With height 100 and stride -400 the lowest address is 39600 bytes before row0.
    if (stride < 0) lowest += std::ptrdiff_t(height - 1) * stride;
    r->buffer.attach(lowest, unsigned(width), unsigned(height), stride);
    // Attaching resets the clip to the whole bitmap, so ClipBoxInt has to follow it; paints, path
    // and transform carry over.
    r->clip[0] = 0;
    r->clip[1] = 0;
    r->clip[2] = width - 1;
    r->clip[3] = height - 1;
    r->clipSet = true;
}

void DSP_CALL BlendMode(void* p, int mode) {
    Self(p)->compOp = CompOpOf(mode);
}
void DSP_CALL FillColor(void* p, std::uint32_t c) {
    Self(p)->fill.colour = PremultipliedColour(c);
    Self(p)->fill.gradient = -1;
}
// Drops any line gradient and turns strokes back on after NoLine. Setting a gradient does not turn
// them on, so call this first and the gradient for index 1 second.
void DSP_CALL LineColor(void* p, std::uint32_t c) {
    Self(p)->line.colour = PremultipliedColour(c);
    Self(p)->line.gradient = -1;
    Self(p)->noLine = false;
}
// Suppresses strokes only; DrawPath(3) still fills with the line paint.
void DSP_CALL NoLine(void* p) {
    Self(p)->noLine = true;
}
void DSP_CALL LineWidth(void* p, double w) {
    Self(p)->lineWidth = std::isfinite(w) ? w : 1.0;
}
void DSP_CALL LineCap(void* p, int cap) {
    Self(p)->lineCap = cap == 2 ? agg::round_cap : cap == 1 ? agg::square_cap : agg::butt_cap;
}
void DSP_CALL ResetTransformations(void* p) {
    Self(p)->transform.reset();
}
void DSP_CALL Rotate(void* p, double a) {
    Self(p)->transform *= agg::trans_affine_rotation(a);
}
void DSP_CALL ScaleBy(void* p, double sx, double sy) {
    // Each transform call applies after the earlier ones: scaling by 2 and then translating by 10
    // takes x = 5 to 20, while the reverse order gives 30.
    Self(p)->transform *= agg::trans_affine_scaling(sx, sy);
}
void DSP_CALL Translate(void* p, double dx, double dy) {
    Self(p)->transform *= agg::trans_affine_translation(dx, dy);
}
void DSP_CALL Line(void* p, double x1, double y1, double x2, double y2) {
    Renderer* r = Self(p);
    // Borrows the shared path so that StrokePath can be reused; the copy put back at the end
    // preserves a path the caller is still building.
    agg::path_storage saved = r->path;
    r->path.remove_all();
    r->path.move_to(x1, y1);
    r->path.line_to(x2, y2);
    r->StrokePath(r->line);
    r->path = saved;
}
void DSP_CALL Ellipse(void* p, double cx, double cy, double rx, double ry) {
    Renderer* r = Self(p);
    agg::path_storage saved = r->path;
    r->path.remove_all();
    agg::bezier_arc arc(cx, cy, rx, ry, 0, 2 * agg::pi);
    r->path.concat_path(arc, 0);
    r->path.close_polygon();
    // Fill comes before stroke so that the outline lies on top.
    r->FillPath(r->fill);
    r->StrokePath(r->line);
    r->path = saved;
}
void DSP_CALL ResetPath(void* p) {
    Self(p)->path.remove_all();
}
void DSP_CALL MoveTo(void* p, double x, double y) {
    Self(p)->path.move_to(x, y);
}
void DSP_CALL LineTo(void* p, double x, double y) {
    Self(p)->path.line_to(x, y);
}
void DSP_CALL HorLineTo(void* p, double x) {
    Self(p)->path.hline_to(x);
}
void DSP_CALL ArcTo(void* p, double rx, double ry, double angle, int largeArc, int sweep, double x,
                    double y) {
    // The arc starts at the path's last point, and AGG takes the angle in radians.
    Self(p)->path.arc_to(rx, ry, angle, largeArc != 0, sweep != 0, x, y);
}
void DSP_CALL QuadricCurveTo(void* p, double xCtrl, double yCtrl, double xTo, double yTo) {
    Self(p)->path.curve3(xCtrl, yCtrl, xTo, yTo);
}
void DSP_CALL AddEllipse(void* p, double cx, double cy, double rx, double ry, int direction) {
    // Direction 1 sweeps one way and any other value the opposite way. Under the non-zero rule, an
    // ellipse inside another with opposite direction cancels its winding and leaves a hole.
    agg::bezier_arc arc(cx, cy, rx, ry, 0, direction == 1 ? 2 * agg::pi : -2 * agg::pi);
    Self(p)->path.concat_path(arc, 0);
    Self(p)->path.close_polygon();
}
void DSP_CALL ClosePolygon(void* p) {
    Self(p)->path.close_polygon();
}
// The path stays intact, so it can be drawn again with other paints until ResetPath. An unknown
// flag draws nothing.
void DSP_CALL DrawPath(void* p, int flag) {
    Renderer* r = Self(p);
    switch (flag) {
    case 0:
        r->FillPath(r->fill);
        break;
    case 1:
        r->StrokePath(r->line);
        break;
    case 2:
        r->FillPath(r->fill);
        r->StrokePath(r->line);
        break;
    case 3:
        r->FillPath(r->line);
        break;
    default:
        break;
    }
}
// Returns a pointer into the instance for the caller to fill with 1024 values; any index but 0 and
// 1 gives null.
std::int16_t* DSP_CALL GradientTable(void* p, int index) {
    return index == 0 || index == 1 ? Self(p)->tables[index] : nullptr;
}
// Table 0 shades fills, table 1 lines (and fills with the line colour).
Paint& PaintOf(Renderer* r, int index) {
    return index == 1 ? r->line : r->fill;
}
void DSP_CALL LinearGradient(void* p, double x1, double y1, double x2, double y2, int index) {
    Renderer* r = Self(p);
    r->SetGradient(PaintOf(r, index), index, 1, x1, y1, x2, y2, 0, 0, 0, 0);
}
void DSP_CALL RadialGradient(void* p, double cx, double cy, double radius, int index) {
    Renderer* r = Self(p);
    r->SetGradient(PaintOf(r, index), index, 2, cx, cy, 0, 0, radius, 0, 0, 0);
}
void DSP_CALL FocalGradient(void* p, double cx, double cy, double radius, int fa, int fb,
                            double scale, int index) {
    Renderer* r = Self(p);
    r->SetGradient(PaintOf(r, index), index, 3, cx, cy, 0, 0, radius, scale, fa, fb);
}
// Takes bitmap pixels, unaffected by the transform, and replaces the previous clip. Right and
// bottom become inclusive for AGG: (0, 0, 100, 50) is stored as 0, 0, 99, 49.
void DSP_CALL ClipBoxInt(void* p, int x1, int y1, int x2, int y2) {
    Renderer* r = Self(p);
    r->clip[0] = x1;
    r->clip[1] = y1;
    r->clip[2] = x2 - 1;
    r->clip[3] = y2 - 1;
    r->clipSet = true;
}
// Strokes thinner than this factor (below 1 on dense displays) are widened to it.
void DSP_CALL PixelDensity(void* p, double v) {
    // A factor of 0.5 widens a 0.2 stroke to 0.5 and leaves a 1.0 stroke alone. The finiteness
    // test is needed because clamp would let NaN through.
    Self(p)->minLineWidth = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}
// Edge gamma: a positive power applies gamma_power, else a threshold in 0..1 (0 resets).
void DSP_CALL Gamma(void* p, double threshold, double power) {
    // AGG samples the function into the rasteriser's coverage table at once, so a temporary will
    // do. The setting applies to fills and strokes alike until the next call.
    Renderer* r = Self(p);
    if (power > 0 && std::isfinite(power))
        r->ras.gamma(agg::gamma_power(power));
    else if (threshold > 0 && threshold < 1)
        r->ras.gamma(agg::gamma_threshold(threshold));
    else
        r->ras.gamma(agg::gamma_none());
}

void* const* SlotTable() {
    // One table serves all instances and is filled on the first call; the static initialiser runs
    // once even when several threads arrive together.
    static void* table[dsp_abi::kSlotCount];
    static bool made = [] {
        // This pass must come before the set calls, or it would overwrite them.
        for (void*& slot : table)
            slot = reinterpret_cast<void*>(&NoOp);
        // The cast erases the signature, so the compiler cannot check that a routine's parameters
        // match those listed beside its slot number.
        auto set = [](int slot, auto fn) { table[slot] = reinterpret_cast<void*>(fn); };
        set(dsp_abi::kRelease, &Release);
        set(dsp_abi::kAttach, &Attach);
        set(dsp_abi::kBlendMode, &BlendMode);
        set(dsp_abi::kFillColor, &FillColor);
        set(dsp_abi::kLineColor, &LineColor);
        set(dsp_abi::kNoLine, &NoLine);
        set(dsp_abi::kLineWidth, &LineWidth);
        set(dsp_abi::kLineCap, &LineCap);
        set(dsp_abi::kResetTransformations, &ResetTransformations);
        set(dsp_abi::kRotate, &Rotate);
        set(dsp_abi::kScaleBy, &ScaleBy);
        set(dsp_abi::kTranslate, &Translate);
        set(dsp_abi::kLine, &Line);
        set(dsp_abi::kEllipse, &Ellipse);
        set(dsp_abi::kResetPath, &ResetPath);
        set(dsp_abi::kMoveTo, &MoveTo);
        set(dsp_abi::kLineTo, &LineTo);
        set(dsp_abi::kHorLineTo, &HorLineTo);
        set(dsp_abi::kArcTo, &ArcTo);
        set(dsp_abi::kQuadricCurveTo, &QuadricCurveTo);
        set(dsp_abi::kAddEllipse, &AddEllipse);
        set(dsp_abi::kClosePolygon, &ClosePolygon);
        set(dsp_abi::kDrawPath, &DrawPath);
        set(dsp_abi::kGradientTable, &GradientTable);
        set(dsp_abi::kLinearGradient, &LinearGradient);
        set(dsp_abi::kRadialGradient, &RadialGradient);
        set(dsp_abi::kFocalGradient, &FocalGradient);
        set(dsp_abi::kClipBoxInt, &ClipBoxInt);
        set(dsp_abi::kPixelDensity, &PixelDensity);
        set(dsp_abi::kGamma, &Gamma);
        return true;
    }();
    (void)made;
    return table;
}

Renderer::Renderer() : dsp_abi::Renderer{SlotTable()} {
    // With the non-zero rule, overlapping subpaths of the same direction merge instead of cutting
    // holes in each other.
    ras.filling_rule(agg::fill_non_zero);
}

} // namespace

// The caller owns the instance and gives it back through the kRelease slot, which pairs this new
// with the library's own delete. Attach must succeed before drawing has any effect.
DSP_EXPORT dsp_abi::Renderer* DSP_CALL AggCreateInstance() {
    return new Renderer();
}

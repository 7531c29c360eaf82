// The editor's raster work three ways in one run: the bitmap's own primitives, the same
// shapes as paths through the AGG renderer of the dsp_ippv2 library, and through cairo
// (for comparison only). Each iteration draws one shape; the reported time is per shape.
#include "graphics/dib.h"
#include "graphics/dsp_library.h"
#include "graphics/vector_renderer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

namespace {

using namespace tandem;

constexpr int kW = 419, kH = 105; // the editor panel
constexpr float kKnobR = 15.5f;   // a knob-sized disc

// One bitmap, built once and drawn on by every contender. The cairo surface and context are views
// onto the bitmap's own pixels, so what one library draws is what the next one draws over. The
// bitmap owns the memory and must outlive both cairo objects: the destructor body releases them
// first, and the member itself goes only after that body has run.
struct Canvas {
    TDIB dib{kW, kH, 32, true};
    cairo_surface_t* surface;
    cairo_t* cr;
    Canvas() {
        LoadDspLibrary();
        dib.FillRect({0, 0, kW, kH}, 0xFF202428);
        // Same memory for every contender: premultiplied B, G, R, A is cairo's ARGB32 here.
        surface = cairo_image_surface_create_for_data(dib.Image().Bits, CAIRO_FORMAT_ARGB32, kW, kH,
                                                      dib.Stride());
        cr = cairo_create(surface);
    }
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // The library is loaded in the constructor, before anything asks for the renderer. A null
    // renderer aborts the whole run, because carrying on would leave the Agg rows with nothing to
    // measure.
    TVectorRenderer& Agg() {
        TVectorRenderer* r = dib.Renderer();
        if (!r) std::abort();
        return *r;
    }
};

// Built on the first call, inside whichever benchmark runs first, and kept until the program ends.
// Pixels therefore carry over between benchmarks.
Canvas& Shared() {
    static Canvas canvas;
    return canvas;
}

// Positions move by fractions of a pixel so no contender profits from a fixed alignment.
float Jitter(int i) {
    // Uses the low three bits, giving 0 to 0.875 in eighths. The knob benchmarks pass i for x and
    // i >> 3 for y, so the 64 pairs repeat only after 64 frames: i = 11 gives x 40.375 and y
    // 50.125.
    return float(i & 7) * 0.125f;
}

// ---- filling and blending the whole panel ----

void Fill_Ours(benchmark::State& state) {
    Canvas& c = Shared();
    for (auto _ : state)
        c.dib.FillRect({0, 0, kW, kH}, 0xFF303438);
}
// The whole panel as one rectangle path through the vector renderer.
void PanelThroughAgg(benchmark::State& state, std::uint32_t colour) {
    // Line and fill settings are made once, ahead of the loop, so the timed part is building the
    // four-cornered path and drawing it. The path has to be reset each time, or the rectangles of
    // earlier iterations would pile up in it.
    TVectorRenderer& r = Shared().Agg();
    r.NoLine();
    r.FillColor(colour);
    for (auto _ : state) {
        r.ResetPath();
        r.MoveTo(0, 0);
        r.LineTo(kW, 0);
        r.LineTo(kW, kH);
        r.LineTo(0, kH);
        r.ClosePolygon();
        r.DrawPath(0);
    }
}
void Fill_Agg(benchmark::State& state) {
    // The colour of Fill_Ours, 0xFF303438, with its first and third colour bytes exchanged. The
    // knob, bevel and gradient colours given to this renderer are exchanged in the same way, so
    // change both versions together.
    PanelThroughAgg(state, 0xFF383430);
}
void Fill_Cairo(benchmark::State& state) {
    Canvas& c = Shared();
    for (auto _ : state) {
        // The same colour as fractions of 255: 0x30 is about 0.19, 0x34 about 0.2 and 0x38 about
        // 0.22. Setting the source is inside the loop and so counts towards cairo's time.
        cairo_set_source_rgba(c.cr, 0.19, 0.2, 0.22, 1);
        cairo_paint(c.cr);
    }
}
void Blend_Ours(benchmark::State& state) {
    Canvas& c = Shared();
    for (auto _ : state)
        c.dib.FillRect({0, 0, kW, kH}, 0x80402010, 128);
}
void Blend_Agg(benchmark::State& state) {
    PanelThroughAgg(state, 0x80102040);
}
void Blend_Cairo(benchmark::State& state) {
    Canvas& c = Shared();
    for (auto _ : state) {
        // Cairo takes colours that are not premultiplied and multiplies by alpha itself: 0.5, 0.25
        // and 0.125 at alpha 0.5 become 0.25, 0.125 and 0.0625, which are about the 0x40, 0x20 and
        // 0x10 that Blend_Ours passes in.
        cairo_set_source_rgba(c.cr, 0.5, 0.25, 0.125, 0.5);
        cairo_paint(c.cr);
    }
}
// Composing a whole premultiplied layer over the panel.
void Compose_Ours(benchmark::State& state) {
    Canvas& c = Shared();
    // The layer is prepared outside the loop, so only the composing is timed. Its disc has equal
    // colour and alpha bytes, which is white at alpha 0xC0 in premultiplied form, and with radius
    // 45 around y 50 it fits inside the 105 rows.
    TDIB layer(kW, kH, 32, true);
    layer.FillCircleAA(0xC0C0C0C0, 200, 50, 0, 45, 1);
    for (auto _ : state)
        layer.DrawTo(c.dib, 0, 256, {0, 0, kW, kH}, 0);
}
void Compose_Cairo(benchmark::State& state) {
    Canvas& c = Shared();
    TDIB layer(kW, kH, 32, true);
    layer.FillCircleAA(0xC0C0C0C0, 200, 50, 0, 45, 1);
    // Wraps the layer's memory without copying it, so both libraries compose from the same kind of
    // pixels. The layer has to stay alive while this surface is being painted.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        layer.Image().Bits, CAIRO_FORMAT_ARGB32, kW, kH, layer.Stride());
    for (auto _ : state) {
        cairo_set_source_surface(c.cr, s, 0, 0);
        cairo_paint(c.cr);
    }
    cairo_surface_destroy(s);
}

// ---- a knob: a disc with a ring around it ----

void Knob_Ours(benchmark::State& state) {
    Canvas& c = Shared();
    int i = 0;
    for (auto _ : state) {
        float x = 40 + Jitter(i), y = 50 + Jitter(i >> 3);
        // The disc has radius 12.5 and the ring runs from 13.5 to 15.5, which leaves a gap one
        // pixel wide. The other two knob versions must keep these radii for the times to be
        // comparable.
        c.dib.FillCircleAA(0xFF606060, x, y, 0, kKnobR - 3, 1);
        c.dib.FillCircleAA(0xFFFFB030, x, y, kKnobR - 2, kKnobR, 1);
        ++i;
    }
}
void Knob_Agg(benchmark::State& state) {
    Canvas& c = Shared();
    TVectorRenderer& r = c.Agg();
    r.NoLine();
    int i = 0;
    for (auto _ : state) {
        double x = 40 + Jitter(i), y = 50 + Jitter(i >> 3);
        r.FillColor(0xFF606060);
        r.ResetPath();
        r.AddEllipse(x, y, kKnobR - 3, kKnobR - 3, 1);
        r.DrawPath(0);
        r.FillColor(0xFF30B0FF);
        r.ResetPath();
        r.AddEllipse(x, y, kKnobR, kKnobR, 1);
        // The inner ellipse joins the outer one in a single path, with 0 as its last argument
        // where the outer has 1, and one draw then fills the band between radii 13.5 and 15.5.
        r.AddEllipse(x, y, kKnobR - 2, kKnobR - 2, 0);
        r.DrawPath(0);
        ++i;
    }
}
void Knob_Cairo(benchmark::State& state) {
    Canvas& c = Shared();
    int i = 0;
    for (auto _ : state) {
        double x = 40 + Jitter(i), y = 50 + Jitter(i >> 3);
        cairo_set_source_rgb(c.cr, 0.376, 0.376, 0.376);
        cairo_new_path(c.cr);
        cairo_arc(c.cr, x, y, kKnobR - 3, 0, 2 * M_PI);
        cairo_fill(c.cr);
        cairo_set_source_rgb(c.cr, 1.0, 0.69, 0.19);
        // A stroke is centred on its path, so width 2 at radius 14.5 covers 13.5 to 15.5, the same
        // ring that the other versions fill.
        cairo_set_line_width(c.cr, 2);
        cairo_new_path(c.cr);
        cairo_arc(c.cr, x, y, kKnobR - 1, 0, 2 * M_PI);
        cairo_stroke(c.cr);
        ++i;
    }
}

// ---- a rounded rectangle (a bevel) ----

constexpr int kRectW = 60, kRectH = 22, kRadius = 5;

void RoundRect_Ours(benchmark::State& state) {
    Canvas& c = Shared();
    for (auto _ : state)
        c.dib.FillRoundRect({100, 40, 100 + kRectW, 40 + kRectH}, kRadius, true, true, true, true,
                            256, 0xFF505860);
}
void RoundRect_Agg(benchmark::State& state) {
    Canvas& c = Shared();
    TVectorRenderer& r = c.Agg();
    r.NoLine();
    r.FillColor(0xFF605850);
    const double x0 = 100, y0 = 40, x1 = x0 + kRectW, y1 = y0 + kRectH, k = kRadius;
    for (auto _ : state) {
        r.ResetPath();
        r.MoveTo(x0 + k, y0);
        r.LineTo(x1 - k, y0);
        // The last two arguments are the point where the arc ends. With the left edge at 100 and
        // the right at 160, the top side runs from x 105 to 155 and this corner ends at (160, 45),
        // where the right side begins.
        r.ArcTo(k, k, 0, false, true, x1, y0 + k);
        r.LineTo(x1, y1 - k);
        r.ArcTo(k, k, 0, false, true, x1 - k, y1);
        r.LineTo(x0 + k, y1);
        r.ArcTo(k, k, 0, false, true, x0, y1 - k);
        r.LineTo(x0, y0 + k);
        r.ArcTo(k, k, 0, false, true, x0 + k, y0);
        r.ClosePolygon();
        r.DrawPath(0);
    }
}
void RoundRect_Cairo(benchmark::State& state) {
    Canvas& c = Shared();
    const double x0 = 100, y0 = 40, x1 = x0 + kRectW, y1 = y0 + kRectH, k = kRadius;
    for (auto _ : state) {
        cairo_set_source_rgb(c.cr, 0.31, 0.345, 0.376);
        cairo_new_path(c.cr);
        // cairo_arc first draws a line from the current point to the start of its arc, so the four
        // arcs bring three of the straight sides with them and closing the path adds the top one.
        // Angles grow clockwise because y points down; the order of the corners matters for that
        // reason.
        cairo_arc(c.cr, x1 - k, y0 + k, k, -M_PI / 2, 0);
        cairo_arc(c.cr, x1 - k, y1 - k, k, 0, M_PI / 2);
        cairo_arc(c.cr, x0 + k, y1 - k, k, M_PI / 2, M_PI);
        cairo_arc(c.cr, x0 + k, y0 + k, k, M_PI, 3 * M_PI / 2);
        cairo_close_path(c.cr);
        cairo_fill(c.cr);
    }
}

// ---- a gradient bar (the Q gauge) ----

constexpr int kBarW = 100, kBarH = 8;

void GradientBar_Ours(benchmark::State& state) {
    Canvas& c = Shared();
    for (auto _ : state)
        c.dib.FillGradientRect({200, 60, 200 + kBarW, 60 + kBarH}, 0xFFFFB030, 0, 256, 0xFF805010);
}
void GradientBar_Agg(benchmark::State& state) {
    Canvas& c = Shared();
    TVectorRenderer& r = c.Agg();
    r.NoLine();
    // The two colours are set once before the loop, while the line they run along is set again for
    // every bar. Cairo's version builds and frees its whole pattern per bar, and that is part of
    // its time.
    c.dib.SetGradient(0, 0xFF30B0FF, 0xFF105080, 0, 0);
    for (auto _ : state) {
        r.LinearGradient(200, 60, 200, 60 + kBarH, 0);
        r.ResetPath();
        r.MoveTo(200, 60);
        r.LineTo(200 + kBarW, 60);
        r.LineTo(200 + kBarW, 60 + kBarH);
        r.LineTo(200, 60 + kBarH);
        r.ClosePolygon();
        r.DrawPath(0);
    }
}
void GradientBar_Cairo(benchmark::State& state) {
    Canvas& c = Shared();
    for (auto _ : state) {
        // Both ends have x 0 because the gradient is vertical: the colour depends on y alone, from
        // 60 to 68, wherever the bar lies horizontally.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 60, 0, 60 + kBarH);
        cairo_pattern_add_color_stop_rgb(p, 0, 1.0, 0.69, 0.19);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.5, 0.31, 0.06);
        cairo_set_source(c.cr, p);
        cairo_rectangle(c.cr, 200, 60, kBarW, kBarH);
        cairo_fill(c.cr);
        // The context took its own reference when the pattern became its source, so this gives up
        // only the one from creation. Without it each iteration would leak a pattern.
        cairo_pattern_destroy(p);
    }
}

// Registered shape by shape, so that the contenders for one shape stand next to each other in the
// report.
BENCHMARK(Fill_Ours);
BENCHMARK(Fill_Agg);
BENCHMARK(Fill_Cairo);
BENCHMARK(Blend_Ours);
BENCHMARK(Blend_Agg);
BENCHMARK(Blend_Cairo);
BENCHMARK(Compose_Ours);
BENCHMARK(Compose_Cairo);
BENCHMARK(Knob_Ours);
BENCHMARK(Knob_Agg);
BENCHMARK(Knob_Cairo);
BENCHMARK(RoundRect_Ours);
BENCHMARK(RoundRect_Agg);
BENCHMARK(RoundRect_Cairo);
BENCHMARK(GradientBar_Ours);
BENCHMARK(GradientBar_Agg);
BENCHMARK(GradientBar_Cairo);

} // namespace

// The vector slider's drawing: the editor's Q gauge at three densities and each style at one
// size against golden images, the layout numbers of the editor's gauge, and the fill's end
// measured from the pixels.
#include "gui/controls/slider_paint.h"

#include "graphics/colors.h"
#include "tests/gui/controls/paint_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tandem {
namespace {

using testing::Canvas;
using testing::MatchesGolden;
using testing::MetricsAt;
using testing::PixelsOf;

constexpr std::int32_t kBevel = 4604732;

int ScaledEdge(int v, int ppi) {
    return int(std::floor(v * ppi / 96.0 + 0.5));
}

// The editor's gauge after its form is scaled from 96 dpi: edges scaled, the thickness across
// the travel keeping its parity, rail and handle sizes scaled as ChangeScale does.
struct EditorGauge {
    TVectorSliderLook look = EditorSliderLook();
    int w = 108, h = 14;
    explicit EditorGauge(int ppi) {
        w = ScaledEdge(56 + 108, ppi) - ScaledEdge(56, ppi);
        h = ScaledEdge(84 + 14, ppi) - ScaledEdge(84, ppi);
        h = (h & ~1) | (14 & 1);
        ScaleSliderLook(look, ppi, 96, MetricsAt(ppi));
    }
    TSliderPaintState State(double p, float fx = 0) const {
        TSliderPaintState s;
        s.Width = w;
        s.Height = h;
        s.Horizontal = true;
        s.DisplayPos = p;
        s.FXLevel = fx;
        s.PosFactor = 1.0 / 1024;
        s.Value = int(p * 1024);
        return s;
    }
};

TEST(SliderPaint, EditorGaugeLayout) {
    const EditorGauge g(96);
    const TSliderLayout l = LayoutVectorSlider(MetricsAt(96), g.look, g.w, g.h, true);
    EXPECT_EQ(l.FrameW, 14);
    EXPECT_EQ(l.FrameH, 108);
    EXPECT_FLOAT_EQ(l.Start, 100);
    EXPECT_FLOAT_EQ(l.Length, -93);
    // The rail across is y 5 to 9 of the control; along the travel x 7 to 101.
    EXPECT_FLOAT_EQ(l.RailL, 5);
    EXPECT_FLOAT_EQ(l.RailR, 9);
    const TRectF rail =
        SliderToControl(l.RailL, l.Start + l.Length, l.RailR, l.Start + 1, g.w, true);
    EXPECT_FLOAT_EQ(rail.Left, 7);
    EXPECT_FLOAT_EQ(rail.Right, 101);
    // The fill from x 7 to 8 + 93 p; at 0 a single pixel, at 1 the whole travel.
    for (double p : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(p);
        float y1, y2;
        SliderFillSpan(l, g.look, false, false, p, y1, y2);
        const TRectF f = SliderToControl(l.RailL, y1, l.RailR, y2, g.w, true);
        EXPECT_FLOAT_EQ(f.Left, 7);
        EXPECT_FLOAT_EQ(f.Right, float(8 + 93 * p));
    }
    // Centred at 0.5: one pixel in the middle of the travel.
    float y1, y2;
    SliderFillSpan(l, g.look, true, false, 0.5, y1, y2);
    EXPECT_FLOAT_EQ(y2 - y1, 1);
    EXPECT_FLOAT_EQ(y1, 100 - 93 / 2.0f);
    // Ruler 0 × 1: two ticks, and auto-size leaves the control as it is.
    EXPECT_EQ(g.look.RulerSteps.size(), 2u);
    EXPECT_EQ(SliderAutoSizeGrowth(l, g.look), 0);
}

// Click-to-set: the ends of the travel give Min and Max (clamped beyond), a travel of no
// length gives no value at all.
TEST(SliderPaint, ValueAtPoint) {
    const EditorGauge g(96);
    const TSliderLayout l = LayoutVectorSlider(MetricsAt(96), g.look, g.w, g.h, true);
    const struct {
        int x;
        std::int32_t value;
    } cases[] = {{7, 0}, {0, 0}, {100, 1024}, {107, 1024}, {54, 518}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        std::int32_t v = -1;
        ASSERT_TRUE(SliderValueAtPoint(l, g.w, true, c.x, 7, 0, 1024, v));
        EXPECT_EQ(v, c.value);
    }
    TVectorSliderLook look = g.look;
    look.HandleSize = 108; // as long as the control: no travel left
    const TSliderLayout none = LayoutVectorSlider(MetricsAt(96), look, 108, 14, true);
    EXPECT_FLOAT_EQ(none.Length, 0);
    std::int32_t v = 42;
    EXPECT_FALSE(SliderValueAtPoint(none, 108, true, 50, 7, 0, 1024, v));
    EXPECT_EQ(v, 42);
}

// Golden images: the editor's gauge at 0, 0.25, its default 0.75 and 1, and at the default
// with the glow on (the look does not change: fill and pressed colours are equal), one row
// each, at 96, 144 and 192 dpi.
TEST(SliderPaint, EditorGaugeAtThreeDensities) {
    for (int ppi : {96, 144, 192}) {
        SCOPED_TRACE(ppi);
        const TDispMetrics m = MetricsAt(ppi);
        const EditorGauge g(ppi);
        const int gap = 3;
        const TSliderPaintState states[] = {g.State(0), g.State(0.25), g.State(0.75), g.State(1),
                                            g.State(0.75, 1)};
        auto dib = Canvas(g.w + 2 * gap, 5 * (g.h + gap) + gap, kBevel);
        int y = gap;
        for (const TSliderPaintState& s : states) {
            dib->MoveOrigin(gap, y, 1);
            PaintVectorSlider(*dib, m, g.look, s);
            dib->MoveOrigin(-gap, -y, 1);
            y += g.h + gap;
        }
        EXPECT_TRUE(MatchesGolden("editor_gauge_" + std::to_string(ppi), PixelsOf(*dib), 2));
    }
}

// The fill's end read from the pixels of the rail's middle row: the fill colour's share of
// each pixel summed from the travel's start. The bulged end adds about half a pixel there.
TEST(SliderPaint, FillEndReadFromTheImage) {
    const TDispMetrics m = MetricsAt(96);
    const EditorGauge g(96);
    auto green = [](std::uint32_t argb) { return double((argb >> 8) & 0xFF); };
    auto empty = Canvas(g.w, g.h, kBevel);
    PaintVectorSlider(*empty, m, g.look, g.State(0));
    const double railG = green(empty->GetPixel(90, 7)), fillG = double((15053785 >> 8) & 0xFF);
    for (double p : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        SCOPED_TRACE(p);
        auto dib = Canvas(g.w, g.h, kBevel);
        PaintVectorSlider(*dib, m, g.look, g.State(p));
        double share = 0;
        for (int x = 7; x < g.w; ++x)
            share += std::clamp((green(dib->GetPixel(x, 7)) - railG) / (fillG - railG), 0.0, 1.0);
        EXPECT_NEAR(7 + share, 8 + 93 * p + 0.5, 0.6);
    }
}

// Every style of each layer at one size: vertical sliders 30 × 110 at 96 dpi, the value at
// 0.6, fill rail and fill ruler on, a 4 × 2 ruler, one cell per enumeration member in order.
struct StyleSheet {
    const char* name;
    int count;
    void (*apply)(TVectorSliderLook& look, TSliderPaintState& state, int style);
};

const StyleSheet kSheets[] = {
    {"slider_rail_styles", 7,
     [](TVectorSliderLook& l, TSliderPaintState&, int i) {
         l.RailStyle = TVectorSliderRailStyle(i);
         l.HandleStyle = VSH_None;
         l.RailSize = 6;
     }},
    {"slider_handle_styles", 11,
     [](TVectorSliderLook& l, TSliderPaintState&, int i) {
         l.HandleStyle = TVectorSliderHandleStyle(i);
         l.HandleSize = i >= VSH_SoftBumpKnob ? 19 : 15;
         l.HandleSizeAspect = 1.6f;
         l.HandlePinch = i == VSH_Classic ? 0.3f : 0;
         l.HandleCornerSize = 0.15f;
     }},
    {"slider_pointer_styles", 13,
     [](TVectorSliderLook& l, TSliderPaintState&, int i) {
         l.PointerStyle = TVectorSliderPointerStyle(i);
         l.HandleSize = 17;
         l.HandleSizeAspect = 1.5f;
         l.HandleCornerSize = 0.1f;
     }},
    {"slider_ruler_styles", 6,
     [](TVectorSliderLook& l, TSliderPaintState&, int i) {
         l.RulerStyle = TVectorSliderRulerStyle(i);
         l.HandleStyle = VSH_Flat;
         l.HandleSize = 9;
         l.HandleSizeAspect = 1.2f;
     }},
    {"slider_pause_styles", 6,
     [](TVectorSliderLook& l, TSliderPaintState& s, int i) {
         static const std::vector<std::int32_t> pauses = {25, 50, 60, 75};
         l.PauseStepStyle = TVectorSliderPauseStepStyle(i);
         l.RulerStyle = i == VSPS_InRuler ? VSRU_RulerOut : VSRU_None;
         l.HandleStyle = VSH_None;
         s.PauseSteps = &pauses;
     }},
};

TEST(SliderPaint, EveryStyleAtOneSize) {
    const TDispMetrics m = MetricsAt(96);
    const int w = 30, h = 110;
    for (const StyleSheet& sheet : kSheets) {
        SCOPED_TRACE(sheet.name);
        auto dib = testing::Grid(sheet.count, sheet.count, w, h, 4, kBevel, [&](TDIB& d, int i) {
            TVectorSliderLook look;
            look.VectorOptions = vwFillRail | vwFillRuler;
            look.RulerSteps = BuildRulerSteps(4, 2);
            look.RailColor = 4143925;
            look.RailStyle = VSR_Gauge;
            look.RailSize = 4;
            look.FillColor = look.FillPressedColor = 15053785;
            look.HandleColor = 9932427;
            TSliderPaintState s;
            s.Width = w;
            s.Height = h;
            s.DisplayPos = 0.6;
            s.Value = 60;
            s.PosFactor = 0.01;
            sheet.apply(look, s, i);
            PaintVectorSlider(d, m, look, s);
        });
        EXPECT_TRUE(MatchesGolden(sheet.name, PixelsOf(*dib), 2));
    }
}

} // namespace
} // namespace tandem

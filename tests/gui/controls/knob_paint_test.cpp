// The vector knob's drawing: the editor's four knobs at three densities and every style at one
// size against golden images, and what a user sees measured from the pixels (pointer angle,
// value sector end, the cap sinking under the glow), plus the geometry the Part fixes.
#include "gui/controls/knob_paint.h"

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

constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kBevel = 4604732; // the plate the editor's knobs sit on
constexpr std::int32_t kFill = 15053785;

struct EditorKnob {
    const char* name;
    std::int32_t min, max, def;
    bool centered, pauseDots;
};
const EditorKnob kEditorKnobs[] = {
    {"type", 100, 700, 100, false, true},
    {"frequency", 0, 1024, 512, false, false},
    {"q", 0, 1024, 169, false, false},
    {"gain", 0, 1024, 676, true, false},
};

// The knob's size after the editor's form is scaled from 96 dpi: edges scaled, and the
// width keeping the parity it had (46 × 40 gives 68 × 60 at 144 dpi).
void EditorKnobSize(int ppi, int& w, int& h) {
    auto scaled = [&](int v) { return int(std::floor(v * ppi / 96.0 + 0.5)); };
    w = scaled(7 + 46) - scaled(7);
    h = scaled(8 + 40) - scaled(8);
    if ((w & 1) != 0) {
        w &= ~1;
        h &= ~1;
    }
}

TWheelPaintState StateOf(const EditorKnob& k, int w, int h, std::int32_t value, float fx = 0) {
    TWheelPaintState s;
    s.Width = w;
    s.Height = h;
    s.Min = k.min;
    s.Value = value;
    s.PosFactor = 1.0 / (k.max - k.min);
    s.DisplayPos = (value - k.min) * s.PosFactor;
    s.Centered = k.centered;
    s.FXLevel = fx;
    return s;
}

// Rulers: 2 × 9 gives 19 ticks, big at 0, 9 and 18; 0 × 1 two small ticks; nothing for
// 0 × 0. Ruler pauses: the big ticks' values inside the range, each tick snapped to its value.
TEST(KnobPaint, RulerAndItsPauses) {
    auto ruler = BuildRulerSteps(2, 9);
    ASSERT_EQ(ruler.size(), 19u);
    for (std::size_t i = 0; i < ruler.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ruler[i].Size < 0, i == 0 || i == 9 || i == 18);
        EXPECT_FLOAT_EQ(ruler[i].Pos, float(i) / 18);
    }
    EXPECT_EQ(BuildRulerSteps(0, 1).size(), 2u);
    EXPECT_TRUE(BuildRulerSteps(0, 0).empty());
    EXPECT_EQ(BuildRulerSteps(3, 0).size(), 4u) << "no small steps count as one";

    auto steps = BuildRulerSteps(2, 9);
    EXPECT_EQ(RulerPauseSteps(steps, true, 100, 700, false, 1.0 / 600),
              (std::vector<std::int32_t>{400}));
    auto all = BuildRulerSteps(2, 3);
    const auto pauses = RulerPauseSteps(all, false, 0, 10, false, 0.1);
    EXPECT_EQ(pauses, (std::vector<std::int32_t>{2, 3, 5, 7, 8})) << "0 and 10 are the ends";
    EXPECT_FLOAT_EQ(all[1].Pos, 0.2f) << "1/6 of the range snapped to the value 2";
    auto endless = BuildRulerSteps(4, 1);
    EXPECT_EQ(RulerPauseSteps(endless, true, 0, 99, true, 0.01),
              (std::vector<std::int32_t>{0, 25, 50, 75}))
        << "endless: the start counts, the end is the start again";
}

// The geometry the Part fixes: centres for both primitives, and the layer radii of the
// editor's knob at rest and fully glowing (the cap sinks by two pixels at 96 dpi).
TEST(KnobPaint, Geometry) {
    const TVectorWheelLook look = EditorKnobLook(false);
    const struct {
        int w, h, ppi;
        float fx;
        double cx, cy, R, rr, g, cr, r2;
    } cases[] = {
        {46, 40, 96, 0, 23, 20, 20, 19, 15, 15, 13.2583},
        {46, 40, 96, 1, 23, 20, 20, 19, 15, 13, 11.2583},
        {40, 46, 96, 0, 20, 20, 20, 19, 15, 15, 13.2583},
        {92, 80, 192, 0, 46, 40, 40, 39, 31, 31, 28.0583}, // u = 2, w = 1.8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " fx " +
                     std::to_string(c.fx));
        const TKnobGeometry g = KnobGeometry(c.w, c.h, MetricsAt(c.ppi), look, c.fx);
        EXPECT_DOUBLE_EQ(g.cx, c.cx);
        EXPECT_DOUBLE_EQ(g.cy, c.cy);
        EXPECT_DOUBLE_EQ(g.px, c.cx - 0.5);
        EXPECT_DOUBLE_EQ(g.py, c.cy - 0.5);
        EXPECT_FLOAT_EQ(g.R, float(c.R));
        EXPECT_FLOAT_EQ(g.rr, float(c.rr));
        EXPECT_FLOAT_EQ(g.g, float(c.g));
        EXPECT_FLOAT_EQ(g.cr, float(c.cr));
        EXPECT_NEAR(g.r2, c.r2, 1e-4);
    }
    // The value sector: from the start, from the top when centred (empty at the middle,
    // anticlockwise below it), to the end of the sweep with wwRight.
    double a0, a1;
    BuildFillArc(look, false, false, false, 0.25, a0, a1);
    EXPECT_FLOAT_EQ(float(a0), look.StartAngle);
    BuildFillArc(look, true, false, false, 0.5, a0, a1);
    EXPECT_NEAR(a0, kPi / 2, 1e-6);
    EXPECT_NEAR(a1, kPi / 2, 1e-6);
    BuildFillArc(look, true, false, false, 0.25, a0, a1);
    EXPECT_GT(a1, a0) << "anticlockwise from the top";
    BuildFillArc(look, false, true, false, 0.25, a0, a1);
    EXPECT_NEAR(a1, look.EndAngle - 2 * kPi, 1e-6);
}

// Click-to-set, exact: the angle seen from the centre as drawn, (22.5, 19.5), gives
// nearest(1024 × (StartAngle − a) / sweep); a point in the bottom gap takes the nearer end;
// an empty sweep (angle span 1) gives no value.
TEST(KnobPaint, ValueAtPoint) {
    TVectorWheelLook look = EditorKnobLook(false);
    const struct {
        int x, y;
        std::int32_t value;
    } cases[] = {{22, 0, 507}, {20, 39, 0}, {25, 39, 1024}, {0, 20, 209}, {45, 20, 815}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        std::int32_t v = -1;
        ASSERT_TRUE(KnobValueAtPoint(look, 46, 40, c.x, c.y, 0, 1024, v));
        EXPECT_EQ(v, c.value);
    }
    look.SetAngleSpan(1);
    std::int32_t v = 42;
    EXPECT_FALSE(KnobValueAtPoint(look, 46, 40, 5, 5, 0, 1024, v));
    EXPECT_EQ(v, 42);
}

// The gauge rail shows the value sector with or without vwFillRail, and the pause mark the
// value sits on is lit in fine mode as well.
TEST(KnobPaint, ValueSectorAndTheLitPauseMark) {
    const TDispMetrics m = MetricsAt(96);
    const EditorKnob& k = kEditorKnobs[0];
    for (bool fillRail : {true, false}) {
        SCOPED_TRACE(fillRail);
        TVectorWheelLook look = EditorKnobLook(true);
        if (!fillRail) look.VectorOptions &= ~vwFillRail;
        auto dib = Canvas(46, 40, kBevel);
        PaintVectorWheel(*dib, m, look, StateOf(k, 46, 40, 400)); // half way: pointer up
        // On the rail straight left of the centre: inside the sector from the minimum.
        EXPECT_TRUE(testing::Near(dib->GetPixel(5, 19), kFill, 24));
    }
    static const std::vector<std::int32_t> pauses = {250, 400, 550};
    TWheelPaintState s = StateOf(k, 46, 40, 400);
    s.PauseSteps = &pauses;
    const TVectorWheelLook look = EditorKnobLook(true);
    auto coarse = Canvas(46, 40, kBevel), fine = Canvas(46, 40, kBevel);
    PaintVectorWheel(*coarse, m, look, s);
    s.FineMode = true;
    s.FXLevel = 0; // the same colours either way
    PaintVectorWheel(*fine, m, look, s);
    EXPECT_TRUE(PixelsOf(*coarse).bgra == PixelsOf(*fine).bgra)
        << "the mark at the value keeps its colour";
}

// A knob too small for a rail (radius 0 or less after the line width) draws nothing at all,
// where it would otherwise have drawn rings of negative radius.
TEST(KnobPaint, NoRadiusNoDrawing) {
    const TVectorWheelLook look = EditorKnobLook(true);
    for (int size : {0, 1, 2}) {
        SCOPED_TRACE(size);
        auto dib = Canvas(8, 8, kBevel);
        const std::uint32_t before = dib->GetPixel(0, 0);
        TWheelPaintState s;
        s.Width = s.Height = size;
        s.DisplayPos = 0.5;
        PaintVectorWheel(*dib, MetricsAt(96), look, s);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(dib->GetPixel(x, y), before) << x << "," << y;
        EXPECT_TRUE(MeasureVectorWheel(MetricsAt(96), look, s).IsEmpty() || size > 0);
    }
}

// The cached static layers give the same pixels as a full paint at every value (the value
// sector is drawn between them, never stale), and step aside while the glow is partial.
TEST(KnobPaint, CachedImageMatchesAFullPaint) {
    const TDispMetrics m = MetricsAt(96);
    const EditorKnob& k = kEditorKnobs[3];
    const TVectorWheelLook look = EditorKnobLook(false);
    TKnobImageCache cache;
    cache.Build(1, m, look, StateOf(k, 46, 40, k.def));
    ASSERT_TRUE(cache.Built());
    for (std::int32_t v : {0, 200, 512, 676, 1024}) {
        SCOPED_TRACE(v);
        const TWheelPaintState s = StateOf(k, 46, 40, v);
        EXPECT_TRUE(cache.Applies(m, s));
        auto full = Canvas(46, 40, kBevel), cached = Canvas(46, 40, kBevel);
        PaintVectorWheel(*full, m, look, s);
        cache.Paint(*cached, m, look, s);
        int worst = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 46; ++x)
                for (int c = 0; c < 3; ++c)
                    worst =
                        std::max(worst, std::abs(int((full->GetPixel(x, y) >> (8 * c)) & 0xFF) -
                                                 int((cached->GetPixel(x, y) >> (8 * c)) & 0xFF)));
        EXPECT_LE(worst, 2);
    }
    EXPECT_FALSE(cache.Applies(m, StateOf(k, 46, 40, k.def, 0.5f)));
    EXPECT_FALSE(cache.Applies(MetricsAt(192), StateOf(k, 46, 40, k.def)));
}

// "" when the two bitmaps hold the same pixels, else where they first differ.
std::string FirstDifference(const TDIB& a, const TDIB& b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y))
                return std::to_string(x) + "," + std::to_string(y);
    return "";
}

// The layers kept between paints give exactly a full paint's pixels, whatever the look: over
// a sweep of values, glow levels and densities, after a background, look or size change,
// and for the editor's look mostly through the kept images.
TEST(KnobPaint, KeptLayersMatchAFullPaintExactly) {
    std::vector<TVectorWheelLook> looks = {EditorKnobLook(false), EditorKnobLook(true)};
    const TVectorWheelRailStyle rails[] = {VWR_RulerIn, VWR_InterFill, VWR_FlatGauge, VWR_Line};
    const TVectorWheelGearStyle gears[] = {VWG_Smooth, VWG_Cog, VWG_Dented, VWG_None};
    const TVectorWheelCapStyle caps[] = {VWC_SoftBump, VWC_Chrome3, VWC_LEDRing, VWC_GearGlass};
    const TVectorWheelPointerStyle pointers[] = {VWP_Dot, VWP_GlowDot, VWP_LongestLine, VWP_Hole};
    for (int i = 0; i < 4; ++i) {
        TVectorWheelLook l = EditorKnobLook(i % 2 == 0);
        l.RailStyle = rails[i];
        l.GearStyle = gears[i];
        l.CapStyle = caps[i];
        l.PointerStyle = pointers[i];
        l.VectorOptions |= vwFillRuler;
        l.DeriveGearColors(clNone);
        looks.push_back(l);
    }
    const EditorKnob& k = kEditorKnobs[0]; // pause steps at every hundred
    const std::vector<std::int32_t> pauses = {200, 300, 400, 500, 600};
    for (int ppi : {96, 192}) {
        const TDispMetrics m = MetricsAt(ppi);
        int w, h;
        EditorKnobSize(ppi, w, h);
        for (std::size_t li = 0; li < looks.size(); ++li) {
            SCOPED_TRACE(std::to_string(ppi) + " dpi, look " + std::to_string(li));
            TKnobLayerCache layers;
            int step = 0;
            for (float fx : {0.0f, 1.0f, 0.5f}) {
                for (std::int32_t v : {100, 150, 300, 333, 420, 555, 700, 699, 101, 400}) {
                    TWheelPaintState s = StateOf(k, w, h, v, fx);
                    s.PauseSteps = &pauses;
                    // Now and then another background, or a size the images were not made for.
                    const std::int32_t back = (++step % 11 == 0) ? 0x203040 : kBevel;
                    if (step % 13 == 0) {
                        s.Width = w - 2;
                        s.Height = h - 2;
                    }
                    // Room around the knob for what it paints beyond its bounds.
                    auto full = Canvas(w + 16, h + 16, back), kept = Canvas(w + 16, h + 16, back);
                    full->MoveOrigin(8, 8, 1);
                    kept->MoveOrigin(8, 8, 1);
                    PaintVectorWheel(*full, m, looks[li], s);
                    layers.Paint(*kept, m, looks[li], s);
                    ASSERT_EQ(FirstDifference(*kept, *full), "") << "value " << v << " glow " << fx;
                }
            }
            if (li < 2) {
                EXPECT_GT(layers.Hits(), 10u);
                EXPECT_GT(layers.CapHits(), 0u);
            }
        }
    }
}

// The fill colour moves fully to FillPressedColor at glow level 1; a CapPressedColor of
// clNone keeps the cap's colour.
TEST(KnobPaint, GlowColours) {
    const TDispMetrics m = MetricsAt(96);
    const EditorKnob& k = kEditorKnobs[1];
    TVectorWheelLook look = EditorKnobLook(false);
    look.FillPressedColor = 0x00FF00; // pure green
    auto pointer = [&](float fx) {
        auto dib = Canvas(46, 40, kBevel);
        PaintVectorWheel(*dib, m, look, StateOf(k, 46, 40, k.def, fx));
        return dib->GetPixel(22, 12); // on the pointer, straight up
    };
    EXPECT_TRUE(testing::Near(pointer(0), kFill, 2));
    EXPECT_TRUE(testing::Near(pointer(1), 0x00FF00, 2));
    auto capAt = [&](float fx) {
        auto dib = Canvas(46, 40, kBevel);
        PaintVectorWheel(*dib, m, look, StateOf(k, 46, 40, k.def, fx));
        return dib->GetPixel(16, 24); // on the cap face, away from pointer and reflection
    };
    EXPECT_NEAR(int(capAt(0) & 0xFF), int(capAt(1) & 0xFF), 6);
}

// Golden images: the editor's knobs, one row each (type, frequency, Q, gain), at the minimum,
// the default, the maximum and hovered at the default (cap sunk by two pixels at 96 dpi).
TEST(KnobPaint, EditorKnobsAtThreeDensities) {
    for (int ppi : {96, 144, 192}) {
        SCOPED_TRACE(ppi);
        const TDispMetrics m = MetricsAt(ppi);
        int w, h;
        EditorKnobSize(ppi, w, h);
        const int gap = 4;
        auto dib = Canvas(4 * (w + gap), 4 * (h + gap), kBevel);
        int y = 0;
        for (const EditorKnob& k : kEditorKnobs) {
            const TVectorWheelLook look = EditorKnobLook(k.pauseDots);
            const TWheelPaintState states[] = {StateOf(k, w, h, k.min), StateOf(k, w, h, k.def),
                                               StateOf(k, w, h, k.max),
                                               StateOf(k, w, h, k.def, 1.0f)};
            int x = 0;
            for (const TWheelPaintState& s : states) {
                dib->MoveOrigin(x, y, 1);
                PaintVectorWheel(*dib, m, look, s);
                dib->MoveOrigin(-x, -y, 1);
                x += w + gap;
            }
            y += h + gap;
        }
        EXPECT_TRUE(MatchesGolden("editor_knobs_" + std::to_string(ppi), PixelsOf(*dib), 2));
    }
}

// The pointer's direction read from the pixels: the centroid of the fill-coloured pixels on
// the cap, seen from the knob's centre. The editor's angles put the minimum at 244.29° (lower
// left), the middle straight up and the maximum at 295.71° (lower right); the sweep between
// them is 308.57° clockwise.
TEST(KnobPaint, PointerAngleReadFromTheImage) {
    for (int ppi : {96, 192}) {
        const TDispMetrics m = MetricsAt(ppi);
        int w, h;
        EditorKnobSize(ppi, w, h);
        for (const EditorKnob& k : kEditorKnobs)
            for (std::int32_t v : {k.min, k.def, k.max}) {
                SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(v) + ", " +
                             std::to_string(ppi) + " dpi");
                auto dib = Canvas(w, h, kBevel);
                const TWheelPaintState s = StateOf(k, w, h, v);
                PaintVectorWheel(*dib, m, EditorKnobLook(k.pauseDots), s);
                const double cx = w / 2.0 - 0.5, cy = h / 2.0 - 0.5;
                const double capInside = 0.3 * h; // well inside the cap, outside the fill ring
                const auto c =
                    testing::CentroidOf(*dib, {0, 0, w, h}, [&](int x, int y, std::uint32_t argb) {
                        return std::hypot(x - cx, y - cy) < capInside &&
                               testing::Near(argb, kFill, 40);
                    });
                ASSERT_GT(c.count, 5);
                double deg = std::atan2(-(c.y - cy), c.x - cx) * 180 / kPi;
                const double p = double(v - k.min) / (k.max - k.min);
                double want = 244.29 - 308.57 * p;
                double diff = std::remainder(deg - want, 360.0);
                EXPECT_LT(std::fabs(diff), 3.0) << "pointer at " << deg << "°, expected " << want;
            }
    }
}

// Every style of each layer at one size (48 × 48, 96 dpi), one cell each in the order of its
// enumeration, on a knob with the editor's cap and pointer, a gear size of 0.65 that leaves room
// for rulers, the value at 0.6, fill rail on and a ruler of 2 × 5.
struct StyleSheet {
    const char* name;
    int count;
    void (*apply)(TVectorWheelLook& look, TWheelPaintState& state, int style);
};

const StyleSheet kSheets[] = {
    {"knob_rail_styles", 12,
     [](TVectorWheelLook& l, TWheelPaintState&, int i) {
         l.RailStyle = TVectorWheelRailStyle(i);
         l.VectorOptions |= vwFillRuler;
     }},
    {"knob_gear_styles", 4,
     [](TVectorWheelLook& l, TWheelPaintState&, int i) {
         l.GearStyle = TVectorWheelGearStyle(i);
         l.CapSize = 0.6f;
         l.DentSize = 0.15f;
     }},
    {"knob_gear_textures", 12,
     [](TVectorWheelLook& l, TWheelPaintState&, int i) {
         l.GearStyle = VWG_Cog;
         l.GearTexture = TVectorWheelGearTexture(i);
         l.CapStyle = VWC_None;
         l.GearColor = TColor(0xFF000000u | 0x8A6D50);
     }},
    {"knob_cap_styles", 25,
     [](TVectorWheelLook& l, TWheelPaintState&, int i) { l.CapStyle = TVectorWheelCapStyle(i); }},
    {"knob_pointer_styles", 9,
     [](TVectorWheelLook& l, TWheelPaintState& s, int i) {
         l.PointerStyle = TVectorWheelPointerStyle(i);
         s.FXLevel = 0.5f; // the glow dot's halo shows
     }},
    {"knob_pause_styles", 6,
     [](TVectorWheelLook& l, TWheelPaintState& s, int i) {
         static const std::vector<std::int32_t> pauses = {20, 50, 60, 80};
         l.PauseStepStyle = TVectorWheelPauseStepStyle(i);
         l.RailStyle = i == VWPS_InRuler ? VWR_RulerOut : VWR_Gauge;
         s.PauseSteps = &pauses;
     }},
};

TEST(KnobPaint, EveryStyleAtOneSize) {
    const TDispMetrics m = MetricsAt(96);
    const int size = 48;
    for (const StyleSheet& sheet : kSheets) {
        SCOPED_TRACE(sheet.name);
        auto dib = testing::Grid(sheet.count, 9, size, size, 4, kBevel, [&](TDIB& d, int i) {
            TVectorWheelLook look;
            look.VectorOptions = vwFillRail | vwReflection;
            look.RulerSteps = BuildRulerSteps(2, 5);
            look.RailColor = 5328454;
            look.CapStyle = VWC_Bevelled;
            look.PointerStyle = VWP_LongLine;
            look.FillColor = look.FillPressedColor = kFill;
            look.GearSize = 0.65f;
            TWheelPaintState s;
            s.Width = s.Height = size;
            s.Min = 0;
            s.Value = 60;
            s.PosFactor = 0.01;
            s.DisplayPos = 0.6;
            sheet.apply(look, s, i);
            look.DeriveGearColors(kBevel);
            PaintVectorWheel(d, m, look, s);
        });
        EXPECT_TRUE(MatchesGolden(sheet.name, PixelsOf(*dib), 2));
    }
}

} // namespace
} // namespace tandem

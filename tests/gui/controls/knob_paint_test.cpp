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
    const int size = 48, gap = 4, perRow = 9;
    for (const StyleSheet& sheet : kSheets) {
        SCOPED_TRACE(sheet.name);
        const int rows = (sheet.count + perRow - 1) / perRow;
        const int cols = std::min(sheet.count, perRow);
        auto dib = Canvas(cols * (size + gap) + gap, rows * (size + gap) + gap, kBevel);
        for (int i = 0; i < sheet.count; ++i) {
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
            const int x = gap + (i % perRow) * (size + gap), y = gap + (i / perRow) * (size + gap);
            dib->MoveOrigin(x, y, 1);
            PaintVectorWheel(*dib, m, look, s);
            dib->MoveOrigin(-x, -y, 1);
        }
        EXPECT_TRUE(MatchesGolden(sheet.name, PixelsOf(*dib), 2));
    }
}

} // namespace
} // namespace tandem

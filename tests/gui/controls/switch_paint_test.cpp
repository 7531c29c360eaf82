// The switch selector's drawing: the editor's "CENTER" switch at three densities against
// golden images, and the thumb's place for each value measured from the pixels.
#include "gui/controls/switch_paint.h"

#include "tests/gui/controls/paint_support.h"
#include "text/quick_font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tandem {
namespace {

using testing::Canvas;
using testing::MatchesGolden;
using testing::MetricsAt;
using testing::PixelsOf;

constexpr std::int32_t kBevel = 4604732, kPanel = 3880753, kInk = 12828601;

// The editor's switch at a density: 41 × 26 scaled, one column of two cells, "Off" above
// "On", the track inside in the panel's colour (the switch follows its parent's colour).
struct EditorSwitch {
    TQuickFont font;
    std::vector<std::u16string> captions{u"Off", u"On"};
    TSwitchPaintState s;
    explicit EditorSwitch(int ppi) {
        auto scaled = [&](int v) { return int(std::floor(v * ppi / 96.0 + 0.5)); };
        font.SetName("P_SmallBold");
        font.SetHeight(font.Height() * float(ppi) / 96);
        s.Width = scaled(340 + 41) - scaled(340);
        s.Height = scaled(23 + 26) - scaled(23);
        s.Color = kPanel;
        s.BorderColor = 1447446;
        s.FontColor = kInk;
        s.Font = &font;
        s.Captions = &captions;
        s.CellInfo = [this](std::int32_t v) {
            const std::int32_t ch = s.Height / 2;
            return TSwitchCell{{0, v * ch, s.Width, v * ch + ch}, v == s.Value ? 1.0f : 0.0f};
        };
    }
};

TEST(SwitchPaint, EditorSwitchAtThreeDensities) {
    testing::StartFonts();
    for (int ppi : {96, 144, 192}) {
        SCOPED_TRACE(ppi);
        const TDispMetrics m = MetricsAt(ppi);
        EditorSwitch sw(ppi);
        const int gap = 4;
        auto dib = Canvas(2 * (sw.s.Width + gap) + gap, sw.s.Height + 2 * gap, kBevel);
        for (std::int32_t v : {0, 1}) {
            sw.s.Value = v;
            const int x = gap + v * (sw.s.Width + gap);
            dib->MoveOrigin(x, gap, 1);
            PaintSwitchSelector(*dib, m, sw.s);
            dib->MoveOrigin(-x, -gap, 1);
        }
        EXPECT_TRUE(MatchesGolden("editor_switch_" + std::to_string(ppi), PixelsOf(*dib), 24));
    }
}

// The thumb read from the pixels: the centre of the thumb-coloured pixels over the track.
// At 96 dpi (41 × 26, cells 13 high) the track's ends are at y 6.5 and 24 − 6.5 = 17.5 on
// x 6.5: "Off" (0) puts the thumb at the top, "On" (1) at 17.5. At 192 dpi (82 × 52) the
// ends are at 13 and 52 − 13 = 39 on x 13: the lower end comes from the height rounded down
// to a multiple of 4, which at 96 dpi cut two pixels and at 192 none.
TEST(SwitchPaint, ThumbPlaceReadFromTheImage) {
    testing::StartFonts();
    for (int ppi : {96, 192}) {
        const TDispMetrics m = MetricsAt(ppi);
        EditorSwitch sw(ppi);
        const double k = ppi / 96.0, upper = ppi == 96 ? 6.5 : 13, lower = ppi == 96 ? 17.5 : 39;
        for (std::int32_t v : {0, 1}) {
            SCOPED_TRACE(std::to_string(ppi) + " dpi, value " + std::to_string(v));
            sw.s.Value = v;
            auto dib = Canvas(sw.s.Width, sw.s.Height, kBevel);
            PaintSwitchSelector(*dib, m, sw.s);
            const int track = int(13 * k);
            const auto c = testing::CentroidOf(
                *dib, {0, 0, track, sw.s.Height},
                [](int, int, std::uint32_t argb) { return testing::Near(argb, kInk, 24); });
            ASSERT_GT(c.count, 10);
            EXPECT_NEAR(c.x, 6.5 * k, 0.3);
            EXPECT_NEAR(c.y, v == 0 ? upper : lower, 0.3);
        }
    }
}

// A caption list shorter than the positions draws nothing for the rest; a track painter of
// the owner replaces the track but not the thumb; a cell painter replaces caption and thumb.
TEST(SwitchPaint, OwnerPaintersAndMissingCaptions) {
    testing::StartFonts();
    const TDispMetrics m = MetricsAt(96);
    EditorSwitch sw(96);
    sw.s.Value = 1;
    auto plain = Canvas(sw.s.Width, sw.s.Height, kBevel);
    PaintSwitchSelector(*plain, m, sw.s);

    const std::vector<std::u16string> one{u"Off"};
    sw.s.Captions = &one;
    auto shorter = Canvas(sw.s.Width, sw.s.Height, kBevel);
    PaintSwitchSelector(*shorter, m, sw.s);
    auto inked = [](const TDIB& d, const TRect& box) {
        return testing::CentroidOf(
                   d, box,
                   [](int, int, std::uint32_t argb) { return testing::Near(argb, kInk, 60); })
            .count;
    };
    const TRect upperCaption{16, 0, 41, 13}, lowerCaption{16, 13, 41, 26};
    EXPECT_GT(inked(*shorter, upperCaption), 0);
    EXPECT_EQ(inked(*shorter, lowerCaption), 0);
    EXPECT_GT(inked(*plain, lowerCaption), 0);

    int tracks = 0, cells = 0;
    sw.s.Captions = nullptr;
    sw.s.PaintTrack = [&] { ++tracks; };
    auto ownTrack = Canvas(sw.s.Width, sw.s.Height, kBevel);
    PaintSwitchSelector(*ownTrack, m, sw.s);
    EXPECT_EQ(tracks, 1);
    EXPECT_GT(inked(*ownTrack, {0, 13, 13, 26}), 10) << "the thumb is still drawn";
    std::vector<std::int32_t> order;
    sw.s.PaintCell = [&](std::int32_t cell, float, const TRect&) {
        ++cells;
        order.push_back(cell);
    };
    auto ownCells = Canvas(sw.s.Width, sw.s.Height, kBevel);
    PaintSwitchSelector(*ownCells, m, sw.s);
    EXPECT_EQ(cells, 2);
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1})) << "the selected cell comes last";
    EXPECT_EQ(inked(*ownCells, {0, 0, 41, 26}), 0) << "neither caption nor thumb";
}

} // namespace
} // namespace tandem

// The vector bevel's and the bordered control's drawing against golden images: the editor's
// plates at three densities, every bevel style and every border style at one size.
#include "gui/controls/bevel_paint.h"

#include "tests/gui/controls/paint_support.h"

#include <gtest/gtest.h>

#include <string>

namespace tandem {
namespace {

using testing::Canvas;
using testing::MatchesGolden;
using testing::MetricsAt;
using testing::PixelsOf;

constexpr std::int32_t kPanel = 3880753, kPlate = 4604732;

// The editor's two plate sizes, 160 × 45 and 77 × 45, with corners of radius 4 × LineSize.
TEST(BevelPaint, EditorPlatesAtThreeDensities) {
    for (int ppi : {96, 144, 192}) {
        SCOPED_TRACE(ppi);
        const TDispMetrics m = MetricsAt(ppi);
        const int gap = m.Scaled(5), w1 = m.Scaled(160), w2 = m.Scaled(77), h = m.Scaled(45);
        auto dib = Canvas(w1 + w2 + 3 * gap, h + 2 * gap, kPanel);
        dib->MoveOrigin(gap, gap, 1);
        PaintVectorBevel(*dib, m, VB_PlainRounded, kPlate, w1, h);
        dib->MoveOrigin(w1 + gap, 0, 1);
        PaintVectorBevel(*dib, m, VB_PlainRounded, kPlate, w2, h);
        EXPECT_TRUE(MatchesGolden("editor_plates_" + std::to_string(ppi), PixelsOf(*dib), 2));
    }
}

// The corner radius from the pixels: on the diagonal from the corner the first pixel covered
// by more than half lies about (1 − 1/√2) × radius in. The rounded plate has radius 4 at
// 96 dpi and 8 with LineSize 2; the single rounded frame 3.
TEST(BevelPaint, CornerRadiusFollowsLineSize) {
    const struct {
        int ppi;
        TVectorBevelStyle style;
        int radius;
    } cases[] = {
        {96, VB_PlainRounded, 4}, {192, VB_PlainRounded, 8}, {96, VB_OpaqueSingleRounded, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        const TDispMetrics m = MetricsAt(c.ppi);
        auto dib = Canvas(60, 40, 0);
        PaintVectorBevel(*dib, m, c.style, 0xFFFFFF, 60, 40);
        // The diagonal from the corner: first pixel more than half white.
        int first = 0;
        while (first < 20 && (dib->GetPixel(first, first) & 0xFF) <= 128)
            ++first;
        EXPECT_NEAR(first, (1 - 0.7071) * c.radius, 1.0);
    }
}

TEST(BevelPaint, EveryStyleAtOneSize) {
    const TDispMetrics m = MetricsAt(96);
    auto dib = testing::Grid(12, 6, 56, 30, 5, kPanel, [&](TDIB& d, int i) {
        PaintVectorBevel(d, m, TVectorBevelStyle(i), 0x8C8070, 56, 30);
    });
    EXPECT_TRUE(MatchesGolden("bevel_styles", PixelsOf(*dib), 2));
}

TEST(BevelPaint, BorderWidths) {
    for (int s = bsNone; s <= bsOpaqueDoubleAlt; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(BorderWidth(TQuickBorderStyle(s)), s <= bsRaised ? 0 : s <= bsRoomSingle ? 1 : 2);
    }
}

// Every border style framing a 40 × 24 area of the panel colour, the bevel colours derived
// at the default depth 86.
TEST(BevelPaint, EveryBorderAtOneSize) {
    const int w = 40, h = 24, gap = 4;
    auto dib = Canvas(10 * (w + gap) + gap, 2 * (h + gap) + gap, kPanel);
    const TBevelColors colours = MakeBevelColors(kPanel, 86);
    for (int i = 0; i < 20; ++i) {
        const int x = gap + (i % 10) * (w + gap), y = gap + (i / 10) * (h + gap);
        PaintQuickBorder(*dib, {x, y, x + w, y + h}, TQuickBorderStyle(i), colours);
    }
    EXPECT_TRUE(MatchesGolden("border_styles", PixelsOf(*dib), 2));
}

} // namespace
} // namespace tandem

// The quick label's drawing: the editor's headings, value read-outs and logo at three
// densities against golden images, every style and the embossed look at one size, and the
// arithmetic of text flags, auto-size and painted extent.
#include "gui/controls/label_paint.h"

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

constexpr std::int32_t kBevel = 4604732;
constexpr TQuickLabelOptions kHeading =
                                 loVCenter | loNoFlicker | loNoClicks | loNoMoveUp | loHCenter,
                             kReadout = loTransparent | loNoFlicker | loNoClicks | loNoMoveUp;

TEST(LabelPaint, TextFlagsOfOptionsAndAlignment) {
    const struct {
        TQuickLabelOptions options;
        TAlignment alignment;
        std::uint32_t flags;
    } cases[] = {
        {0, taLeftJustify, 0x8000},
        {0, taRightJustify, 0x8001},
        {kHeading, taCenter, 0x8002 | 24},
        {loVCenter | loVCenterUpper, taLeftJustify, 0x8000 | 32},
        {loWordWrap | loEndEllipsis | loPathEllipsis, taLeftJustify, 0x8000 | 0x800 | 0x40 | 0x100},
        {loKeepInside, taRightJustify, 0x8001 | 0x2000000},
        {loKeepInside, taCenter, 0x8002}, // never with centred text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(LabelTextFlags(c.options, c.alignment), c.flags);
    }
}

// Auto-size after measuring: a centred caption growing by 10 pixels moves the left edge 5 to
// the left, a right-aligned one keeps its right edge, the embossed look adds a pixel of
// height, and loAutoWidth keeps the height.
TEST(LabelPaint, AutoSizeBounds) {
    const struct {
        TQuickLabelOptions options;
        TAlignment alignment;
        double w, h;
        std::int32_t left, width, height;
    } cases[] = {
        {loAutoSize, taCenter, 74, 15, 95, 74, 15},
        {loAutoSize, taCenter, 53, 15, 105, 53, 15}, // shrinking by 11: (−11) / 2 = −5
        {loAutoSize, taLeftJustify, 80.2, 14.5, 100, 81, 15},
        {loAutoSize, taRightJustify, 80, 15, 84, 80, 15},
        {loAutoSize | loShowDisabled, taLeftJustify, 64, 15, 100, 64, 16},
        {loAutoWidth, taLeftJustify, 64, 15, 100, 64, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        TLabelPaint l;
        l.Width = 64;
        l.Height = 16;
        l.Options = c.options;
        l.Alignment = c.alignment;
        std::int32_t left, width, height;
        LabelAutoSizeBounds(l, 100, c.w, c.h, left, width, height);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

// The painted extent of a read-out (transparent, no auto-size) is its client rectangle
// widened by a pixel on the left and on the right; a label with a background covers at
// least its client rectangle; an auto-sized one covers its text.
TEST(LabelPaint, PaintedExtent) {
    testing::StartFonts();
    TQuickFont font;
    font.SetName("P_Normal");
    TLabelPaint l;
    l.Width = 102;
    l.Height = 14;
    l.Options = kReadout;
    l.Font = &font;
    l.Caption = u"1457 Hz";
    l.TextFlags = LabelTextFlags(l.Options, l.Alignment);
    EXPECT_EQ(LabelPaintedExtent(l), (TRect{-1, 0, 103, 14}));
    l.Options = kHeading;
    EXPECT_EQ(LabelPaintedExtent(l), (TRect{-1, 0, 103, 14}));
    l.Options = loAutoSize | loTransparent;
    l.TextFlags = LabelTextFlags(l.Options, l.Alignment);
    const TRect text = LabelPaintedExtent(l);
    EXPECT_GE(text.Left, -1);
    EXPECT_GT(text.Right, 20);
    EXPECT_LT(text.Right, 102) << "the text, not the unbounded layout rectangle";
    l.Options |= loShowDisabled;
    const TRect embossed = LabelPaintedExtent(l);
    EXPECT_EQ(embossed.Bottom, text.Bottom + 1) << "a pixel taller";
}

struct EditorLabel {
    const char* caption;
    int w, h;
    bool heading;
};

// Golden images: the five headings on their subtle rounded plates, the three value read-outs
// and the logo glyph, at 96, 144 and 192 dpi (fonts scaled with the form).
TEST(LabelPaint, EditorLabelsAtThreeDensities) {
    testing::StartFonts();
    const EditorLabel labels[] = {
        {"TYPE", 106, 16, true},     {"FREQ", 106, 16, true},    {"Q", 106, 16, true},
        {"GAIN", 106, 16, true},     {"CENTER", 60, 16, true},   {"Low pass", 102, 14, false},
        {"1457 Hz", 102, 14, false}, {"5.8 dB", 102, 14, false},
    };
    for (int ppi : {96, 144, 192}) {
        SCOPED_TRACE(ppi);
        const TDispMetrics m = MetricsAt(ppi);
        auto scaled = [&](int v) { return int(std::floor(v * ppi / 96.0 + 0.5)); };
        TQuickFont heading, readout, logo;
        heading.SetName("Arial");
        heading.SetHeight(9 * float(ppi) / 96);
        heading.SetWeight(0.5f);
        heading.SetXSpacing(0.65);
        readout.SetName("P_Normal");
        readout.SetHeight(readout.Height() * float(ppi) / 96);
        logo.SetName("P_CVGlyphs");
        logo.SetHeight(46 * float(ppi) / 96);
        const int gap = scaled(4), cellW = scaled(106) + gap, cellH = scaled(16) + gap;
        auto dib = Canvas(2 * cellW + scaled(59) + 2 * gap, 4 * cellH + gap, kBevel);
        int i = 0;
        for (const EditorLabel& e : labels) {
            TLabelPaint l;
            l.Width = scaled(e.w);
            l.Height = scaled(e.h);
            if (e.heading) {
                l.Style = QL_RoundedSubtle;
                l.Alignment = taCenter;
                l.Options = kHeading;
                l.Font = &heading;
                l.FontColor = 12038306;
                l.Color = 5459268;
            } else {
                l.Options = kReadout;
                l.Font = &readout;
                l.FontColor = 15053785;
                l.Color = 7630693;
            }
            l.TextFlags = LabelTextFlags(l.Options, l.Alignment);
            l.Caption.assign(e.caption, e.caption + std::char_traits<char>::length(e.caption));
            const int x = gap + (i / 4) * cellW, y = gap + (i % 4) * cellH;
            dib->MoveOrigin(x, y, 1);
            PaintQuickLabel(*dib, m, l);
            dib->MoveOrigin(-x, -y, 1);
            ++i;
        }
        TLabelPaint l;
        l.Width = scaled(59);
        l.Height = scaled(73);
        l.Alignment = taCenter;
        l.Options = kReadout;
        l.Font = &logo;
        l.FontColor = 5262147;
        l.TextFlags = LabelTextFlags(l.Options, l.Alignment);
        l.Caption = u"\uF50C";
        dib->MoveOrigin(gap + 2 * cellW, gap, 1);
        PaintQuickLabel(*dib, m, l);
        dib->MoveOrigin(-(gap + 2 * cellW), -gap, 1);
        EXPECT_TRUE(MatchesGolden("editor_labels_" + std::to_string(ppi), PixelsOf(*dib), 24));
    }
}

// Golden image: the five background styles (square, rounded, rounded top, rounded bottom,
// subtle), then the embossed disabled look on a plain and a rounded label, at 96 dpi.
TEST(LabelPaint, EveryStyleAtOneSize) {
    testing::StartFonts();
    const TDispMetrics m = MetricsAt(96);
    TQuickFont font;
    font.SetName("P_NormalBold");
    font.SetHeight(13);
    const int w = 70, h = 22, gap = 4;
    auto dib = Canvas(7 * (w + gap) + gap, h + 2 * gap, 3880753);
    for (int i = 0; i < 7; ++i) {
        TLabelPaint l;
        l.Width = w;
        l.Height = h;
        l.Style = TQuickLabelStyle(i < 5 ? i : (i == 5 ? QL_Square : QL_Rounded));
        l.Alignment = taCenter;
        l.Options = loVCenter | loNoMoveUp | (i >= 5 ? loShowDisabled : 0);
        l.Font = &font;
        l.FontColor = 0xE0E0E0;
        l.Color = 7630693;
        l.TextFlags = LabelTextFlags(l.Options, l.Alignment);
        l.Caption = i >= 5 ? u"Disabled" : u"Label";
        const int x = gap + i * (w + gap);
        dib->MoveOrigin(x, gap, 1);
        PaintQuickLabel(*dib, m, l);
        dib->MoveOrigin(-x, -gap, 1);
    }
    EXPECT_TRUE(MatchesGolden("label_styles", PixelsOf(*dib), 24));
}

} // namespace
} // namespace tandem

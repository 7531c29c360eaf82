// The gallery: each primitive at a few sizes, fractional positions and opacities, compared
// with a PNG under tests/images/raster/. Pixels may differ by at most kTolerance in each
// channel (float rounding of the coverage); a failing case, and one without a golden image,
// writes what it drew into the build folder (tests/support/golden_files.h).
// TANDEM_UPDATE_GOLDEN=1 writes missing golden images instead.
#include "graphics/colors.h"
#include "graphics/dib.h"
#include "graphics/dsp_library.h"
#include "graphics/vector_renderer.h"
#include "tests/support/golden_files.h"
#include "tests/support/rounding_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace tandem {
namespace {

constexpr int kTolerance = 2;
// Opaque, and painted before every case, so translucent shapes are compared as they look when
// blended over it.
constexpr std::uint32_t kBackground = 0xFF202428;

// The name serves as the golden file's name, the name of the saved current image and the test's
// suffix. It must therefore be unique and use only letters, digits and underscores, as googletest
// demands. Renaming a case separates it from its golden image.
struct GalleryCase {
    const char* name;
    int width, height;
    std::function<void(TDIB&)> draw;
};

std::string GoldenPath(const std::string& name) {
    return std::string(TANDEM_GOLDEN_DIR) + "/" + name + ".png";
}

// SaveToFile's outcome is judged by whether the file exists afterwards, and that answer is handed
// to WriteImageFile.
bool Save(TDIB& dib, const std::string& path) {
    return test::WriteImageFile(path, [&](const std::string& file) {
        dib.SaveToFile(file);
        return std::filesystem::exists(file);
    });
}

class Gallery : public testing::TestWithParam<GalleryCase> {};

TEST_P(Gallery, MatchesItsGoldenImage) {
    const GalleryCase& c = GetParam();
    TDIB dib(c.width, c.height, 32, true);
    dib.FillRect({0, 0, c.width, c.height}, kBackground);
    c.draw(dib);

    const std::string golden = GoldenPath(c.name), actual = test::ActualImagePath(c.name);
    // An existing golden image is never overwritten, not even in update mode. After an intended
    // change in drawing, delete the old image first and then run with the update variable set.
    if (!std::filesystem::exists(golden)) {
        if (test::UpdatingGolden()) {
            Save(dib, golden);
            // Skipping returns from the test, so a freshly written image is not compared with
            // itself.
            GTEST_SKIP() << "wrote " << golden;
        }
        Save(dib, actual);
        FAIL() << "no golden image " << golden << "; current image in " << actual;
    }
    TDIB expect;
    expect.LoadFromFile(golden);
    // Fatal, because the loop below reads both images with the case's own width and height. This
    // also catches a golden image that failed to load.
    ASSERT_EQ(expect.Width(), c.width);
    ASSERT_EQ(expect.Height(), c.height);
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            std::uint32_t a = dib.GetPixel(x, y), b = expect.GetPixel(x, y);
            // Compares the three colour bytes and leaves alpha out; the rounding test below
            // includes it. For 0xFF202428, k = 1 picks out 0x24.
            for (int k = 0; k < 3; ++k) {
                int d = std::abs(int((a >> (8 * k)) & 0xFF) - int((b >> (8 * k)) & 0xFF));
                // The strict comparison keeps the first pixel, in row order, that has the largest
                // difference, and the failure message names that one.
                if (d > worst) {
                    worst = d;
                    wx = x;
                    wy = y;
                }
            }
        }
    // Saved before the check, so the path in the failure message already leads to an image.
    if (worst > kTolerance) Save(dib, actual);
    EXPECT_LE(worst, kTolerance) << "at " << wx << "," << wy << "; current image in " << actual;
}

const std::uint32_t kWhite = 0xFFFFFFFF, kAmber = 0xFFFFB030, kTeal = 0xFF30C0B0;

// Premultiplied colour of `c` at alpha a.
std::uint32_t Pre(std::uint32_t c, unsigned a) {
    // Expects a in 0..255 and ignores the alpha of c. Each product is divided by 255 and
    // truncated: teal 0x30C0B0 at a = 128 gives 24, 96 and 88, so 0x80186058, while at 255 the
    // colour is unchanged.
    std::uint32_t out = a << 24;
    for (int k = 0; k < 3; ++k)
        out |= (((c >> (8 * k)) & 0xFF) * a / 255) << (8 * k);
    return out;
}

// Fills gradient tables 1 and 0, lays each along a vertical line across the full height 2r, and
// then draws a disc that is 3 smaller in radius. Both tables must be set before the disc, which
// draws through them. Without a renderer it returns and draws nothing.
void KnobFace(TDIB& dib, float cx, float cy, float r) {
    TVectorRenderer* v = dib.Renderer();
    if (!v) return;
    dib.SetShadeGradient(1, 0xFF606060, 0, -0.5f, 8, -16);
    v->LinearGradient(cx, cy - r, cx, cy + r, 1);
    dib.SetShadeGradient(0, 0xFF606060, 0, -0.5f, 44, -32);
    v->LinearGradient(cx, cy - r, cx, cy + r, 0);
    dib.DrawRimmedDisc(cx, cy, r - 3, 2);
}

// The drawings capture nothing and receive a new bitmap each time, so they can be repeated in
// every rounding mode. Changing a size, a position or a colour here makes that case's golden image
// out of date.
const GalleryCase kCases[] = {
    {"discs", 200, 48,
     [](TDIB& d) {
         // Radii 3, 7.5, 14 at integer, quarter and half positions; opacity 1 and 0.5.
         d.FillCircleAA(kWhite, 10, 12, 0, 3, 1);
         d.FillCircleAA(kWhite, 30.25f, 12.25f, 0, 3, 1);
         d.FillCircleAA(kWhite, 50.5f, 12.5f, 0, 3, 0.5f);
         d.FillCircleAA(kAmber, 80, 24, 0, 7.5f, 1);
         d.FillCircleAA(kAmber, 105.25f, 24.5f, 0, 7.5f, 0.5f);
         d.FillCircleAA(kTeal, 140.5f, 24.25f, 0, 14, 1);
         d.FillCircleAA(kTeal, 180, 24, 0, 14, 0.35f);
         d.FillCircleAA(kWhite, 10.5f, 34.5f, 0, 1.2f, 1);
     }},
    {"rings", 160, 48,
     [](TDIB& d) {
         d.FillCircleAA(kWhite, 24, 24, 6, 18, 1);         // wide ring, per-pixel path
         d.FillCircleAA(kAmber, 64.5f, 24.25f, 14, 17, 1); // thin ring, span path
         d.FillCircleAA(kTeal, 104.25f, 24, 12, 14.5f, 0.5f);
         d.FillCircleAA(kWhite, 140, 24, 8, 10, 1);
     }},
    {"pattern_discs", 160, 48,
     [](TDIB& d) {
         d.FillPatternDisc(kWhite, 24, 24, 24, 0, 20, 1, 0x00, 0, 0, 0, 0);
         // The three discs pass no flags, then 0x22, then 0x1C. The last two share no bit, so a
         // change in one flag's effect shows up in one disc only.
         d.FillPatternDisc(kAmber, 8, 72, 24, 6, 20, 1, 0x20 | 0x02, 0.2f, 0, 0, -0.3f);
         d.FillPatternDisc(kTeal, 16, 124.5f, 24.5f, 0, 20, 0.8f, 0x10 | 0x08 | 0x04, 0, 0.8f, 0.6f,
                           0.1f);
     }},
    {"glow_and_rim", 160, 48,
     [](TDIB& d) {
         // These two rings differ only in position and in the last argument, which makes its
         // effect visible side by side.
         d.FillGlowRing(kAmber, 24, 24, 8, 22, 1, 4);
         d.FillGlowRing(kAmber, 72, 24, 8, 22, 1, 0);
         d.FillRimShade(kWhite, 0, 116, 24, 8, 20, 1);
         d.FillRimShade(kWhite, 1, 144.5f, 24.5f, 4, 12, 0.7f);
     }},
    {"lines", 160, 64,
     [](TDIB& d) {
         for (int i = 0; i < 8; ++i) {
             // The step is pi / 8, so eight lines fan out over half a turn, from 0 to 157.5
             // degrees. They run from radius 6 to 28 around (40, 32), which keeps their inner ends
             // apart, and their widths grow from 0.8 to 2.9.
             float a = float(i) * 0.39269908f;
             float x = 40, y = 32;
             d.DrawLineAA(kWhite, 0, x + 6 * std::cos(a), y + 6 * std::sin(a), x + 28 * std::cos(a),
                          y + 28 * std::sin(a), 0.8f + i * 0.3f, 1);
         }
         d.DrawLineAA(kAmber, 0xFF00FF00, 90.5f, 10.25f, 150.5f, 20.75f, 3, 1);
         d.DrawLineAA(kTeal, 0, 90, 40, 150, 54.5f, 2, 0.5f);
         d.DrawLineAA(kWhite, 0, 120, 32, 120, 32, 4, 1); // a dot
     }},
    {"rectangles", 200, 48,
     [](TDIB& d) {
         // Passes each value 0..3 of the third argument once, 24 pixels apart; k = 3 spans x 76.25
         // to 94.75.
         for (int k = 0; k < 4; ++k)
             d.FillRectF({4.25f + k * 24, 4.5f, 22.75f + k * 24, 20.25f}, kWhite, std::uint8_t(k),
                         256);
         // From 104.5 to 105.25 it covers half of column 104 and a quarter of column 105, so both
         // edges fall within partly covered pixels.
         d.FillRectF({104.5f, 4.5f, 105.25f, 20.5f}, kAmber, 0, 256); // under a pixel wide
         d.FillRectF({110, 4, 140.5f, 20}, kTeal, 2, 128);
         d.FrameRect({4, 26, 40, 44}, kAmber, 2, 256);
         d.FrameBevel({46, 26, 82, 44}, 0xFFE0E0E0, 2, 256, 0xFF505050);
         d.FrameAndFill({88, 26, 124, 44}, kWhite, 1, 256, Pre(kTeal, 255));
         d.FrameAndFill({130, 26, 166, 44}, kWhite, 3, 128, kAmber);
     }},
    {"round_rects", 200, 56,
     [](TDIB& d) {
         d.FillRoundRect({4, 4, 44, 28}, 0, true, true, true, true, 256, kWhite);
         d.FillRoundRect({50, 4, 90, 28}, 4, true, true, true, true, 256, kWhite);
         d.FillRoundRect({96, 4, 136, 28}, 8, true, false, false, true, 256, kAmber);
         // A radius of 40 cannot fit: the rectangle is 54 by 24, which leaves room for 12 at most.
         d.FillRoundRect({142, 4, 196, 28}, 40, true, true, true, true, 128, kTeal);
         d.FrameRoundRect({4, 32, 44, 52}, 5, true, true, true, true, 256, kWhite, 1);
         d.FrameRoundRect({50, 32, 90, 52}, 5, true, true, true, true, 256, kAmber, 3);
         d.FrameRoundRect({96, 32, 136, 52}, 6, false, true, true, false, 256, kTeal, 2);
         // The frame is 5 thick with a corner radius of 3, so nothing is left for a curve on the
         // inner edge.
         d.FrameRoundRect({142, 32, 196, 52}, 3, true, true, true, true, 128, kWhite, 5);
     }},
    {"gradients", 200, 56,
     [](TDIB& d) {
         // The first three go through the values 0, 1 and 2 of the third argument at full opacity;
         // the fourth repeats 0 at half.
         d.FillGradientRect({4, 4, 30, 52}, 0xFF000000, 0, 256, kWhite);
         d.FillGradientRect({34, 4, 60, 52}, 0xFF000000, 1, 256, kWhite);
         d.FillGradientRect({64, 4, 90, 52}, kAmber, 2, 256, 0xFF102040);
         d.FillGradientRect({94, 4, 120, 52}, kTeal, 0, 128, kWhite);
         d.FillRoundRectGradient({124, 4, 160, 52}, 8, true, true, true, true, 256, 0xFF606870,
                                 0xFF202428);
         d.FillSoftEllipse(kAmber, 180, 28, 16, 1.4f, 1, 3);
     }},
    {"vector_renderer", 160, 64,
     [](TDIB& d) {
         TVectorRenderer* v = d.Renderer();
         if (!v) return;
         // A gauge sector: start at the lower left, clockwise to the lower right.
         double cx = 32, cy = 32, r = 26;
         v->NoLine();
         // The OR makes the fill opaque whatever ToDIBColor puts in the top byte.
         v->FillColor(ToDIBColor(0x003A3A3A) | 0xFF000000);
         v->ResetPath();
         v->MoveTo(cx + r * std::cos(2.356), cy + r * std::sin(2.356));
         // With y pointing down, 2.356 (3/4 pi) is the lower left, about (13.6, 50.4), and 0.785
         // (pi / 4) the lower right, about (50.4, 50.4). The way round over the top is 270
         // degrees, so the large arc is asked for. The amber arc below stops at the top after 135
         // degrees and takes the small one.
         v->ArcTo(r, r, 0, true, true, cx + r * std::cos(0.785), cy + r * std::sin(0.785));
         v->LineTo(cx, cy);
         v->ClosePolygon();
         v->DrawPath(0);
         v->FillColor(0xFF30B0FF); // platform layout: amber
         v->ResetPath();
         v->MoveTo(cx + r * std::cos(2.356), cy + r * std::sin(2.356));
         v->ArcTo(r, r, 0, false, true, cx, cy - r);
         v->LineTo(cx, cy);
         v->ClosePolygon();
         v->DrawPath(0);
         // Drawn last, so the knob covers the middle of both sectors and leaves their outer part
         // showing as a gauge.
         KnobFace(d, 32, 32, 18);
         // A stroked line with round caps, rotated about a pivot.
         v->LineColor(0xFFFFFFFF);
         v->LineWidth(3);
         v->LineCap(2);
         d.RendererRotateAbout(96, 32, 0.6, 0, 0);
         v->Line(76, 32, 116, 32);
         // Without this the focal disc below would also be turned about (96, 32).
         d.ResetRendererTransform();
         // A focal gradient disc.
         d.SetGradient(0, 0xFFFFFFFF, 0xFF402010, 0, 0.5f);
         v->FocalGradient(140, 40, 30, 0, 0, 1.5, 0);
         v->ResetPath();
         v->AddEllipse(140, 32, 16, 16, 1);
         v->DrawPath(0);
     }},
};

// Drawn again in each rounding mode a host may leave set: every rounding is to nearest, ties
// to even, whatever the mode. Only the arithmetic itself follows the mode, which can move a
// truncated coverage (the wide ring's) by one level.
TEST_P(Gallery, DrawsAlikeInEveryRoundingMode) {
    const GalleryCase& c = GetParam();
    // The reference is drawn in the mode the test starts in, so this test needs no golden image.
    TDIB nearest(c.width, c.height, 32, true);
    nearest.FillRect({0, 0, c.width, c.height}, kBackground);
    c.draw(nearest);
    for (const auto& mode : test::kRoundingModes) {
        SCOPED_TRACE(mode.name);
        TDIB dib(c.width, c.height, 32, true);
        {
            // The scope holds only the drawing; the previous mode is back before pixels are
            // compared and messages are written.
            const test::ScopedRoundingMode scoped(mode.mode);
            dib.FillRect({0, 0, c.width, c.height}, kBackground);
            c.draw(dib);
        }
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t a = dib.GetPixel(x, y), b = nearest.GetPixel(x, y);
                // All four bytes are compared here, and the limit is one level instead of
                // kTolerance, since both images come from the same code on the same machine.
                for (int k = 0; k < 4; ++k) {
                    const int d = std::abs(int((a >> (8 * k)) & 0xFF) - int((b >> (8 * k)) & 0xFF));
                    if (d > worst) worst = d, wx = x, wy = y;
                }
            }
        EXPECT_LE(worst, 1) << "at " << wx << "," << wy;
    }
}

INSTANTIATE_TEST_SUITE_P(Raster, Gallery, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GalleryCase>& info) {
                             // Names each test after its case, as in
                             // Raster/Gallery.MatchesItsGoldenImage/discs, instead of by number,
                             // so a filter still finds it when cases are added or moved.
                             return std::string(info.param.name);
                         });

// The rounding test cannot notice a lost renderer, because it would compare two images that both
// lack the same shapes.
TEST(GalleryLibrary, TheRendererLibraryIsPresent) {
    // The vector case draws nothing without it; make that a visible failure.
    TDIB dib(4, 4, 32, true);
    EXPECT_NE(dib.Renderer(), nullptr);
}

} // namespace
} // namespace tandem

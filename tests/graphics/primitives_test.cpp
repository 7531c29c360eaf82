#include "graphics/dib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace tandem {
namespace {

// White drawn onto transparent black: each byte is floor(255 * coverage / 256), so the
// coverage of a pixel reads back as byte / 255 to within 1/256.
double CoverageAt(const TDIB& dib, int x, int y) {
    return (dib.GetPixel(x, y) & 0xFF) / 255.0;
}

// The exact area of the disc (cx, cy, r) inside the pixel square centred on (px, py).
double DiscAreaInPixel(double cx, double cy, double r, int px, int py) {
    const int steps = 4000;
    double area = 0, dx = 1.0 / steps;
    for (int i = 0; i < steps; ++i) {
        double x = px - 0.5 + (i + 0.5) * dx - cx;
        if (std::fabs(x) >= r) continue;
        double h = std::sqrt(r * r - x * x);
        double lo = std::max(cy - h, py - 0.5), hi = std::min(cy + h, py + 0.5);
        if (hi > lo) area += (hi - lo) * dx;
    }
    return area;
}

TEST(Primitives, SolidDiscPixelsOfARadiusTenDisc) {
    TDIB dib(100, 100, 32, true);
    dib.FillCircleAA(0xFFFFFFFF, 50, 50, 0, 10, 1);
    EXPECT_EQ(dib.GetPixel(60, 50), 0u); // distance 10: coverage 0
    // Distance 9: coverage round(19 / 20 * 256) = 243, so each byte is 255 * 243 / 256.
    EXPECT_EQ(dib.GetPixel(59, 50), 0xF2F2F2F2u);
    for (int x = 50; x <= 58; ++x)
        EXPECT_EQ(dib.GetPixel(x, 50), 0xFFFFFFFFu) << x; // interior span

    // InnerRadius 1 is still a solid disc.
    TDIB same(100, 100, 32, true);
    same.FillCircleAA(0xFFFFFFFF, 50, 50, 1, 10, 1);
    EXPECT_EQ(std::memcmp(same.Image().Bits, dib.Image().Bits, std::size_t(dib.Image().Size)), 0);
}

TEST(Primitives, RingsLeaveTheirHoleUntouched) {
    for (float inner : {6.0f, 9.0f}) { // the per-pixel path and the span path
        SCOPED_TRACE(inner);
        TDIB dib(40, 40, 32, true);
        dib.FillRect({0, 0, 40, 40}, 0xFF000000);
        dib.FillCircleAA(0xFFFFFFFF, 20, 20, inner, 10, 1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                double d = std::hypot(x - 20.0, y - 20.0);
                if (d <= inner - 1 || d >= 10) {
                    ASSERT_EQ(dib.GetPixel(x, y), 0xFF000000u) << x << "," << y;
                }
            }
        EXPECT_GT(CoverageAt(dib, 20 + int(inner), 20), 0.5);
    }
}

// The disc's ramp reaches 0 at the radius and 1 one pixel inside, so it covers like an exact
// disc half a pixel smaller. Edge pixels are compared with that disc's exact area.
TEST(Primitives, DiscEdgeCoverageMatchesTheExactArea) {
    // The ramp is linear in d^2, not d, so very small discs come out lighter than the exact
    // area (a radius-3 disc loses about 7 % of its area); knob-sized ones stay within 8 %.
    struct {
        float cx, cy, r;
        double pixelTolerance, totalTolerance;
    } discs[] = {{20, 20, 10, 0.08, 0.01},
                 {20.25f, 19.5f, 7.5f, 0.08, 0.01},
                 {21.7f, 20.3f, 15, 0.08, 0.01},
                 {20, 20, 3, 0.16, 0.08}};
    for (const auto& d : discs) {
        SCOPED_TRACE(testing::Message() << d.cx << "," << d.cy << " r " << d.r);
        TDIB dib(48, 48, 32, true);
        dib.FillCircleAA(0xFFFFFFFF, d.cx, d.cy, 0, d.r, 1);
        double worst = 0, total = 0, exactTotal = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                double exact = DiscAreaInPixel(d.cx, d.cy, d.r - 0.5, x, y);
                double got = CoverageAt(dib, x, y);
                total += got;
                exactTotal += exact;
                if (exact > 0 && exact < 1) worst = std::max(worst, std::fabs(got - exact));
            }
        EXPECT_LT(worst, d.pixelTolerance) << "total " << total << " exact " << exactTotal;
        EXPECT_NEAR(total, exactTotal, exactTotal * d.totalTolerance + 0.5);
    }
}

TEST(Primitives, FractionalRectanglesCoverTheirExactArea) {
    struct {
        TRectF r;
    } rects[] = {
        {{10.5f, 0, 11.5f, 1}}, {{2.5f, 3.5f, 9.5f, 7.5f}}, {{2.25f, 1.75f, 6.0f, 4.125f}}};
    for (const auto& c : rects) {
        SCOPED_TRACE(testing::Message()
                     << c.r.Left << "," << c.r.Top << "," << c.r.Right << "," << c.r.Bottom);
        TDIB dib(16, 10, 32, true);
        dib.FillRectF(c.r, 0xFFFFFFFF, 0, 256);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 16; ++x) {
                // Pixel x spans x .. x + 1 in rectangle coordinates.
                double w = std::max(0.0, std::min<double>(x + 1, c.r.Right) -
                                             std::max<double>(x, c.r.Left));
                double h = std::max(0.0, std::min<double>(y + 1, c.r.Bottom) -
                                             std::max<double>(y, c.r.Top));
                ASSERT_NEAR(CoverageAt(dib, x, y), w * h, 3.0 / 256) << x << "," << y;
            }
    }
}

TEST(Primitives, LinesDotsAndRoundRects) {
    TDIB dot(20, 20, 32, true);
    dot.DrawLineAA(0xFFFFFFFF, 0, 10, 10, 10, 10, 3, 1);
    EXPECT_EQ(dot.GetPixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(dot.GetPixel(13, 10), 0u);
    for (int k = -2; k <= 2; ++k) { // round: symmetric under 90 degree turns
        EXPECT_EQ(dot.GetPixel(10 + k, 8), dot.GetPixel(12, 10 + k));
        EXPECT_EQ(dot.GetPixel(10 + k, 8), dot.GetPixel(10 - k, 12));
    }

    // A trimmed line stops short of its end points by the half width.
    TDIB line(40, 10, 32, true);
    line.DrawLineAA(0xFFFFFFFF, 0xFF00FF00, 5, 5, 35, 5, 2, 1);
    EXPECT_EQ(line.GetPixel(4, 5), 0u);
    EXPECT_EQ(line.GetPixel(36, 5), 0u);
    EXPECT_EQ(line.GetPixel(20, 5), 0xFFFFFFFFu);

    // A radius beyond half the smaller side is clamped to it.
    TDIB a(30, 20, 32, true), b(30, 20, 32, true);
    a.FillRoundRect({2, 2, 28, 14}, 100, true, true, true, true, 256, 0xFFFFFFFF);
    b.FillRoundRect({2, 2, 28, 14}, 6, true, true, true, true, 256, 0xFFFFFFFF);
    EXPECT_EQ(std::memcmp(a.Image().Bits, b.Image().Bits, std::size_t(a.Image().Size)), 0);
    EXPECT_EQ(a.GetPixel(2, 2), 0u);
    EXPECT_EQ(a.GetPixel(15, 2), 0xFFFFFFFFu);
}

// Each primitive through a narrow clip: nothing outside it changes, including for extreme or
// degenerate arguments that once divided by zero.
TEST(Primitives, EveryPrimitiveStaysInsideTheClip) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::pair<const char*, std::function<void(TDIB&)>>> draws = {
        {"disc", [](TDIB& d) { d.FillCircleAA(0xFFFFFFFF, 16, 16, 0, 14, 1); }},
        {"ring", [](TDIB& d) { d.FillCircleAA(0xFFFFFFFF, 16, 16, 4, 14, 1); }},
        {"pattern",
         [](TDIB& d) {
             d.FillPatternDisc(0xFFFFFFFF, 12, 16, 16, 0, 14, 1, 0x1F, 0.3f, 0.5f, 0.5f, 0.2f);
         }},
        {"pattern bias -1",
         [](TDIB& d) { d.FillPatternDisc(0xFFFFFFFF, 12, 16, 16, 3, 14, 1, 0x20, 0, 0, 0, -1); }},
        {"pattern bias -3",
         [](TDIB& d) { d.FillPatternDisc(0xFFFFFFFF, 12, 16, 16, 3, 14, 1, 0, 0, 0, 0, -3); }},
        {"glow", [](TDIB& d) { d.FillGlowRing(0xFFFFFFFF, 16, 16, 6, 15, 1, 4); }},
        {"glow curve 0", [](TDIB& d) { d.FillGlowRing(0xFFFFFFFF, 16, 16, 6, 15, 1, 0); }},
        {"glow curve -1", [](TDIB& d) { d.FillGlowRing(0xFFFFFFFF, 16, 16, 6, 15, 1, -1); }},
        {"rim", [](TDIB& d) { d.FillRimShade(0xFFFFFFFF, 1, 16, 16, 6, 15, 1); }},
        {"line", [](TDIB& d) { d.DrawLineAA(0xFFFFFFFF, 0, -5, 3, 40, 29, 2.5f, 1); }},
        {"rectf",
         [](TDIB& d) {
             d.FillRectF({-3.3f, 1.6f, 40.2f, 30.9f}, 0xFFFFFFFF, 2, 200);
         }},
        {"roundrect",
         [](TDIB& d) {
             d.FillRoundRect({0, 0, 32, 32}, 8, true, false, true, true, 256, 0xFFFFFFFF);
         }},
        {"frameround",
         [](TDIB& d) {
             d.FrameRoundRect({0, 0, 32, 32}, 8, true, true, false, true, 256, 0xFFFFFFFF, 3);
         }},
        {"frame",
         [](TDIB& d) {
             d.FrameRect({0, 0, 32, 32}, 0xFFFFFFFF, 4, 256);
         }},
        {"bevel",
         [](TDIB& d) {
             d.FrameBevel({0, 0, 32, 32}, 0xFFFFFFFF, 2, 256, 0xFF808080);
         }},
        {"framefill",
         [](TDIB& d) {
             d.FrameAndFill({0, 0, 32, 32}, 0xFFFFFFFF, 2, 256, 0xFF808080);
         }},
        {"gradient",
         [](TDIB& d) {
             d.FillGradientRect({0, 0, 32, 32}, 0xFF000000, 3, 256, 0xFFFFFFFF);
         }},
        {"roundgradient",
         [](TDIB& d) {
             d.FillRoundRectGradient({0, 0, 32, 32}, 7, true, true, true, false, 200, 0xFF000000,
                                     0xFFFFFFFF);
         }},
        {"soft", [](TDIB& d) { d.FillSoftEllipse(0xFFFFFFFF, 16, 16, 14, 0.5f, 1, 2); }},
        {"soft curve 0", [](TDIB& d) { d.FillSoftEllipse(0xFFFFFFFF, 16, 16, 14, 1.5f, 1, 0); }},
        {"nan centre", [nan](TDIB& d) { d.FillCircleAA(0xFFFFFFFF, nan, 16, 0, 14, 1); }},
        {"huge radius", [inf](TDIB& d) { d.FillCircleAA(0xFFFFFFFF, 16, 16, 0, inf, 1); }},
        {"finite huge disc", [](TDIB& d) { d.FillCircleAA(0xFFFFFFFF, 16, 16, 0, 1e30f, 1); }},
        {"far huge ring",
         [](TDIB& d) { d.FillCircleAA(0xFFFFFFFF, 1e9f, 16, 1e9f - 8, 1e9f + 4, 1); }},
        {"huge line", [](TDIB& d) { d.DrawLineAA(0xFFFFFFFF, 0, -1e30f, 3, 1e30f, 29, 2.5f, 1); }},
        {"huge rectf",
         [](TDIB& d) {
             d.FillRectF({-1e30f, -1e30f, 1e30f, 1e30f}, 0xFFFFFFFF, 9, 256);
         }},
    };
    const TRect clip{8, 10, 20, 18};
    for (const auto& [name, draw] : draws) {
        SCOPED_TRACE(name);
        TDIB dib(32, 32, 32, true);
        dib.SetClip(clip);
        draw(dib);
        dib.ResetClip();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) {
                    ASSERT_EQ(dib.GetPixel(x, y), 0u) << x << "," << y;
                }
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                std::uint32_t p = dib.GetPixel(x, y);
                for (int k = 0; k < 3; ++k)
                    ASSERT_LE((p >> (8 * k)) & 0xFF, p >> 24)
                        << "premultiplied at " << x << "," << y;
            }
    }
}

// An opaque rounded gradient draws the band between the corner rows as one ramp across the
// whole width: no row shows a seam where the sides meet the middle column. Below full opacity
// the middle is blended once, as a plain gradient of the middle column.
TEST(Primitives, RoundedGradientsHaveNoSeam) {
    const TRect rect{0, 0, 60, 40};
    const int r = 8;
    TDIB opaque(60, 40, 32, true);
    opaque.FillRoundRectGradient(rect, r, true, true, true, true, 256, 0xFF000000, 0xFFFFFFFF);
    for (int y = r; y < 40 - r; ++y)
        for (int x = 1; x < 60; ++x) {
            const int a = int(opaque.GetPixel(x - 1, y) & 0xFF),
                      b = int(opaque.GetPixel(x, y) & 0xFF);
            ASSERT_LE(std::abs(a - b), 1) << "between " << x - 1 << " and " << x << " in row " << y;
        }
    TDIB half(60, 40, 32, true), plain(60, 40, 32, true);
    half.FillRoundRectGradient(rect, r, true, true, true, true, 128, 0xFF000000, 0xFFFFFFFF);
    plain.FillGradientRect({r, 0, 60 - r, 40}, 0xFF000000, 1, 128, 0xFFFFFFFF);
    for (int y = 0; y < 40; ++y)
        for (int x = r; x < 60 - r; ++x)
            ASSERT_EQ(half.GetPixel(x, y), plain.GetPixel(x, y)) << x << "," << y;
}

// Absurd arguments have defined results: nothing drawn, or the geometry clamped, drawing what
// the bitmap shows of it. The sanitizer build checks the arithmetic on the way (no overflow,
// no conversion of a value out of range).
TEST(Primitives, AbsurdArgumentsHaveDefinedResults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    const std::uint32_t white = 0xFFFFFFFF;
    // What a case leaves: for each row, the columns drawn opaque (the others stay empty).
    enum Result { Nothing, Everything, Rows4To27, Band16, Diagonal };
    const struct {
        const char* name;
        std::function<void(TDIB&)> draw;
        Result result;
    } cases[] = {
        {"rectf nan left",
         [&](TDIB& d) {
             d.FillRectF({nan, 2, 20, 20}, white, 0, 256);
         },
         Nothing},
        {"rectf nan top",
         [&](TDIB& d) {
             d.FillRectF({2, nan, 20, 20}, white, 0, 256);
         },
         Nothing},
        {"rectf nan right",
         [&](TDIB& d) {
             d.FillRectF({2, 2, nan, 20}, white, 0, 256);
         },
         Nothing},
        {"rectf nan bottom",
         [&](TDIB& d) {
             d.FillRectF({2, 2, 20, nan}, white, 0, 256);
         },
         Nothing},
        {"rectf infinite",
         [&](TDIB& d) {
             d.FillRectF({-inf, -inf, inf, inf}, white, 0, 256);
         },
         Everything},
        {"roundrect radius max",
         [&](TDIB& d) {
             d.FillRoundRect({lo, lo, hi, hi}, hi, true, true, true, true, 256, white);
         },
         Everything},
        {"frameround widths max",
         [&](TDIB& d) {
             d.FrameRoundRect({lo, lo, hi, hi}, hi, true, true, true, true, 256, white, hi);
         },
         Everything},
        {"frameround wide band",
         [&](TDIB& d) {
             d.FrameRoundRect({lo, 4, hi, 28}, 0, true, true, true, true, 256, white, hi);
         },
         Rows4To27},
        {"gradient extremes",
         [&](TDIB& d) {
             d.FillGradientRect({lo, lo, hi, hi}, 0xFF000000, 0, 256, white);
         },
         Everything},
        {"gradient extremes whole ramp squared",
         [&](TDIB& d) {
             d.FillGradientRect({lo, lo, hi, hi}, 0xFF000000, 3, 256, white);
         },
         Everything},
        {"round gradient extremes",
         [&](TDIB& d) {
             d.FillRoundRectGradient({lo, lo, hi, hi}, hi, true, true, true, true, 256, 0xFF000000,
                                     white);
         },
         Everything},
        {"line beyond 1e8", [&](TDIB& d) { d.DrawLineAA(white, 0, -1e9f, 16, 1e9f, 16, 2, 1); },
         Band16},
        {"line beyond 1e30", [&](TDIB& d) { d.DrawLineAA(white, 0, -1e30f, 16, 1e30f, 16, 2, 1); },
         Band16},
        {"diagonal beyond 1e8",
         [&](TDIB& d) { d.DrawLineAA(white, 0, -1e9f, -1e9f, 1e9f, 1e9f, 2, 1); }, Diagonal},
        {"line beyond 1e8 off the bitmap",
         [&](TDIB& d) { d.DrawLineAA(white, 0, -1e9f, 80, 1e9f, 80, 2, 1); }, Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDIB dib(32, 32, 32, true);
        c.draw(dib);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const std::uint32_t p = dib.GetPixel(x, y);
                switch (c.result) {
                case Nothing:
                    ASSERT_EQ(p, 0u) << x << "," << y;
                    break;
                case Everything:
                    ASSERT_EQ(p >> 24, 0xFFu) << x << "," << y;
                    break;
                case Rows4To27:
                    ASSERT_EQ(p, y >= 4 && y < 28 ? white : 0u) << x << "," << y;
                    break;
                case Band16: // half width 2 about row 16
                    if (std::abs(y - 16) <= 1) {
                        ASSERT_EQ(p, white) << x << "," << y;
                    } else if (std::abs(y - 16) >= 3) {
                        ASSERT_EQ(p, 0u) << x << "," << y;
                    }
                    break;
                case Diagonal:
                    if (x == y) {
                        ASSERT_EQ(p, white) << x << "," << y;
                    } else if (std::abs(x - y) >= 4) {
                        ASSERT_EQ(p, 0u) << x << "," << y;
                    }
                    break;
                }
            }
    }
}

TEST(Primitives, DegenerateCurvesTakeTheirLimit) {
    // Curve 0 is the straight ramp the exponential fall tends to.
    TDIB zero(40, 40, 32, true), tiny(40, 40, 32, true);
    zero.FillGlowRing(0xFFFFFFFF, 20, 20, 5, 18, 1, 0);
    tiny.FillGlowRing(0xFFFFFFFF, 20, 20, 5, 18, 1, 1e-4f);
    int differing = 0;
    for (int x = 0; x < 40; ++x) {
        int a = int(zero.GetPixel(x, 20) & 0xFF), b = int(tiny.GetPixel(x, 20) & 0xFF);
        EXPECT_LE(std::abs(a - b), 1) << x;
        differing += a != b;
    }
    EXPECT_GT(zero.GetPixel(25, 20) & 0xFF, zero.GetPixel(32, 20) & 0xFF);

    // Bias -1 keeps only the pattern's peaks, at full strength.
    TDIB peaks(40, 40, 32, true);
    peaks.FillPatternDisc(0xFFFFFFFF, 4, 20, 20, 0, 18, 1, 0x01, 0, 0, 0, -1);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            unsigned v = peaks.GetPixel(x, y) & 0xFF;
            ASSERT_TRUE(v == 0 || v >= 250) << x << "," << y << " " << v;
        }
}

} // namespace
} // namespace tandem

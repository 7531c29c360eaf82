/*
 * Checks the colour arithmetic against exact expected values, from mixing and scaling single bytes
 * up to shades, HSL and system colours. Two byte orders meet here: a TColor holds red in byte 0, a
 * DIB colour holds it in byte 2 with alpha on top. The tests share no state, and a trace names the
 * failing row in the tables of cases.
 */
#include "graphics/colors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace tandem {
namespace {

TEST(Colors, ByteArithmetic) {
    // MixColors weighs A by T and B by 256 - T in all four bytes and drops the fraction: 255 * 255
    // / 256 = 254.004 gives 0xFE. A T above 256 acts as 256. In ScaleRGB the factor's high word
    // scales alpha, and 0 there leaves alpha alone: 64 turns 0x80 into 0x20.
    struct {
        const char* what;
        std::uint32_t got, expect;
    } cases[] = {
        {"ToDIBColor", ToDIBColor(0x00332211), 0xFF112233},
        {"ToDIBColorKeepAlpha", ToDIBColorKeepAlpha(0x40332211), 0x40112233},
        {"AddBrightness up", AddBrightness(0x80102030, 300), 0x80FFFFFF},
        {"AddBrightness down", AddBrightness(0x80102030, -0x20), 0x80000010},
        {"MixColors half", MixColors(0xFFFFFFFF, 0x00000000, 128), 0x7F7F7F7F},
        {"MixColors 0 gives B", MixColors(0x11223344, 0x55667788, 0), 0x55667788},
        {"MixColors 256 gives A", MixColors(0x11223344, 0x55667788, 256), 0x11223344},
        {"MixColors floors down", MixColors(0x00000000, 0x000000FF, 1), 0x000000FE},
        {"MixColors clamps T", MixColors(0x11223344, 0x55667788, 1000), 0x11223344},
        {"ScaleColor clamps", ScaleColor(0xFF808080, 512), 0xFFFFFFFF},
        {"ScaleColor half", ScaleColor(0x80808080, 128), 0x40404040},
        {"ScaleColor negative", ScaleColor(0x80808080, -5), 0},
        {"ScaleRGB keeps alpha", ScaleRGB(0x80808080, 128), 0x80404040},
        {"ScaleRGB alpha factor", ScaleRGB(0x80808080, (64u << 16) | 256), 0x20808080},
        {"ContrastAgainst", ContrastAgainst(0x00808080, 0x00FFFFFF, 0, 0), 0xFF808080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expect);
    }
}

TEST(Colors, MulDivMatchesThePlatform) {
    // INT_MAX * 2 / 2 comes back whole, so the product needs more than 32 bits. The answer -1
    // stands for a zero divisor as well as for a quotient that does not fit.
    struct {
        std::int32_t a, b, c, expect;
    } cases[] = {
        {10, 20, 3, 66}, {-10, 20, 3, -66},         {INT_MAX, 2, 2, INT_MAX},
        {5, 5, 0, -1},   {INT_MAX, INT_MAX, 1, -1}, {0, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " * " << c.b << " / " << c.c);
        EXPECT_EQ(colors::MulDiv(c.a, c.b, c.c), c.expect);
    }
}

TEST(Colors, TonesShadesAndContrast) {
    // Both start at 1 so that a call which writes nothing fails the checks for 0.
    std::uint32_t dark = 1, light = 1;
    TwoTones(0, dark, light, 100, 100);
    EXPECT_EQ(dark, 0u);
    EXPECT_EQ(light, 0u);
    TwoTones(0x00FFFFFF, dark, light, 40, 40);
    // x = 16711425 / 2^24 = 0.99608, round(40 x) = 40.
    EXPECT_EQ(dark, 0x00D7D7D7u);
    EXPECT_EQ(light, 0x00FFFFFFu);

    TColorShade shade;
    MakeShade(shade, 0x00808080, 64);
    // This works out at 64 * 128 / 256 = 32, the distance of Dark below the base colour.
    EXPECT_NEAR(shade.Delta, 64 * 128 * 65536.0 / 16777216.0, 1e-4);
    EXPECT_EQ(shade.Dark, AddBrightness(0x00808080, -32));
    // ShadeAt counts from the base colour, not from Dark: 0.5 * 32 = 16 above it.
    EXPECT_EQ(ShadeAt(shade, 0.5f), AddBrightness(0x00808080, 16));

    // K1 = 64 darkens a grey of 200 by at least (la * 64) >> 22 = 50.
    std::uint32_t c = ContrastAgainst(0x00C8C8C8, 0x00FFFFFF, 64, 0);
    EXPECT_LE(c & 0xFF, 150u);
    EXPECT_EQ(c >> 24, 0xFFu);
}

TEST(Colors, HslConversions) {
    for (float h : {0.0f, 0.3f, 0.99f})
        EXPECT_EQ(HSLToColor(0, 0.5f, h), 0x00808080u) << h;
    // At zero saturation, negative zero included, the hue has no effect.
    EXPECT_EQ(HSLToColor(-0.0f, 0.2f, 0.5f), HSLToColor(0, 0.2f, 0.1f));

    struct {
        TColor colour;
        float h, l, s;
    } cases[] = {
        {0x000000FF, 0, 0.5f, 1}, // red in byte 0
        {0x0000FF00, 1.0f / 3, 0.5f, 1},  {0x00FF0000, 2.0f / 3, 0.5f, 1},
        {0x00808080, 0, 128 / 255.0f, 0}, {0x00FF80FF, 5.0f / 6, 0.75098f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        float h, l, s;
        // The orders differ: ColorToHSL fills h, l, s, but HSLToColor takes s, l, h.
        ColorToHSL(c.colour, h, l, s);
        EXPECT_NEAR(h, c.h, 1e-4);
        EXPECT_NEAR(l, c.l, 1e-4);
        EXPECT_NEAR(s, c.s, 1e-4);
        EXPECT_EQ(HSLToColor(s, l, h), c.colour);
    }
    // Colorize keeps the base's lightness and takes the tint's hue.
    EXPECT_EQ(Colorize(0x00808080, 0x000000FF, 1.0f), HSLToColor(1.0f, 128 / 255.0f, 0));
    EXPECT_EQ(Colorize(0x00808080, 0x000000FF, 0.0f), 0x00808080u);
}

TEST(Colors, SystemColoursAndNone) {
    EXPECT_EQ(clNone, 536870911u);
    EXPECT_EQ(ColorToRGB(clNone), 0u);
    EXPECT_EQ(ColorToRGB(clWindow), 0x00FFFFFFu);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0x00F0F0F0u);
    EXPECT_EQ(ColorToRGB(clSystemColor | 999), 0u);
    EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456u);
}

} // namespace
} // namespace tandem

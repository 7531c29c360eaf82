/*
 * Does arithmetic on packed 32-bit colours: byte swapping, brightening, scaling, mixing, luma,
 * shades and HSL. The channel routines split a colour with Byte, work in integers and clamp to
 * 0..255 before repacking. The shading routines turn luma into a brightness step and hand it to
 * AddBrightness, while Colorize chains the two HSL conversions. Nothing is kept between calls;
 * what MakeShade works out travels to ShadeAt in the caller's TColorShade.
 */
#include "graphics/colors.h"

#include "util/rounding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace tandem {

namespace {

int Byte(std::uint32_t c, int k) {
    return int((c >> (8 * k)) & 0xFF);
}

std::uint32_t SwapRB(std::uint32_t c) {
    return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}

int RoundEven(double v) {
    return RoundToInt32Saturated(v);
}

} // namespace

std::uint32_t ToDIBColor(TColor c) {
    return SwapRB(c) | 0xFF000000u;
}

std::uint32_t ToDIBColorKeepAlpha(TColor c) {
    return SwapRB(c);
}

// The top byte passes through unchanged. With a delta of 32, 0x80F01005 becomes 0x80FF3025, the
// 0xF0 stopping at 0xFF.
std::uint32_t AddBrightness(std::uint32_t c, std::int32_t delta) {
    std::int32_t d = std::int16_t(std::clamp(delta, -32768, 32767));
    std::uint32_t out = c & 0xFF000000u;
    for (int k = 0; k < 3; ++k)
        out |= std::uint32_t(std::clamp(Byte(c, k) + d, 0, 255)) << (8 * k);
    return out;
}

// The factor is 8.8 fixed point, so 256 leaves a byte alone and 128 turns 200 into 100. Byte 3 is
// scaled too.
std::uint32_t ScaleColor(std::uint32_t c, std::int32_t factor) {
    std::uint32_t f = std::uint32_t(std::clamp(factor, 0, 65535));
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k)
        out |= std::min<std::uint32_t>(std::uint32_t(Byte(c, k)) * f / 256, 255) << (8 * k);
    return out;
}

std::uint32_t ScaleRGB(std::uint32_t c, std::uint32_t factor) {
    // The low half scales the colour bytes, the high half the alpha. A high half of 0 stands for
    // 256, so a plain factor keeps alpha.
    std::uint32_t f = factor & 0xFFFF, fa = factor >> 16;
    if (fa == 0) fa = 256;
    std::uint32_t out = 0;
    for (int k = 0; k < 3; ++k)
        out |= std::min<std::uint32_t>(std::uint32_t(Byte(c, k)) * f / 256, 255) << (8 * k);
    out |= std::min<std::uint32_t>(std::uint32_t(Byte(c, 3)) * fa / 256, 255) << 24;
    return out;
}

std::uint32_t MixColors(std::uint32_t a, std::uint32_t b, std::int32_t t) {
    t = std::clamp(t, 0, 256);
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        int d = Byte(a, k) - Byte(b, k);
        int v = Byte(b, k) + ((d * t) >> 8); // >> floors negative products
        out |= std::uint32_t(std::clamp(v, 0, 255)) << (8 * k);
    }
    return out;
}

// A quotient beyond 32 bits also gives -1, so a caller can't tell either case from a true -1.
std::int32_t colors::MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    std::int64_t v = std::int64_t(a) * b / c;
    if (v > INT32_MAX || v < INT32_MIN) return -1;
    return std::int32_t(v);
}

// The weights add up to 65536, so white gives 255 * 65536, which still fits in 32 bits.
std::int32_t Luma16(std::uint32_t c) {
    return Byte(c, 0) * 19595 + Byte(c, 1) * 38470 + Byte(c, 2) * 7471;
}

std::int32_t Luma14(std::uint32_t c) {
    return Byte(c, 0) * 4899 + Byte(c, 1) * 9617 + Byte(c, 2) * 1868;
}

void TwoTones(std::uint32_t c, std::uint32_t& dark, std::uint32_t& light, float lightAmount,
              float darkAmount) {
    // Dividing by 2^24 brings luma to 0..255/256, so dark colours get smaller steps than bright
    // ones and black gets none.
    double x = Luma16(c) * (1.0 / 16777216.0);
    dark = AddBrightness(c, -RoundEven(darkAmount * x));
    light = AddBrightness(c, RoundEven(lightAmount * x));
}

void MakeShade(TColorShade& shade, std::uint32_t c, float amount) {
    shade.Base = c;
    shade.Delta = float(amount * Luma16(c) * (1.0 / 16777216.0));
    shade.Dark = AddBrightness(c, -RoundEven(shade.Delta));
    shade.Light = AddBrightness(c, RoundEven(shade.Delta));
}

std::uint32_t ShadeAt(const TColorShade& shade, float x) {
    return AddBrightness(shade.Base, RoundEven(double(shade.Delta) * x));
}

std::uint32_t ContrastAgainst(std::uint32_t a, std::uint32_t x, std::int32_t k1, std::int32_t k2) {
    std::int64_t la = Luma14(a), lx = Luma14(x);
    // Subtracting the smaller term picks the larger darkening. For white a and x with k1 = 64 and
    // k2 = 32 it is 255 * 64 / 256, floored to 63, giving grey 192.
    std::int64_t d = la * 256 - std::min(la * (256 - k1), lx * (256 - k2));
    return AddBrightness(a, -std::int32_t(d >> 22)) | 0xFF000000u;
}

void ColorToHSL(TColor c, float& h, float& l, float& s) {
    const float k = 1.0f / 255.0f;
    float R = Byte(c, 0) * k, G = Byte(c, 1) * k, B = Byte(c, 2) * k;
    float mn = std::min({R, G, B}), mx = std::max({R, G, B});
    l = (mx + mn) * 0.5f;
    float d = mx - mn;
    // Greys have no hue, and the divisions below need a nonzero d.
    if (d == 0) {
        h = 0;
        s = 0;
        return;
    }
    s = l >= 0.5f ? d / (2.0f - mx - mn) : d / (mx + mn);
    float r = ((mx - R) / 6.0f + d / 2.0f) / d;
    float g = ((mx - G) / 6.0f + d / 2.0f) / d;
    float b = ((mx - B) / 6.0f + d / 2.0f) / d;
    if (R == mx)
        h = b - g;
    else if (G == mx)
        h = 1.0f / 3.0f + r - b;
    else
        h = 2.0f / 3.0f + g - r;
    // Red with more blue than green comes out negative: full red and blue give -1/6, wrapped to
    // 5/6.
    if (h < 0) h += 1;
    if (h > 1) h -= 1;
}

// The arguments run s, l, h, unlike ColorToHSL's h, l, s.
TColor HSLToColor(float s, float l, float h) {
    std::int32_t bits;
    std::memcpy(&bits, &s, 4);
    float ch[3];
    if (bits <= 0) { // -0 and negative saturations count as none
        ch[0] = ch[1] = ch[2] = l;
    } else {
        float q = (l <= 0.5f || std::isnan(l)) ? l * (1 + s) : l + s - l * s;
        float p = 2 * l - q;
        const float t3[3] = {h + 1.0f / 3.0f, h, h - 1.0f / 3.0f};
        for (int i = 0; i < 3; ++i) {
            float t = t3[i];
            if (t < 0) t += 1;
            if (t > 1) t -= 1;
            if (t < 1.0f / 6.0f)
                ch[i] = p + (q - p) * 6 * t;
            else if (t < 0.5f)
                ch[i] = q;
            else if (t < 2.0f / 3.0f)
                ch[i] = p + (q - p) * (2.0f / 3.0f - t) * 6;
            else
                ch[i] = p;
        }
    }
    TColor out = 0;
    for (int i = 0; i < 3; ++i) {
        float v = ch[i] * 255.0f;
        int b = std::isnan(v) ? 0 : std::clamp(RoundEven(v), 0, 255);
        out |= TColor(b) << (8 * i);
    }
    return out;
}

// Hue and capped saturation come from tint, lightness from base; the top byte ends up 0.
TColor Colorize(TColor base, TColor tint, float maxSat) {
    float th, tl, ts, bh, bl, bs;
    ColorToHSL(tint, th, tl, ts);
    ColorToHSL(base, bh, bl, bs);
    return HSLToColor(std::min(maxSat, ts), bl, th);
}

} // namespace tandem

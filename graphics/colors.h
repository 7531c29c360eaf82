// Colour helpers. Two forms are in use: the platform colour TColor 0x00BBGGRR (red in byte 0;
// system colours carry 0xFF in the top byte; clNone = 536870911; declared with the canvas in
// framework/graphics.h) and the bitmap colour
// 0xAARRGGBB. Routines that treat bytes 0..2 alike work on either form; the luma weights and
// the HSL conversions read byte 0 as red, so they expect platform colours.
#pragma once

#include "framework/graphics.h" // TColor, clNone, the system colours, ColorToRGB

#include <cstdint>

namespace tandem {

struct TColorShade {
    std::uint32_t Base = 0;
    std::uint32_t Dark = 0;
    std::uint32_t Light = 0;
    float Delta = 0;
};

std::uint32_t ToDIBColor(TColor c);          // swap bytes 0 and 2, alpha 255
std::uint32_t ToDIBColorKeepAlpha(TColor c); // swap bytes 0 and 2, keep byte 3
std::uint32_t AddBrightness(std::uint32_t c, std::int32_t delta);
std::uint32_t ScaleColor(std::uint32_t c, std::int32_t factor);
std::uint32_t ScaleRGB(std::uint32_t c, std::uint32_t factor);
std::uint32_t MixColors(std::uint32_t a, std::uint32_t b, std::int32_t t);
// A * B / C with a 64-bit product, truncating; -1 when C is 0, as the platform's does. In a
// namespace of its own: the window system's MulDiv (framework/controls.h) rounds.
namespace colors {
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);
}
std::int32_t Luma16(std::uint32_t c);
std::int32_t Luma14(std::uint32_t c);
void TwoTones(std::uint32_t c, std::uint32_t& dark, std::uint32_t& light, float lightAmount,
              float darkAmount);
void MakeShade(TColorShade& shade, std::uint32_t c, float amount);
std::uint32_t ShadeAt(const TColorShade& shade, float x);
std::uint32_t ContrastAgainst(std::uint32_t a, std::uint32_t x, std::int32_t k1, std::int32_t k2);
void ColorToHSL(TColor c, float& h, float& l, float& s);
TColor HSLToColor(float s, float l, float h);
TColor Colorize(TColor base, TColor tint, float maxSat);

} // namespace tandem

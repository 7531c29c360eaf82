// Colour helpers. Two forms are in use: the platform colour TColor 0x00BBGGRR (red in byte 0;
// system colours carry 0xFF in the top byte; clNone = 536870911) and the bitmap colour
// 0xAARRGGBB. Routines that treat bytes 0..2 alike work on either form; the luma weights and
// the HSL conversions read byte 0 as red, so they expect platform colours.
#pragma once

#include <cstdint>

namespace tandem {

using TColor = std::uint32_t;

inline constexpr TColor clNone = 536870911; // 0x1FFFFFFF
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = 0xFF000000;

// System colours: clSystemColor | index (the platform's colour indexes).
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

// The RGB value of a system colour (a fixed light theme; 0 for unknown indexes); any other
// colour comes back with its top byte cleared. clNone gives 0.
TColor ColorToRGB(TColor colour);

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
// A * B / C with a 64-bit product, truncating; -1 when C is 0, as the platform's does.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);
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

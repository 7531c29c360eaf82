// The binary contract of the "dsp_ippv2" library: the exported image and vector routines the
// bitmap code binds by name, and the vector renderer instance that "AggCreateInstance" returns.
//
// A renderer instance is an object whose first member points at a table of operation slots;
// each operation takes the instance as its first argument. The slot numbers are the contract;
// slots not listed here hold a routine that does nothing. Colours arrive in the platform
// layout (red in the lowest byte, alpha in the top byte); coordinates are pixels of the
// attached bitmap after the renderer's transform. Gradient tables hold 256 entries of four
// signed 16-bit values (the colour's bytes in order, scaled by 128); a gradient set with table
// index 0 shades fills, index 1 shades lines and fills with the line colour, until the next
// FillColor or LineColor. FocalGradient puts the focus r / (2 * scale) above the centre,
// moved by its two integers.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define DSP_CALL __stdcall
#else
#define DSP_CALL
#endif

// The library's exports, unmangled (the Windows build also strips the stdcall decoration).
#if defined(_WIN32)
#define DSP_EXPORT extern "C" __declspec(dllexport)
#else
#define DSP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace dsp_abi {

struct Renderer {
    void* const* slots;
};

enum Slot : int {
    kRelease = 0,               // ()
    kAttach = 1,                // (void* row0, int width, int height, int stride)
    kBlendMode = 15,            // (int mode): 28 normal alpha blending, 16 overlay
    kFillColor = 26,            // (uint32 colour)
    kLineColor = 29,            // (uint32 colour)
    kNoLine = 31,               // ()
    kLineWidth = 42,            // (double)
    kLineCap = 44,              // (int): 0 butt, 1 square, 2 round
    kResetTransformations = 52, // ()
    kRotate = 55,               // (double radians)
    kScaleBy = 56,              // (double sx, double sy)
    kTranslate = 58,            // (double dx, double dy)
    kLine = 61,                 // (double x1, y1, x2, y2): a stroked segment
    kEllipse = 67,              // (double cx, cy, rx, ry): filled and stroked
    kResetPath = 82,            // ()
    kMoveTo = 83,               // (double x, y)
    kLineTo = 85,               // (double x, y)
    kHorLineTo = 87,            // (double x)
    kArcTo = 91,                // (double rx, ry, angle, int largeArc, int sweep, double x, y)
    kQuadricCurveTo = 93,       // (double xCtrl, yCtrl, xTo, yTo)
    kAddEllipse = 101,          // (double cx, cy, rx, ry, int direction)
    kClosePolygon = 102,        // ()
    kDrawPath = 103,       // (int): 0 fill, 1 stroke, 2 fill and stroke, 3 fill with line colour
    kGradientTable = 120,  // (int index) -> int16_t* (256 x 4 entries)
    kLinearGradient = 121, // (double x1, y1, x2, y2, int index)
    kRadialGradient = 122, // (double cx, cy, r, int index)
    kFocalGradient = 123,  // (double cx, cy, r, int, int, double scale, int index)
    kClipBoxInt = 124,     // (int x1, y1, x2, y2): pixel coordinates, right/bottom exclusive
    kPixelDensity = 127,   // (double): coverage softening factor for high-density displays
    kGamma = 129,          // (double, double): the knob's edge gamma (threshold, power)
    kSlotCount = 130,
};

// The pixel arithmetic the exported image routines share with the bitmap's own fallbacks.
// Premultiplied "over" with the source first scaled by opacity (0 < opacity <= 256):
//   S' = S * opacity >> 8 (all four bytes), D = min(S' + ((D + 1) * (255 - A') >> 8), 255).
using SetRow32 = int(DSP_CALL*)(std::int32_t value, std::int32_t* dst, int length);
using CopyBytes = int(DSP_CALL*)(const std::uint8_t* src, std::uint8_t* dst, int length);
using OrRow32 = int(DSP_CALL*)(std::uint32_t value, std::uint32_t* srcDst, int length);
using PremultiplyRect = int(DSP_CALL*)(std::uint8_t* srcDst, int step, int width, int height);
using AlphaCompRect = int(DSP_CALL*)(const std::uint8_t* src, int srcStep, int opacity,
                                     std::uint8_t* dst, int dstStep, int width, int height);
// Blends `length` pixels with per-pixel coverage 0..256 (mode 0 of the bitmap:
// D + floor((S - D) * c / 256) per byte).
using BlendCoverage = int(DSP_CALL*)(std::uint32_t colour, const std::uint16_t* coverage,
                                     std::uint8_t* dst, int length);
using FloatRowInPlace = int(DSP_CALL*)(float* srcDst, int length);
using FloatRow = int(DSP_CALL*)(const float* src, float* dst, int length);
using CreateInstance = Renderer*(DSP_CALL*)();

} // namespace dsp_abi

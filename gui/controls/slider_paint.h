// The vector slider's look and its painting: the style enumerations, the look record the
// control keeps, the layout frame and record, the fill span and handle rectangle, and the
// paint pass (rail and fill, ruler and pause marks, handle with its shadow and marking).
//
// The slider is laid out in a vertical frame: for a horizontal slider the control's width and
// height are exchanged, layout y runs along the travel and layout x across it; a layout
// rectangle (x1, y1, x2, y2) lands on a horizontal control as (Width − y2, x1, Width − y1, x2).
// Position 0 of the travel is at the bottom of a vertical slider and at the left of a
// horizontal one.
#pragma once

#include "gui/controls/vector_paint.h"
#include "settings/disp_metrics.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tandem {

enum TVectorSliderPauseStepStyle : std::uint8_t {
    VSPS_InRuler,
    VSPS_None,
    VSPS_Dot,
    VSPS_Bar,
    VSPS_Ruler,
    VSPS_HorseShoe
};
enum TVectorSliderRulerStyle : std::uint8_t {
    VSRU_None,
    VSRU_Transparent,
    VSRU_RulerIn,
    VSRU_RulerOut,
    VSRU_InterFillIn,
    VSRU_InterFill
};
enum TVectorSliderRailStyle : std::uint8_t {
    VSR_None,
    VSR_Line,
    VSR_Gauge,
    VSR_AltGauge,
    VSR_Carved,
    VSR_GaugeDarkCenter,
    VSR_GaugeDarkCenterAlt
};
enum TVectorSliderHandleStyle : std::uint8_t {
    VSH_None,
    VSH_Classic,
    VSH_ClassicAlt,
    VSH_ClassicChromed,
    VSH_Mixer,
    VSH_Flat,
    VSH_SoftBumpKnob,
    VSH_ChromeKnob,
    VSH_ChromeKnob2,
    VSH_SimpleEqKnob,
    VSH_PointUp
};
enum TVectorSliderPointerStyle : std::uint8_t {
    VSP_None,
    VSP_CarvedLine,
    VSP_FullCarvedLine,
    VSP_CarvedLine2,
    VSP_Band,
    VSP_FullBand,
    VSP_Opening,
    VSP_Opening2,
    VSP_SideDots,
    VSP_Grid,
    VSP_Holes,
    VSP_ColorLine,
    VSP_ColorDots
};

// What the owner may change just before drawing: the fill colour, the fill span's two ends
// (layout y) and one further value no handler of this system uses.
struct TParams_VectorSlider {
    std::uint32_t FillColor = 0;
    float FillStart = 0, FillEnd = 0;
    float Reserved = 0;
};

struct TVectorSliderLook {
    TVectorWheelOptions VectorOptions = 0;
    TColor RailColor = 5064767;
    TColor RailRingColor = clNone;
    std::vector<TRulerStep> RulerSteps = BuildRulerSteps(8, 4);
    TVectorSliderPauseStepStyle PauseStepStyle = VSPS_Dot;
    TVectorSliderRulerStyle RulerStyle = VSRU_RulerOut;
    TVectorSliderRailStyle RailStyle = VSR_Line;
    TVectorSliderHandleStyle HandleStyle = VSH_Classic;
    TVectorSliderPointerStyle PointerStyle = VSP_CarvedLine;
    TColor FillColor = -1; // white once the alpha is forced
    TColor FillPressedColor = -1;
    TColor HandleColor = 9932427;
    TColor HandlePressedColor = clNone;
    std::int32_t HandleSize = 30;
    std::int32_t RailSize = 2;
    std::int32_t RailPressedSize = 2;
    float HandleSizeAspect = 0.6f;
    float HandlePinch = 0;
    float HandleMiddle = 0.7f;
    float HandleBorder = 0;
    float HandleCornerSize = 0;
    float HandleCornerAspect = 1.0f;
    float RailOutline = 1.0f;
    float RulerPan = 0;
    float ShadowSize = 0.2f;
};

// The editor's Q gauge (its range and interaction apart).
TVectorSliderLook EditorSliderLook();

struct TSliderPaintState : TVectorPaintState {
    bool Horizontal = false;
    std::function<void(TParams_VectorSlider&)> AdjustParams;
    // VSR_Line only: may change the fill colour and the fill's ends (its Top and Bottom).
    std::function<void(TColor& color, TColor& pressedColor, TRect& r)> AdjustFilling;
};

// The layout record, in the layout frame.
struct TSliderLayout {
    std::int32_t FrameW = 0, FrameH = 0;   // across, along
    float U = 1;                           // lowest bit of ThinLineSize
    float RailL = 0, RailR = 0;            // rail across
    float HandleL = 0, HandleR = 0;        // handle across
    float HandleTop = 0, HandleBottom = 0; // handle along, offsets around the position
    float Start = 0, Length = 0;           // the travel: position p lies at Start + p × Length
};

TSliderLayout LayoutVectorSlider(const TDispMetrics& m, const TVectorSliderLook& look,
                                 std::int32_t width, std::int32_t height, bool horizontal);
// The two ends of the fill (layout y), y1 ≤ y2, never shorter than a pixel.
void SliderFillSpan(const TSliderLayout& layout, const TVectorSliderLook& look, bool centered,
                    bool right, double p, float& y1, float& y2);
// The handle rectangle at position p, in control coordinates (rounded outwards).
TRect SliderHandleRect(const TSliderLayout& layout, const TVectorSliderLook& look,
                       std::int32_t width, bool horizontal, double p);
// A layout rectangle as it lands on the control.
TRectF SliderToControl(float x1, float y1, float x2, float y2, std::int32_t width, bool horizontal);
// Click-to-set: the value at (x, y) along the travel, clamped; false (no value) when the
// travel has no length.
bool SliderValueAtPoint(const TSliderLayout& layout, std::int32_t width, bool horizontal,
                        std::int32_t x, std::int32_t y, std::int32_t min, std::int32_t max,
                        std::int32_t& value);

// Rescaling by m / d: RailSize and RailPressedSize keep their parity, HandleSize takes its
// lowest bit from the metrics' ThinLineSize.
void ScaleSliderLook(TVectorSliderLook& look, int m, int d, const TDispMetrics& metrics);
// How much auto-size lengthens the control along the travel so that ruler ticks fall on whole
// pixels (0 with fewer than two ticks); the control moves by nearest(e × −0.5).
std::int32_t SliderAutoSizeGrowth(const TSliderLayout& layout, const TVectorSliderLook& look);

// Paints the slider into `dib` at its origin. With `extent` the pass only measures.
void PaintVectorSlider(TDIB& dib, const TDispMetrics& m, const TVectorSliderLook& look,
                       const TSliderPaintState& state, TRect* extent = nullptr);
// The painted extent over the whole travel.
TRect MeasureVectorSlider(const TDispMetrics& m, const TVectorSliderLook& look,
                          const TSliderPaintState& state);

} // namespace tandem

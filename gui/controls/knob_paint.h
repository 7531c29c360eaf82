// The vector knob's look and its painting: the style enumerations, the look record the
// control keeps, the state a paint pass reads, the geometry every layer is placed by, and the
// cached image of the static layers.
//
// Index: [styles] enumerations  [look] TVectorWheelLook  [state] TWheelPaintState
//        [geometry] radii, angles, fill arc, click-to-set  [paint] layers and passes
//        [cache] TKnobImageCache  [layers] TKnobLayerCache
//
// Calling order of a paint: KnobGeometry (or let PaintVectorWheel compute it), then
// PaintVectorWheel with the layers wanted; a cache, once Build has run, paints through
// TKnobImageCache::Paint instead, which falls back to a full paint when it does not apply.
#pragma once

#include "gui/controls/vector_paint.h"
#include "settings/disp_metrics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tandem {

// [styles] -----------------------------------------------------------------------------------

enum TVectorWheelPauseStepStyle : std::uint8_t {
    VWPS_InRuler,
    VWPS_None,
    VWPS_Dot,
    VWPS_Arc,
    VWPS_Arrow,
    VWPS_Ruler
};
enum TVectorWheelRailStyle : std::uint8_t {
    VWR_None,
    VWR_RulerIn,
    VWR_RulerOut,
    VWR_InterFillIn,
    VWR_InterFill,
    VWR_SolidRulerIn,
    VWR_SolidRulerOut,
    VWR_Gauge,
    VWR_FlatGauge,
    VWR_Line,
    VWR_RulerInArtua,
    VWR_LineStartEnd
};
enum TVectorWheelGearStyle : std::uint8_t { VWG_None, VWG_Smooth, VWG_Cog, VWG_Dented };
enum TVectorWheelGearTexture : std::uint8_t {
    VWGT_Glossy,
    VWGT_AltGlossy,
    VWGT_BrightGlossy,
    VWGT_HardGlossy,
    VWGT_SmoothGlossy,
    VWGT_MidGlossy,
    VWGT_LinearGlossy,
    VWGT_UnderColor,
    VWGT_Glass,
    VWGT_Glow,
    VWGT_Plain,
    VWGT_BevelledGlossy
};
enum TVectorWheelCapStyle : std::uint8_t {
    VWC_None,
    VWC_Nothing,
    VWC_SoftBump,
    VWC_SoftBump2,
    VWC_GearBumpIn,
    VWC_GearBumpOut,
    VWC_GearHole,
    VWC_GearChrome,
    VWC_SofterBump,
    VWC_Bevelled,
    VWC_GearGlow,
    VWC_GearGlass,
    VWC_GearOutline,
    VWC_Chrome,
    VWC_Chrome2,
    VWC_Chrome3,
    VWC_Chrome4,
    VWC_Chrome5,
    VWC_Chrome6,
    VWC_ColorRing,
    VWC_LEDRing,
    VWC_BevelledArtua,
    VWC_Flat,
    VWC_SoftBumpDbl,
    VWC_Retro
};
enum TVectorWheelPointerStyle : std::uint8_t {
    VWP_None,
    VWP_Dot,
    VWP_GlowDot,
    VWP_ShortLine,
    VWP_LongLine,
    VWP_LongestLine,
    VWP_BevelledLine,
    VWP_Hole,
    VWP_LongLineArtua
};
using TVectorWheelDentCount = std::uint8_t; // 1..28

// [look] -------------------------------------------------------------------------------------

// What the owner may change just before drawing.
struct TParams_VectorWheel {
    std::uint32_t FillColor = 0; // platform colour, alpha in the top byte
};

// The knob's drawing fields. Colours are platform colours 0x00BBGGRR (alpha in the top byte
// where a field says so).
struct TVectorWheelLook {
    TVectorWheelOptions VectorOptions = 0;
    TColor RailColor = 5064767;
    TColor RailRingColor = clNone;
    std::vector<TRulerStep> RulerSteps = BuildRulerSteps(8, 4);
    TVectorWheelPauseStepStyle PauseStepStyle = VWPS_Dot;
    TVectorWheelRailStyle RailStyle = VWR_Gauge;
    TVectorWheelGearStyle GearStyle = VWG_None;
    TVectorWheelGearTexture GearTexture = VWGT_Glossy;
    TVectorWheelCapStyle CapStyle = VWC_SoftBump;
    TVectorWheelPointerStyle PointerStyle = VWP_Dot;
    TColor FillColor = 3188991;
    TColor FillPressedColor = 3188991;
    TColor GearColor = TColor(0xFF000000u | 5064767); // alpha forced to 255
    TColor CapColor = 5064767;
    TColor CapPressedColor = clNone;
    TColor GearOutColor = 0;       // derived, see DeriveGearColors
    TColor GearHighlightColor = 0; // derived
    float GearSize = 0.9f;
    float CapSize = 1.0f;
    float DentSize = 0.1f;
    float PointerDentSize = 0;
    float DentGap = 0;
    float GearShadowSize = 0.1f;
    float CapShadowSize = 0.2f;
    TVectorWheelDentCount DentCount = 7;
    float StartAngle = 4.2635899f; // (1.5 − 1/7) π
    float EndAngle = 5.1611881f;   // (1.5 + 1/7) π

    TVectorWheelLook() { DeriveGearColors(clNone); }
    bool operator==(const TVectorWheelLook&) const = default;
    // StartAngle := (1.5 − x) π, EndAngle := (1.5 + x) π.
    void SetAngleSpan(float x);
    // The gear outline colour (from the rail colour, or with vwAutoGearOutColor a mix of the
    // gear or cap colour with `parentColor`) and its highlight; with vwAutoRailColor the rail
    // colour first follows `parentColor`. clNone: no parent colour known.
    void DeriveGearColors(TColor parentColor);
};

// The editor's knob settings (ranges and interaction apart).
TVectorWheelLook EditorKnobLook(bool pauseDots);

// [state] ------------------------------------------------------------------------------------

// What a paint pass reads of the control's state.
struct TWheelPaintState : TVectorPaintState {
    bool Endless = false;
    // Paint-time events of the owner; unset ones are skipped.
    std::function<void(TParams_VectorWheel&)> AdjustParams;
    std::function<void(TColor& color, float& sa, float& ea, float& a)> GhostVectorCircle;
};

// [geometry] ---------------------------------------------------------------------------------

struct TKnobGeometry {
    float R = 0;         // half the knob square's side
    double cx = 0;       // centre for the vector renderer (pixel x covers x .. x + 1)
    double cy = 0;       //
    double px = 0;       // centre for the bitmap's primitives (pixel x sampled at x)
    double py = 0;       //
    float lw = 1, u = 1; // ThinLineSizeF and LineSizeF
    float rr = 0;        // rail radius R − lw
    float g = 0;         // gear radius nearest(rr × GearSize), at most rr − 2u
    float c0 = 0;        // cap base radius g × CapSize
    float cr = 0;        // cap radius, sunk by the glow
    float w = 1.4f;      // outline ring width max(0.9 u, 1.4)
    float r2 = 0;        // inner edge of the outline ring cr − 0.0417 − u − w/2
    float sweep = 0;     // S = StartAngle + 2π − EndAngle, travelled clockwise
    // Nothing is drawn for a knob whose rail radius is not positive.
    bool Drawable() const { return rr > 0; }
};

TKnobGeometry KnobGeometry(std::int32_t width, std::int32_t height, const TDispMetrics& m,
                           const TVectorWheelLook& look, float fxLevel);
// The angle of display position p: StartAngle − S × p (radians, y up).
double KnobAngle(const TVectorWheelLook& look, double p);
// The value sector's two ends for display position p.
void BuildFillArc(const TVectorWheelLook& look, bool centered, bool right, bool endless, double p,
                  double& a0, double& a1);
// Click-to-set: the value under (x, y), clamped to the sweep (a point in the gap takes the
// nearer end); false (no value) when the sweep is empty, so an angle span that closes the
// circle changes nothing.
bool KnobValueAtPoint(const TVectorWheelLook& look, std::int32_t width, std::int32_t height,
                      std::int32_t x, std::int32_t y, std::int32_t min, std::int32_t max,
                      std::int32_t& value);
// Centre (as drawn, primitive coordinates) and radius for pointer tests.
void KnobHitGeometry(std::int32_t width, std::int32_t height, double& cx, double& cy,
                     double& radius);

// [paint] ------------------------------------------------------------------------------------

// The layers of the knob, in drawing order. A cache holds kKnobRail and kKnobCap.
using TKnobLayers = std::uint32_t;
inline constexpr TKnobLayers kKnobPauseMarks = 1 << 0, // marks outside the rail
    kKnobRail = 1 << 1,                                // rail body
    kKnobValue = 1 << 2,                               // ghost sector, value sector, ruler ticks
    kKnobCap = 1 << 3,                                 // gear or outline ring, cap shadow, cap body
    kKnobCapValue = 1 << 4, // what the cap shows of the value: reflection, LED ring
    kKnobPointer = 1 << 5,  // pointer
    kKnobAll = (1 << 6) - 1;

// Paints the knob into `dib` at its origin (control coordinates), through its vector renderer
// and its primitives. With `extent` the pass only measures: nothing is drawn and the painted
// area of the layers is returned.
void PaintVectorWheel(TDIB& dib, const TDispMetrics& m, const TVectorWheelLook& look,
                      const TWheelPaintState& state, TKnobLayers layers = kKnobAll,
                      TRect* extent = nullptr);
// The painted extent of the whole knob (a measuring pass).
TRect MeasureVectorWheel(const TDispMetrics& m, const TVectorWheelLook& look,
                         const TWheelPaintState& state);

// [cache] ------------------------------------------------------------------------------------

// The static layers rendered once (Mode 1 at glow level 0, Mode 2 at glow level 1): the rail
// beneath the value sector, the gear and cap above it. Paint composes them around the layers
// that follow the value, so a value change never shows a stale fill. Mode 0 frees them.
class TKnobImageCache {
public:
    int Mode() const { return mode_; }
    bool Built() const { return mode_ != 0 && under_ != nullptr; }
    void Build(int mode, const TDispMetrics& m, const TVectorWheelLook& look,
               const TWheelPaintState& state);
    void Free();
    // Whether the images fit this size, density and glow level.
    bool Applies(const TDispMetrics& m, const TWheelPaintState& state) const;
    // Paints the knob: through the images when they apply, else in full.
    void Paint(TDIB& dib, const TDispMetrics& m, const TVectorWheelLook& look,
               const TWheelPaintState& state) const;

private:
    int mode_ = 0;
    std::int32_t width_ = 0, height_ = 0, ppi_ = 0;
    float lineSize_ = 0;
    TRect extent_;
    std::unique_ptr<TDIBmp> under_, over_;
};

// [layers] -----------------------------------------------------------------------------------

// What a value change leaves as it was, kept as the pixels a full paint produced over the
// same background: the background with pause marks and rail, and the cap layers drawn over
// that and over the widest value sector. A paint through it draws the value layer over the
// kept rail, then the cap: from the image whose input each pixel matches (or where the cap
// is opaque, or passes the pixel where the cap leaves it alone), else drawn; then reflection
// and pointer: the pixels equal a full paint's. Another look, size, density, glow level or
// background builds anew; a partial clip or a ghost sector is painted in full. Nothing is
// kept for a knob painted once, and the cap's images wait for a value change or a third
// paint.
class TKnobLayerCache {
public:
    void Paint(TDIB& dib, const TDispMetrics& m, const TVectorWheelLook& look,
               const TWheelPaintState& state);
    void Free();
    bool Built() const { return built_; }
    // Paints through the kept rail, and of them those that took the cap from the images too;
    // for tests and benchmarks.
    std::uint32_t Hits() const { return hits_; }
    std::uint32_t CapHits() const { return capHits_; }

private:
    struct TKey {
        TVectorWheelLook look;
        std::int32_t width = 0, height = 0, ppi = 0;
        float lineSize = 0, thinLine = 0, lineSizeF = 0;
        float fxLevel = 0;
        bool centered = false, right = false, showDisabled = false, fineMode = false;
        bool endless = false;
        std::int32_t min = 0;
        double posFactor = 0;
        std::vector<std::int32_t> pauseSteps;
        std::int64_t pauseLit = 0; // the lit pause mark's value, or none
        std::uint32_t fill = 0;
        bool operator==(const TKey&) const = default;
    };
    static TKey KeyOf(const TDispMetrics& m, const TVectorWheelLook& look,
                      const TWheelPaintState& state);
    void Build(TDIB& dib, const TDispMetrics& m, const TVectorWheelLook& look,
               const TWheelPaintState& state);
    void BuildCapImages(TDIB& dib, const TDispMetrics& m, const TVectorWheelLook& look,
                        const TWheelPaintState& state);
    void Snap(const TDIB& dib, std::vector<std::uint32_t>& out) const;
    void Restore(TDIB& dib, const std::vector<std::uint32_t>& from) const;
    bool SameBackground(const TDIB& dib) const;
    // The cap over the value layer in `dib` from the images; false, with `dib` untouched,
    // when a pixel needs it drawn.
    bool CapFromImages(TDIB& dib) const;

    bool built_ = false, capReady_ = false, painted_ = false;
    double builtAt_ = 0; // the display position the rail was kept at
    int repaints_ = 0;   // since then, at that position
    std::uint32_t hits_ = 0, capHits_ = 0;
    TKey key_;
    TRect extent_;
    // Each image covers the extent, row by row.
    std::vector<std::uint32_t> background_, rail_, cap_, widest_, capWidest_;
    // Per pixel: 0 the cap must be drawn, 1 the cap's result is the same whatever lies beneath
    // (cap_), 2 the cap leaves the pixel as it is.
    std::vector<std::uint8_t> capKind_;
};

} // namespace tandem

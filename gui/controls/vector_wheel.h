// TBaseVectorWheel, what the vector knob and the vector slider share (ruler, rail colours,
// the vector option set), and TVectorWheel, the rotary knob drawn with antialiased vector
// shapes (knob_paint.h). The interaction is TCustomWheel's; painting reads its state.
//
// Index: [base] TBaseVectorWheel  [knob] TVectorWheel
#pragma once

#include "gui/controls/custom_wheel.h"
#include "gui/controls/knob_paint.h"

#include <functional>

namespace tandem {

// [base] -------------------------------------------------------------------------------------

class TBaseVectorWheel : public TCustomWheel {
public:
    explicit TBaseVectorWheel(TComponent* owner);

    TVectorWheelOptions VectorOptions() const { return vectorOptions_; }
    void SetVectorOptions(TVectorWheelOptions o);
    std::int32_t RulerBigSteps() const { return rulerBig_; }
    std::int32_t RulerSmallSteps() const { return rulerSmall_; }
    void SetRulerBigSteps(std::int32_t v) { SetByIndex(0, v); }
    void SetRulerSmallSteps(std::int32_t v) { SetByIndex(1, v); }
    // Index 0 the big ruler steps, 1 the small ones; rebuilds the ruler.
    void SetByIndex(int index, std::int32_t v);
    TColor RailColor() const { return railColor_; }
    TColor RailRingColor() const { return railRingColor_; }
    const std::vector<TRulerStep>& RulerSteps() const { return rulerSteps_; }

    void SetOptions(TWheelOptions options) override;

    // In this order in the slot table, after TCustomWheel's.
    virtual void SetRailColor(TColor c);
    virtual void SetRailRingColor(TColor c);
    // Re-derives the pause steps the ruler gives (wwRulerPauses, wwRulerPauses_Small), then
    // repaints.
    virtual void RulerChanged();
    // A designer aid: random styles.
    virtual void Randomize() {}
    // Re-measures the painted extent.
    virtual void LayoutChanged() {}

protected:
    // One of the shared drawing fields changed: descendants take it into their look.
    virtual void BaseLookChanged() { Invalidate(); }
    // The shared fields into a descendant's look record, and from one.
    template <typename Look> void CopyBaseTo(Look& look) const {
        look.VectorOptions = vectorOptions_;
        look.RailColor = railColor_;
        look.RailRingColor = railRingColor_;
        look.RulerSteps = rulerSteps_;
    }
    template <typename Look> void TakeBaseFrom(const Look& look) {
        vectorOptions_ = look.VectorOptions;
        railColor_ = look.RailColor;
        railRingColor_ = look.RailRingColor;
    }
    // What a paint pass of either descendant reads of the control.
    void FillPaintState(TVectorPaintState& s) const;
    void Loaded() override;

    TVectorWheelOptions vectorOptions_ = 0;
    std::int32_t rulerBig_ = 8, rulerSmall_ = 4;
    TColor railColor_ = 5064767;
    TColor railRingColor_ = clNone;
    std::vector<TRulerStep> rulerSteps_;
};

// [knob] -------------------------------------------------------------------------------------

class TVectorWheel : public TBaseVectorWheel {
public:
    explicit TVectorWheel(TComponent* owner);
    ~TVectorWheel() override;

    // The drawing fields (knob_paint.h names them); each setter repaints.
    const TVectorWheelLook& Look() const { return look_; }
    // Every drawing field at once, the vector options and rail colours included; the ruler
    // keeps coming from RulerBigSteps and RulerSmallSteps.
    void SetLook(const TVectorWheelLook& look);
    TVectorWheelPauseStepStyle PauseStepStyle() const { return look_.PauseStepStyle; }
    void SetPauseStepStyle(TVectorWheelPauseStepStyle s);
    TVectorWheelRailStyle RailStyle() const { return look_.RailStyle; }
    void SetRailStyle(TVectorWheelRailStyle s);
    TVectorWheelGearStyle GearStyle() const { return look_.GearStyle; }
    void SetGearStyle(TVectorWheelGearStyle s);
    TVectorWheelGearTexture GearTexture() const { return look_.GearTexture; }
    void SetGearTexture(TVectorWheelGearTexture t);
    TVectorWheelCapStyle CapStyle() const { return look_.CapStyle; }
    void SetCapStyle(TVectorWheelCapStyle s);
    TVectorWheelPointerStyle PointerStyle() const { return look_.PointerStyle; }
    void SetPointerStyle(TVectorWheelPointerStyle s);
    TColor FillColor() const { return look_.FillColor; }
    TColor FillPressedColor() const { return look_.FillPressedColor; }
    TColor GearColor() const { return look_.GearColor; }
    TColor CapColor() const { return look_.CapColor; }
    TColor CapPressedColor() const { return look_.CapPressedColor; }
    // 0 FillColor, 1 FillPressedColor, 2 GearColor (alpha forced to 255), 3 CapColor,
    // 4 CapPressedColor. (The ruler counts are SetRulerBigSteps and SetRulerSmallSteps.)
    void SetByIndex(int index, TColor v);
    void SetFillColor(TColor c) { SetByIndex(0, c); }
    void SetFillPressedColor(TColor c) { SetByIndex(1, c); }
    void SetGearColor(TColor c) { SetByIndex(2, c); }
    void SetCapColor(TColor c) { SetByIndex(3, c); }
    void SetCapPressedColor(TColor c) { SetByIndex(4, c); }
    // Color reads CapColor; writing it sets RailColor, GearColor and CapColor at once.
    TColor Color() const { return look_.CapColor; }
    void SetColor(TColor c);
    float GearSize() const { return look_.GearSize; }
    void SetGearSize(float v);
    float CapSize() const { return look_.CapSize; }
    void SetCapSize(float v);
    float DentSize() const { return look_.DentSize; }
    void SetDentSize(float v);
    float PointerDentSize() const { return look_.PointerDentSize; }
    void SetPointerDentSize(float v);
    float DentGap() const { return look_.DentGap; }
    void SetDentGap(float v);
    float GearShadowSize() const { return look_.GearShadowSize; }
    void SetGearShadowSize(float v);
    float CapShadowSize() const { return look_.CapShadowSize; }
    void SetCapShadowSize(float v);
    TVectorWheelDentCount DentCount() const { return look_.DentCount; }
    void SetDentCount(int v); // 1..28
    float StartAngle() const { return look_.StartAngle; }
    float EndAngle() const { return look_.EndAngle; }
    void SetStartAngle(float a);
    void SetEndAngle(float a);
    // StartAngle := (1.5 − x) π, EndAngle := (1.5 + x) π.
    void SetAngleSpan(float x);

    std::function<void(TObject* sender, TParams_VectorWheel& params)> OnAdjustParams;
    std::function<void(TObject* sender, TColor& color, float& sa, float& ea, float& a)>
        OnGhostVectorCircle;

    // Hit-testing centre (as drawn) and radius.
    void GetKnobGeometry(double& cx, double& cy, double& radius) const;
    void BuildFillArc(double& a0, double& a1) const;
    // 1 or 2: the static layers rendered once at glow level 0 or 1 and used while the glow
    // is there; 0 frees them.
    void SetCachedImage(int mode);
    const TKnobImageCache& CachedImage() const { return cache_; }
    // The layers kept between paints without a cached image.
    const TKnobLayerCache& Layers() const { return layers_; }
    // What the next paint pass reads.
    TWheelPaintState PaintState() const;

    Rect GetRect_Outside() override { return extent_; }
    void Paint() override;
    int ValueAtPoint(int x, int y, std::int32_t& v) override;
    int PauseMarkMode() override;
    int GetSideZone(int pos) override;
    void SetPressed(bool pressed) override;
    void SetPauseSteps(std::vector<std::int32_t> steps) override;
    void LayoutChanged() override;
    void Randomize() override;
    void ChangeScale(int m, int d) override;

protected:
    void BaseLookChanged() override;
    bool HitTestShape(int x, int y) override;
    void Resize() override;
    void Loaded() override;
    void WndProc(TMessage& m) override;

private:
    // The look changed: derived colours, the cached image and a repaint.
    void LookChanged(bool colours = false);
    TColor ParentBackground() const;

    TVectorWheelLook look_;
    TKnobImageCache cache_;
    TKnobLayerCache layers_;
    int cacheMode_ = 0;
    bool cacheStale_ = false;
    Rect extent_;
};

} // namespace tandem

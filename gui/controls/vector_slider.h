// TVectorSlider: the linear member of the wheel family, a handle moving along a straight
// rail (slider_paint.h draws it). The interaction is TCustomWheel's with the slider's own
// click-to-set, side zones around the handle and handle-only repaints.
#pragma once

#include "gui/controls/slider_paint.h"
#include "gui/controls/vector_wheel.h"

namespace tandem {

class TVectorSlider : public TBaseVectorWheel {
public:
    explicit TVectorSlider(TComponent* owner);

    const TVectorSliderLook& Look() const { return look_; }
    // Every drawing field at once, the vector options and rail colours included (the ruler
    // keeps coming from RulerBigSteps and RulerSmallSteps), sizes as they are given.
    void SetLook(const TVectorSliderLook& look);
    const TSliderLayout& Layout() const { return layout_; }
    TVectorSliderPauseStepStyle PauseStepStyle() const { return look_.PauseStepStyle; }
    void SetPauseStepStyle(TVectorSliderPauseStepStyle s);
    TVectorSliderRulerStyle RulerStyle() const { return look_.RulerStyle; }
    void SetRulerStyle(TVectorSliderRulerStyle s);
    TVectorSliderRailStyle RailStyle() const { return look_.RailStyle; }
    void SetRailStyle(TVectorSliderRailStyle s);
    TVectorSliderHandleStyle HandleStyle() const { return look_.HandleStyle; }
    void SetHandleStyle(TVectorSliderHandleStyle s); // re-lays out
    TVectorSliderPointerStyle PointerStyle() const { return look_.PointerStyle; }
    void SetPointerStyle(TVectorSliderPointerStyle s); // only repaints
    // 0 FillColor, 1 FillPressedColor, 2 HandleColor, 3 HandlePressedColor.
    void SetByIndex(int index, TColor v);
    void SetFillColor(TColor c) { SetByIndex(0, c); }
    void SetFillPressedColor(TColor c) { SetByIndex(1, c); }
    void SetHandleColor(TColor c) { SetByIndex(2, c); }
    void SetHandlePressedColor(TColor c) { SetByIndex(3, c); }
    std::int32_t HandleSize() const { return look_.HandleSize; }
    // The lowest bit comes from the display metrics' ThinLineSize.
    void SetHandleSize(std::int32_t v);
    void SetRailSize(std::int32_t v);
    void SetRailPressedSize(std::int32_t v);
    // The float layout and shape fields, in one go; re-lays out.
    void SetShape(float handleSizeAspect, float handlePinch, float handleMiddle, float handleBorder,
                  float handleCornerSize, float handleCornerAspect, float railOutline,
                  float rulerPan, float shadowSize);

    std::function<void(TObject* sender, TParams_VectorSlider& params)> OnAdjustParams;
    std::function<void(TObject* sender, TColor& color, TColor& pressedColor, TRect& r)>
        OnAdjustFilling;

    // The layout record and the painted extent for the current size and orientation.
    void DoLayout();
    TSliderPaintState PaintState() const;
    TRect HandleRect(double p) const;

    Rect GetRect_Outside() override { return extent_; }
    void Paint() override;
    int ValueAtPoint(int x, int y, std::int32_t& v) override;
    int GetSideZone(int pos) override;
    void AutoRepeatStep(int& interval) override;
    int PauseMarkMode() override;
    void SetPressed(bool pressed) override;
    void RulerChanged() override;
    void LayoutChanged() override { DoLayout(); }
    void ChangeScale(int m, int d) override;

protected:
    void DisplayPosChanged(double oldPos, double newPos) override;
    Point CursorReturn(Point pressed) override;
    void BaseLookChanged() override;
    void Resize() override;

private:
    void LookChanged(bool relayout);
    void AutoSize();
    // The drag axis is the travel (wwFlipOrientation turns it across).
    bool AxisAlongTravel() const;
    // A pointer coordinate on the drag axis as a layout y along the travel.
    double TravelPos(int pos) const;
    // The value that puts the handle at layout y.
    std::int32_t ValueAt(double y) const;

    TVectorSliderLook look_;
    TSliderLayout layout_;
    Rect extent_;
    bool autoSizing_ = false;
    // The display position the handle was last invalidated at (wwInvalidateHandle).
    double handleShown_ = 0;
};

} // namespace tandem

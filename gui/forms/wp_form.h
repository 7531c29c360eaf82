// WP forms: TCustomWPForm, the base of every form of the library (a non-client border model,
// minimum and maximum inner size, size steps, edge snapping, collapse to a caption and
// maximize handling), and TPluginSupportForm, the base of plug-in editor forms: created
// owner-less and never shown, its panel is what a host embeds.
//
// The geometry the forms answer with is also offered as plain functions, so that it can be
// checked without windows.
//
// GUI thread only.
#pragma once

#include "framework/forms.h"
#include "gui/controls/quick_canvas.h"
#include "gui/forms/wp_control.h"

#include <memory>
#include <vector>

namespace tandem {

// [SECTION] geometry

// The union of the work areas of all monitors, taken once.
const Rect& DesktopWorkArea();

// The hit-test code of the window point (x, y) of a w x h form with the non-client inset
// `border`; a fixed width or height gives no sizing along that axis.
LRESULT WPFormHitTest(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                      const TRect& border, bool widthFixed, bool heightFixed);

// SnapRect's edge codes.
enum TSnapEdge : int {
    seMove = 0,
    seLeft = 1,
    seRight = 2,
    seTop = 3,
    seTopLeft = 4,
    seTopRight = 5,
    seBottom = 6,
    seBottomLeft = 7,
    seBottomRight = 8
};

// What a snap of one form's rectangle measures against.
struct TSnapContext {
    std::vector<Rect> others; // the other snapping forms of the same parent
    Rect area;                // the parent's client rectangle, or the monitor's work area
    bool snap = false;        // screen snapping on, and Alt not held
    std::int32_t distance = 8;
    Point sizingSnap{1, 1}; // at most 1: no quantisation; 0 or below counts as 1
    Point minInner;         // the minimum inner size
    Point borderSum;        // left + right, top + bottom of the non-client inset
};

// Steps 2 to 4 of snapping a rectangle being moved (seMove) or sized by `edge`.
Rect SnapRectIn(int edge, Rect r, const TSnapContext& context);

// The inner size quantised to the step: max(0, (outer + step / 2 − border − min) rounded down
// to a multiple of step) + border + min. A step of 0 or below counts as 1.
std::int32_t QuantiseSize(std::int32_t outer, std::int32_t step, std::int32_t border,
                          std::int32_t minimum);

// [SECTION] TCustomWPForm

class TCustomWPForm : public TForm {
public:
    explicit TCustomWPForm(TComponent* owner);
    ~TCustomWPForm() override;

    TWPControlOptions Options = wpPlainBackground | wpMovable;

    const TRect& WindowBorder() const { return windowBorder_; }
    const TRect& NCBorder() const { return ncBorder_; }
    // Left/Top: minimum inner width/height; Right/Bottom: maximum. The setter caps the maximum
    // at 8192 scaled to the form's density and sets CaptionSize to the minimum.
    const TRect& MinMax() const { return minMax_; }
    void SetMinMax(const TRect& r);
    void SetDirectMinMax(const TRect& r) { minMax_ = r; }
    bool WidthFixed() const { return minMax_.Left >= minMax_.Right; }
    bool HeightFixed() const { return minMax_.Top >= minMax_.Bottom; }
    // The step of the inner size while sizing; 0 or below is taken as 1.
    Point SizingSnap() const { return sizingSnap_; }
    void SetSizingSnap(Point p) { sizingSnap_ = {std::max(p.x, 1), std::max(p.y, 1)}; }
    Point CaptionSize() const { return captionSize_; }
    void SetCaptionSize(Point p) { captionSize_ = p; }
    bool Captionized();
    bool Maximized() const { return WindowState() == wsMaximized; }
    bool UseWindowBorder() const { return useWindowBorder_; }
    Point ExpandedSize() const { return expandedSize_; }
    // The quick flag word of the form itself (bit 4: it is a paint root).
    std::uint32_t QuickOptions() const { return quickOptions_; }
    TQuickControlCanvasEx* QuickCanvas() const { return quickCanvas_; }
    // The inner size: the client area inside NCBorder.
    Point InnerSize();

    // Snapping of this form's rectangle (edge: TSnapEdge) against its siblings and its area.
    Rect SnapRect(int edge, Rect r);

    // In this order in the slot table.
    virtual void UpdateFrame();
    virtual void SetUseWindowBorder(bool on);
    virtual void SetWindowBorder(const TRect& r);
    virtual void GetInnerRect(Rect& out);
    virtual void UpdateWindowStyles();
    virtual bool WantsMouse() { return quickOptions_ & QuickOption::Solid; }
    virtual bool IsActivatable() { return Visible(); }
    virtual void StoreExpandedSize();
    virtual void SetCaptionizedEx(bool value, bool keepRight);
    virtual void SetMaximized(bool value);
    virtual void ClampPosition(std::int32_t& x, std::int32_t& y, std::int32_t width,
                               std::int32_t height);
    virtual void NoteActivation();
    virtual void FocusAsChild();

protected:
    void CreateWnd() override;
    void WndProc(TMessage& m) override;
    void PaintWindow(HDC dc) override;

private:
    void PositionChanging(WINDOWPOS& wp);

    TRect windowBorder_, ncBorder_;
    TRect minMax_{0, 0, 8192, 8192};
    Point sizingSnap_{1, 1};
    Point captionSize_;
    Point expandedSize_;
    bool useWindowBorder_ = true;
    std::uint32_t quickOptions_ = 0x200;
    TQuickControlCanvasEx* quickCanvas_ = nullptr; // owned through TControl's canvas slot
    bool inWheel_ = false;
};

// The last WP form activated while activatable; cleared on its deactivation and
// destruction.
TCustomWPForm* CurrentWPForm();

// [SECTION] TPluginSupportForm

class TPluginSupportForm : public TCustomWPForm {
public:
    explicit TPluginSupportForm(TComponent* owner);

    void SetFocus() override;
    // An editor is never pulled back onto the screen.
    void ClampPosition(std::int32_t&, std::int32_t&, std::int32_t, std::int32_t) override {}
    void Paint() override;

protected:
    void WndProc(TMessage& m) override;

private:
    bool inWheel_ = false;
    TKeyReflection keys_;
};

} // namespace tandem

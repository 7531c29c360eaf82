// Quick controls: controls that draw themselves in software into the bitmap of a paint
// pass. TQuickGraphicControl is the windowless root (knobs, sliders, switches, labels,
// bevels), TQuickWinControl the windowed one; TQuickCustomControl composes a whole subtree
// into one bitmap per paint pass (composition.h), and TExtraQuickCustomControl adds file
// drops. GUI thread only.
//
// Index:
//   [SECTION] helpers: generic options, capture, painting one control
//   [SECTION] TQuickGraphicControl
//   [SECTION] TQuickWinControl, TQuickCustomControl, TExtraQuickCustomControl
#pragma once

#include "framework/controls.h"
#include "gui/controls/quick_canvas.h"
#include "text/quick_font.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tandem {

// [SECTION] helpers

class TQuickGraphicControl;
class TQuickCustomControl;

// The quick flag word of any quick control (windowless, windowed, or a plug-in form that
// carries one); 0 for other controls. Setting it on another control does nothing.
std::uint32_t GetQuickOptions(TControl* control);
void SetQuickOptions(TControl* control, std::uint32_t options);
// The quick canvas of a control, or null.
TQuickControlCanvasEx* QuickCanvasOf(TControl* control);

// Explicit capture for buttons other than the left one: the control becomes the capture
// control (unless it is already) and is remembered; EndMouseCapture forgets it and releases
// the capture only when it is the remembered one.
void BeginMouseCapture(TControl* control);
void EndMouseCapture(TControl* control);
TControl* ExplicitCaptureControl();

// Paints a windowless control into `dib` at (x, y), outside any paint pass (pre-rendering);
// its GetRect_Outside is the clip.
void PaintControlToDIB(TControl* control, TDIB& dib, std::int32_t x, std::int32_t y);
// Has the composition root above `control` compose what lies beneath the control into `dib`,
// offset by (x, y) from the control's coordinates.
void PaintBehind(TControl* control, TDIB& dib, std::int32_t x, std::int32_t y);

// Opacity ramps of the disabled look: toward it (alpha 100) and back (256).
class TQuickFade {
public:
    float Level() const { return level_; }
    bool Running() const { return running_; }
    // True when a step must be registered.
    bool Start(bool towardsDisabled, bool showing);
    // One frame (k600, k300 the decay factors of 600 and 300 ms); true when finished.
    bool Step(double k600, double k300);
    std::int32_t Alpha() const;
    void Stop() { running_ = false; }

private:
    float level_ = 0;
    // The direction is kept apart from the level's sign: a level of −0.0 must not read as
    // "towards the disabled look".
    bool towardsDisabled_ = false;
    bool running_ = false;
};

// The Boolean properties that read and write one bit of the flag word, for both roots.
template <typename Self> class TQuickOptionFlags {
public:
    bool NoFlicker() const { return Has(QuickOption::NoFlicker); }
    void SetNoFlicker(bool v) { Set(QuickOption::NoFlicker, v); }
    bool Transparent() const { return Has(QuickOption::Transparent); }
    void SetTransparent(bool v) { Set(QuickOption::Transparent, v); }
    bool NoScroll() const { return Has(QuickOption::NoScroll); }
    void SetNoScroll(bool v) { Set(QuickOption::NoScroll, v); }
    bool PreciseHitTest() const { return Has(QuickOption::PreciseHitTest); }
    void SetPreciseHitTest(bool v) { Set(QuickOption::PreciseHitTest, v); }
    bool Solid() const { return Has(QuickOption::Solid); }
    void SetSolid(bool v) { Set(QuickOption::Solid, v); }
    bool HotMargins() const { return Has(QuickOption::HotMargins); }
    void SetHotMargins(bool v) { Set(QuickOption::HotMargins, v); }

private:
    bool Has(std::uint32_t bit) const {
        return (static_cast<const Self*>(this)->QuickOptions() & bit) != 0;
    }
    void Set(std::uint32_t bit, bool on) {
        auto* self = static_cast<Self*>(this);
        const std::uint32_t o = self->QuickOptions();
        self->SetQuickOptions(on ? o | bit : o & ~bit);
    }
};

// [SECTION] TQuickGraphicControl

class TQuickGraphicControl : public TGraphicControl,
                             public TQuickOptionFlags<TQuickGraphicControl> {
public:
    explicit TQuickGraphicControl(TComponent* owner);
    ~TQuickGraphicControl() override;

    std::uint32_t QuickOptions() const { return quickOptions_; }
    virtual void SetQuickOptions(std::uint32_t options);

    float FadeLevel() const { return fade_.Level(); }
    const Rect& HotRect() const { return hotRect_; }
    TQuickFont* QuickFont(); // created on first use
    bool HasQuickFont() const { return quickFont_ != nullptr; }
    TQuickControlCanvasEx* QuickCanvas() const { return canvas_; }
    const TDispMetrics& Metrics() const { return canvas_->Metrics(); }

    Rect GetClientRect() override;
    // With Solid and TouchTarget the touch engine hands the control its contacts.
    bool AcceptsTouch() const override;
    void Invalidate() override;
    // `r` in control coordinates, clipped to the painted area and to what of the control
    // shows (composition.h, InvalidateQuick).
    void InvalidateRect(const Rect& r);
    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool v) override;
    void ChangeScale(int m, int d) override;
    // A change repaints; crossing 256 or 0 re-lays the container's paint list.
    void SetPaintAlpha(std::int32_t alpha);
    // The disabled look's fade: towards it or back; jumps when the control is not showing.
    void StartFade(bool towardsDisabled);

    // In this order in the slot table.
    virtual void UpdateHotRect();
    virtual void SetQuickFont(const TQuickFont& font);
    virtual void FadeStep();

protected:
    void WndProc(TMessage& m) override;
    void Loaded() override;
    void MarginsChanged() override;
    void MouseCaptureLost() override;
    // With PreciseHitTest: whether (x, y) lies on what the control draws.
    virtual bool HitTestShape(int /*x*/, int /*y*/) { return true; }
    // The paint request of a windowless control: `dc` (moved to the control), `dib` the
    // container's bitmap in control coordinates when a container composes it.
    void PaintRequest(HDC dc, TDIB* dib);
    void QuickFontChanged();
    // For descendants that grow the hot rectangle in their UpdateHotRect.
    void SetHotRectValue(const Rect& r) { hotRect_ = r; }

private:
    void InvalidateAll();

    std::uint32_t quickOptions_ = kWindowlessQuickOptions;
    TQuickFade fade_;
    Rect hotRect_;
    std::unique_ptr<TQuickFont> quickFont_;
    TQuickControlCanvasEx* canvas_ = nullptr; // owned through TControl's canvas slot
};

// [SECTION] TQuickWinControl, TQuickCustomControl, TExtraQuickCustomControl

class TQuickWinControl : public TWinControl, public TQuickOptionFlags<TQuickWinControl> {
public:
    explicit TQuickWinControl(TComponent* owner);
    ~TQuickWinControl() override;

    std::uint32_t QuickOptions() const { return quickOptions_; }
    virtual void SetQuickOptions(std::uint32_t options);

    TQuickFont* QuickFont(); // created on first use
    bool HasQuickFont() const { return quickFont_ != nullptr; }
    // The quick canvas (TQuickCustomControl) or null.
    TQuickControlCanvasEx* QuickCanvas() const { return quickCanvas_; }

    std::function<void(TObject* sender, TControl* child, Rect& bounds)> OnAlignPosition;
    bool AcceptsTouch() const override;

protected:
    void CreateParams(TCreateParams& params) override;
    // The window takes raw touch when the system offers it: the touch engine hands the
    // contacts to the controls under them (WM_TOUCH).
    void CreateWnd() override;
    void WndProc(TMessage& m) override;
    void MouseCaptureLost() override;
    virtual void QuickOptionsChanged(std::uint32_t old);

    std::uint32_t quickOptions_ = kWindowedQuickOptions;
    std::unique_ptr<TQuickFont> quickFont_;
    TQuickControlCanvasEx* quickCanvas_ = nullptr; // set by TQuickCustomControl
};

class TQuickCustomControl : public TQuickWinControl {
public:
    explicit TQuickCustomControl(TComponent* owner);
    ~TQuickCustomControl() override;

    float FadeLevel() const { return fade_.Level(); }
    void StartFade(bool towardsDisabled);
    virtual void FadeStep();

    void Invalidate() override;
    // `r` in client coordinates: on the composition root above when this control is
    // composed, else on its own window.
    void InvalidateRect(const Rect& r);
    // The composition root this control paints through (itself when it is one), or null.
    TQuickCustomControl* CompositionRoot(Point* offset = nullptr);
    bool IsCompositionRoot() const { return quickOptions_ & QuickOption::CompositionRoot; }

    // The paint request: WM_PAINT with a device context (WParam) and the container's bitmap
    // (LParam) in client coordinates, or neither.
    void PaintRequest(HDC dc, TDIB* dib);

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& m) override;
    void QuickOptionsChanged(std::uint32_t old) override;

private:
    TQuickFade fade_;
};

class TExtraQuickCustomControl : public TQuickCustomControl {
public:
    using TFilesDroppedEvent =
        std::function<void(TObject* sender, const std::vector<std::u16string>& files, Point at)>;
    explicit TExtraQuickCustomControl(TComponent* owner);
    // While a handler is assigned the window accepts dropped files.
    void SetOnFilesDropped(TFilesDroppedEvent handler);
    const TFilesDroppedEvent& OnFilesDropped() const { return onFilesDropped_; }
    // What the window system's drop notification calls.
    void FilesDropped(const std::vector<std::u16string>& files, Point at);

protected:
    void CreateParams(TCreateParams& params) override;

private:
    TFilesDroppedEvent onFilesDropped_;
};

} // namespace tandem

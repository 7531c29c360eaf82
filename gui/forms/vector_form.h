// Vector forms: WP forms without a system frame. The whole window is client area; the form
// provides its frame look, moving and resizing by dragging, an animated active/inactive look
// and the platform glass frame itself.
//
//   TCustomWPForm > TUnpaintedWPForm > TVectorForm > TChildVectorForm (> TBaseGlassForm of the
//   popup menu window, gui/menus)
//
// The glass frame of this platform is a soft shadow of the window's outline, drawn by a
// translucent companion window just below it while the display blends per-pixel alpha (on X11:
// while a compositing manager runs); without that there is no glass, and nothing is drawn.
//
// Drag zones (HitZone): −2 none, 0 move, 1 left, 2 right, 3 top, 6 bottom and their sums for
// the corners, 0x100 added for the bottom-right grip. Drag states: none (−2) → move pending
// (0) or moving (−1) or resizing (1..8) → none on release or capture loss.
//
// GUI thread only.
#pragma once

#include "gui/forms/wp_form.h"

#include <cstdint>
#include <memory>

namespace tandem {

// [SECTION] glass frame

// The companion window that draws a form's shadow. Show places it below `form` with the
// form's screen rectangle; every change of the form's place calls Show again.
class TGlassFrame {
public:
    TGlassFrame();
    ~TGlassFrame();
    TGlassFrame(const TGlassFrame&) = delete;
    TGlassFrame& operator=(const TGlassFrame&) = delete;

    // The shadow's reach beyond the form in pixels, for a density scale.
    static std::int32_t Reach(float scale);
    void Show(HWND form, const Rect& screenRect, float scale, std::uint8_t opacity);
    void Hide();
    bool Visible() const;
    HWND Window() const { return window_; }

private:
    HWND window_ = 0;
    Rect formRect_;
    float scale_ = 1;
    std::uint8_t opacity_ = 255;
};

// [SECTION] TUnpaintedWPForm

class TUnpaintedWPForm : public TCustomWPForm {
public:
    explicit TUnpaintedWPForm(TComponent* owner);
    ~TUnpaintedWPForm() override;

    // A right click on a non-client area cancels the form while it is modal.
    bool CancelOnNCRightClick = true;
    // The control that shows the form's caption; the caption is copied there on change.
    TControl* CaptionControl() const { return captionControl_; }
    void SetCaptionControl(TControl* c) { captionControl_ = c; }

protected:
    void WndProc(TMessage& m) override;
    void Notification(TComponent* c, TOperation op) override;

private:
    TControl* captionControl_ = nullptr;
};

// [SECTION] TVectorForm

enum TVectorFormStyle : std::uint8_t { fsSober, fsFlat };

// Zone codes of HitZone.
inline constexpr int kZoneNone = -2, kZoneMoving = -1, kZoneMove = 0, kZoneGrip = 0x100;

class TVectorForm : public TUnpaintedWPForm {
public:
    explicit TVectorForm(TComponent* owner);
    ~TVectorForm() override;

    TVectorFormStyle Style = fsSober;
    TNotifyEvent OnFocusFX;

    float Highlight() const { return highlight_; }
    float Activity() const { return activity_; }
    float Reveal() const { return reveal_; }
    int DragZone() const { return dragZone_; }
    // The form colour brightened by inactivity: what the background is painted with.
    TColor BackgroundColor() const;

    // In this order in the slot table, after those of TCustomWPForm.
    virtual int HitZone(int x, int y);
    virtual void DragTo(TControl* control, TShiftState shift, int x, int y);

    // Glass: on unless maximized, inside a parent control, or wpNoGlass; for forms that are not
    // glass sheets only with the shared glass setting (which this platform does not offer).
    virtual bool GlassWanted();
    // Re-evaluates the glass frame (after a move, a size or a change of the window).
    void UpdateGlass();
    bool GlassShown() const { return glass_ && glass_->Visible(); }
    // Whether the form is a glass sheet (TBaseGlassForm): glass whatever the shared setting.
    bool GlassSheet = false;

    // One frame of the active-look fades (the registered animation step).
    void FocusStep();

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& m) override;
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseCaptureLost() override;
    // Touch: a pan drags as a touch drag (a move, or a resize from a top corner when it
    // begins near the left or right edge); a two-finger tap maximizes or restores, a wide
    // one closes. Only the gestures in Touch.InteractiveGestures come (none at first; a
    // one-finger pan also needs the single-finger options).
    void DoGesture(const TGestureEventInfo& info, bool& handled) override;
    // The glass frame's opacity (a glass sheet passes its window opacity).
    virtual std::uint8_t GlassOpacity() { return 255; }
    void EndDrag();
    // Starts a drag in `zone` at (x, y); false when the form cannot move or size so.
    bool BeginDrag(int zone, TShiftState shift, int x, int y);
    void StartFocusFade();
    std::unique_ptr<TGlassFrame> glass_;

private:
    float highlight_ = 0, activity_ = 0, reveal_ = 1;
    int brighten_ = 4;
    int dragZone_ = kZoneNone;
    Point dragAnchor_;     // pointer offset from the form's corner (move) or start point
    Rect dragStartBounds_; // the bounds when a resize began
    Point dragStartScreen_;
    bool focusAnimating_ = false;
};

// [SECTION] TChildVectorForm

class TChildVectorForm : public TVectorForm {
public:
    explicit TChildVectorForm(TComponent* owner);

protected:
    void WndProc(TMessage& m) override;
};

// The zone cursor (a system cursor number) of a HitZone code.
TCursor ZoneCursor(int zone);

} // namespace tandem

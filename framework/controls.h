// Controls: TControl (bounds, parent, visibility, hints, mouse events, canvas, painting
// hooks), TWinControl (a window handle, children, focus, keys, a window procedure that
// descendants override), TGraphicControl (windowless, paints on its parent) and
// TCustomControl (windowed with a canvas and Paint).
//
// Messages: every control has a WndProc(TMessage&) that descendants override and pass on.
// A windowed control's window messages arrive there through the window system; mouse
// messages over a windowless child (or for the control holding the capture) are handed on
// to that child in its own coordinates, and WM_PAINT reaches windowless children with the
// device context in WParam, moved to the child and clipped to it.
//
// Mouse capture: a left press on a control with csCaptureMouse captures the mouse for it,
// and only the left button's release ends that; other buttons pressed and released while
// the left is held leave it. A control that loses the capture any other way (another
// control or window takes it, its window is hidden, disabled or destroyed, the window
// system ends the grab, WM_CANCELMODE, the control is hidden, disabled or removed) hears it
// once, in MouseCaptureLost. A control that gives it up itself (SetMouseCapture(false)) is
// not told.
//
// Wheel: WM_MOUSEWHEEL goes to the control holding the capture, else to the control under
// the pointer (windowless children included), as CM_MOUSEWHEEL with the wheel message's
// parameters (WParam: MK_ keys in the low word, the signed delta, 120 a notch, in the high
// word; LParam: the screen point). DoMouseWheel answers whether it took it; a windowless
// control's parent is offered what it leaves, then the parent windows.
//
// Index:
//   [SECTION] types and helpers
//   [SECTION] TControl
//   [SECTION] TWinControl
//   [SECTION] TGraphicControl, TCustomControl
//
// Sources: controls.cpp (helpers, TGraphicControl, TCustomControl), control.cpp (TControl),
// win_control.cpp (TWinControl); their shared state is in controls_internal.h.
#pragma once

#include "framework/classes.h"
#include "framework/gestures.h"
#include "framework/graphics.h"
#include "platform/window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tandem {

// [SECTION] types and helpers
class TWinControl;
class TPopupMenu;

enum TMouseButton { mbLeft, mbRight, mbMiddle, mbX1, mbX2 };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The edges of its parent's client area a control keeps its distance to when the parent
// changes size. Both edges of an axis: the control stretches; neither: its centre keeps its
// proportional place.
using TAnchors = std::uint8_t;
inline constexpr TAnchors akLeft = 0x1, akTop = 0x2, akRight = 0x4, akBottom = 0x8;

// Four distances (never negative): Margins around a control, kept free when it is aligned
// with AlignWithMargins; Padding inside a windowed control, kept free of aligned children.
class TControlMargins : public TObject {
public:
    explicit TControlMargins(int all) : left_(all), top_(all), right_(all), bottom_(all) {}
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Right() const { return right_; }
    int Bottom() const { return bottom_; }
    void SetLeft(int v) { SetBounds(v, top_, right_, bottom_); }
    void SetTop(int v) { SetBounds(left_, v, right_, bottom_); }
    void SetRight(int v) { SetBounds(left_, top_, v, bottom_); }
    void SetBottom(int v) { SetBounds(left_, top_, right_, v); }
    void SetBounds(int left, int top, int right, int bottom);
    std::function<void(TObject*)> OnChange;

private:
    int left_, top_, right_, bottom_;
};

// Cursor numbers: negative ones are the system's, positive ones are registered with the
// screen (TScreen::SetCursors).
using TCursor = std::int16_t;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                         crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9,
                         crUpArrow = -10, crHourGlass = -11, crNo = -18, crHandPoint = -21,
                         crSizeAll = -22;

// Control style (what a control is) and control state (what it is doing).
using TControlStyle = std::uint32_t;
inline constexpr TControlStyle csAcceptsControls = 0x1, csCaptureMouse = 0x2, csClickEvents = 0x8,
                               csFramed = 0x10, csSetCaption = 0x20, csOpaque = 0x40,
                               csDoubleClicks = 0x80, csReplicatable = 0x200, csNoStdEvents = 0x400,
                               csReflector = 0x1000, csParentBackground = 0x4000,
                               csQuickTransparent = 0x80000;
using TControlState = std::uint32_t;
inline constexpr TControlState csLButtonDown = 0x1, csClicked = 0x2, csPalette = 0x4,
                               csReadingState = 0x8, csFocusing = 0x20, csCreating = 0x40,
                               csPaintCopy = 0x80, csCustomPaint = 0x100,
                               csDestroyingHandle = 0x200, csAlignmentNeeded = 0x800;

using TNotifyEvent = std::function<void(TObject* sender)>;
using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TMouseWheelEvent = std::function<void(TObject* sender, TShiftState shift, int delta,
                                            Point mousePos, bool& handled)>;
using TContextPopupEvent = std::function<void(TObject* sender, Point mousePos, bool& handled)>;
using TKeyEvent = std::function<void(TObject* sender, std::uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char16_t& key)>;

// The control that holds the mouse capture (windowless ones through their parent window).
TControl* GetCaptureControl();
// Gives the capture to `control` (nullptr: to nobody); the control that held it hears
// MouseCaptureLost. When the window system refuses the capture, nothing changes.
void SetCaptureControl(TControl* control);
// The control under a screen point: the window there, then its topmost windowless child at
// that point (the drag-target search).
TControl* FindDragTarget(Point screen, bool allowDisabled);
// a * b / c rounded half away from zero, as the system's MulDiv; -1 when c is 0.
int MulDiv(int a, int b, int c);
// The long part of a hint "short|long" (the whole hint when it has no bar).
std::u16string GetLongHint(const std::u16string& hint);
std::u16string GetShortHint(const std::u16string& hint);

// [SECTION] TControl
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    Rect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    virtual void SetBounds(int left, int top, int width, int height);
    // Sets the bounds without the parent re-aligning its children (auto-sizing controls).
    void SetBoundsNoAlign(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual Rect GetClientRect();
    int ClientWidth() { return GetClientRect().Width(); }
    int ClientHeight() { return GetClientRect().Height(); }
    TAlign Align() const { return align_; }
    void SetAlign(TAlign a);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors a);
    TControlMargins* Margins() { return &margins_; }
    bool AlignWithMargins() const { return alignWithMargins_; }
    void SetAlignWithMargins(bool v);
    // While on, the control takes the size CanAutoSize asks for (its left and top stay)
    // whenever what it measures changes.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    void AdjustSize();

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible, and every parent up to a window of its own or a foreign parent too.
    virtual bool Showing() const;
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool v);

    std::u16string Hint;
    bool ShowHint() const;
    void SetShowHint(bool v) {
        showHint_ = v;
        ParentShowHint = false;
    }
    bool ParentShowHint = true;
    const std::u16string& Caption() const { return caption_; }
    // Tells the control (CM_TEXTCHANGED): a windowed one retitles its window, a windowless
    // one repaints, an auto-sizing one measures itself again.
    void SetCaption(const std::u16string& caption);
    TColor Color() const { return color_; }
    // An own colour: ParentColor goes off; a change is told (CM_COLORCHANGED), and children
    // that follow their parent's colour take it.
    void SetColor(TColor c);
    bool ParentColor() const { return parentColor_; }
    // On: the control takes its parent's colour now and follows its changes.
    void SetParentColor(bool v);
    TFont* Font() { return &font_; }
    bool ParentFont = true;
    TCursor Cursor() const { return cursor_; }
    // Tells the control (CM_CURSORCHANGED); the pointer over it shows the new one at once.
    void SetCursor(TCursor c);
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);

    TControlStyle ControlStyle = csCaptureMouse | csClickEvents | csDoubleClicks;
    TControlState ControlState = 0;
    // Opacity the control is composed with: 256 or more opaque, 1..255 blended, 0 or less
    // not drawn.
    std::int32_t PaintAlpha = 256;

    // Every control owns its canvas; quick controls replace it with their own.
    TCanvas* Canvas() { return canvas_.get(); }
    void SetCanvas(std::unique_ptr<TCanvas> canvas);

    bool MouseCapture() const { return GetCaptureControl() == this; }
    void SetMouseCapture(bool v);

    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;
    // From this control's coordinates into those of `parent` (default: its parent).
    Point ClientToParent(Point p, TWinControl* parent = nullptr) const;

    // Scales the control by M / D: its bounds (edges scaled, so neighbours stay
    // neighbours) and its own font (not one that follows the parent).
    virtual void ChangeScale(int m, int d);

    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual void WndProc(TMessage& m);
    virtual void DefaultHandler(TMessage& m);

    virtual void Invalidate();
    void Repaint();
    virtual void Update();
    void BringToFront();
    void SendToBack();

    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnClick, OnDblClick, OnMouseEnter, OnMouseLeave, OnResize;
    TContextPopupEvent OnContextPopup;
    std::function<void(TObject*)> OnTouch;
    TGestureEvent OnGesture;

    // Touch (gestures.h): the gestures the control takes and its tablet options.
    TTouchManager Touch;
    // The tablet options that hold for the control (its parent's with ParentTabletOptions).
    TTabletOptions EffectiveTabletOptions() const;
    // Whether touch contacts that land on the control are its own (the touch engine's).
    virtual bool AcceptsTouch() const { return false; }

    // In this order in the slot table of the quick controls.
    virtual void DoTouch();
    virtual void Paint() {}
    virtual Rect GetRect_Opacity();
    virtual Rect GetRect_Outside();
    virtual Region GetRgn_BaseClip();

protected:
    void Notification(TComponent* c, TOperation op) override;
    void FreeDeferred() override;
    void Destroying() override;
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void Click();
    virtual void DblClick();
    virtual bool DoMouseWheel(TShiftState shift, int delta, Point mousePos);
    virtual void DoContextPopup(Point mousePos, bool& handled);
    // A gesture of the control's InteractiveGestures; the default fires OnGesture. Unhandled,
    // it goes on to the parent with igoParentPassthrough.
    virtual void DoGesture(const TGestureEventInfo& info, bool& handled);
    // The capture ended without the control giving it up (see the header). The default
    // lets go of a left button still held on the control as a release at (-1, -1), where
    // no click lands, so MouseUp runs once.
    virtual void MouseCaptureLost();
    // The size the control's content needs while AutoSize is on; false when it has none to
    // ask for (the size stays).
    virtual bool CanAutoSize(int& newWidth, int& newHeight);
    // Margins changed: the parent aligns again when the control is aligned with them.
    virtual void MarginsChanged();
    // Remembers where the control sits in its parent, for its anchors.
    void UpdateAnchorRules();
    void TranslateTexts(const TTextTranslator& translate) override;
    virtual void Resize();
    virtual void MouseEnter();
    virtual void MouseLeave();
    // Invalidates `r` (control coordinates) where the control shows.
    void InvalidateControlRect(const Rect& r, bool erase);
    virtual void VisibleChanging() {}

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;

private:
    void HandleMouse(TMessage& m);
    // Parent bookkeeping after the bounds changed: anchors and the parent's auto-size.
    void BoundsChanged();
    // Tells `holder`, which lost the capture, unless it is going anyway.
    static void TellCaptureLost(TControl* holder);
    TPopupMenu* popupMenu_ = nullptr;
    TCursor cursor_ = crDefault;
    TAlign align_ = alNone;
    TAnchors anchors_ = akLeft | akTop;
    bool showHint_ = false;
    bool parentColor_ = false;
    bool alignWithMargins_ = false;
    bool autoSize_ = false;
    bool adjustingSize_ = false;
    TColor color_ = clBtnFace;
    std::u16string caption_;
    TControlMargins margins_{3};
    // The bounds and the parent's client size the anchors measure from.
    Rect anchorBounds_;
    Point anchorClient_;
    bool anchorValid_ = false;
    TFont font_;
    std::unique_ptr<TCanvas> canvas_;
    friend class TWinControl;
    friend void SetCaptureControl(TControl* control);
};

// [SECTION] TWinControl
struct TCreateParams {
    std::string Caption;
    std::uint32_t Style = 0, ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = 0;
    std::uint32_t ClassStyle = CS_DBLCLKS;
    HCURSOR ClassCursor = IDC_ARROW;
    std::string WinClassName;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // Creates the window on first use (and the parents' before it).
    HWND Handle();
    bool HandleAllocated() const { return handle_ != 0; }
    void HandleNeeded();
    void DestroyHandle();
    void RecreateWnd();
    // A window that is not a control of ours as the parent (the host's, or a form's own
    // window); only while the control has no parent control.
    HWND ParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND window);
    static TWinControl* FindControl(HWND window);

    // Kept free of aligned children; a change aligns them again.
    TControlMargins* Padding() { return &padding_; }

    int ControlCount() const { return int(controls_.size()); }
    // Children in painting order: the last is on top.
    TControl* Controls(int index) const { return controls_.at(std::size_t(index)); }
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);
    // The topmost visible child at `p` (client coordinates).
    TControl* ControlAtPos(Point p, bool allowDisabled, bool allowWinControls = false);
    void Broadcast(TMessage& m);

    void SetBounds(int left, int top, int width, int height) override;
    Rect GetClientRect() override;
    bool Showing() const override;
    // Children first, then the control itself.
    void ChangeScale(int m, int d) override;
    // Scales the children and the size, keeping the control's own place.
    void ScaleBy(int m, int d);
    void SetVisible(bool v) override;
    void SetEnabled(bool v) override;
    void Invalidate() override;
    void Update() override;

    virtual bool CanFocus();
    bool Focused();
    virtual void SetFocus();
    bool TabStop = false;

    void WndProc(TMessage& m) override;
    void DefaultHandler(TMessage& m) override;

    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter, OnExit;

    // Runs OnKeyDown (and the key preview of the form) for a key message; true when a
    // handler consumed the key (set it to 0).
    bool DoKeyDown(TMessage& m);
    bool DoKeyUp(TMessage& m);
    bool DoKeyPress(TMessage& m);

protected:
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    virtual void DestroyWnd();
    virtual void CreateHandle();
    virtual void KeyDown(std::uint16_t& key, TShiftState shift);
    virtual void KeyUp(std::uint16_t& key, TShiftState shift);
    virtual void KeyPress(char16_t& key);
    virtual void PaintWindow(HDC dc);
    // Paint() with the control's canvas drawing on `dc`: PaintWindow of controls that paint.
    void PaintOnCanvas(HDC dc);
    void PaintControls(HDC dc, TControl* first);
    void PaintHandler(TMessage& m);
    // Places the aligned children in `rect` (the client area inside the padding).
    virtual void AlignControls(Rect& rect);
    // Anchored children first, then the aligned ones.
    void Realign();
    // The extent of the visible unaligned children and the padding.
    bool CanAutoSize(int& newWidth, int& newHeight) override;
    void UpdateShowing();
    void Destroying() override;
    // Forgets `c` wherever a form remembers it as its active control.
    static void ForgetActive(TControl* c);

    HWND handle_ = 0;
    HWND parentWindow_ = 0;
    std::vector<TControl*> controls_;

private:
    static LRESULT InitialWndProc(HWND, UINT, WPARAM, LPARAM);
    void MainWndProc(TMessage& m);
    bool ForwardMouse(TMessage& m);
    bool RouteWheel(TMessage& m);
    // gestures.cpp: the system's questions and gestures for the control under a contact.
    TControl* ControlAtScreen(Point screen);
    void GestureNotify(TMessage& m);
    void Gesture(TMessage& m);
    void TabletQuery(TMessage& m);
    void UpdateMouseControl(TControl* now);
    void AnchorControls();
    // The client area changed without a resize (a window made or gone, a scaling pass):
    // the children's anchors measure from here.
    void RebaseAnchors();
    TControlMargins padding_{0};
    bool anchoring_ = false;
    TControl* gestureTarget_ = nullptr; // the control a running gesture goes to
    friend class TControl;
};

// [SECTION] TGraphicControl, TCustomControl
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner);
    void WndProc(TMessage& m) override;
};

class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner);

protected:
    void PaintWindow(HDC dc) override;
};

} // namespace tandem

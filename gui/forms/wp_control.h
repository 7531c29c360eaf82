// WP panels: TWPControl, a windowed quick control that paints a tiled wallpaper or a colour,
// may draw its own non-client frame and keeps child WP forms glued to its edges; and
// TWPControlForm, the painting root of the quick controls placed on it, which passes the
// keys they leave to its parent window. An editor's panel is a TWPControlForm: it is the
// window a host embeds (AttachToHostWindow) and gets back (ReturnToForm).
//
// GUI thread only.
#pragma once

#include "graphics/dib.h"
#include "gui/controls/quick_controls.h"

#include <cstdint>

namespace tandem {

class TCustomForm;

// Options of panels and WP forms (16 bits).
using TWPControlOptions = std::uint16_t;
inline constexpr TWPControlOptions wpPlainBackground = 1 << 0, wpNoFlickerSizing = 1 << 1,
                                   wpWheelOnCapture = 1 << 2, wpSnapChildren = 1 << 3,
                                   wpNoBorderAnimOnShow = 1 << 4, wpNoFocusAnim = 1 << 5,
                                   wpNoGlass = 1 << 6, wpNoBlur = 1 << 7,
                                   wpNoMaximizedBorder = 1 << 8, wpSnapHResize = 1 << 9,
                                   wpSnapVResize = 1 << 10, wpMovable = 1 << 11,
                                   wpNoMoveFromClient = 1 << 12;

// The reflected key-down and key-up (CN_KEYDOWN, CN_KEYUP): when nothing answered yet, the
// key event chain (a parent form's key preview, then the control's own events) runs, and
// the answer is 1 when a handler consumed the key. A key left unconsumed is then dispatched
// as the window message as well; its chain has run already and must not run twice.
class TKeyReflection {
public:
    void Reflected(TWinControl& control, TMessage& m);
    // Whether `m` (a WM_ key message) is the one whose chain ran unconsumed; forgets it.
    bool ChainRan(const TMessage& m);

private:
    TMessage pending_;
    bool hasPending_ = false;
};

class TWPControl : public TExtraQuickCustomControl {
public:
    explicit TWPControl(TComponent* owner);
    ~TWPControl() override;

    TWPControlOptions Options() const { return options_; }
    void SetOptions(TWPControlOptions o) { options_ = o; }
    // Fixed edges of the wallpaper's nine-patch.
    const TRect& Border() const { return border_; }
    void SetBorder(const TRect& r);
    // The panel's own non-client frame; the wallpaper continues through it seamlessly.
    const TRect& WindowBorder() const { return windowBorder_; }
    void SetWindowBorder(const TRect& r);
    Point WallpaperOffset() const { return wallpaperOffset_; }
    // The owned picture; SetWallPaper copies `paper` into it. After changing the bitmap
    // in place, call WallPaperChanged.
    const TDIBmp& WallPaper() const { return wallPaper_; }
    TDIBmp& WallPaper() { return wallPaper_; }
    void SetWallPaper(const TDIB& paper);
    void WallPaperChanged();
    // Opacity 0..256 of the colour fill used when there is no wallpaper.
    std::int32_t FillAlpha() const { return fillAlpha_; }
    void SetFillAlpha(std::int32_t a);

    TNotifyEvent OnMove;
    // When assigned, replaces the panel's own background painting.
    TNotifyEvent OnPaint;

    void Paint() override;
    void ChangeScale(int m, int d) override;
    // The nine-patch (or the colour fill) onto `dib` in its drawing coordinates, as the
    // panel of size width x height, from the wallpaper offset `offset`, within the clip.
    void PaintWallpaper(TDIB& dib, Point offset);
    // The same onto a device context, within its clip box.
    void PaintWallpaper(HDC dc, std::int32_t width, std::int32_t height, Point offset);

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& m) override;

private:
    void PaintFrame();
    void SnapChildren(std::int32_t newWidth, std::int32_t newHeight);

    TWPControlOptions options_ = 0;
    TRect border_;
    TRect windowBorder_;
    Point wallpaperOffset_;
    TDIBmp wallPaper_;
    std::int32_t fillAlpha_ = 256;
};

class TWPControlForm : public TWPControl {
public:
    explicit TWPControlForm(TComponent* owner);

protected:
    void WndProc(TMessage& m) override;

private:
    bool inWheel_ = false;
    TKeyReflection keys_;
};

// The client area of a non-client frame: `window` shrunk by `border` on each side, never
// inside out.
Rect ShrinkBy(const Rect& window, const TRect& border);

// Sends the wheel message `m` (WM_MOUSEWHEEL) to the control under its screen point, or runs
// `self`'s own wheel handling; swallows it while any window holds the mouse capture. The
// wheel routing of panels and plug-in forms: the wheel turns the knob under the pointer,
// whichever control has the keyboard focus. `guard` keeps a dispatch from re-entering.
void RouteWheelToPointer(TWinControl& self, TMessage& m, bool& guard);

// For a key message the control's handling left unconsumed (its code still there): the same
// message goes on to the window the control is in, the host's for an embedded panel.
void ForwardUnconsumedKey(TWinControl& control, const TMessage& m);

// The panel leaves its parent control and becomes a child window of `parentWindow`
// (0: it is hidden first, and then has no parent window). The caller reads its handle anew.
void AttachToHostWindow(TWinControl* panel, HWND parentWindow);
// The panel goes back under `form`'s own window (no form: as AttachToHostWindow(panel, 0)
// without hiding it).
void ReturnToForm(TWinControl* panel, TCustomForm* form);

} // namespace tandem

/*
 * Paints a panel's colour or nine-patch wallpaper, keeps child forms attached to its edges when it
 * is resized, and passes on wheel and key input. Client and frame painting both build a layout for
 * TileWallpaper, and wallpaperOffset_ makes them read one continuous picture. SnapChildren must
 * run from WM_WINDOWPOSCHANGING, while width_ and height_ still hold the old size. In
 * TWPControlForm a key reflected to the control is remembered if unused, recognised when its plain
 * message follows, and then sent to the parent window.
 */
#include "gui/forms/wp_control.h"

#include "framework/forms.h"
#include "graphics/colors.h"
#include "graphics/dib_blit.h"
#include "gui/forms/wallpaper.h"
#include "gui/forms/wp_form.h"

#include <algorithm>

namespace tandem {

namespace {

bool IsKeyMessage(UINT msg) {
    return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP;
}

bool AllZero(const TRect& r) {
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

// While one child form after another is set, the panel's window updates are held, once.
class UpdateLock {
public:
    explicit UpdateLock(TWinControl& panel) : panel_(panel) {}
    ~UpdateLock() {
        if (!locked_) return;
        SendMessage(panel_.Handle(), WM_SETREDRAW, 1, 0);
        // Changes made while redraw was off were not drawn, so the panel, its children and its
        // frame are all invalidated.
        RedrawWindow(panel_.Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
    }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    void Take() {
        // Calls after the first do nothing, so the lock can be asked for child by child and is
        // released once, at the end of the scope.
        if (locked_ || !panel_.HandleAllocated()) return;
        SendMessage(panel_.Handle(), WM_SETREDRAW, 0, 0);
        locked_ = true;
    }

private:
    TWinControl& panel_;
    bool locked_ = false;
};

} // namespace

// ---- TWPControl --------------------------------------------------------------------------

TWPControl::TWPControl(TComponent* owner) : TExtraQuickCustomControl(owner) {}

TWPControl::~TWPControl() = default;

void TWPControl::CreateParams(TCreateParams& params) {
    TExtraQuickCustomControl::CreateParams(params);
    // The paint covers the whole area; a resize needs no full redraw of its own.
    params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TWPControl::SetBorder(const TRect& r) {
    if (r == border_) return;
    border_ = r;
    Invalidate();
}

void TWPControl::SetWindowBorder(const TRect& r) {
    if (r == windowBorder_) return;
    windowBorder_ = r;
    // The client area begins this far inside the window, so its wallpaper has to be read from the
    // same point to join the frame's.
    wallpaperOffset_ = {r.Left, r.Top};
    // SWP_FRAMECHANGED brings a WM_NCCALCSIZE, where the new border takes effect; the other flags
    // leave place, size, z-order and activation alone.
    if (HandleAllocated())
        SetWindowPos(handle_, 0, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
}

void TWPControl::SetWallPaper(const TDIB& paper) {
    wallPaper_.Assign(paper);
    WallPaperChanged();
}

void TWPControl::WallPaperChanged() {
    // RDW_FRAME includes the window border, which shows wallpaper too and would keep the old
    // picture after a client repaint alone.
    if (HandleAllocated()) RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    Invalidate();
}

void TWPControl::SetFillAlpha(std::int32_t a) {
    if (a == fillAlpha_) return;
    fillAlpha_ = a;
    Invalidate();
}

void TWPControl::Paint() {
    // A handler replaces the built-in painting altogether, wallpaper included.
    if (OnPaint) {
        OnPaint(this);
        return;
    }
    if (TDIB* dib = QuickCanvas()->DIB) {
        PaintWallpaper(*dib, wallpaperOffset_);
    } else if (HDC dc = Canvas()->Handle()) {
        const Rect client = GetClientRect();
        PaintWallpaper(dc, client.Width(), client.Height(), wallpaperOffset_);
    }
}

void TWPControl::PaintWallpaper(TDIB& dib, Point offset) {
    const TRect clip = dib.ClipRect;
    if (wallPaper_.Empty()) {
        // With an alpha of 0 nothing is drawn and the DIB keeps what it already holds.
        if (fillAlpha_ > 0) dib.FillRect(clip, ToDIBColor(ColorToRGB(Color())), fillAlpha_);
        return;
    }
    const Rect client = GetClientRect();
    // The layout gets the full client size and the clip separately, so the pieces fall in the same
    // places when only part of the panel is repainted.
    TWallpaperLayout layout{
        client.Width(), client.Height(), wallPaper_.Width(), wallPaper_.Height(),
        border_,        offset.x,        offset.y,           clip};
    TileWallpaper(layout, [&](const TWallpaperPiece& piece) {
        // The qualified name picks TDIB's own CopyTo, even if the wallpaper's class declares
        // another.
        wallPaper_.TDIB::CopyTo(dib, piece.x, piece.source, piece.y);
    });
}

void TWPControl::PaintWallpaper(HDC dc, std::int32_t width, std::int32_t height, Point offset) {
    Rect box;
    if (GetClipBox(dc, &box) == NULLREGION) return;
    if (wallPaper_.Empty()) {
        // Always solid: fillAlpha_ counts only when painting into a DIB.
        FillSolidRect(dc, box, ColorToRGB(Color()));
        return;
    }
    TWallpaperLayout layout{
        width,   height,   wallPaper_.Width(), wallPaper_.Height(),
        border_, offset.x, offset.y,           TRect{box.left, box.top, box.right, box.bottom}};
    // A 32-bit wallpaper can carry an alpha channel and is blended; other depths are copied as
    // they are.
    const bool blend = wallPaper_.BitCount() == 32;
    TileWallpaper(layout, [&](const TWallpaperPiece& piece) {
        if (blend)
            AlphaBlendToDC(wallPaper_, dc, piece.x, 255, piece.source, piece.y);
        else
            DrawToDC(static_cast<const TDIB&>(wallPaper_), dc, piece.x, piece.source, piece.y);
    });
}

// The frame shows the wallpaper from its top-left corner, over the whole window, so that the
// client painting (offset by WindowBorder) continues it.
void TWPControl::PaintFrame() {
    if (AllZero(windowBorder_) || !HandleAllocated()) return;
    // A window DC starts at the window's own corner and includes the border, which a client DC
    // would leave out.
    HDC dc = GetWindowDC(handle_);
    if (!dc) return;
    Rect window, client;
    ::tandem::GetWindowRect(handle_, &window);
    ::tandem::GetClientRect(handle_, &client);
    // The window system hands no update region with the request: the client area is cut out.
    ExcludeClipRect(dc, windowBorder_.Left, windowBorder_.Top, windowBorder_.Left + client.Width(),
                    windowBorder_.Top + client.Height());
    PaintWallpaper(dc, window.Width(), window.Height(), {0, 0});
    ReleaseDC(handle_, dc);
}

void TWPControl::ChangeScale(int m, int d) {
    // Equal values change nothing, and a zero `d` would divide by zero below.
    if (m != d && d != 0) {
        if (!wallPaper_.Empty()) {
            wallPaper_.SetPPI(std::max(96, QuickCanvas()->Metrics().PPI), 0);
        }
        // Multiplied in 64 bits so that the product cannot overflow. The quotient is cut towards
        // zero: 5 scaled by 144 / 96 gives 7.
        const auto scale = [m, d](std::int32_t v) { return std::int32_t(std::int64_t(v) * m / d); };
        border_ = {scale(border_.Left), scale(border_.Top), scale(border_.Right),
                   scale(border_.Bottom)};
        wallpaperOffset_ = {scale(wallpaperOffset_.x), scale(wallpaperOffset_.y)};
    }
    TExtraQuickCustomControl::ChangeScale(m, d);
}

void TWPControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_NCCALCSIZE: {
        auto* nc = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
        // rgrc[0] is the first field of the structure, so this also works when the message carries
        // just a single rectangle.
        nc->rgrc[0] = ShrinkBy(nc->rgrc[0], windowBorder_);
        m.Result = 0;
        return;
    }
    case WM_NCPAINT:
        PaintFrame();
        m.Result = 0;
        return;
    case WM_ERASEBKGND:
        m.Result = 1; // the paint covers everything: erasing would only flicker
        return;
    case WM_WINDOWPOSCHANGING: {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(m.LParam);
        // The message comes before the change: wp holds the new size, width_ and height_ the old
        // one that SnapChildren compares with.
        if ((options_ & wpSnapChildren) && !(wp->flags & SWP_NOSIZE) &&
            (wp->cx != width_ || wp->cy != height_))
            SnapChildren(wp->cx, wp->cy);
        break;
    }
    case WM_MOVE:
        // The base class goes first, so OnMove sees the new position.
        TExtraQuickCustomControl::WndProc(m);
        if (OnMove) OnMove(this);
        return;
    default:
        break;
    }
    TExtraQuickCustomControl::WndProc(m);
}

// Child WP forms that touch the right or bottom edge follow it; those at the left or top may
// stretch. Visited from the topmost child down.
void TWPControl::SnapChildren(std::int32_t newWidth, std::int32_t newHeight) {
    const std::int32_t w = width_, h = height_;
    // Declared outside the loop, so its destructor repaints once, after the last child has been
    // placed.
    UpdateLock lock(*this);
    for (int i = ControlCount() - 1; i >= 0; --i) {
        auto* child = dynamic_cast<TCustomWPForm*>(Controls(i));
        if (!child || !child->ScreenSnap || child->Align() != alNone || child->Maximized())
            continue;
        const bool stretchable =
            !(child->WidthFixed() && child->HeightFixed()) && !child->Captionized();
        const Rect before = child->BoundsRect();
        Rect r = before;
        // One axis: a child at the near edge keeps it (and stretches with `resize`); one at
        // the far edge follows it (stretched, its other edge snapped, with `resize`).
        const auto glue = [&](std::int32_t Rect::*lo, std::int32_t Rect::*hi, std::int32_t size,
                              std::int32_t newSize, bool resize, int edge) {
            // Tested first, so a child that spans the whole axis counts as near: with `resize`,
            // 0..400 in a panel going from 400 to 500 becomes 0..500.
            if (r.*lo == 0) {
                if (resize) r.*hi += newSize - size;
            } else if (r.*hi == size) {
                if (resize) {
                    r.*hi = newSize;
                    // The far edge is already in place; `edge` names the opposite one, which may
                    // snap.
                    r = child->SnapRect(edge, r);
                }
                // Without `resize` a child at 300..400 in a panel going from 400 to 500 shifts by
                // 100 to 400..500. With it the child becomes 300..500, and the shift is 0 unless
                // SnapRect moved the far edge.
                const std::int32_t shift = newSize - r.*hi;
                r.*lo += shift;
                r.*hi += shift;
            }
        };
        // 1. Horizontally, 2. vertically.
        glue(&Rect::left, &Rect::right, w, newWidth,
             stretchable && (child->Options & wpSnapHResize), seLeft);
        glue(&Rect::top, &Rect::bottom, h, newHeight,
             stretchable && (child->Options & wpSnapVResize), seTop);
        // Children not touched by this resize keep their exact size and skip the steps and limits
        // below.
        if (r == before) continue;
        // 3. The inner size in its steps and limits, the border added back.
        if (child->Options & wpNoFlickerSizing) lock.Take();
        const TRect& n = child->NCBorder();
        const TRect& mm = child->MinMax();
        const Point step = child->SizingSnap();
        const std::int32_t bx = n.Left + n.Right, by = n.Top + n.Bottom;
        // Steps and limits apply to the size without the border: an outer width of 210 with bx =
        // 10 is clamped as 200, and the 10 is added back in SetBounds. std::clamp needs low <=
        // high, which the inner std::max keeps even if the maximum lies below the minimum.
        const std::int32_t innerW = std::clamp(QuantiseSize(r.Width(), step.x, bx, mm.Left) - bx,
                                               mm.Left, std::max(mm.Left, mm.Right));
        const std::int32_t innerH = std::clamp(QuantiseSize(r.Height(), step.y, by, mm.Top) - by,
                                               mm.Top, std::max(mm.Top, mm.Bottom));
        child->SetBounds(r.left, r.top, innerW + bx, innerH + by);
    }
}

// ---- TWPControlForm ----------------------------------------------------------------------

TWPControlForm::TWPControlForm(TComponent* owner) : TWPControl(owner) {
    SetQuickOptions(QuickOptions() | QuickOption::CompositionRoot);
}

void TWPControlForm::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_MOUSEWHEEL:
        RouteWheelToPointer(*this, m, inWheel_);
        return;
    case CN_KEYDOWN:
    case CN_KEYUP:
        // The base class goes first; if it sets a result, Reflected leaves the key alone.
        TWPControl::WndProc(m);
        keys_.Reflected(*this, m);
        return;
    default:
        break;
    }
    // This key was already offered in its reflected form, so it skips the base class and goes
    // straight to the parent window. Other keys take the normal path first.
    if (IsKeyMessage(m.Msg) && keys_.ChainRan(m)) {
        ForwardUnconsumedKey(*this, m);
        return;
    }
    TWPControl::WndProc(m);
    if (IsKeyMessage(m.Msg)) ForwardUnconsumedKey(*this, m);
}

// ---- shared handling -----------------------------------------------------------------------

Rect ShrinkBy(const Rect& r, const TRect& b) {
    // A border wider than the rectangle gives an empty one, not an inverted one: 0..10 with a left
    // border of 6 and a right one of 8 becomes 6..6.
    return {r.left + b.Left, r.top + b.Top, std::max(r.left + b.Left, r.right - b.Right),
            std::max(r.top + b.Top, r.bottom - b.Bottom)};
}

// `guard` has to outlive the call and belong to `self`: a target that hands the wheel back to
// `self` would otherwise start the dispatch again.
void RouteWheelToPointer(TWinControl& self, TMessage& m, bool& guard) {
    // 1. Answered already, or a dispatch of ours is still running.
    if (m.Result != 0 || guard) return;
    // 2. A capture (a drag somewhere) swallows the wheel.
    if (GetCapture() != 0) {
        m.Result = 1;
        return;
    }
    guard = true;
    // Clears the guard on each way out, exceptions included; left set, it would stop later wheel
    // messages from being routed.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{guard};
    // 3. The control under the pointer, quick controls included.
    const Point screen{GetXLParam(m.LParam), GetYLParam(m.LParam)};
    TControl* target = FindDragTarget(screen, false);
    // `self` is skipped here because step 4 calls it, and it would otherwise get the same wheel
    // turn twice.
    if (target && target != &self) m.Result = target->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
    // 4. The control's own wheel event.
    if (m.Result == 0) self.Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
    // 5.
    m.Result = 1;
}

void ForwardUnconsumedKey(TWinControl& control, const TMessage& m) {
    // A key code of 0 stands for a key that has been used up, so a handler that clears it stops
    // the forwarding.
    if (m.WParam == 0 || !control.HandleAllocated()) return;
    if (const HWND parent = GetParent(control.Handle()))
        SendMessage(parent, m.Msg, m.WParam, m.LParam);
}

void TKeyReflection::Reflected(TWinControl& control, TMessage& m) {
    if (m.Result != 0) return;
    // A reflected message is the plain one plus CN_BASE; subtracting it gives back WM_KEYDOWN or
    // WM_KEYUP. The handlers work on this copy, so pending_ below still gets the original key
    // code.
    TMessage key{m.Msg - CN_BASE, m.WParam, m.LParam, 0};
    const bool consumed = m.Msg == CN_KEYDOWN ? control.DoKeyDown(key) : control.DoKeyUp(key);
    m.Result = consumed ? 1 : 0;
    // Only an unused key is remembered; a consumed one also clears what an earlier key left
    // behind.
    hasPending_ = !consumed;
    pending_ = {m.Msg - CN_BASE, m.WParam, m.LParam, 0};
}

bool TKeyReflection::ChainRan(const TMessage& m) {
    if (!hasPending_) return false;
    // Forgotten before the comparison, so the memory serves one message only. If a different key
    // message comes in between, a later identical press is handled normally.
    hasPending_ = false;
    return m.Msg == pending_.Msg && m.WParam == pending_.WParam && m.LParam == pending_.LParam;
}

// ---- placement -------------------------------------------------------------------------------

void AttachToHostWindow(TWinControl* panel, HWND parentWindow) {
    if (!panel) return;
    // Hidden before it loses its parent window, so it does not stay visible without a host.
    if (!parentWindow) panel->Hide();
    // The framework parent is cleared before the raw window handle is set, so the panel does not
    // have both at once.
    panel->SetParent(nullptr);
    panel->SetParentWindow(parentWindow);
    if (parentWindow) panel->Show();
}

void ReturnToForm(TWinControl* panel, TCustomForm* form) {
    if (!panel) return;
    panel->SetParent(nullptr);
    // Attached through the form's window handle, not as a child control. A null form leaves the
    // panel without a parent window, and its visibility is not touched in either case.
    panel->SetParentWindow(form ? form->Handle() : 0);
}

} // namespace tandem

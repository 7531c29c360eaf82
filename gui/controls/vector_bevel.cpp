/*
 * Implements a windowless bevel that redraws from its style and colour, and a windowed container
 * with a border around its client area. For the container, the border style sets how much
 * WM_NCCALCSIZE takes off the client area, and PaintBorder later fills just that strip on
 * WM_NCPAINT. The bevel colours are derived ahead of painting, from the parent's colour and the
 * depth, and must be renewed when either changes. A container with a composition root above it
 * skips this window frame work.
 */
#include "gui/controls/vector_bevel.h"

#include "graphics/dib_blit.h"
#include "gui/controls/composition.h"

namespace tandem {

// ---- TVectorBevel --------------------------------------------------------------------------

TVectorBevel::TVectorBevel(TComponent* owner) : TQuickGraphicControl(owner) {
    SetQuickOptions((QuickOptions() | QuickOption::Transparent | QuickOption::NoFlicker) &
                    ~QuickOption::Solid);
}

void TVectorBevel::SetStyle(TVectorBevelStyle s) {
    if (s == style_) return;
    style_ = s;
    SetTransparent(s != VB_Plain);
    Invalidate();
}

void TVectorBevel::Paint() {
    if (TDIB* dib = QuickCanvas()->DIB)
        PaintVectorBevel(*dib, Metrics(), style_, TColor(ColorToRGB(Color())), width_, height_);
}

void TVectorBevel::WndProc(TMessage& m) {
    TQuickGraphicControl::WndProc(m);
    if (m.Msg == CM_COLORCHANGED || m.Msg == CM_PARENTCOLORCHANGED) Invalidate();
}

// ---- TQuickBorderedControl -----------------------------------------------------------------

TQuickBorderedControl::TQuickBorderedControl(TComponent* owner) : TExtraQuickCustomControl(owner) {
    DeriveBevelColors();
}

bool TQuickBorderedControl::Composed() {
    // The offset is required by the call but unused; only whether a root was found matters.
    Point offset;
    return CompositionRootAbove(*this, offset) != nullptr;
}

void TQuickBorderedControl::DeriveBevelColors() {
    // Without a parent the control's own colour stands in as the background.
    const TColor back = parent_ ? parent_->Color() : Color();
    bevelColors_ = MakeBevelColors(back, bevelDepth_);
}

void TQuickBorderedControl::SetBorderStyle(TQuickBorderStyle s) {
    if (s == borderStyle_) return;
    borderStyle_ = s;
    // Position, size and stacking stay as they are; SWP_FRAMECHANGED is there to make the system
    // send WM_NCCALCSIZE again, which applies the new border width.
    if (HandleAllocated() && !Composed())
        SetWindowPos(Handle(), 0, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Invalidate();
}

void TQuickBorderedControl::SetBevelDepth(std::int32_t d) {
    bevelDepth_ = d;
    DeriveBevelColors();
    Invalidate();
}

void TQuickBorderedControl::PaintBorder() {
    if (borderStyle_ == bsNone || !HandleAllocated() || Composed()) return;
    Rect window, client;
    ::tandem::GetWindowRect(Handle(), &window);
    ::tandem::GetClientRect(Handle(), &client);
    // The window rectangle is in screen coordinates, so just its width and height are used; the
    // window DC has its origin at the window's corner.
    const std::int32_t w = window.Width(), h = window.Height(), b = BorderWidth(borderStyle_);
    if (w <= 0 || h <= 0) return;
    HDC dc = GetWindowDC(Handle());
    if (!dc) return;
    // Only the frame: the client area is excluded. (The window system here always asks for
    // the whole frame, so there is no update region to narrow it further.)
    ExcludeClipRect(dc, b, b, b + client.Width(), b + client.Height());
    // The frame is composed in a temporary bitmap and copied in one go. The bitmap and the window
    // DC are both borrowed and must be given back on any path added after this point.
    TDIB* dib = AcquireTempDIB(w, h, true);
    dib->FillRect({0, 0, w, h}, ToDIBColor(TColor(bevelColors_.Base)));
    PaintQuickBorder(*dib, {0, 0, w, h}, borderStyle_, bevelColors_);
    DrawToDC(*dib, TDeviceContext(dc), 0, {0, 0, w, h}, 0);
    ReleaseTempDIB(dib);
    ReleaseDC(Handle(), dc);
}

void TQuickBorderedControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_NCCALCSIZE:
        if (!Composed()) {
            auto* nc = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
            const std::int32_t b = BorderWidth(borderStyle_);
            Rect& r = nc->rgrc[0];
            // The maxima stop a small window from getting a reversed client area: with b = 2 and
            // edges 10 and 13, left becomes 12 and right stays at 12, not 11.
            r = {r.left + b, r.top + b, std::max(r.left + b, r.right - b),
                 std::max(r.top + b, r.bottom - b)};
            m.Result = 0;
            return;
        }
        break;
    case WM_NCHITTEST:
        // The border answers as client area too, so the system starts no sizing or caption action
        // there.
        m.Result = HTCLIENT;
        return;
    case WM_NCPAINT:
        PaintBorder();
        m.Result = 0;
        return;
    case CM_PARENTCOLORCHANGED:
        // The colours are renewed before the base class sees the message, so whatever it triggers
        // finds them current.
        DeriveBevelColors();
        break;
    default:
        break;
    }
    TExtraQuickCustomControl::WndProc(m);
}

} // namespace tandem

/*
 * Gives a form its own resizable frame, snapping and size limits by answering the window messages
 * itself, and paints it through an off-screen bitmap. While a form is dragged or sized, SnapRect
 * collects the limits, neighbours and area from live state and hands them to the free geometry
 * functions, which touch no window. Windows then proposes each new place in WM_WINDOWPOSCHANGING,
 * where it is clamped, fitted when maximised and the frame switched on or off; WM_WINDOWPOSCHANGED
 * afterwards records the expanded size. The effective frame ncBorder_ is shared by hit testing,
 * client area and size limits, so it must change only through SetUseWindowBorder. The plug-in form
 * at the end builds on this for embedding in a host's window and reroutes keys, focus and wheel.
 */
#include "gui/forms/wp_form.h"

#include "graphics/colors.h"
#include "graphics/dib_blit.h"
#include "settings/touch_tools.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tandem {

namespace {

// Not owned. WM_ACTIVATE sets and clears it, and the destructor clears it too, so it does not
// outlive its form.
TCustomWPForm* g_currentForm = nullptr;

// A quarter of the 32-bit range, so a size at this limit can still be added to an ordinary
// coordinate without overflow.
constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max() / 4;

// A corner answers true on both of its axes, while seMove matches none of these four tests and has
// to be handled separately.
bool MovesLeft(int edge) {
    return edge == seLeft || edge == seTopLeft || edge == seBottomLeft;
}
bool MovesRight(int edge) {
    return edge == seRight || edge == seTopRight || edge == seBottomRight;
}
bool MovesTop(int edge) {
    return edge == seTop || edge == seTopLeft || edge == seTopRight;
}
bool MovesBottom(int edge) {
    return edge == seBottom || edge == seBottomLeft || edge == seBottomRight;
}

// The nearest of `targets` within `distance` of `value`, as the change to get there; 0 when
// none is that near.
std::int32_t SnapDelta(std::int32_t value, const std::vector<std::int32_t>& targets,
                       std::int32_t distance, bool& found) {
    std::int32_t best = 0;
    found = false;
    for (const std::int32_t t : targets) {
        // The difference is taken in 64 bits because two far apart 32-bit values could overflow;
        // one that passes the distance test fits 32 bits again.
        const std::int64_t d = std::int64_t(t) - value;
        if (std::llabs(d) > distance) continue;
        // Only a strictly nearer target replaces the best, so on a tie the earlier one wins: value
        // 100 with targets 95 and 105 and distance 8 gives -5.
        if (!found || std::llabs(d) < std::abs(best)) best = std::int32_t(d);
        found = true;
    }
    return best;
}

// The ranges may miss each other by less than the slack: 0..100 and 105..200 with slack 8 overlap
// since 105 < 108, but a start at 110 does not.
bool Overlap(std::int32_t a0, std::int32_t a1, std::int32_t b0, std::int32_t b1,
             std::int32_t slack) {
    return a0 < b1 + slack && b0 < a1 + slack;
}

} // namespace

// [SECTION] geometry

const Rect& DesktopWorkArea() {
    // The union of all monitors' work areas is computed on the first call, and that same rectangle
    // is returned from then on.
    static const Rect area = [] {
        Rect u;
        // The first monitor replaces the rectangle instead of being united with it, so the initial
        // value cannot stretch the result.
        bool any = false;
        for (const HMONITOR m : EnumDisplayMonitors()) {
            MONITORINFO mi;
            if (!GetMonitorInfo(m, &mi)) continue;
            u = any ? Rect{std::min(u.left, mi.rcWork.left), std::min(u.top, mi.rcWork.top),
                           std::max(u.right, mi.rcWork.right), std::max(u.bottom, mi.rcWork.bottom)}
                    : mi.rcWork;
            any = true;
        }
        return any ? u : GetWorkArea();
    }();
    return area;
}

// The point is relative to the window's outer top left corner and n holds the frame's thickness
// per side. A fixed axis offers no sizing edges, and corners appear only when both axes can be
// sized.
LRESULT WPFormHitTest(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                      const TRect& n, bool widthFixed, bool heightFixed) {
    LRESULT code = HTCLIENT;
    if (!heightFixed) {
        if (y < n.Top)
            code = HTTOP;
        else if (y >= h - n.Bottom)
            code = HTBOTTOM;
    }
    if (widthFixed) return code;
    // Corner zones reach 13 pixels along an edge but at most a third of the side, so a window 30
    // high gets 10 and keeps a plain edge between its corners.
    const std::int32_t cornerY = std::min(13, h / 3), cornerX = std::min(13, w / 3);
    if (code == HTCLIENT) {
        if (x < n.Left)
            code = HTLEFT;
        else if (x >= w - n.Right)
            code = HTRIGHT;
        // On a side edge the ends count as corners: with height 200 and 4 pixel borders, y from 4
        // to 12 on the left gives HTTOPLEFT and from 187 HTBOTTOMLEFT.
        if (code != HTCLIENT && !heightFixed) {
            if (y < cornerY)
                code = code == HTLEFT ? HTTOPLEFT : HTTOPRIGHT;
            else if (y >= h + n.Top - n.Bottom - cornerY)
                code = code == HTLEFT ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
        }
        return code;
    }
    // Only HTTOP and HTBOTTOM get this far, so whatever is not the top is the bottom.
    if (x < cornerX) return code == HTTOP ? HTTOPLEFT : HTBOTTOMLEFT;
    if (x >= w + n.Left - n.Right - cornerX) return code == HTTOP ? HTTOPRIGHT : HTBOTTOMRIGHT;
    return code;
}

// Rounds the part of the inner size above the minimum to the nearest step. With step 20, border 10
// and minimum 100, an outer 217 leaves 117, cut to 100, giving 210; an outer 221 leaves 121, cut
// to 120, giving 230.
std::int32_t QuantiseSize(std::int32_t outer, std::int32_t step, std::int32_t border,
                          std::int32_t minimum) {
    // A step of 0 means no stepping; as 1 it leaves sizes above the minimum unchanged and avoids a
    // division by zero.
    step = std::max(step, 1);
    const std::int64_t free = std::int64_t(outer) + step / 2 - border - minimum;
    const std::int64_t steps = free <= 0 ? 0 : free - free % step;
    return std::int32_t(std::clamp<std::int64_t>(steps + border + minimum, 0, kFar));
}

// The result depends on the arguments alone. Snapping comes before the size steps, so the steps
// have the last word on a resized edge.
Rect SnapRectIn(int edge, Rect r, const TSnapContext& c) {
    const bool move = edge == seMove;
    if (c.snap) {
        // 2. Only the edges that move snap: to the others' edges where they face each
        // other, and to the sides of the area.
        std::vector<std::int32_t> xs{c.area.left, c.area.right}, ys{c.area.top, c.area.bottom};
        // Both sides of a neighbour become targets, so a form can either butt against it or line
        // up with it.
        for (const Rect& o : c.others) {
            if (Overlap(r.top, r.bottom, o.top, o.bottom, c.distance)) {
                xs.push_back(o.left);
                xs.push_back(o.right);
            }
            if (Overlap(r.left, r.right, o.left, o.right, c.distance)) {
                ys.push_back(o.top);
                ys.push_back(o.bottom);
            }
        }
        // The flags tell an edge already on its target (change 0) from one with no target near. In
        // a move, a left edge already aligned therefore beats a right edge 3 pixels off, and the
        // form stays.
        bool fl = false, fr = false, ft = false, fb = false;
        const std::int32_t dl = move || MovesLeft(edge) ? SnapDelta(r.left, xs, c.distance, fl) : 0;
        const std::int32_t dr =
            move || MovesRight(edge) ? SnapDelta(r.right, xs, c.distance, fr) : 0;
        const std::int32_t dt = move || MovesTop(edge) ? SnapDelta(r.top, ys, c.distance, ft) : 0;
        const std::int32_t db =
            move || MovesBottom(edge) ? SnapDelta(r.bottom, ys, c.distance, fb) : 0;
        if (move) {
            // 3. A move takes the whole snapped rectangle, by the nearer edge of each axis.
            const std::int32_t dx =
                fl && (!fr || std::abs(dl) <= std::abs(dr)) ? dl : (fr ? dr : 0);
            const std::int32_t dy =
                ft && (!fb || std::abs(dt) <= std::abs(db)) ? dt : (fb ? db : 0);
            return r.Offset(dx, dy);
        }
        // 3. A resize keeps snapped edges only along axes without a size step.
        if (c.sizingSnap.x <= 1) {
            // Both changes can be added blindly because an edge that does not move has a change of
            // 0. With a size step the snap is dropped, as the rounding below would pull the edge
            // off its target anyway.
            r.left += dl;
            r.right += dr;
        }
        if (c.sizingSnap.y <= 1) {
            r.top += dt;
            r.bottom += db;
        }
    }
    // A move keeps its size, so there is nothing to round.
    if (move) return r;
    // 4. The inner size in its steps, on the moving edge: height first, then width.
    const auto quantise = [&](std::int32_t Rect::*lo, std::int32_t Rect::*hi, bool lowMoves,
                              bool highMoves, std::int32_t step, std::int32_t border,
                              std::int32_t minimum) {
        if (!lowMoves && !highMoves) return;
        const std::int32_t size = QuantiseSize(r.*hi - r.*lo, step, border, minimum);
        // The edge opposite the moving one is the anchor: dragging the left edge with the right at
        // 500 and a rounded size of 210 puts the left at 290.
        if (lowMoves)
            r.*lo = r.*hi - size;
        else
            r.*hi = r.*lo + size;
    };
    quantise(&Rect::top, &Rect::bottom, MovesTop(edge), MovesBottom(edge), c.sizingSnap.y,
             c.borderSum.y, c.minInner.y);
    quantise(&Rect::left, &Rect::right, MovesLeft(edge), MovesRight(edge), c.sizingSnap.x,
             c.borderSum.x, c.minInner.x);
    return r;
}

// [SECTION] TCustomWPForm

TCustomWPForm::TCustomWPForm(TComponent* owner) : TForm(owner) {
    // SetCanvas takes over the ownership; quickCanvas_ is a plain pointer taken before the move,
    // as the local is empty afterwards.
    auto canvas = std::make_unique<TQuickControlCanvasEx>();
    quickCanvas_ = canvas.get();
    SetCanvas(std::move(canvas));
    // A paint root that paints without flicker.
    quickOptions_ |= QuickOption::NoFlicker | QuickOption::CompositionRoot;
    quickCanvas_->Options = quickOptions_;
    // The snapping distance in pixels, which SnapRect puts into the context.
    SnapBuffer = 8;
    // Of the system's gestures only press-and-tap; the rest goes to the parent.
    Touch.InteractiveGestures = igPressAndTap;
    Touch.InteractiveGestureOptions = igoParentPassthrough;
}

TCustomWPForm::~TCustomWPForm() {
    if (g_currentForm == this) g_currentForm = nullptr;
}

// Null while no activatable WP form is active.
TCustomWPForm* CurrentWPForm() {
    return g_currentForm;
}

// The rectangle carries four inner sizes, not a place: Left and Top are the least width and
// height, Right and Bottom the greatest. It also resets the caption size to the minimum, so
// Captionized is false until a smaller caption height is set.
void TCustomWPForm::SetMinMax(const TRect& r) {
    const std::int32_t cap = quickCanvas_->Metrics().Scaled(8192);
    minMax_ = {r.Left, r.Top, std::min(r.Right, cap), std::min(r.Bottom, cap)};
    captionSize_ = {r.Left, r.Top};
}

// Not clamped: a window smaller than its frame gives a negative size, unlike GetInnerRect.
Point TCustomWPForm::InnerSize() {
    return {width_ - ncBorder_.Left - ncBorder_.Right, height_ - ncBorder_.Top - ncBorder_.Bottom};
}

// Collapsed is derived from the sizes, with no flag to keep in step. With minimum height 100 and
// caption height 20, an inner height of 20 is collapsed and 150 is not.
bool TCustomWPForm::Captionized() {
    return captionSize_.y < minMax_.Top && InnerSize().y <= captionSize_.y;
}

// SWP_FRAMECHANGED makes Windows send WM_NCCALCSIZE again, which is where a new border takes
// effect.
void TCustomWPForm::UpdateFrame() {
    if (HandleAllocated())
        SetWindowPos(handle_, 0, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// windowBorder_ is the wanted frame and ncBorder_ the one in force, zero while switched off. The
// window itself is not told, so the caller has to see to a frame change.
void TCustomWPForm::SetUseWindowBorder(bool on) {
    useWindowBorder_ = on;
    ncBorder_ = on ? windowBorder_ : TRect{};
}

void TCustomWPForm::SetWindowBorder(const TRect& r) {
    // Taken before the switch below overwrites it, as the growth is measured against it.
    const TRect old = ncBorder_;
    windowBorder_ = r;
    SetUseWindowBorder(useWindowBorder_);
    UpdateFrame();
    // A maximised form's size follows its area, not its border.
    if (Maximized()) return;
    // The inner area stays: the window grows by the border's growth, centred on its place.
    const std::int32_t dw = (ncBorder_.Left + ncBorder_.Right) - (old.Left + old.Right);
    const std::int32_t dh = (ncBorder_.Top + ncBorder_.Bottom) - (old.Top + old.Bottom);
    // Going from 4 to 8 pixels on each side gives dw = 8: the left moves by -4 and the width grows
    // by 8, so the inner area keeps its place.
    if (dw != 0 || dh != 0) SetBounds(left_ - dw / 2, top_ - dh / 2, width_ + dw, height_ + dh);
}

// In window coordinates. When the frame is larger than the window the rectangle becomes empty,
// never inverted.
void TCustomWPForm::GetInnerRect(Rect& out) {
    out = {ncBorder_.Left, ncBorder_.Top, std::max(ncBorder_.Left, width_ - ncBorder_.Right),
           std::max(ncBorder_.Top, height_ - ncBorder_.Bottom)};
}

// A form that does not want the mouse gets WS_EX_TRANSPARENT. A composition root loses
// WS_CLIPCHILDREN, so that its painting is not cut out beneath child windows.
void TCustomWPForm::UpdateWindowStyles() {
    if (!HandleAllocated()) return;
    std::intptr_t ex = GetWindowLongPtr(handle_, GWL_EXSTYLE);
    ex = WantsMouse() ? ex & ~std::intptr_t(WS_EX_TRANSPARENT) : ex | WS_EX_TRANSPARENT;
    SetWindowLongPtr(handle_, GWL_EXSTYLE, ex);
    std::intptr_t style = GetWindowLongPtr(handle_, GWL_STYLE);
    style = (quickOptions_ & QuickOption::CompositionRoot) ? style & ~std::intptr_t(WS_CLIPCHILDREN)
                                                           : style | WS_CLIPCHILDREN;
    SetWindowLongPtr(handle_, GWL_STYLE, style);
}

void TCustomWPForm::StoreExpandedSize() {
    // Kept without the frame, so a border changed while collapsed does not distort the size
    // restored later.
    expandedSize_ = InnerSize();
}

void TCustomWPForm::SetCaptionizedEx(bool value, bool keepRight) {
    if (value == Captionized()) return;
    // This comes before the bounds and borders are read, because leaving the maximised state
    // changes both.
    if (Maximized()) SetMaximized(false);
    const std::int32_t right = left_ + width_;
    const std::int32_t bx = ncBorder_.Left + ncBorder_.Right, by = ncBorder_.Top + ncBorder_.Bottom;
    Point inner;
    if (value) {
        // Has to precede SetBounds, which shrinks the form to its caption.
        StoreExpandedSize();
        inner = captionSize_;
    } else {
        inner = expandedSize_;
    }
    const std::int32_t w = inner.x + bx, h = inner.y + by;
    // With keepRight the right edge is the anchor: a right of 500 and a new width of 120 put the
    // left at 380.
    SetBounds(keepRight ? right - w : left_, top_, w, h);
}

void TCustomWPForm::SetMaximized(bool value) {
    if (value == Maximized()) return;
    const Point expanded = expandedSize_;
    SetWindowState(value ? wsMaximized : wsNormal);
    // The state change passes through WM_WINDOWPOSCHANGED, which would leave the maximised size
    // here.
    expandedSize_ = expanded;
    if (Visible() && parent_ && parent_->HandleAllocated())
        RedrawWindow(parent_->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

// Keeps a strip of the form within reach: in a client 800 wide, a form 300 wide may lie from x =
// -268 to 768. The upper limit is applied last and wins in a tiny area. A form embedded in a
// foreign window is left where its host puts it.
void TCustomWPForm::ClampPosition(std::int32_t& x, std::int32_t& y, std::int32_t width,
                                  std::int32_t) {
    if (parent_) {
        const Rect client = parent_->GetClientRect();
        x = std::min(client.Width() - 32, std::max(32 - width, x));
        y = std::min(client.Height() - 16, std::max(-16, y));
    } else if (!parentWindow_) {
        const Rect& a = DesktopWorkArea();
        x = std::min(a.right - 32, std::max(a.left - width + 32, x));
        y = std::min(a.bottom - 16, std::max(a.top - 16, y));
    }
}

void TCustomWPForm::NoteActivation() {
    if (IsActivatable()) g_currentForm = this;
}

void TCustomWPForm::FocusAsChild() {
    if (parent_ && Visible() && !(quickOptions_ & (1u << 14)) && CanFocus()) SetFocus();
}

// The rectangle is in the parent's client coordinates, or in screen coordinates for a form without
// a parent, and so are the area and neighbours collected here.
Rect TCustomWPForm::SnapRect(int edge, Rect r) {
    TSnapContext c;
    c.distance = SnapBuffer;
    c.sizingSnap = sizingSnap_;
    c.minInner = {minMax_.Left, minMax_.Top};
    c.borderSum = {ncBorder_.Left + ncBorder_.Right, ncBorder_.Top + ncBorder_.Bottom};
    if (edge != seMove) {
        // 1. The size within its limits, the edges opposite the moving ones staying.
        const std::int32_t minW = minMax_.Left + c.borderSum.x, minH = minMax_.Top + c.borderSum.y;
        // The maximum is raised to at least the minimum, since std::clamp requires ordered limits.
        const std::int32_t maxW = std::max(minW, minMax_.Right + c.borderSum.x),
                           maxH = std::max(minH, minMax_.Bottom + c.borderSum.y);
        const std::int32_t w = std::clamp(r.Width(), minW, maxW),
                           h = std::clamp(r.Height(), minH, maxH);
        // With a minimum inner width of 100 and borders of 8 in sum, a left edge dragged to a
        // width of 50 against a right of 500 stops at 392.
        if (MovesLeft(edge))
            r.left = r.right - w;
        else if (MovesRight(edge))
            r.right = r.left + w;
        if (MovesTop(edge))
            r.top = r.bottom - h;
        else if (MovesBottom(edge))
            r.bottom = r.top + h;
    }
    // Holding Alt suspends snapping; GetKeyState is negative while the key is down.
    c.snap = ScreenSnap && GetKeyState(VK_MENU) >= 0;
    if (c.snap) {
        if (parent_) {
            c.area = parent_->GetClientRect();
            // The form itself is left out, or it would stick to the place it is leaving.
            // Neighbours take part only if they snap too.
            for (int i = 0; i < parent_->ControlCount(); ++i) {
                auto* o = dynamic_cast<TCustomWPForm*>(parent_->Controls(i));
                if (o && o != this && o->Visible() && !o->Maximized() && o->ScreenSnap)
                    c.others.push_back(o->BoundsRect());
            }
        } else {
            MONITORINFO mi;
            // The monitor is chosen by the proposed rectangle, so a form dragged across screens
            // snaps to the one it is entering.
            c.area = GetMonitorInfo(MonitorFromRect(r, MONITOR_DEFAULTTONEAREST), &mi)
                         ? mi.rcWork
                         : GetWorkArea();
            for (int i = 0; i < Screen().FormCount(); ++i) {
                auto* o = dynamic_cast<TCustomWPForm*>(Screen().Forms(i));
                if (o && o != this && !o->Parent() && o->Visible() && !o->Maximized() &&
                    o->ScreenSnap)
                    c.others.push_back(o->BoundsRect());
            }
        }
    }
    return SnapRectIn(edge, r, c);
}

void TCustomWPForm::CreateWnd() {
    TForm::CreateWnd();
    // The styles can only be set once the handle exists, so this follows the base class.
    UpdateWindowStyles();
}

// Edits the proposal in place before Windows applies it; the order is fill in, clamp, fit to the
// area when maximised, then settle the frame.
void TCustomWPForm::PositionChanging(WINDOWPOS& wp) {
    // A position or size that stays is completed from the current bounds.
    if (wp.flags & SWP_NOMOVE) {
        wp.x = left_;
        wp.y = top_;
    }
    if (wp.flags & SWP_NOSIZE) {
        wp.cx = width_;
        wp.cy = height_;
    }
    std::int32_t x = wp.x, y = wp.y;
    ClampPosition(x, y, wp.cx, wp.cy);
    // Without clearing SWP_NOMOVE Windows would ignore the correction. It matters for a pure
    // resize: a child form at x = -250 narrowed to 100 has to move to -68 to stay in reach.
    if (x != wp.x || y != wp.y) {
        wp.x = x;
        wp.y = y;
        wp.flags &= ~SWP_NOMOVE;
    }
    const bool useBorder = WindowState() == wsNormal;
    // Overrides the clamped position, as a maximised form fills its parent's client area or the
    // monitor's work area.
    if (WindowState() == wsMaximized) {
        Rect area;
        MONITORINFO mi;
        if (parent_)
            area = parent_->GetClientRect();
        else if (GetMonitorInfo(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &mi))
            area = mi.rcWork;
        else
            area = GetWorkArea();
        wp.x = area.left;
        wp.y = area.top;
        wp.cx = area.Width();
        wp.cy = area.Height();
        wp.flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
    }
    // The frame is used only in the normal state. The flag makes this same positioning recompute
    // the client area; calling UpdateFrame here would re-enter this handler.
    if (useBorder != useWindowBorder_) {
        SetUseWindowBorder(useBorder);
        wp.flags |= SWP_FRAMECHANGED;
    }
}

void TCustomWPForm::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_TOUCH:
        // A form takes the system's gestures rather than raw touch; a window that was
        // registered all the same hands its contacts to the controls under them.
        if (HandleTouchMessage(this, m)) return;
        break;
    case WM_NCCALCSIZE:
        // A form aligned inside a parent has no frame, so its whole window is client area.
        if (useWindowBorder_ && !(parent_ && Align() != alNone)) {
            auto* nc = reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam);
            // On entry this is the proposed window rectangle, on return the client area. For a
            // zero WParam the message carries a single RECT, which lies at the same address.
            nc->rgrc[0] = ShrinkBy(nc->rgrc[0], ncBorder_);
            m.Result = 0;
            return;
        }
        break;
    case WM_ERASEBKGND:
        // Claims the erasing as done: PaintWindow covers the area from its bitmap, and a separate
        // erase would flicker.
        m.Result = 1;
        return;
    case WM_NCHITTEST: {
        if (!useWindowBorder_ || Align() != alNone) {
            m.Result = HTCLIENT;
            return;
        }
        Rect wr;
        ::tandem::GetWindowRect(handle_, &wr);
        const std::int32_t x = GetXLParam(m.LParam) - wr.left, y = GetYLParam(m.LParam) - wr.top;
        if (x < 0 || y < 0 || x >= wr.Width() || y >= wr.Height()) {
            m.Result = HTNOWHERE;
            return;
        }
        m.Result =
            WPFormHitTest(x, y, wr.Width(), wr.Height(), ncBorder_, WidthFixed(), HeightFixed());
        return;
    }
    case WM_GETMINMAXINFO: {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(m.LParam);
        const std::int32_t bx = ncBorder_.Left + ncBorder_.Right,
                           by = ncBorder_.Top + ncBorder_.Bottom;
        // The least size is the caption's, not that of minMax_, or Windows would refuse to
        // collapse the form. SnapRect applies the larger minimum to sizing.
        mmi->ptMinTrackSize = {captionSize_.x + bx, captionSize_.y + by};
        mmi->ptMaxTrackSize = {std::max(minMax_.Right + bx, mmi->ptMinTrackSize.x),
                               std::max(minMax_.Bottom + by, mmi->ptMinTrackSize.y)};
        m.Result = 0;
        return;
    }
    case WM_WINDOWPOSCHANGING:
        PositionChanging(*reinterpret_cast<WINDOWPOS*>(m.LParam));
        break;
    case WM_WINDOWPOSCHANGED:
        TForm::WndProc(m);
        // Read after the base class has handled the change. A collapsed size is skipped, so
        // expanding can return to the earlier one.
        if (!Captionized()) StoreExpandedSize();
        return;
    case WM_ACTIVATE:
        // Deactivation clears the pointer only if it is still this form, so it cannot wipe out
        // another that has become current.
        if (LoWord(m.WParam) != WA_INACTIVE)
            NoteActivation();
        else if (g_currentForm == this)
            g_currentForm = nullptr;
        break;
    case WM_MOUSEWHEEL:
        // The control under the pointer first, unless a capture holds the mouse (then only
        // with wpWheelOnCapture); what it leaves goes to the platform's handling.
        if (m.Result == 0 && !inWheel_ && (GetCapture() == 0 || (Options & wpWheelOnCapture))) {
            const Point p{GetXLParam(m.LParam), GetYLParam(m.LParam)};
            if (TControl* t = FindDragTarget(p, false); t && t != this) {
                // The guard stops a wheel message that comes back to this form during the dispatch
                // from being sent out again.
                inWheel_ = true;
                m.Result = t->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
                inWheel_ = false;
                if (m.Result) return;
            }
        }
        break;
    default:
        break;
    }
    TForm::WndProc(m);
}

// Painted through the quick canvas: one bitmap for the area, the form's Paint into it.
void TCustomWPForm::PaintWindow(HDC dc) {
    Rect area;
    // With nothing visible to repaint, no bitmap is taken.
    if (GetClipBox(dc, &area) == NULLREGION || area.Empty()) return;
    TDIB* dib = AcquireTempDIB(area.Width(), area.Height(), false);
    // Lets Paint draw in form coordinates although the bitmap covers just the area: for an area
    // starting at (100, 50), that form point lands on the bitmap's first pixel.
    dib->MoveOrigin(-area.left, -area.top, 1);
    quickCanvas_->AttachDIB(dib);
    Paint();
    // The canvas has to let go before the bitmap is released, or it would keep pointing at one
    // that is no longer its own.
    quickCanvas_->DetachDIB();
    DrawToDC(*dib, dc, area.left, {area.left, area.top, area.right, area.bottom}, area.top);
    // The origin is shifted back before the bitmap is handed back for reuse.
    dib->MoveOrigin(area.left, area.top, 1);
    ReleaseTempDIB(dib);
}

// [SECTION] TPluginSupportForm

TPluginSupportForm::TPluginSupportForm(TComponent* owner) : TCustomWPForm(owner) {
    const std::int32_t most = QuickCanvas()->Metrics().Scaled(8192);
    // The minimums of 0 also make the caption size 0, so Captionized starts out false for this
    // form.
    SetMinMax({0, 0, most, most});
    BorderStyle = TFormBorderStyle::bsNone;
    OldCreateOrder = false;
    Scaled = false;
    // Turns snapping off both ways, since SnapRect also skips neighbours without it.
    ScreenSnap = false;
    PixelsPerInch = 96;
}

void TPluginSupportForm::SetFocus() {
    // Embedded with nothing of its own to focus: the host's window keeps the keyboard.
    if (ParentWindow() && !ActiveControl()) {
        ::tandem::SetFocus(ParentWindow());
        return;
    }
    TCustomWPForm::SetFocus();
}

void TPluginSupportForm::Paint() {
    // The canvas has a bitmap only while one is attached, as during PaintWindow; at other times
    // there is nothing to draw on.
    if (TDIB* dib = QuickCanvas()->DIB) {
        const Rect client = GetClientRect();
        dib->FillRect({0, 0, client.Width(), client.Height()}, ToDIBColor(ColorToRGB(Color())),
                      256);
    }
}

void TPluginSupportForm::WndProc(TMessage& m) {
    // Reflected keys go to the window that has the keyboard focus when that is another of
    // ours (a control of the editor), which answers them itself.
    if (m.Msg >= CN_BASE + WM_KEYFIRST && m.Msg <= CN_BASE + WM_KEYLAST) {
        // Excluding the form's own handle keeps the message from being sent to itself endlessly.
        // An answer of 0 means the focused control left the key, and the form's own handling below
        // follows.
        const HWND focus = GetFocus();
        if (focus && focus != handle_ && TWinControl::FindControl(focus)) {
            if (const LRESULT r = SendMessage(focus, m.Msg, m.WParam, m.LParam); r != 0) {
                m.Result = r;
                return;
            }
        }
    }
    switch (m.Msg) {
    case CN_KEYDOWN:
    case CN_KEYUP:
        // The base class answers first, because Reflected runs the key event chain only when
        // nothing has answered yet.
        TCustomWPForm::WndProc(m);
        keys_.Reflected(*this, m);
        return;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // The window message of a key whose chain already ran stops here, so its handlers do not
        // hear it twice. ChainRan forgets the key, so the next one passes.
        if (keys_.ChainRan(m)) return;
        break;
    case CM_DIALOGKEY:
        // Every control hears the dialog key; the form does no navigation of its own.
        Broadcast(m);
        return;
    case WM_MOUSEWHEEL:
        // Takes the place of the base class's wheel handling, so wpWheelOnCapture has no part in
        // it: a captured mouse swallows the wheel.
        RouteWheelToPointer(*this, m, inWheel_);
        return;
    default:
        break;
    }
    TCustomWPForm::WndProc(m);
}

} // namespace tandem

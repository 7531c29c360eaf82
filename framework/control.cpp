// TControl: bounds, visibility, hints, mouse events, canvas and painting hooks.
#include "framework/controls.h"

#include "framework/application.h"
#include "framework/controls_internal.h"
#include "framework/forms.h"
#include "framework/menus.h"

#include <algorithm>
#include <stdexcept>

namespace tandem {

using namespace detail;

// The canvas must know its control before anything draws on it, so it is bound here; SetCanvas
// does the same for a replacement.
TControl::TControl(TComponent* owner) : TComponent(owner) {
    auto canvas = std::make_unique<TControlCanvas>();
    canvas->SetControl(this);
    canvas_ = std::move(canvas);
    // A change of the font counts as the control's own choice and ends ParentFont. Code that
    // changes the font on the parent's behalf, as CM_PARENTFONTCHANGED does, has to set the flag
    // again afterwards.
    font_.OnChange = [this](TObject*) {
        ParentFont = false;
        Perform(CM_FONTCHANGED);
    };
    margins_.OnChange = [this](TObject*) { MarginsChanged(); };
}

// Virtual calls made in a destructor stop at this class, so Destroying here is TControl's own. It
// may have run before, through FreeDeferred; its steps then find nothing left to clear.
TControl::~TControl() {
    deleting_ = true;
    Destroying();
    if (parent_) parent_->RemoveControl(this);
    canvas_.reset();
}

// Takes this control out of the globals that would otherwise keep pointing at it: the capture
// holder, the control under the pointer and the application's hint control.
void TControl::Destroying() {
    TComponent::Destroying();
    if (g_captureControl == this) {
        g_captureControl = nullptr;
        // A windowless control holds the capture through its parent's window, which lives on, so
        // the capture must be released by hand. The holder is cleared first because ReleaseCapture
        // sends WM_CAPTURECHANGED at once.
        if (!dynamic_cast<TWinControl*>(this)) ReleaseCapture();
    }
    if (g_mouseControl == this) g_mouseControl = nullptr;
    if (Application().HintControl == this) {
        Application().HintControl = nullptr;
        Application().SetHint(u"");
    }
}

void TControl::SetCursor(TCursor c) {
    if (c == cursor_) return;
    cursor_ = c;
    Perform(CM_CURSORCHANGED);
}

// The control does not own the menu. It asks to hear when the menu is freed, and Notification then
// clears the pointer; the request to the old menu is withdrawn first.
void TControl::SetPopupMenu(TPopupMenu* menu) {
    if (menu == popupMenu_) return;
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = menu;
    if (menu) menu->FreeNotification(this);
}

void TControl::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove && c == popupMenu_) popupMenu_ = nullptr;
}

void TControl::FreeDeferred() {
    // Out of sight and out of reach until the running event returns.
    Destroying();
    if (parent_) parent_->RemoveControl(this);
}

// Moves the control while the parent is marked as aligning, so that BoundsChanged does not make
// the parent fit its size again. The mark is taken away only if this call set it, also on an
// exception, so calls may nest.
void TControl::SetBoundsNoAlign(int left, int top, int width, int height) {
    if (!parent_) {
        SetBounds(left, top, width, height);
        return;
    }
    const bool was = parent_->ControlState & csAlignmentNeeded;
    parent_->ControlState |= csAlignmentNeeded;
    try {
        SetBounds(left, top, width, height);
    } catch (...) {
        if (!was) parent_->ControlState &= ~csAlignmentNeeded;
        throw;
    }
    if (!was) parent_->ControlState &= ~csAlignmentNeeded;
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    // A cycle of parents would keep walks such as ClientToParent from ending. The test comes
    // before the removal, so a refused call leaves the control with its old parent.
    if (parent && IsInside(parent, dynamic_cast<TWinControl*>(this)))
        throw std::invalid_argument("a control cannot be its own parent");
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Clamped before the comparison: a width of -5 on a control of width 0 is no change and ends
    // at the next test.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    // The old area must be invalidated before the fields change, because InvalidateControlRect
    // adds the current left_ and top_. Moving from left 10 to 50 marks the area at 10 here and the
    // one at 50 below.
    InvalidateControlRect({0, 0, width_, height_}, true);
    // Compared while the fields still hold the old size; a mere move does not call Resize.
    const bool sized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    InvalidateControlRect({0, 0, width_, height_}, !(ControlStyle & csOpaque));
    if (parent_ && align_ != alNone) parent_->Realign();
    if (sized && !(ComponentState() & csLoading)) Resize();
    BoundsChanged();
}

void TControl::BoundsChanged() {
    // Bounds the parent gave through the anchors are not a new place to measure from.
    if (!parent_ || parent_->anchoring_) return;
    // A place set from outside becomes the new base for the anchors.
    UpdateAnchorRules();
    if (!(parent_->ControlState & csAlignmentNeeded)) parent_->AdjustSize();
}

Rect TControl::GetClientRect() {
    return {0, 0, width_, height_};
}

// Unlike the other setters, this one realigns for alNone too: a control that stops being aligned
// gives its space back to its siblings.
void TControl::SetAlign(TAlign a) {
    if (a == align_) return;
    align_ = a;
    if (parent_) parent_->Realign();
}

void TControl::SetAnchors(TAnchors a) {
    a &= akLeft | akTop | akRight | akBottom;
    if (a == anchors_) return;
    anchors_ = a;
    UpdateAnchorRules();
}

// Records the control's bounds together with the parent's client size. The two belong to the same
// moment and must be renewed together; without a parent the record is marked invalid.
void TControl::UpdateAnchorRules() {
    anchorValid_ = parent_ != nullptr;
    if (!parent_) return;
    const Rect client = parent_->GetClientRect();
    anchorBounds_ = BoundsRect();
    anchorClient_ = {client.Width(), client.Height()};
}

// Sets all four sides with one OnChange, so the parent realigns once instead of four times.
// Negative margins become 0 before the comparison.
void TControlMargins::SetBounds(int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::max(right, 0);
    bottom = std::max(bottom, 0);
    if (left == left_ && top == top_ && right == right_ && bottom == bottom_) return;
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    if (OnChange) OnChange(this);
}

void TControl::SetAlignWithMargins(bool v) {
    if (v == alignWithMargins_) return;
    alignWithMargins_ = v;
    if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::MarginsChanged() {
    if (parent_ && alignWithMargins_ && align_ != alNone) parent_->Realign();
}

// Switching on fits the control at once. Switching off keeps the present size, since AdjustSize
// returns straight away.
void TControl::SetAutoSize(bool v) {
    if (v == autoSize_) return;
    autoSize_ = v;
    AdjustSize();
}

// CanAutoSize receives the present size and may replace it; on false the size stays. SetBounds can
// lead back here, for example through a Resize handler, and adjustingSize_ stops that round. The
// flag is reset on an exception too, or the control would never fit itself again.
void TControl::AdjustSize() {
    if (!autoSize_ || adjustingSize_ || (ComponentState() & (csLoading | csDestroying))) return;
    int w = width_, h = height_;
    if (!CanAutoSize(w, h) || (w == width_ && h == height_)) return;
    adjustingSize_ = true;
    try {
        SetBounds(left_, top_, w, h);
    } catch (...) {
        adjustingSize_ = false;
        throw;
    }
    adjustingSize_ = false;
}

// A plain control has no content to measure, so AutoSize has no effect until a descendant
// overrides this.
bool TControl::CanAutoSize(int&, int&) {
    return false;
}

void TControl::SetCaption(const std::u16string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Perform(CM_TEXTCHANGED);
}

void TControl::SetColor(TColor c) {
    // Setting a colour ends the tie to the parent even when the colour is the same.
    // CM_PARENTCOLORCHANGED uses this method and therefore restores the flag after it.
    parentColor_ = false;
    if (c == color_) return;
    color_ = c;
    Perform(CM_COLORCHANGED);
}

// Switching on takes over the parent's colour at once through CM_PARENTCOLORCHANGED; switching off
// keeps the colour now shown.
void TControl::SetParentColor(bool v) {
    if (v == parentColor_) return;
    parentColor_ = v;
    if (v && parent_) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::TranslateTexts(const TTextTranslator& translate) {
    TComponent::TranslateTexts(translate);
    // Goes through the setter, so that a changed caption repaints the control and lets it fit its
    // new text.
    SetCaption(translate(caption_));
    Hint = translate(Hint);
}

bool TControl::Showing() const {
    return visible_ && parent_ && parent_->Showing();
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    VisibleChanging();
    // InvalidateControlRect ignores a hidden control. The area is therefore marked before visible_
    // turns false, and after it turns true.
    if (!v) InvalidateControlRect({0, 0, width_, height_}, true);
    visible_ = v;
    if (v) InvalidateControlRect({0, 0, width_, height_}, true);
    Perform(CM_VISIBLECHANGED, v ? 1 : 0);
    // Out of sight, out of the pointer's reach: as the window system does for windows.
    if (!v && g_captureControl == this) SetCaptureControl(nullptr);
    // An aligned control takes up space only while it is seen, so its siblings are laid out again.
    if (parent_ && align_ != alNone) parent_->Realign();
    if (parent_ && !(parent_->ControlState & csAlignmentNeeded)) parent_->AdjustSize();
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    // Losing the capture clears csClicked, so a press begun before the control was disabled does
    // not end in a click.
    if (!v && g_captureControl == this) SetCaptureControl(nullptr);
    Perform(CM_ENABLEDCHANGED);
}

// With ParentShowHint set the question passes up to the first control that decides for itself; at
// the top, the control's own value counts.
bool TControl::ShowHint() const {
    if (!ParentShowHint) return showHint_;
    return parent_ ? parent_->ShowHint() : showHint_;
}

// Takes over the canvas. Null is ignored, so the present canvas stays in use.
void TControl::SetCanvas(std::unique_ptr<TCanvas> canvas) {
    if (!canvas) return;
    if (auto* cc = dynamic_cast<TControlCanvas*>(canvas.get())) cc->SetControl(this);
    canvas_ = std::move(canvas);
}

void TControl::SetMouseCapture(bool v) {
    if (v == MouseCapture()) return;
    if (v) {
        // The window system may refuse the capture, so a caller that depends on it must ask
        // MouseCapture() afterwards, as HandleMouse does.
        SetCaptureControl(this);
        return;
    }
    // Given up by the control itself: nobody to tell (the window's WM_CAPTURECHANGED
    // finds no holder).
    g_captureControl = nullptr;
    ReleaseCapture();
}

// Nobody is told when the holder still has the capture or is being destroyed. The busy scope puts
// off a Free called from the handlers that run here.
void TControl::TellCaptureLost(TControl* holder) {
    if (!holder || holder == g_captureControl || (holder->ComponentState() & csDestroying)) return;
    BusyScope busy(holder);
    holder->MouseCaptureLost();
}

// Ends a press whose release will not arrive. csClicked goes first, so the made-up release at (-1,
// -1) clears csLButtonDown and runs MouseUp but not Click.
void TControl::MouseCaptureLost() {
    ControlState &= ~csClicked;
    if (ControlState & csLButtonDown) {
        TMessage up{WM_LBUTTONUP, 0, MakeLParam(-1, -1), 0};
        HandleMouse(up);
    }
}

// Adds up the offsets until `parent` is reached; null means the direct parent. For a control at
// (10, 5) in a panel at (20, 30), the point (1, 1) becomes (11, 6) in the panel and (31, 36) in
// the panel's parent.
Point TControl::ClientToParent(Point p, TWinControl* parent) const {
    if (!parent) parent = parent_;
    const TControl* c = this;
    while (c && c != parent) {
        p.x += c->left_;
        p.y += c->top_;
        c = c->parent_;
    }
    return p;
}

// The nearest control with a window handle lets the system convert; those below it add their own
// position on the way up. Without such a window, the topmost position counts as a screen position.
Point TControl::ClientToScreen(Point p) const {
    if (auto* w = dynamic_cast<const TWinControl*>(this); w && w->HandleAllocated()) {
        tandem::ClientToScreen(w->handle_, &p);
        return p;
    }
    if (!parent_) return {p.x + left_, p.y + top_};
    return parent_->ClientToScreen({p.x + left_, p.y + top_});
}

Point TControl::ScreenToClient(Point p) const {
    Point o = ClientToScreen({0, 0});
    return {p.x - o.x, p.y - o.y};
}

void TControl::ChangeScale(int m, int d) {
    if (m == d || d == 0) return;
    const int x = MulDiv(left_, m, d), y = MulDiv(top_, m, d);
    // Scales the far edges and subtracts, so that neighbours still meet after rounding. At 3/2,
    // left 3 and width 3 give x = 5 and right edge 9, so the width is 4. Scaling the width alone
    // would give 5 and overlap a neighbour that moved from 6 to 9.
    const int w = MulDiv(left_ + width_, m, d) - x, h = MulDiv(top_ + height_, m, d) - y;
    SetBounds(x, y, w, h);
    // A font that follows the parent is left alone: changing it here would end ParentFont through
    // the font's OnChange.
    if (!ParentFont) {
        const bool was = ParentFont;
        font_.SetHeight(MulDiv(font_.Height(), m, d));
        ParentFont = was;
    }
}

// Calls WndProc directly, without the message queue, so it works for windowless controls as well.
// Handlers may free this control: the busy scope delays that until the call returns. Result is 0
// unless somebody sets it.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    BusyScope busy(this);
    WndProc(m);
    return m.Result;
}

// A case that returns has dealt with the message; one that breaks goes on to DefaultHandler, which
// offers the wheel and the context menu to the parent.
void TControl::WndProc(TMessage& m) {
    if (IsMouseClientMessage(m.Msg)) {
        HandleMouse(m);
        return;
    }
    switch (m.Msg) {
    case CM_MOUSEENTER:
        MouseEnter();
        return;
    case CM_MOUSELEAVE:
        MouseLeave();
        return;
    case CM_ENABLEDCHANGED:
        Invalidate();
        return;
    case CM_HITTEST:
        m.Result = HTCLIENT;
        return;
    case CM_CURSORCHANGED:
        // The pointer is over this control and nobody else holds it: show it now.
        if (g_mouseControl == this && (!g_captureControl || g_captureControl == this) &&
            Screen().Cursor() == crDefault)
            ::tandem::SetCursor(Screen().Cursors(cursor_ == crDefault ? crArrow : cursor_));
        return;
    case CM_PARENTFONTCHANGED:
        if (ParentFont && parent_) {
            font_.Assign(*parent_->Font());
            ParentFont = true; // still following the parent
        }
        return;
    case CM_PARENTCOLORCHANGED:
        if (parentColor_ && parent_) {
            SetColor(parent_->color_);
            parentColor_ = true; // still following the parent
        }
        return;
    case CM_COLORCHANGED:
        Invalidate();
        return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        Invalidate();
        AdjustSize();
        return;
    case CM_MOUSEWHEEL: {
        Point p{GetXLParam(m.LParam), GetYLParam(m.LParam)};
        if (DoMouseWheel(KeysToShiftState(LoWord(m.WParam)), GetWheelDelta(m.WParam), p)) {
            m.Result = 1;
            return;
        }
        break;
    }
    // The order is the control's own handler, then its popup menu, then the parent. The popup
    // component is set before Popup, so it is already known while the menu is open.
    case WM_CONTEXTMENU: {
        Point p{GetXLParam(m.LParam), GetYLParam(m.LParam)};
        bool handled = false;
        DoContextPopup(p, handled);
        if (handled) {
            m.Result = 1;
            return;
        }
        if (popupMenu_ && popupMenu_->AutoPopup) {
            popupMenu_->SetPopupComponent(this);
            popupMenu_->Popup(p.x, p.y);
            m.Result = 1;
            return;
        }
        break;
    }
    default:
        break;
    }
    DefaultHandler(m);
}

void TControl::DefaultHandler(TMessage& m) {
    // Windowless: what the control does not handle its parent may (the wheel, menus).
    if ((m.Msg == WM_CONTEXTMENU || m.Msg == CM_MOUSEWHEEL) && parent_)
        m.Result = parent_->Perform(m.Msg, m.WParam, m.LParam);
}

void TControl::HandleMouse(TMessage& m) {
    const int x = GetXLParam(m.LParam), y = GetYLParam(m.LParam);
    TShiftState shift = KeysToShiftState(m.WParam) | MouseOriginShiftState();
    switch (m.Msg) {
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK: {
        const bool dbl = m.Msg == WM_LBUTTONDBLCLK || m.Msg == WM_RBUTTONDBLCLK ||
                         m.Msg == WM_MBUTTONDBLCLK || m.Msg == WM_XBUTTONDBLCLK;
        const TMouseButton b = ButtonOf(m.Msg, m.WParam);
        if (b == mbLeft) {
            ControlState |= csLButtonDown;
            if ((ControlStyle & csCaptureMouse) && !MouseCapture()) {
                SetMouseCapture(true);
                // Must follow SetMouseCapture, since SetCaptureControl clears this flag. It takes
                // the actual state because the capture may have been refused.
                g_captureByLeft = MouseCapture();
            }
            // The window system sends a double click in place of the second press, so down, up,
            // double click, up gives Click, DblClick, Click on a control with both styles.
            if (ControlStyle & csClickEvents) ControlState |= csClicked;
        }
        if (dbl) shift |= ssDouble;
        BusyScope busy(this);
        if (b == mbLeft && dbl && (ControlStyle & csDoubleClicks)) DblClick();
        // A DblClick handler may have freed the control. It still exists under the busy scope, but
        // gets no further events.
        if (!(ComponentState() & csDestroying)) MouseDown(b, shift, x, y);
        return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP: {
        const TMouseButton b = ButtonOf(m.Msg, m.WParam);
        BusyScope busy(this);
        if (b == mbLeft) {
            ControlState &= ~csLButtonDown;
            // Gives up only the capture that the left press took; one held before the press stays.
            // This comes before Click, so that the handler starts with the pointer free.
            if (g_captureByLeft && MouseCapture()) SetMouseCapture(false);
            if (ControlState & csClicked) {
                ControlState &= ~csClicked;
                // A release outside cancels the click: on a control 75 wide, letting go at x = 80
                // still runs MouseUp but not Click.
                if (GetClientRect().Contains({x, y})) Click();
            }
        }
        if (ComponentState() & csDestroying) return;
        MouseUp(b, shift, x, y);
        // The context menu follows the right button's release. Its point is in screen coordinates,
        // so DefaultHandler can hand it to the parent unchanged.
        if (b == mbRight && !(ComponentState() & csDestroying)) {
            Point s = ClientToScreen({x, y});
            Perform(WM_CONTEXTMENU, 0, MakeLParam(s.x, s.y));
        }
        return;
    }
    default:
        return;
    }
}

void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, b, s, x, y);
}
void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, b, s, x, y);
}
void TControl::MouseMove(TShiftState s, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, s, x, y);
}
void TControl::Click() {
    if (OnClick) OnClick(this);
}
void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}
void TControl::Resize() {
    if (OnResize) OnResize(this);
}
void TControl::DoTouch() {
    if (OnTouch) OnTouch(this);
}

// Without a handler the answer is false, and the wheel goes on to the parent.
bool TControl::DoMouseWheel(TShiftState shift, int delta, Point p) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, delta, p, handled);
    return handled;
}

void TControl::DoContextPopup(Point p, bool& handled) {
    if (OnContextPopup) OnContextPopup(this, p, handled);
}

void TControl::DoGesture(const TGestureEventInfo& info, bool& handled) {
    if (OnGesture) OnGesture(this, info, handled);
}

// Climbs while the options are taken from the parent. The topmost control's own options count even
// if its flag is set.
TTabletOptions TControl::EffectiveTabletOptions() const {
    const TControl* c = this;
    while (c->Touch.ParentTabletOptions && c->parent_)
        c = c->parent_;
    return c->Touch.TabletOptions;
}

void TControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
    // The application's hint follows the pointer: the nearest hint up the parents.
    for (TControl* c = this; c; c = c->parent_) {
        if (c->Hint.empty()) continue;
        // The control under the pointer is recorded, not the parent that lent its hint, because
        // MouseLeave compares with the control being left.
        Application().HintControl = this;
        Application().SetHint(GetLongHint(c->Hint));
        return;
    }
}

void TControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
    // If another control has set its hint in the meantime, that hint stays.
    if (Application().HintControl == this) {
        Application().HintControl = nullptr;
        Application().SetHint(u"");
    }
}

// Reports the whole control as opaque only with csOpaque and a PaintAlpha of at least 256;
// otherwise the rectangle is empty.
Rect TControl::GetRect_Opacity() {
    if ((ControlStyle & csOpaque) && PaintAlpha >= 256) return {0, 0, width_, height_};
    return {};
}
Rect TControl::GetRect_Outside() {
    return {0, 0, width_, height_};
}
Region TControl::GetRgn_BaseClip() {
    return Region(GetRect_Outside());
}

// Takes `r` in the control's own coordinates and marks it in the parent's window: (0, 0, 50, 20)
// on a control at (10, 5) becomes (10, 5, 60, 25).
void TControl::InvalidateControlRect(const Rect& r, bool erase) {
    if (!parent_ || !parent_->HandleAllocated() || !visible_) return;
    Rect pr = r.Offset(left_, top_);
    InvalidateRect(parent_->handle_, &pr, erase);
}

void TControl::Invalidate() {
    InvalidateControlRect({0, 0, width_, height_}, !(ControlStyle & csOpaque));
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

void TControl::Update() {
    if (parent_) parent_->Update();
}

// The end of the parent's list is the front. The list and the window order are changed together so
// that they agree; SetWindowPos ignores the zeros and leaves the active window as it is.
void TControl::BringToFront() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        SetWindowPos(w->handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

// The reverse of BringToFront: the start of the list is the back.
void TControl::SendToBack() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        SetWindowPos(w->handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

} // namespace tandem

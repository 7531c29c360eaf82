// TWinControl: the window handle, children, alignment, focus, keys and the window procedure.
#include "framework/controls.h"

#include "framework/application.h"
#include "framework/controls_internal.h"
#include "framework/forms.h"
#include "platform/touch.h"
#include "util/utf.h"

#include <algorithm>
#include <stdexcept>

namespace tandem {

using namespace detail;

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
    // Padding narrows the rectangle Realign hands to aligned children and adds to the size
    // CanAutoSize asks for, so a change has to redo both.
    padding_.OnChange = [this](TObject*) {
        Realign();
        AdjustSize();
    };
}

// RemoveControl on the parent already destroys the window, so the DestroyHandle call after it
// matters for a control that has no parent.
TWinControl::~TWinControl() {
    deleting_ = true;
    Destroying();
    if (parent_) parent_->RemoveControl(this);
    DestroyHandle();
    // Child controls go with their parent, owned or not.
    while (!controls_.empty()) {
        // RemoveControl shortens controls_ and clears the child's parent_ before Free, so the loop
        // ends and the child's own destructor finds no parent to leave.
        TControl* c = controls_.back();
        RemoveControl(c);
        c->Free();
    }
}

// Forms hold their active control as a plain pointer. It is cleared when it is c itself or lies
// inside c, since a container that goes takes its contents along.
void TWinControl::ForgetActive(TControl* c) {
    for (int i = 0; i < Screen().FormCount(); ++i) {
        TCustomForm* f = Screen().Forms(i);
        if (f->activeControl_ &&
            (f->activeControl_ == c || IsInside(f->activeControl_, dynamic_cast<TWinControl*>(c))))
            f->activeControl_ = nullptr;
    }
}

// The forms and g_mouseControl would otherwise keep pointing to a control that is being destroyed,
// and the next mouse move would send it a leave message.
void TWinControl::Destroying() {
    TControl::Destroying();
    ForgetActive(this);
    if (g_mouseControl && IsInside(g_mouseControl, this)) g_mouseControl = nullptr;
}

HWND TWinControl::Handle() {
    HandleNeeded();
    return handle_;
}

// The parent goes first because CreateParams reads its handle_. Creating the parent's window also
// creates those of its windowed children, so CreateHandle may find handle_ already set and return.
void TWinControl::HandleNeeded() {
    if (handle_) return;
    if (parent_) parent_->HandleNeeded();
    CreateHandle();
}

void TWinControl::CreateHandle() {
    if (handle_) return;
    CreateWnd();
    if (!handle_) return;
    // From here GetClientRect asks the window, whose frame may leave less room than width_ by
    // height_, so the anchor reference is measured again.
    RebaseAnchors();
    // The loop walks a copy, since creating a window runs message handlers and these may change
    // controls_. The other loops over a copy in this class have the same reason.
    for (TControl* c : std::vector<TControl*>(controls_))
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->CreateHandle();
    if (visible_ && Showing()) ShowWindow(handle_, SW_SHOWNA);
}

void TWinControl::CreateParams(TCreateParams& p) {
    p.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (ControlStyle & csAcceptsControls) p.Style |= WS_CLIPCHILDREN;
    if (!enabled_) p.Style |= WS_DISABLED;
    p.X = left_;
    p.Y = top_;
    p.Width = width_;
    p.Height = height_;
    // The parent's handle_ is read directly and not created on demand, so its window must exist by
    // now; HandleNeeded sees to that.
    p.WndParent = parent_ ? parent_->handle_ : parentWindow_;
    p.Caption = Utf16ToUtf8(Caption());
    // A WS_CHILD window needs a parent window, so a control with neither parent_ nor parentWindow_
    // becomes a popup.
    if (!p.WndParent) p.Style = (p.Style & ~WS_CHILD) | WS_POPUP;
    p.WinClassName = "TandemWinControl";
}

void TWinControl::CreateWnd() {
    TCreateParams p;
    CreateParams(p);
    WNDCLASS existing;
    // The first control to use a class name registers it. Later ones share that registration, so
    // their own ClassStyle and ClassCursor have no effect.
    if (!GetClassInfo(p.WinClassName, &existing)) {
        WNDCLASS wc;
        wc.lpszClassName = p.WinClassName;
        wc.lpfnWndProc = InitialWndProc;
        wc.style = p.ClassStyle;
        wc.hCursor = p.ClassCursor;
        RegisterClass(wc);
    }
    ControlState |= csCreating;
    // The last argument comes back as lpCreateParams in WM_NCCREATE, where InitialWndProc sets
    // handle_ and the map entry. Messages sent later during creation therefore already reach this
    // control.
    const HWND h = CreateWindowEx(p.ExStyle, p.WinClassName, p.Caption, p.Style, p.X, p.Y, p.Width,
                                  p.Height, p.WndParent, 0, this);
    ControlState &= ~csCreating;
    if (!h) throw std::runtime_error("the window of a control could not be created");
}

void TWinControl::DestroyWnd() {
    if (handle_) ::tandem::DestroyWindow(handle_);
}

void TWinControl::DestroyHandle() {
    if (!handle_) return;
    ControlState |= csDestroyingHandle;
    if (auto* cc = dynamic_cast<TControlCanvas*>(Canvas())) cc->FreeWindowHandle();
    DestroyWnd();
    ControlState &= ~csDestroyingHandle;
    if (handle_) { // the window procedure did not see WM_NCDESTROY
        g_controls.erase(handle_);
        handle_ = 0;
    }
    // Without a window GetClientRect falls back to width_ by height_, so the anchors need a
    // reference taken from that size.
    RebaseAnchors();
}

// Does nothing when there is no window yet, because the next HandleNeeded will read the current
// CreateParams anyway. With a parent, the new window is made at once even for a hidden control.
void TWinControl::RecreateWnd() {
    if (!handle_) return;
    DestroyHandle();
    if (Showing() || parent_) HandleNeeded();
}

// A control with a parent_ ignores this call, as its window belongs under the parent's window.
void TWinControl::SetParentWindow(HWND window) {
    if (parent_ || window == parentWindow_) return;
    if (parentWindow_ && window && handle_) {
        // Between two windows that exist, the window moves and keeps its handle.
        parentWindow_ = window;
        // parentWindow_ already holds the new window, so after a failed move UpdateShowing can
        // create a fresh handle under it if the control is visible.
        if (!::tandem::SetParent(handle_, window)) DestroyHandle();
    } else {
        DestroyHandle();
        parentWindow_ = window;
    }
    UpdateShowing();
}

TWinControl* TWinControl::FindControl(HWND window) {
    auto it = g_controls.find(window);
    return it == g_controls.end() ? nullptr : it->second;
}

// A child that sits in another parent must be removed there first: this overwrites parent_ and
// does not touch the old parent's list.
void TWinControl::InsertControl(TControl* c) {
    if (!c || c->parent_ == this) return;
    // The link has to be complete before the window is created, because CreateParams takes the
    // parent window from parent_, and before the messages below run handlers that may look at
    // either side.
    c->parent_ = this;
    controls_.push_back(c);
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        // A handle made under some earlier parent window is dropped, and a new one is made here
        // only if this control has its own window. Otherwise the child waits for CreateHandle.
        if (w->handle_) w->DestroyHandle();
        w->parentWindow_ = 0;
        if (handle_) w->CreateHandle();
    } else {
        c->Invalidate();
    }
    c->Perform(CM_PARENTFONTCHANGED);
    c->Perform(CM_PARENTCOLORCHANGED);
    c->UpdateAnchorRules();
    if (c->align_ != alNone) Realign();
    AdjustSize();
    // The last argument tells the two cases apart: 1 for a child that was added, 0 in
    // RemoveControl for one that left.
    Perform(CM_CONTROLCHANGE, WPARAM(c), 1);
}

void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(controls_.begin(), controls_.end(), c);
    if (it == controls_.end()) return;
    if (g_mouseControl &&
        IsInside(g_mouseControl,
                 dynamic_cast<TWinControl*>(c) ? static_cast<TWinControl*>(c) : nullptr))
        g_mouseControl = nullptr;
    if (g_mouseControl == c) g_mouseControl = nullptr;
    // Capture, hover and gesture pointers are released while c is still linked, so no later input
    // is routed to a control that has left.
    if (g_captureControl == c) SetCaptureControl(nullptr);
    if (gestureTarget_ == c) gestureTarget_ = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        ForgetActive(w);
        w->DestroyHandle();
    } else {
        c->Invalidate();
    }
    // The search is repeated because the calls above can run handlers that change controls_, which
    // would make the first iterator invalid.
    it = std::find(controls_.begin(), controls_.end(), c);
    if (it != controls_.end()) controls_.erase(it);
    c->parent_ = nullptr;
    // The anchor record was measured against this parent's client area and means nothing under
    // another one; AnchorControls skips the control while the flag is false.
    c->anchorValid_ = false;
    if (c->align_ != alNone) Realign();
    if (!(ComponentState() & csDestroying)) {
        AdjustSize();
        Perform(CM_CONTROLCHANGE, WPARAM(c), 0);
    }
}

// p is in this control's client coordinates. Both passes run from the back of the list, so the
// child added last wins where two overlap. Windowed children get their own earlier pass because
// they lie above the windowless ones whatever their place in the list.
TControl* TWinControl::ControlAtPos(Point p, bool allowDisabled, bool allowWinControls) {
    auto hits = [&](TControl* c) {
        if (!c->visible_ || (!c->enabled_ && !allowDisabled) || !c->BoundsRect().Contains(p))
            return false;
        // The child is asked in its own coordinates: with the child at (10, 20), a point at (15,
        // 25) is tested as (5, 5). It can refuse, so a hit inside the bounds may still fall
        // through to a sibling below.
        return c->Perform(CM_HITTEST, 0, MakeLParam(p.x - c->left_, p.y - c->top_)) != 0;
    };
    if (allowWinControls)
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
            if (dynamic_cast<TWinControl*>(*it) && hits(*it)) return *it;
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if (!dynamic_cast<TWinControl*>(*it) && hits(*it)) return *it;
    return nullptr;
}

// Stops at the first child that sets a nonzero Result. Result must be 0 on entry, or the walk ends
// after the first child.
void TWinControl::Broadcast(TMessage& m) {
    for (TControl* c : std::vector<TControl*>(controls_)) {
        c->WndProc(m);
        if (m.Result) return;
    }
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The fields must not be set ahead of SetWindowPos. The WM_WINDOWPOSCHANGED handler compares
    // them with the window's new size, and if they already matched it would skip Realign and
    // Resize.
    if (handle_) {
        // WM_WINDOWPOSCHANGED aligns the children and calls Resize.
        SetWindowPos(handle_, 0, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        // The fields follow the request even when a handler swallowed the notification.
        left_ = left;
        top_ = top;
        width_ = width;
        height_ = height;
    } else {
        const bool sized = width != width_ || height != height_;
        left_ = left;
        top_ = top;
        width_ = width;
        height_ = height;
        if (sized) {
            Realign();
            if (!(ComponentState() & csLoading)) Resize();
        }
    }
    // An aligned control cannot keep a place chosen freely. The parent puts it back at its edge
    // and moves the siblings to fit, for example below an alTop child that has become taller.
    if (parent_ && align_ != alNone) parent_->Realign();
    BoundsChanged();
}

namespace {
// Children keep their scaled places while the control takes its own new size: neither
// alignment nor anchors move them before the pass is through.
template <typename OwnSize> void ScaleChildren(TWinControl* w, int m, int d, OwnSize ownSize) {
    // The flag makes Realign return at once. Only the pass that raised it lowers it, so a call
    // made inside a running alignment leaves the outer guard in place.
    const bool was = w->ControlState & csAlignmentNeeded;
    w->ControlState |= csAlignmentNeeded;
    try {
        for (int i = 0; i < w->ControlCount(); ++i)
            w->Controls(i)->ChangeScale(m, d);
        ownSize();
    } catch (...) {
        if (!was) w->ControlState &= ~csAlignmentNeeded;
        throw;
    }
    if (!was) w->ControlState &= ~csAlignmentNeeded;
}
} // namespace

void TWinControl::ChangeScale(int m, int d) {
    if (m == d || d == 0) return;
    ScaleChildren(this, m, d, [&] { TControl::ChangeScale(m, d); });
    // The scaled places become the anchor reference before Realign runs; otherwise AnchorControls
    // would compute positions from the unscaled anchorBounds_ and undo the scaling.
    RebaseAnchors();
    Realign();
}

// The control itself keeps its left and top and scales only in size: 200 by 100 with m = 3 and d =
// 2 becomes 300 by 150.
void TWinControl::ScaleBy(int m, int d) {
    if (m == d || d == 0) return;
    ScaleChildren(this, m, d,
                  [&] { SetBounds(left_, top_, MulDiv(width_, m, d), MulDiv(height_, m, d)); });
    RebaseAnchors();
    Realign();
}

Rect TWinControl::GetClientRect() {
    Rect r{0, 0, width_, height_};
    if (handle_) ::tandem::GetClientRect(handle_, &r);
    return r;
}

// True when the control and all its ancestors are visible and the topmost one has a parentWindow_.
// handle_ plays no part, so UpdateShowing can ask before a window exists.
bool TWinControl::Showing() const {
    if (!visible_) return false;
    if (parent_) return parent_->Showing();
    return parentWindow_ != 0;
}

void TWinControl::SetVisible(bool v) {
    if (v == visible_) return;
    TControl::SetVisible(v);
    UpdateShowing();
}

// Windows are made late: a hidden control without a handle gets none until it would really show.
// Once the window exists, only the control's own visible_ matters here, not that of its ancestors.
void TWinControl::UpdateShowing() {
    if (handle_) {
        ShowWindow(handle_, visible_ ? SW_SHOWNA : SW_HIDE);
        return;
    }
    if (Showing()) HandleNeeded();
}

void TWinControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    TControl::SetEnabled(v);
    if (handle_) EnableWindow(handle_, v);
}

void TWinControl::Invalidate() {
    // The last argument asks for the background to be erased, which an opaque control does not
    // need.
    if (handle_) InvalidateRect(handle_, nullptr, !(ControlStyle & csOpaque));
}

void TWinControl::Update() {
    if (handle_) UpdateWindow(handle_);
}

bool TWinControl::CanFocus() {
    for (TWinControl* c = this; c; c = c->parent_)
        if (!c->visible_ || !c->enabled_) return false;
    return true;
}

bool TWinControl::Focused() {
    return handle_ && GetFocus() == handle_;
}

void TWinControl::SetFocus() {
    // The form is told before the focus moves. Handle() then creates the window if there is none
    // yet.
    if (TCustomForm* form = GetParentForm(this); form && form != this) form->SetActiveControl(this);
    ::tandem::SetFocus(Handle());
}

// Messages that come before WM_NCCREATE, or after WM_NCDESTROY has dropped the map entry, find no
// control and get the default handling.
LRESULT TWinControl::InitialWndProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    TWinControl* c = nullptr;
    if (msg == WM_NCCREATE) {
        c = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams);
        if (c) {
            c->handle_ = hwnd;
            g_controls[hwnd] = c;
            SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<std::intptr_t>(c));
        }
    } else {
        c = FindControl(hwnd);
    }
    if (!c) return DefWindowProc(hwnd, msg, w, l);
    TMessage m{msg, w, l, 0};
    c->MainWndProc(m);
    return m.Result;
}

void TWinControl::MainWndProc(TMessage& m) {
    BusyScope busy(this);
    GuardedCall([&] { WndProc(m); });
    // The handle is forgotten only after WndProc has run, because handlers and DefaultHandler
    // still need handle_ while WM_NCDESTROY is being processed.
    if (m.Msg == WM_NCDESTROY && handle_) {
        g_controls.erase(handle_);
        handle_ = 0;
    }
}

void TWinControl::DefaultHandler(TMessage& m) {
    if (handle_) m.Result = DefWindowProc(handle_, m.Msg, m.WParam, m.LParam);
}

// Offers a mouse message to a windowless child and returns false when this control should handle
// it itself. While a windowless child of this control holds the capture, it gets the message even
// when the pointer is outside its bounds. A capture held by any other control rules out the
// children here.
bool TWinControl::ForwardMouse(TMessage& m) {
    TControl* target = nullptr;
    const Point p{GetXLParam(m.LParam), GetYLParam(m.LParam)};
    if (g_captureControl) {
        if (g_captureControl->parent_ == this && !dynamic_cast<TWinControl*>(g_captureControl))
            target = g_captureControl;
        else
            return false;
    } else {
        target = ControlAtPos(p, false);
    }
    if (!target) return false;
    if (m.Msg == WM_MOUSEMOVE) UpdateMouseControl(target);
    UINT msg = m.Msg;
    // A target without csDoubleClicks sees the second click of a pair as another plain press, so
    // fast clicking loses none.
    if (msg == WM_LBUTTONDBLCLK && !(target->ControlStyle & csDoubleClicks)) msg = WM_LBUTTONDOWN;
    m.Result = target->Perform(msg, m.WParam, MakeLParam(p.x - target->left_, p.y - target->top_));
    return true;
}

void TWinControl::UpdateMouseControl(TControl* now) {
    if (now == g_mouseControl) return;
    TControl* old = g_mouseControl;
    // The new value is stored before any handler runs, so a nested call with the same control
    // returns at once.
    g_mouseControl = now;
    if (old) old->Perform(CM_MOUSELEAVE);
    // The leave handler may move the hover elsewhere or remove the new control, and RemoveControl
    // and Destroying then clear g_mouseControl. The comparison keeps the enter message from going
    // to a control that is gone.
    if (now && g_mouseControl == now) now->Perform(CM_MOUSEENTER);
    // A request for WM_MOUSELEAVE is used up once it is delivered, so it is made again at each
    // change.
    if (handle_) TrackMouseEvent(handle_, TME_LEAVE);
}

// A return means the message is finished here. A break leads to TControl::WndProc at the end, so a
// case that only observes or updates fields must break.
void TWinControl::WndProc(TMessage& m) {
    if (m.Msg == CM_FONTCHANGED || m.Msg == CM_COLORCHANGED) {
        // Children that follow this control's font or colour follow the change.
        const UINT tell = m.Msg == CM_FONTCHANGED ? CM_PARENTFONTCHANGED : CM_PARENTCOLORCHANGED;
        for (TControl* c : std::vector<TControl*>(controls_))
            c->Perform(tell);
        Invalidate();
        return;
    }
    if (m.Msg == CM_TEXTCHANGED) {
        if (handle_) SetWindowText(handle_, Utf16ToUtf8(Caption()));
        AdjustSize();
        return;
    }
    // Windowless children have no window to receive mouse input, so they are offered the message
    // first. If none takes it, the control counts as the one under the pointer.
    if (IsMouseClientMessage(m.Msg)) {
        if (ForwardMouse(m)) return;
        if (m.Msg == WM_MOUSEMOVE) UpdateMouseControl(this);
        TControl::WndProc(m);
        return;
    }
    switch (m.Msg) {
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
        // Navigation keys the control does not take go to its form as dialog keys.
        switch (m.WParam) {
        case VK_TAB:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_CANCEL:
            if (TCustomForm* form = GetParentForm(this);
                form && form != this && form->Perform(CM_DIALOGKEY, m.WParam, m.LParam)) {
                m.Result = 1;
                return;
            }
            break;
        default:
            break;
        }
        // Result 0 reports that the key was not used as a dialog key; 1 above reports that the
        // form took it.
        m.Result = 0;
        return;
    case WM_PAINT:
        PaintHandler(m);
        return;
    case WM_GESTURENOTIFY:
        GestureNotify(m);
        return;
    case WM_GESTURE:
        Gesture(m);
        return;
    case WM_TABLET_QUERYSYSTEMGESTURESTATUS:
        TabletQuery(m);
        return;
    case WM_ERASEBKGND: {
        // An opaque control covers its whole area when it paints. Reporting the background as
        // erased avoids filling pixels that are about to be drawn over.
        if (ControlStyle & csOpaque) {
            m.Result = 1;
            return;
        }
        Rect box;
        GetClipBox(HDC(m.WParam), &box);
        FillSolidRect(HDC(m.WParam), box, ColorToRGB(color_));
        m.Result = 1;
        return;
    }
    case WM_WINDOWPOSCHANGED: {
        Rect r;
        if (GetWindowBounds(handle_, &r)) {
            // A plain move updates left_ and top_ but neither aligns the children nor calls
            // Resize.
            const bool sized = r.Width() != width_ || r.Height() != height_;
            left_ = r.left;
            top_ = r.top;
            width_ = r.Width();
            height_ = r.Height();
            if (sized) {
                Realign();
                Resize();
            }
        }
        break;
    }
    case WM_SETFOCUS:
        if (OnEnter) OnEnter(this);
        break;
    case WM_KILLFOCUS:
        if (OnExit) OnExit(this);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // True means that a handler set the key to 0, and the default handling is then skipped.
        if (DoKeyDown(m)) return;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (DoKeyUp(m)) return;
        break;
    case WM_CHAR:
        if (DoKeyPress(m)) return;
        break;
    case WM_MOUSEWHEEL:
        if (RouteWheel(m)) {
            m.Result = 1;
            return;
        }
        break; // on to the parent window
    case WM_MOUSELEAVE:
        // The hover may already have passed to a control in another window by the time this
        // arrives, so it is cleared only if it still belongs to this control or a direct child.
        if (g_mouseControl && (g_mouseControl == this || g_mouseControl->parent_ == this))
            UpdateMouseControl(nullptr);
        return;
    // LParam names the window that gains the capture. If that is this same window, the capture has
    // only passed between the control and its windowless children, and nothing is lost.
    case WM_CAPTURECHANGED:
        // The window lost the capture its control (or a windowless child) held.
        if (TControl* holder = g_captureControl;
            holder && HWND(m.LParam) != handle_ &&
            (holder == this || (holder->parent_ == this && !dynamic_cast<TWinControl*>(holder)))) {
            // Cleared before the holder is told, so its handler already finds the capture free.
            g_captureControl = nullptr;
            TellCaptureLost(holder);
        }
        break;
    case WM_CANCELMODE:
        if (g_captureControl && IsInside(g_captureControl, this)) SetCaptureControl(nullptr);
        break;
    case WM_SETCURSOR:
        if (LoWord(WPARAM(m.LParam)) == HTCLIENT && HWND(m.WParam) == handle_) {
            // crDefault stands for "no choice". The screen-wide cursor comes first, then that of
            // the capture holder or the windowless child under the pointer, then this control's
            // own. If all are crDefault, the message goes on to the inherited handling.
            TCursor cursor = Screen().Cursor();
            if (cursor == crDefault) {
                Point p;
                GetCursorPos(&p);
                TControl* c = GetCaptureControl();
                if (!c) c = ControlAtPos(ScreenToClient(p), false);
                cursor = c ? c->cursor_ : cursor_;
                if (cursor == crDefault && c) cursor = cursor_;
            }
            if (cursor != crDefault) {
                ::tandem::SetCursor(Screen().Cursors(cursor));
                m.Result = 1;
                return;
            }
        }
        break;
    default:
        break;
    }
    TControl::WndProc(m);
}

// A nonzero WParam is a device context supplied by the caller: painting goes there, without
// BeginPaint and EndPaint.
void TWinControl::PaintHandler(TMessage& m) {
    HDC dc = HDC(m.WParam);
    PAINTSTRUCT ps;
    const bool began = dc == 0;
    if (began) dc = BeginPaint(handle_, &ps);
    if (!dc) return;
    const int saved = SaveDC(dc);
    for (TControl* c : controls_) {
        if (dynamic_cast<TWinControl*>(c) || !c->visible_ || !(c->ControlStyle & csOpaque))
            continue;
        Rect r = c->BoundsRect();
        // Opaque windowless children are cut out of the clip so that PaintWindow does not draw
        // beneath them, which would flicker. RestoreDC brings their areas back before
        // PaintControls draws them.
        ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    }
    PaintWindow(dc);
    RestoreDC(dc, saved);
    PaintControls(dc, nullptr);
    if (began) EndPaint(handle_, &ps);
}

// A plain windowed control paints nothing of its own; its children paint over it.
void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintOnCanvas(HDC dc) {
    TCanvas* canvas = Canvas();
    canvas->Lock();
    // The canvas borrows dc only while Paint runs and is detached afterwards, since the context
    // belongs to the caller.
    canvas->SetHandle(dc);
    Paint();
    canvas->SetHandle(0);
    canvas->Unlock();
}

// Paints in list order, so later children cover earlier ones. Given first, it starts with that
// child and leaves out those beneath it; a first that is not in the list paints nothing.
void TWinControl::PaintControls(HDC dc, TControl* first) {
    auto it = first ? std::find(controls_.begin(), controls_.end(), first) : controls_.begin();
    Rect clip;
    GetClipBox(dc, &clip);
    // The loop walks controls_ itself and not a copy, so a paint handler must not add or remove
    // children.
    for (; it != controls_.end(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TWinControl*>(c) || !c->visible_) continue;
        if (Intersect(c->BoundsRect(), clip).Empty()) continue;
        const int saved = SaveDC(dc);
        // The child paints as if its corner were the origin. For one at (30, 40) sized 50 by 20,
        // the origin moves by (30, 40) and the clip becomes (0, 0, 50, 20). SaveDC and RestoreDC
        // keep this from reaching the next child.
        OffsetViewportOrgEx(dc, c->left_, c->top_, nullptr);
        IntersectClipRect(dc, 0, 0, c->width_, c->height_);
        c->Perform(WM_PAINT, WPARAM(dc), 0);
        RestoreDC(dc, saved);
    }
}

// Each child aligned to an edge takes a strip off rect, so list order decides who gets the outer
// place. In a 200 by 100 area, an alTop child 20 high with margins of 5 lands at (5, 5), 190 wide,
// and rect.top becomes 30.
void TWinControl::AlignControls(Rect& rect) {
    for (TControl* c : std::vector<TControl*>(controls_)) {
        if (!c->visible_ || c->align_ == alNone) continue;
        int ml = 0, mt = 0, mr = 0, mb = 0;
        if (c->alignWithMargins_) {
            ml = c->margins_.Left();
            mt = c->margins_.Top();
            mr = c->margins_.Right();
            mb = c->margins_.Bottom();
        }
        const int w = rect.Width() - ml - mr, h = rect.Height() - mt - mb;
        switch (c->align_) {
        case alTop:
            c->SetBoundsNoAlign(rect.left + ml, rect.top + mt, w, c->height_);
            // height_ is read after the call, so the strip matches the height the child really
            // took.
            rect.top += mt + c->height_ + mb;
            break;
        case alBottom:
            c->SetBoundsNoAlign(rect.left + ml, rect.bottom - mb - c->height_, w, c->height_);
            rect.bottom -= mt + c->height_ + mb;
            break;
        case alLeft:
            c->SetBoundsNoAlign(rect.left + ml, rect.top + mt, c->width_, h);
            rect.left += ml + c->width_ + mr;
            break;
        case alRight:
            c->SetBoundsNoAlign(rect.right - mr - c->width_, rect.top + mt, c->width_, h);
            rect.right -= ml + c->width_ + mr;
            break;
        case alClient:
            // alClient fills what is left but does not shrink rect, so an edge-aligned child later
            // in the list would overlap it.
            c->SetBoundsNoAlign(rect.left + ml, rect.top + mt, w, h);
            break;
        default:
            break;
        }
    }
}

namespace {
// The position and size along one axis of a control anchored to `nearEdge`/`farEdge` of
// a parent extent that went from `was` to `now`.
void AnchorAxis(bool nearEdge, bool farEdge, int was, int now, int& pos, int& size) {
    // Take an extent growing from 200 to 260. A size of 50 anchored to both edges becomes 110, one
    // anchored to the far edge moves by 60, and one anchored to the near edge stays put.
    const int delta = now - was;
    if (nearEdge && farEdge) {
        size = std::max(size + delta, 0);
    } else if (farEdge) {
        pos += delta;
    } else if (!nearEdge) {
        const int centre = pos + size / 2;
        // With neither edge anchored the centre keeps its proportion: position 75 and size 50 have
        // their centre at 100, which moves to 130 and gives position 105. A former extent of 0 has
        // no proportion, so half the growth is used.
        pos = (was > 0 ? MulDiv(centre, now, was) : centre + delta / 2) - size / 2;
    }
}
} // namespace

// New bounds come from the recorded anchorBounds_ and anchorClient_, not from the current ones.
// Rounding does not pile up over many resizes, and a child squeezed to size 0 gets its size back
// when the parent grows.
void TWinControl::AnchorControls() {
    const Rect client = GetClientRect();
    anchoring_ = true;
    try {
        for (TControl* c : std::vector<TControl*>(controls_)) {
            // A handler run by an earlier SetBounds may have moved a child to another parent, so
            // parent_ is checked again. Left and top anchors alone never change the bounds.
            if (c->parent_ != this || c->align_ != alNone || !c->anchorValid_ ||
                c->anchors_ == (akLeft | akTop))
                continue;
            const Rect& from = c->anchorBounds_;
            int x = from.left, y = from.top, w = from.Width(), h = from.Height();
            AnchorAxis(c->anchors_ & akLeft, c->anchors_ & akRight, c->anchorClient_.x,
                       client.Width(), x, w);
            AnchorAxis(c->anchors_ & akTop, c->anchors_ & akBottom, c->anchorClient_.y,
                       client.Height(), y, h);
            c->SetBounds(x, y, w, h);
        }
    } catch (...) {
        anchoring_ = false;
        throw;
    }
    anchoring_ = false;
}

void TWinControl::RebaseAnchors() {
    for (TControl* c : controls_)
        c->UpdateAnchorRules();
}

void TWinControl::Realign() {
    // Setting a child's bounds can call back into the parent's Realign. Such a call is dropped,
    // not queued, and so are those made while ScaleChildren holds the flag.
    if (ControlState & csAlignmentNeeded) return; // already aligning
    ControlState |= csAlignmentNeeded;
    try {
        AnchorControls();
        Rect r = GetClientRect();
        // Padding affects only aligned children; AnchorControls has already placed the others from
        // the full client area.
        r = {r.left + padding_.Left(), r.top + padding_.Top(), r.right - padding_.Right(),
             r.bottom - padding_.Bottom()};
        AlignControls(r);
    } catch (...) {
        ControlState &= ~csAlignmentNeeded;
        throw;
    }
    ControlState &= ~csAlignmentNeeded;
}

// Aligned children are left out because their size follows from this control's. A child at left
// 10, 80 wide, with a right margin of 5 reaches 95; right padding of 5 and a frame of 4 give a
// width of 104. With no child to measure, it returns false and leaves both outputs untouched.
bool TWinControl::CanAutoSize(int& newWidth, int& newHeight) {
    int right = 0, bottom = 0;
    bool any = false;
    for (TControl* c : controls_) {
        if (!c->visible_ || c->align_ != alNone) continue;
        any = true;
        const int mr = c->alignWithMargins_ ? c->margins_.Right() : 0;
        const int mb = c->alignWithMargins_ ? c->margins_.Bottom() : 0;
        right = std::max(right, c->left_ + c->width_ + mr);
        bottom = std::max(bottom, c->top_ + c->height_ + mb);
    }
    if (!any) return false;
    // What the window's frame takes around the client area stays around it.
    const Rect client = GetClientRect();
    newWidth = right + padding_.Right() + (width_ - client.Width());
    newHeight = bottom + padding_.Bottom() + (height_ - client.Height());
    return true;
}

// Wheel coordinates are relative to the screen, unlike those of the other mouse messages, so they
// are converted before the hit test. When a control elsewhere holds the capture, the target stays
// this control.
bool TWinControl::RouteWheel(TMessage& m) {
    TControl* target = this;
    if (TControl* holder = g_captureControl) {
        if (holder->parent_ == this && !dynamic_cast<TWinControl*>(holder)) target = holder;
    } else {
        // A windowed child there did not take it (that is how it came up here): this
        // control is next, not a windowless one beneath that child.
        const Point p = ScreenToClient({GetXLParam(m.LParam), GetYLParam(m.LParam)});
        if (TControl* c = ControlAtPos(p, false, true); c && !dynamic_cast<TWinControl*>(c))
            target = c;
    }
    return target->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam) != 0;
}

bool TWinControl::DoKeyDown(TMessage& m) {
    auto key = std::uint16_t(m.WParam);
    const TShiftState shift = KeyboardShiftState();
    TCustomForm* form = GetParentForm(this);
    // With KeyPreview the form sees the key first. If it sets the key to 0, the control's own
    // KeyDown is not called.
    if (form && form != this && form->KeyPreview) form->KeyDown(key, shift);
    if (key) KeyDown(key, shift);
    // Written back so that the handling that follows sees a key a handler has replaced.
    m.WParam = key;
    return key == 0;
}

// Follows the same rules as DoKeyDown: the form comes first, and a key set to 0 ends the message.
bool TWinControl::DoKeyUp(TMessage& m) {
    auto key = std::uint16_t(m.WParam);
    const TShiftState shift = KeyboardShiftState();
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview) form->KeyUp(key, shift);
    if (key) KeyUp(key, shift);
    m.WParam = key;
    return key == 0;
}

// Works on one UTF-16 unit at a time, so a character outside the basic plane arrives as two calls.
// A handler that turns "a" into "A" changes what the default handling receives, and one that sets
// 0 swallows the character.
bool TWinControl::DoKeyPress(TMessage& m) {
    auto ch = char16_t(m.WParam);
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview) form->KeyPress(ch);
    if (ch) KeyPress(ch);
    m.WParam = ch;
    return ch == 0;
}

// key is passed by reference through to the event, which is how a handler can replace it or set it
// to 0.
void TWinControl::KeyDown(std::uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(std::uint16_t& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char16_t& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

} // namespace tandem

#include "framework/controls.h"

#include "framework/application.h"
#include "framework/forms.h"
#include "framework/menus.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace tandem {

namespace {

TControl* g_captureControl = nullptr;
TControl* g_mouseControl = nullptr;
std::unordered_map<HWND, TWinControl*> g_controls;

bool IsMouseClientMessage(UINT m) {
    return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL && m != WM_MOUSEHWHEEL;
}

TMouseButton ButtonOf(UINT msg, WPARAM w) {
    switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return mbRight;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return mbMiddle;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
        return HiWord(w) == XBUTTON2 ? mbX2 : mbX1;
    default:
        return mbLeft;
    }
}

bool IsInside(const TControl* c, const TWinControl* w) {
    for (; c; c = c->Parent())
        if (c == w) return true;
    return false;
}

} // namespace

TControl* GetCaptureControl() {
    return g_captureControl;
}

void SetCaptureControl(TControl* control) {
    if (!control) {
        g_captureControl = nullptr;
        ReleaseCapture();
        return;
    }
    auto* win = dynamic_cast<TWinControl*>(control);
    TWinControl* window = win ? win : control->Parent();
    if (!window) return;
    const HWND h = window->Handle();
    SetCapture(h);
    if (GetCapture() == h) g_captureControl = control;
}

TControl* FindDragTarget(Point screen, bool allowDisabled) {
    TWinControl* w = TWinControl::FindControl(WindowFromPoint(screen));
    if (!w) return nullptr;
    TControl* c = w->ControlAtPos(w->ScreenToClient(screen), allowDisabled);
    return c ? c : w;
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t p = std::int64_t(a) * b;
    const std::int64_t half = (c < 0 ? -std::int64_t(c) : c) / 2;
    const std::int64_t r =
        ((p < 0) != (c < 0)) ? (p - (c < 0 ? -half : half)) / c : (p + (c < 0 ? -half : half)) / c;
    return int(std::clamp<std::int64_t>(r, INT32_MIN, INT32_MAX));
}

std::u16string GetLongHint(const std::u16string& hint) {
    auto bar = hint.find(u'|');
    return bar == std::u16string::npos ? hint : hint.substr(bar + 1);
}

std::u16string GetShortHint(const std::u16string& hint) {
    auto bar = hint.find(u'|');
    return bar == std::u16string::npos ? hint : hint.substr(0, bar);
}

// ---- TControl ---------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {
    auto canvas = std::make_unique<TControlCanvas>();
    canvas->SetControl(this);
    canvas_ = std::move(canvas);
    font_.OnChange = [this](TObject*) {
        ParentFont = false;
        Perform(CM_FONTCHANGED);
    };
}

TControl::~TControl() {
    deleting_ = true;
    Destroying();
    if (parent_) parent_->RemoveControl(this);
    canvas_.reset();
}

void TControl::Destroying() {
    TComponent::Destroying();
    if (g_captureControl == this) {
        g_captureControl = nullptr;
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

void TControl::SetBoundsNoAlign(int left, int top, int width, int height) {
    if (!parent_) {
        SetBounds(left, top, width, height);
        return;
    }
    const bool was = parent_->ControlState & csAlignmentNeeded;
    parent_->ControlState |= csAlignmentNeeded;
    SetBounds(left, top, width, height);
    if (!was) parent_->ControlState &= ~csAlignmentNeeded;
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent && IsInside(parent, dynamic_cast<TWinControl*>(this)))
        throw std::invalid_argument("a control cannot be its own parent");
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    InvalidateControlRect({0, 0, width_, height_}, true);
    const bool sized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    InvalidateControlRect({0, 0, width_, height_}, !(ControlStyle & csOpaque));
    if (parent_ && align_ != alNone) parent_->Realign();
    if (sized && !(ComponentState() & csLoading)) Resize();
}

Rect TControl::GetClientRect() {
    return {0, 0, width_, height_};
}

void TControl::SetAlign(TAlign a) {
    if (a == align_) return;
    align_ = a;
    if (parent_) parent_->Realign();
}

bool TControl::Showing() const {
    return visible_ && parent_ && parent_->Showing();
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    VisibleChanging();
    if (!v) InvalidateControlRect({0, 0, width_, height_}, true);
    visible_ = v;
    if (v) InvalidateControlRect({0, 0, width_, height_}, true);
    Perform(CM_VISIBLECHANGED, v ? 1 : 0);
    if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    Perform(CM_ENABLEDCHANGED);
}

bool TControl::ShowHint() const {
    if (!ParentShowHint) return showHint_;
    return parent_ ? parent_->ShowHint() : showHint_;
}

void TControl::SetCanvas(std::unique_ptr<TCanvas> canvas) {
    if (!canvas) return;
    if (auto* cc = dynamic_cast<TControlCanvas*>(canvas.get())) cc->SetControl(this);
    canvas_ = std::move(canvas);
}

void TControl::SetMouseCapture(bool v) {
    if (v == MouseCapture()) return;
    SetCaptureControl(v ? this : nullptr);
}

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
    const int w = MulDiv(left_ + width_, m, d) - x, h = MulDiv(top_ + height_, m, d) - y;
    SetBounds(x, y, w, h);
    if (!ParentFont) {
        const bool was = ParentFont;
        font_.SetHeight(MulDiv(font_.Height(), m, d));
        ParentFont = was;
    }
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    BusyScope busy(this);
    WndProc(m);
    return m.Result;
}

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
        if (ParentColor && parent_ && Color != parent_->Color) {
            Color = parent_->Color;
            ParentColor = true;
            Invalidate();
        }
        return;
    case CM_MOUSEWHEEL: {
        Point p{GetXLParam(m.LParam), GetYLParam(m.LParam)};
        m.Result =
            DoMouseWheel(KeysToShiftState(LoWord(m.WParam)), GetWheelDelta(m.WParam), p) ? 1 : 0;
        return;
    }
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
    if (m.Msg == WM_CONTEXTMENU && parent_) m.Result = parent_->Perform(m.Msg, m.WParam, m.LParam);
}

void TControl::HandleMouse(TMessage& m) {
    const int x = GetXLParam(m.LParam), y = GetYLParam(m.LParam);
    TShiftState shift = KeysToShiftState(m.WParam);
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
        if (ControlStyle & csCaptureMouse) SetMouseCapture(true);
        if (b == mbLeft && (ControlStyle & csClickEvents)) ControlState |= csClicked;
        if (dbl) shift |= ssDouble;
        BusyScope busy(this);
        if (b == mbLeft && dbl && (ControlStyle & csDoubleClicks)) DblClick();
        if (!(ComponentState() & csDestroying)) MouseDown(b, shift, x, y);
        return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP: {
        const TMouseButton b = ButtonOf(m.Msg, m.WParam);
        BusyScope busy(this);
        if (ControlStyle & csCaptureMouse) SetMouseCapture(false);
        if (b == mbLeft && (ControlState & csClicked)) {
            ControlState &= ~csClicked;
            if (GetClientRect().Contains({x, y})) Click();
        }
        if (ComponentState() & csDestroying) return;
        MouseUp(b, shift, x, y);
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

bool TControl::DoMouseWheel(TShiftState shift, int delta, Point p) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, delta, p, handled);
    return handled;
}

void TControl::DoContextPopup(Point p, bool& handled) {
    if (OnContextPopup) OnContextPopup(this, p, handled);
}

void TControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
    // The application's hint follows the pointer: the nearest hint up the parents.
    for (TControl* c = this; c; c = c->parent_) {
        if (c->Hint.empty()) continue;
        Application().HintControl = this;
        Application().SetHint(GetLongHint(c->Hint));
        return;
    }
}

void TControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
    if (Application().HintControl == this) {
        Application().HintControl = nullptr;
        Application().SetHint(u"");
    }
}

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

void TControl::BringToFront() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        SetWindowPos(w->handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

void TControl::SendToBack() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        SetWindowPos(w->handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

// ---- TWinControl ------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    deleting_ = true;
    Destroying();
    if (parent_) parent_->RemoveControl(this);
    DestroyHandle();
    // Child controls go with their parent, owned or not.
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        RemoveControl(c);
        c->Free();
    }
}

void TWinControl::ForgetActive(TControl* c) {
    for (int i = 0; i < Screen().FormCount(); ++i) {
        TCustomForm* f = Screen().Forms(i);
        if (f->activeControl_ &&
            (f->activeControl_ == c || IsInside(f->activeControl_, dynamic_cast<TWinControl*>(c))))
            f->activeControl_ = nullptr;
    }
}

void TWinControl::Destroying() {
    TControl::Destroying();
    ForgetActive(this);
    if (g_mouseControl && IsInside(g_mouseControl, this)) g_mouseControl = nullptr;
}

HWND TWinControl::Handle() {
    HandleNeeded();
    return handle_;
}

void TWinControl::HandleNeeded() {
    if (handle_) return;
    if (parent_) parent_->HandleNeeded();
    CreateHandle();
}

void TWinControl::CreateHandle() {
    if (handle_) return;
    CreateWnd();
    if (!handle_) return;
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
    p.WndParent = parent_ ? parent_->handle_ : parentWindow_;
    if (!p.WndParent) p.Style = (p.Style & ~WS_CHILD) | WS_POPUP;
    p.WinClassName = "TandemWinControl";
}

void TWinControl::CreateWnd() {
    TCreateParams p;
    CreateParams(p);
    WNDCLASS existing;
    if (!GetClassInfo(p.WinClassName, &existing)) {
        WNDCLASS wc;
        wc.lpszClassName = p.WinClassName;
        wc.lpfnWndProc = InitialWndProc;
        wc.style = p.ClassStyle;
        wc.hCursor = p.ClassCursor;
        RegisterClass(wc);
    }
    ControlState |= csCreating;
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
}

void TWinControl::RecreateWnd() {
    if (!handle_) return;
    DestroyHandle();
    if (Showing() || parent_) HandleNeeded();
}

void TWinControl::SetParentWindow(HWND window) {
    if (parent_ || window == parentWindow_) return;
    if (parentWindow_ && window && handle_) {
        // Between two windows that exist, the window moves and keeps its handle.
        parentWindow_ = window;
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

void TWinControl::InsertControl(TControl* c) {
    if (!c || c->parent_ == this) return;
    c->parent_ = this;
    controls_.push_back(c);
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        if (w->handle_) w->DestroyHandle();
        w->parentWindow_ = 0;
        if (handle_) w->CreateHandle();
    } else {
        c->Invalidate();
    }
    c->Perform(CM_PARENTFONTCHANGED);
    c->Perform(CM_PARENTCOLORCHANGED);
    if (c->align_ != alNone) Realign();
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
    if (g_captureControl == c) SetCaptureControl(nullptr);
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
        ForgetActive(w);
        w->DestroyHandle();
    } else {
        c->Invalidate();
    }
    it = std::find(controls_.begin(), controls_.end(), c);
    if (it != controls_.end()) controls_.erase(it);
    c->parent_ = nullptr;
    if (c->align_ != alNone) Realign();
    if (!(ComponentState() & csDestroying)) Perform(CM_CONTROLCHANGE, WPARAM(c), 0);
}

TControl* TWinControl::ControlAtPos(Point p, bool allowDisabled, bool allowWinControls) {
    auto hits = [&](TControl* c) {
        if (!c->visible_ || (!c->enabled_ && !allowDisabled) || !c->BoundsRect().Contains(p))
            return false;
        return c->Perform(CM_HITTEST, 0, MakeLParam(p.x - c->left_, p.y - c->top_)) != 0;
    };
    if (allowWinControls)
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
            if (dynamic_cast<TWinControl*>(*it) && hits(*it)) return *it;
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if (!dynamic_cast<TWinControl*>(*it) && hits(*it)) return *it;
    return nullptr;
}

void TWinControl::Broadcast(TMessage& m) {
    for (TControl* c : std::vector<TControl*>(controls_)) {
        c->WndProc(m);
        if (m.Result) return;
    }
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (handle_) {
        const bool sized = width != width_ || height != height_;
        SetWindowPos(handle_, 0, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        // WM_WINDOWPOSCHANGED updated the fields unless a handler swallowed it.
        left_ = left;
        top_ = top;
        width_ = width;
        height_ = height;
        (void)sized;
        return;
    }
    const bool sized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (sized) {
        Realign();
        if (!(ComponentState() & csLoading)) Resize();
    }
    if (parent_ && align_ != alNone) parent_->Realign();
}

void TWinControl::ChangeScale(int m, int d) {
    if (m == d || d == 0) return;
    // Children keep their places relative to this control while it is being scaled.
    ControlState |= csAlignmentNeeded;
    for (TControl* c : std::vector<TControl*>(controls_))
        c->ChangeScale(m, d);
    ControlState &= ~csAlignmentNeeded;
    TControl::ChangeScale(m, d);
    Realign();
}

void TWinControl::ScaleBy(int m, int d) {
    if (m == d || d == 0) return;
    ControlState |= csAlignmentNeeded;
    for (TControl* c : std::vector<TControl*>(controls_))
        c->ChangeScale(m, d);
    ControlState &= ~csAlignmentNeeded;
    SetBounds(left_, top_, MulDiv(width_, m, d), MulDiv(height_, m, d));
    Realign();
}

Rect TWinControl::GetClientRect() {
    Rect r{0, 0, width_, height_};
    if (handle_) ::tandem::GetClientRect(handle_, &r);
    return r;
}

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
    if (TCustomForm* form = GetParentForm(this); form && form != this) form->SetActiveControl(this);
    ::tandem::SetFocus(Handle());
}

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
    if (m.Msg == WM_NCDESTROY && handle_) {
        g_controls.erase(handle_);
        handle_ = 0;
    }
}

void TWinControl::DefaultHandler(TMessage& m) {
    if (handle_) m.Result = DefWindowProc(handle_, m.Msg, m.WParam, m.LParam);
}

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
    if (msg == WM_LBUTTONDBLCLK && !(target->ControlStyle & csDoubleClicks)) msg = WM_LBUTTONDOWN;
    m.Result = target->Perform(msg, m.WParam, MakeLParam(p.x - target->left_, p.y - target->top_));
    return true;
}

void TWinControl::UpdateMouseControl(TControl* now) {
    if (now == g_mouseControl) return;
    TControl* old = g_mouseControl;
    g_mouseControl = now;
    if (old) old->Perform(CM_MOUSELEAVE);
    if (now && g_mouseControl == now) now->Perform(CM_MOUSEENTER);
    if (handle_) TrackMouseEvent(handle_, TME_LEAVE);
}

void TWinControl::WndProc(TMessage& m) {
    if (m.Msg == CM_FONTCHANGED || m.Msg == CM_COLORCHANGED) {
        // Children that follow this control's font or colour follow the change.
        const UINT tell = m.Msg == CM_FONTCHANGED ? CM_PARENTFONTCHANGED : CM_PARENTCOLORCHANGED;
        for (TControl* c : std::vector<TControl*>(controls_))
            c->Perform(tell);
        Invalidate();
        return;
    }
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
        m.Result = 0;
        return;
    case WM_PAINT:
        PaintHandler(m);
        return;
    case WM_ERASEBKGND: {
        if (ControlStyle & csOpaque) {
            m.Result = 1;
            return;
        }
        Rect box;
        GetClipBox(HDC(m.WParam), &box);
        FillSolidRect(HDC(m.WParam), box, ColorToRGB(Color));
        m.Result = 1;
        return;
    }
    case WM_WINDOWPOSCHANGED: {
        Rect r;
        if (GetWindowBounds(handle_, &r)) {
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
        if (Perform(CM_MOUSEWHEEL, m.WParam, m.LParam)) {
            m.Result = 1;
            return;
        }
        break;
    case WM_MOUSELEAVE:
        if (g_mouseControl && (g_mouseControl == this || g_mouseControl->parent_ == this))
            UpdateMouseControl(nullptr);
        return;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        if (g_captureControl && (g_captureControl == this || g_captureControl->parent_ == this) &&
            HWND(m.LParam) != handle_)
            g_captureControl = nullptr;
        break;
    case WM_SETCURSOR:
        if (LoWord(WPARAM(m.LParam)) == HTCLIENT && HWND(m.WParam) == handle_) {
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
    canvas->SetHandle(dc);
    Paint();
    canvas->SetHandle(0);
    canvas->Unlock();
}

void TWinControl::PaintControls(HDC dc, TControl* first) {
    auto it = first ? std::find(controls_.begin(), controls_.end(), first) : controls_.begin();
    Rect clip;
    GetClipBox(dc, &clip);
    for (; it != controls_.end(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TWinControl*>(c) || !c->visible_) continue;
        if (Intersect(c->BoundsRect(), clip).Empty()) continue;
        const int saved = SaveDC(dc);
        OffsetViewportOrgEx(dc, c->left_, c->top_, nullptr);
        IntersectClipRect(dc, 0, 0, c->width_, c->height_);
        c->Perform(WM_PAINT, WPARAM(dc), 0);
        RestoreDC(dc, saved);
    }
}

void TWinControl::AlignControls(Rect& rect) {
    for (TControl* c : controls_) {
        if (!c->visible_ || c->align_ == alNone) continue;
        switch (c->align_) {
        case alTop:
            c->SetBoundsNoAlign(rect.left, rect.top, rect.Width(), c->height_);
            rect.top += c->height_;
            break;
        case alBottom:
            c->SetBoundsNoAlign(rect.left, rect.bottom - c->height_, rect.Width(), c->height_);
            rect.bottom -= c->height_;
            break;
        case alLeft:
            c->SetBoundsNoAlign(rect.left, rect.top, c->width_, rect.Height());
            rect.left += c->width_;
            break;
        case alRight:
            c->SetBoundsNoAlign(rect.right - c->width_, rect.top, c->width_, rect.Height());
            rect.right -= c->width_;
            break;
        case alClient:
            c->SetBoundsNoAlign(rect.left, rect.top, rect.Width(), rect.Height());
            break;
        default:
            break;
        }
    }
}

void TWinControl::Realign() {
    if (ControlState & csAlignmentNeeded) return; // already aligning
    ControlState |= csAlignmentNeeded;
    Rect r = GetClientRect();
    AlignControls(r);
    ControlState &= ~csAlignmentNeeded;
}

bool TWinControl::DoKeyDown(TMessage& m) {
    auto key = std::uint16_t(m.WParam);
    const TShiftState shift = KeyboardShiftState();
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview) form->KeyDown(key, shift);
    if (key) KeyDown(key, shift);
    m.WParam = key;
    return key == 0;
}

bool TWinControl::DoKeyUp(TMessage& m) {
    auto key = std::uint16_t(m.WParam);
    const TShiftState shift = KeyboardShiftState();
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview) form->KeyUp(key, shift);
    if (key) KeyUp(key, shift);
    m.WParam = key;
    return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& m) {
    auto ch = char16_t(m.WParam);
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview) form->KeyPress(ch);
    if (ch) KeyPress(ch);
    m.WParam = ch;
    return ch == 0;
}

void TWinControl::KeyDown(std::uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(std::uint16_t& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char16_t& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

// ---- TGraphicControl, TCustomControl ---------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

void TGraphicControl::WndProc(TMessage& m) {
    if (m.Msg == WM_PAINT && m.WParam) {
        TCanvas* canvas = Canvas();
        canvas->Lock();
        canvas->SetHandle(HDC(m.WParam));
        Paint();
        canvas->SetHandle(0);
        canvas->Unlock();
        return;
    }
    TControl::WndProc(m);
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
    ControlStyle |= csAcceptsControls;
}

void TCustomControl::PaintWindow(HDC dc) {
    PaintOnCanvas(dc);
}

} // namespace tandem

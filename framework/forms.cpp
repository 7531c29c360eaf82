#include "framework/forms.h"

#include "framework/application.h"

#include <algorithm>

namespace tandem {

// ---- TCustomForm ------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    ControlStyle |= csAcceptsControls;
    // Starts hidden, so the first SetVisible(true) counts as a change and creates the window. The
    // fields are set directly because there is no window to move yet.
    visible_ = false;
    width_ = 320;
    height_ = 240;
    // The form is in the list before any derived constructor has run.
    Screen().forms_.push_back(this);
}

// Also drops the screen's two references to the form, the list entry and activeForm_, so neither
// dangles.
TCustomForm::~TCustomForm() {
    deleting_ = true;
    DoDestroy(); // when deleted without Free: too late for the derived parts
    auto& forms = Screen().forms_;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (Screen().activeForm_ == this) Screen().activeForm_ = nullptr;
}

void TCustomForm::AfterConstruction() {
    TWinControl::AfterConstruction();
    DoCreate();
}

// OnDestroy runs before the inherited step; the destructor's later DoDestroy then finds
// destroyedFired_ set and does nothing.
void TCustomForm::BeforeDestruction() {
    DoDestroy();
    TWinControl::BeforeDestruction();
}

namespace {
// A creation or destruction event (once, with `fired`); what it throws goes to the
// application object.
void FireLifeEvent(const TNotifyEvent& event, TObject* sender, bool* fired = nullptr) {
    // The flag is set before the handler runs, so a handler that throws or leads back here doesn't
    // fire the event twice. OnCreate passes no flag and has no such guard.
    if (fired) {
        if (*fired) return;
        *fired = true;
    }
    if (event) GuardedCall([&] { event(sender); });
}
} // namespace

void TCustomForm::DoCreate() {
    FireLifeEvent(OnCreate, this);
}

void TCustomForm::DoDestroy() {
    FireLifeEvent(OnDestroy, this, &destroyedFired_);
}

void TCustomForm::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.WinClassName = "TandemForm";
    // Only a form with neither kind of parent becomes a top-level window. Both style bits are
    // cleared first so that BorderStyle alone decides: bsNone gives a bare WS_POPUP, every other
    // value WS_OVERLAPPEDWINDOW.
    if (!parent_ && !parentWindow_) {
        p.Style &= ~(WS_CHILD | WS_POPUP);
        p.Style |= BorderStyle == TFormBorderStyle::bsNone ? WS_POPUP : WS_OVERLAPPEDWINDOW;
        if (FormStyle == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
        if (BorderStyle == TFormBorderStyle::bsToolWindow ||
            BorderStyle == TFormBorderStyle::bsSizeToolWin)
            p.ExStyle |= WS_EX_TOOLWINDOW;
    }
}

// A foreign parent window is not asked: with only parentWindow_ set, the form's own flag decides.
bool TCustomForm::Showing() const {
    if (!visible_) return false;
    return parent_ ? parent_->Showing() : true;
}

void TCustomForm::SetVisible(bool v) {
    // OnShow and OnHide therefore fire on a change only, not on repeated calls.
    if (v == visible_) return;
    TControl::SetVisible(v);
    if (v) {
        if (!handle_) {
            // Created hidden, then shown (and activated) below.
            visible_ = false;
            HandleNeeded();
            visible_ = true;
        }
        // If no window could be made, the form stays marked visible but OnShow is not fired.
        if (!handle_) return;
        // An embedded form is shown without activation, so it doesn't take that from its host; a
        // top-level one is shown and activated.
        const bool embedded = parent_ || parentWindow_;
        ShowWindow(handle_, embedded ? SW_SHOWNA : SW_SHOWNORMAL);
        if (OnShow) OnShow(this);
    } else {
        if (handle_) ShowWindow(handle_, SW_HIDE);
        if (OnHide) OnHide(this);
    }
}

// Activates the window even when the form is already visible, where SetVisible returns early.
void TCustomForm::Show() {
    SetVisible(true);
    if (handle_ && !parent_ && !parentWindow_) SetActiveWindow(handle_);
}

// OnCloseQuery can veto; otherwise OnClose may change the action, which is caHide unless it does.
// Release can free the form at once when there is no window, so nothing may touch members after
// the switch.
void TCustomForm::Close() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    switch (action) {
    case caHide:
        Hide();
        break;
    case caFree:
        Release();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caNone:
        break;
    }
}

// Posting lets the handlers now running on the form finish before CM_RELEASE is handled. A form
// without a window has no queue to post to and is freed here, so callers must not use it
// afterwards.
void TCustomForm::Release() {
    if (handle_)
        PostMessage(handle_, CM_RELEASE, 0, 0);
    else
        Free();
}

void TCustomForm::SetWindowState(TWindowState s) {
    if (s == windowState_) return;
    windowState_ = s;
    if (!handle_) return;
    auto style = std::uint32_t(GetWindowLongPtr(handle_, GWL_STYLE));
    if (s == wsMaximized) {
        SetWindowLongPtr(handle_, GWL_STYLE, std::intptr_t(style | WS_MAXIMIZE));
        MONITORINFO mi;
        // Takes the work area of the monitor nearest the window, so a form on a second monitor
        // fills that one and leaves docked bars uncovered.
        if (GetMonitorInfo(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &mi))
            SetBounds(mi.rcWork.left, mi.rcWork.top, mi.rcWork.Width(), mi.rcWork.Height());
    } else {
        SetWindowLongPtr(handle_, GWL_STYLE, std::intptr_t(style & ~WS_MAXIMIZE));
    }
}

// Moves the focus only when both windows exist and this form is active. Otherwise the control is
// just remembered, and WM_ACTIVATE focuses it later if it has a window by then.
void TCustomForm::SetActiveControl(TWinControl* c) {
    activeControl_ = c;
    if (c && c->HandleAllocated() && handle_ && GetActiveWindow() == handle_)
        ::tandem::SetFocus(c->Handle());
}

namespace {
// Depth first in child order: a container comes before its children, and the children are
// collected even when the container itself has no TabStop.
void TabOrderOf(TWinControl* parent, std::vector<TWinControl*>& out) {
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i))) {
            if (w->TabStop) out.push_back(w);
            TabOrderOf(w, out);
        }
}
} // namespace

bool TCustomForm::SelectNext(bool forward) {
    std::vector<TWinControl*> order;
    TabOrderOf(this, order);
    // Filtered before the step is computed, so hopping over controls that can't take the focus
    // needs no loop below.
    order.erase(
        std::remove_if(order.begin(), order.end(), [](TWinControl* w) { return !w->CanFocus(); }),
        order.end());
    if (order.empty()) return false;
    TWinControl* current = Screen().ActiveControl();
    auto it = std::find(order.begin(), order.end(), current);
    std::size_t i = 0;
    if (it != order.end()) {
        const std::size_t at = std::size_t(it - order.begin());
        // Wraps at both ends: with three controls, forward from 2 gives (2 + 1) % 3 = 0 and back
        // from 0 gives (0 + 3 - 1) % 3 = 2. Adding the size first keeps the unsigned value from
        // going below zero.
        i = forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
    } else if (!forward) {
        // When the focus is on nothing in the list, going back starts at the last control and
        // going forward at the first.
        i = order.size() - 1;
    }
    order[i]->SetFocus();
    return true;
}

// Only records the control, without moving the focus; nullptr is accepted too.
bool TCustomForm::SetFocusedControl(TWinControl* c) {
    activeControl_ = c;
    return true;
}

void TCustomForm::WndProc(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGKEY:
        // Tab and Shift+Tab step through the controls that take the focus.
        if (m.WParam == VK_TAB) {
            // GetKeyState is negative while a key is down, so a value of 0 or more means Shift is
            // up and the step goes forward. The result is 0 when no control could take the focus.
            m.Result = SelectNext(GetKeyState(VK_SHIFT) >= 0) ? 1 : 0;
            return;
        }
        m.Result = 0;
        return;
    case CM_RELEASE:
        Free(); // happens when this message returns
        return;
    // Not passed on, because default handling would destroy the window whatever OnCloseQuery and
    // OnClose decided.
    case WM_CLOSE:
        Close();
        return;
    case WM_ACTIVATE:
        // The low word holds the activation kind; the high word tells whether the window is
        // minimized and must not enter the comparison. Deactivation leaves activeForm_ as it is.
        if (LoWord(m.WParam) != WA_INACTIVE) {
            Screen().activeForm_ = this;
            if (OnActivate) OnActivate(this);
            if (activeControl_ && activeControl_->HandleAllocated()) {
                ::tandem::SetFocus(activeControl_->Handle());
                // Skips the inherited handling, which could otherwise move the focus off the
                // control just given it.
                return;
            }
        } else if (OnDeactivate) {
            OnDeactivate(this);
        }
        break;
    default:
        break;
    }
    TWinControl::WndProc(m);
}

void TCustomForm::KeyDown(std::uint16_t& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
}
void TCustomForm::KeyUp(std::uint16_t& key, TShiftState shift) {
    TWinControl::KeyUp(key, shift);
}
void TCustomForm::KeyPress(char16_t& key) {
    TWinControl::KeyPress(key);
}

void TCustomForm::Paint() {
    if (OnPaint) OnPaint(this);
}

// PaintOnCanvas points the canvas at `dc` and calls Paint, which is how OnPaint gets to draw.
void TCustomForm::PaintWindow(HDC dc) {
    PaintOnCanvas(dc);
}

// Climbs to the outermost control, so for a form embedded in another the outer form is returned.
// The result is nullptr when that outermost control is no form.
TCustomForm* GetParentForm(TControl* control) {
    if (!control) return nullptr;
    while (control->Parent())
        control = control->Parent();
    return dynamic_cast<TCustomForm*>(control);
}

// ---- TDataModule ------------------------------------------------------------------------

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {}

TDataModule::~TDataModule() {
    deleting_ = true;
    DoDestroy();
}

void TDataModule::AfterConstruction() {
    TComponent::AfterConstruction();
    DoCreate();
}

void TDataModule::BeforeDestruction() {
    DoDestroy();
    TComponent::BeforeDestruction();
}

void TDataModule::DoCreate() {
    FireLifeEvent(OnCreate, this);
}

void TDataModule::DoDestroy() {
    FireLifeEvent(OnDestroy, this, &destroyedFired_);
}

// ---- TScreen ----------------------------------------------------------------------------

TScreen& Screen() {
    // Built on first use. Form constructors call this, so the screen is complete before they
    // finish and outlives even forms with static storage.
    static TScreen screen;
    return screen;
}

// Entries are rewritten in place, so a kept pointer may describe a different monitor after the
// system reorders them. After a change of count, pointers handed out earlier must not be used.
void TScreen::Refresh() {
    auto handles = EnumDisplayMonitors();
    // Keep the objects while the count stays, so that pointers handed out stay good.
    if (monitors_.size() != handles.size()) monitors_.resize(handles.size());
    for (std::size_t i = 0; i < handles.size(); ++i) {
        TMonitor& m = monitors_[i];
        MONITORINFO mi;
        GetMonitorInfo(handles[i], &mi);
        // 96 stands if the DPI query leaves the values untouched.
        std::uint32_t dpiX = 96, dpiY = 96;
        GetDpiForMonitor(handles[i], MDT_EFFECTIVE_DPI, &dpiX, &dpiY);
        m.Handle = handles[i];
        m.MonitorNum = int(i);
        m.Primary = mi.dwFlags & MONITORINFOF_PRIMARY;
        m.BoundsRect = mi.rcMonitor;
        m.WorkareaRect = mi.rcWork;
        m.PixelsPerInch = int(dpiY);
    }
}

int TScreen::MonitorCount() {
    Refresh();
    return int(monitors_.size());
}

// The index is checked against the refreshed list; one outside it gives nullptr.
const TMonitor* TScreen::Monitors(int index) {
    Refresh();
    return index >= 0 && std::size_t(index) < monitors_.size() ? &monitors_[std::size_t(index)]
                                                               : nullptr;
}

namespace {
std::uint32_t Flags(TMonitorDefaultTo d) {
    return d == mdNull      ? MONITOR_DEFAULTTONULL
           : d == mdPrimary ? MONITOR_DEFAULTTOPRIMARY
                            : MONITOR_DEFAULTTONEAREST;
}
} // namespace

// The list is refreshed before the search so a newly attached monitor is found. With mdNull and a
// point outside every monitor the handle is null, no entry matches and the result is nullptr.
const TMonitor* TScreen::MonitorFromPoint(Point p, TMonitorDefaultTo d) {
    HMONITOR h = ::tandem::MonitorFromPoint(p, Flags(d));
    Refresh();
    for (const TMonitor& m : monitors_)
        if (m.Handle == h) return &m;
    return nullptr;
}

const TMonitor* TScreen::MonitorFromRect(const Rect& r, TMonitorDefaultTo d) {
    HMONITOR h = ::tandem::MonitorFromRect(r, Flags(d));
    Refresh();
    for (const TMonitor& m : monitors_)
        if (m.Handle == h) return &m;
    return nullptr;
}

const TMonitor* TScreen::MonitorFromWindow(HWND window, TMonitorDefaultTo d) {
    HMONITOR h = ::tandem::MonitorFromWindow(window, Flags(d));
    Refresh();
    for (const TMonitor& m : monitors_)
        if (m.Handle == h) return &m;
    return nullptr;
}

int TScreen::Width() {
    return GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::Height() {
    return GetSystemMetrics(SM_CYSCREEN);
}

// The origin can be negative when a monitor lies left of or above the primary: x = -1920 with a
// width of 3840 gives a right edge of 1920.
Rect TScreen::DesktopRect() {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN),
            y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

Rect TScreen::WorkAreaRect() {
    return GetWorkArea();
}
int TScreen::PixelsPerInch() {
    return GetScreenPPI();
}

void TScreen::SetCursor(TCursor c) {
    if (c == cursor_) return;
    cursor_ = c;
    if (c != crDefault) {
        ::tandem::SetCursor(Cursors(c));
        return;
    }
    // Back to the controls' own cursors: ask the window under the pointer again.
    Point p;
    GetCursorPos(&p);
    // The message imitates a mouse move over the client area, so the pointer changes without
    // waiting for a real one.
    if (HWND h = WindowFromPoint(p))
        SendMessage(h, WM_SETCURSOR, WPARAM(h), MakeLParam(HTCLIENT, WM_MOUSEMOVE));
}

void TScreen::SetCursorFiller(std::function<void()> fill) {
    cursorFiller_ = std::move(fill);
}

void TScreen::FillCursors() const {
    if (!cursorFiller_) return;
    // Taken first: the fill registers its cursors through SetCursors.
    const std::function<void()> fill = std::move(cursorFiller_);
    cursorFiller_ = nullptr;
    fill();
}

HCURSOR TScreen::Cursors(TCursor c) const {
    FillCursors();
    auto it = cursors_.find(c);
    if (it != cursors_.end()) return it->second;
    switch (c) {
    case crNone:
        return 0;
    case crCross:
        return IDC_CROSS;
    case crIBeam:
        return IDC_IBEAM;
    case crSizeNESW:
        return IDC_SIZENESW;
    case crSizeNS:
        return IDC_SIZENS;
    case crSizeNWSE:
        return IDC_SIZENWSE;
    case crSizeWE:
        return IDC_SIZEWE;
    case crUpArrow:
        return IDC_UPARROW;
    case crHourGlass:
        return IDC_WAIT;
    case crNo:
        return IDC_NO;
    case crHandPoint:
        return IDC_HAND;
    case crSizeAll:
        return IDC_SIZEALL;
    default:
        return IDC_ARROW;
    }
}

void TScreen::SetCursors(TCursor c, HCURSOR cursor) {
    FillCursors();
    if (cursor)
        cursors_[c] = cursor;
    else
        cursors_.erase(c);
}

// Follows the real keyboard focus, which may differ from the control a form remembers in
// activeControl_.
TWinControl* TScreen::ActiveControl() const {
    return TWinControl::FindControl(GetFocus());
}

} // namespace tandem

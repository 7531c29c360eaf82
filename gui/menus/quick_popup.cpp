#include "gui/menus/quick_popup.h"

#include "framework/application.h"
#include "framework/forms.h"
#include "graphics/colors.h"
#include "gui/menus/menu_window.h"
#include "platform/backend.h"
#include "settings/disp_metrics.h"
#include "settings/shared_settings.h"
#include "util/rounding.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tandem {

namespace {

TQuickPopupMenu* g_active = nullptr;
bool g_closeRequested = false;
TMenuLoop g_loop = TMenuLoop::Auto;

bool RunsModal() {
    if (g_loop != TMenuLoop::Auto) return g_loop == TMenuLoop::Modal;
    // Only the system's own loop dispatches the host's messages while one of ours runs; a
    // host that lends us its thread by idle calls would stand still.
    return CurrentBackend().DrivenBySystemLoop();
}

TPopupTurn ActiveMenuTurn() {
    return g_active ? g_active->StepTurn() : TPopupTurn::None;
}

std::int32_t Nearest(double x) {
    return RoundToInt32Saturated(x);
}

// A gesture on a window of ours that is not one of the running menu's closes the menu when
// it closes on any click outside, and is blocked otherwise.
bool GestureOutsideMenu(TWinControl* window) {
    if (!IsQuickMenuOpen() || dynamic_cast<TQuickPopupMenuWindow*>(window)) return false;
    return !CloseQuickMenuOnClick();
}

bool Selectable(const TMenuItem* item) {
    return item && item->Visible && item->Enabled && SeparatorKind(item) == 0;
}

TControl* AsControl(TComponent* c) {
    return dynamic_cast<TControl*>(c);
}

} // namespace

// [SECTION] TQuickMenuItem

void TQuickMenuItem::Click() {
    if (RadioItem && Checked()) return;
    TMenuItem::Click();
}

TQuickMenuItemFlags ItemFlags(const TMenuItem* item) {
    const auto* q = dynamic_cast<const TQuickMenuItem*>(item);
    return q ? q->Flags : 0;
}

int SeparatorKind(const TMenuItem* item) {
    if (!item || item->Caption.empty() || item->Caption[0] != u'-') return 0;
    if (ItemFlags(item) & qmfNormalCaption) return 0;
    return item->Caption.size() < 2 ? 1 : 2;
}

std::u16string DisplayCaption(const TMenuItem* item) {
    const std::u16string& c = item->Caption;
    if (ItemFlags(item) & qmfNormalCaption) return c;
    // "&x" shows x (the accelerator), "&&" shows one "&", a lone "&" at the end nothing.
    std::u16string out;
    out.reserve(c.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (c[i] != u'&') {
            out += c[i];
        } else if (i + 1 < c.size()) {
            out += c[++i];
        }
    }
    return out;
}

char16_t AcceleratorOf(const std::u16string& caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&') continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return caption[i + 1];
    }
    return 0;
}

// [SECTION] TQuickPopupMenu

TQuickPopupMenu::TQuickPopupMenu(TComponent* owner) : TPopupMenu(owner) {}

TQuickPopupMenu::~TQuickPopupMenu() {
    deleting_ = true;
    // Destroying the menu closes it.
    while (windows_.Count > 0)
        CloseWindow(nullptr);
    subTimer_.reset();
    RemoveHooks();
    if (g_active == this) g_active = nullptr;
}

TMenuItem* TQuickPopupMenu::CreateMenuItem(TComponent* owner) {
    return new TQuickMenuItem(owner);
}

void TQuickPopupMenu::DoPopup(TObject* sender) {
    dragActivation_ = false;
    TPopupMenu::DoPopup(sender);
}

void TQuickPopupMenu::Notification(TComponent* c, TOperation op) {
    TPopupMenu::Notification(c, op);
    if (op != TOperation::opRemove) return;
    if (c == subTimerItem_) StopSubMenuTimer();
    if (c == root_) {
        root_ = nullptr;
        CloseMenu();
    }
}

TQuickPopupMenuWindow* TQuickPopupMenu::Windows(int i) const {
    return i >= 0 && i < windows_.Count ? static_cast<TQuickPopupMenuWindow*>(windows_.Items[i])
                                        : nullptr;
}

TQuickPopupMenuWindow* TQuickPopupMenu::TopWindow() const {
    return Windows(windows_.Count - 1);
}

void TQuickPopupMenu::Popup(int x, int y) {
    PopupItem(x, y, nullptr, nullptr);
}

void TQuickPopupMenu::PopupItem(int x, int y, TMenuItem* item, TComponent* component) {
    // Freed while it runs (its module going, the instance destroyed): the free waits for
    // this call to return, and closes the menu first.
    BusyScope busy(this);
    const bool modal = RunsModal();
    bool opened = false;
    try {
        opened = BeginPopup(x, y, item, component);
        if (opened && modal) RunModalLoop();
    } catch (...) {
        CloseMenu();
        EndPopup();
        throw;
    }
    // Stepped: the menu runs on when this returns, unless it was freed meanwhile (its popup
    // event may free it); the application's message steps take its turns from now on.
    if (opened && !modal && running_ && !(ComponentState() & csDestroying)) {
        stepped_ = true;
        return;
    }
    EndPopup();
}

bool TQuickPopupMenu::BeginPopup(int x, int y, TMenuItem* item, TComponent* component) {
    // 1. Only one menu at a time.
    if (g_active && g_active != this) {
        TQuickPopupMenu* other = g_active;
        other->CloseMenu();
        if (other->stepped_) other->EndStepped();
    }
    if (windows_.Count > 0 || running_) return false;
    stepped_ = false;
    UpdateMenuTransparencyLevel();
    // 2.
    if (component) SetPopupComponent(component);
    subTimer_ = std::make_unique<TQuickTimer>();
    subTimer_->OnTimer = [this](TQuickTimer&) { SubMenuTimerFired(); };
    subTimerItem_ = nullptr;
    popupPoint_ = {x, y};
    // 3. The root, and the moment to add items.
    if (item) {
        root_ = item;
        if (auto* q = dynamic_cast<TQuickPopupMenu*>(item->GetParentMenu()); q && q != this) {
            q->SetPopupComponent(PopupComponent());
            q->DoPopup(q);
        }
        if (!root_ || !root_->Enabled) return false;
        if (OnSelectItem) OnSelectItem(this, item);
    } else {
        root_ = Items();
        DoPopup(this);
    }
    if (!root_) return false;
    root_->FreeNotification(this);
    // 4. High visibility: every plain item speaks its caption as its hint.
    if (HighVisibility()) {
        const std::function<void(TMenuItem*)> hints = [&](TMenuItem* parent) {
            for (int i = 0; i < parent->Count(); ++i) {
                TMenuItem* c = parent->Items(i);
                if (c->Enabled && c->Visible && c->Hint.empty() && c->Caption.size() > 1 &&
                    c->Caption[0] != u'-') {
                    std::u16string h;
                    for (char16_t ch : c->Caption)
                        if (ch != u'&') h += ch;
                    c->Hint = h;
                }
                hints(c);
            }
        };
        hints(root_);
    }
    // 5.
    savedActive_ = GetActiveWindow();
    Screen().SetCursor(crArrow);
    g_active = this;
    Application().PopupTurn = &ActiveMenuTurn;
    // 6. The root window; the loop runs only when it opened.
    if (!OpenWindow(root_, x, 0, y)) return false;
    pressed_ = 0;
    ClearPendingDrag();
    lastPoint_ = {kNoDrag, kNoDrag};
    g_closeRequested = false;
    InstallHooks();
    SetGestureGuard(&GestureOutsideMenu);
    running_ = true;
    EnsureGrab();
    return true;
}

void TQuickPopupMenu::EndPopup() {
    // 7.
    if (running_ || windows_.Count > 0) CloseMenu();
    stepped_ = false;
    subTimer_.reset();
    subTimerItem_ = nullptr;
    if (root_) root_->RemoveFreeNotification(this);
    root_ = nullptr;
    // A menu that opened meanwhile keeps the cursor it set.
    if (g_active == this || !g_active) Screen().SetCursor(crDefault);
    if (g_active == this) g_active = nullptr;
}

void TQuickPopupMenu::EndStepped() {
    // Inside one of its turns (another menu opened from a handler the turn ran), the turn
    // ends the run when it returns.
    if (!turning_) EndPopup();
}

void TQuickPopupMenu::RunModalLoop() {
    // The caret is hidden while the menu runs: the loop has none to show. The application's
    // message steps take nothing meanwhile (a host may pump from inside the loop).
    const bool outer = turning_;
    turning_ = true;
    try {
        while (running_)
            LoopStep(100);
    } catch (...) {
        turning_ = outer;
        throw;
    }
    turning_ = outer;
}

bool TQuickPopupMenu::Turn() {
    if (!running_) return false;
    if (g_closeRequested) {
        g_closeRequested = false;
        CloseMenu();
        return true;
    }
    // The grab may have been refused while the root window was not yet on the screen.
    EnsureGrab();
    MSG msg;
    if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) return false;
    HandleMessage(msg);
    return true;
}

TPopupTurn TQuickPopupMenu::StepTurn() {
    if (turning_) return TPopupTurn::Waiting;
    if (!stepped_) return TPopupTurn::None;
    // Freed by a handler of this turn: the free waits for the turn to end.
    BusyScope busy(this);
    turning_ = true;
    bool took = true;
    try {
        took = Turn();
    } catch (...) {
        turning_ = false;
        CloseMenu();
        EndPopup();
        throw;
    }
    turning_ = false;
    if (!running_) {
        // Closed by this turn or since the last one: what ran after the modal loop runs now,
        // and the command an item posted follows in the application's next message step.
        EndPopup();
        return TPopupTurn::Took;
    }
    return took ? TPopupTurn::Took : TPopupTurn::Waiting;
}

bool TQuickPopupMenu::LoopStep(int waitMs) {
    if (!running_) return false;
    if (Turn()) return running_;
    // 1. Nothing waiting: idle time, worker threads' calls, then a wait for input (bounded,
    // so that a host that lives on the idle message keeps hearing it).
    Application().DoIdle();
    const bool ran = CheckSynchronize();
    if (!running_) return false;
    if (!ran && waitMs > 0) WaitMessage(waitMs);
    return running_;
}

void TQuickPopupMenu::HandleMessage(MSG& msg) {
    // 2. The application's hook.
    if (Application().OnMessage) {
        bool handled = false;
        Application().OnMessage(msg, handled);
        if (handled) return;
    }
    switch (msg.message) {
    // 3. A close request, quit, a press on a non-client area: the menu goes first.
    case WM_QUIT:
        CloseMenu();
        // The host's own loop must still see it end.
        PostQuitMessage(int(msg.wParam));
        return;
    case WM_CLOSE:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        CloseMenu();
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        return;
    // 4. Help.
    case WM_KEYF1:
        if (KeyboardShiftState() == 0) ShowHelp();
        return;
    default:
        break;
    }
    // 5. Keys are the menu's.
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        HandleKey(msg);
        return;
    }
    // 6. The mouse.
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
        if (HandleMouse(msg)) return;
        DispatchMessage(&msg);
        EnsureGrab();
        return;
    }
    // 7.
    TranslateMessage(&msg);
    DispatchMessage(&msg);
}

void TQuickPopupMenu::ShowHelp() {
    // The first help context of the selection, its parents, then the menu; this platform
    // has no help viewer to show it in.
    TQuickPopupMenuWindow* top = TopWindow();
    for (TMenuItem* i = top ? top->Selected() : nullptr; i; i = i->Parent())
        if (i->HelpContext) return;
}

// [SECTION] keys

void TQuickPopupMenu::HandleKey(const MSG& msg) {
    const auto vk = std::uint16_t(msg.wParam);
    const bool altContext = (std::uint32_t(msg.lParam) >> 29) & 1;
    if (msg.message == WM_KEYDOWN && (vk == VK_SHIFT || vk == VK_CONTROL)) return;
    if (msg.message == WM_SYSKEYDOWN && vk == VK_MENU) return;
    StopSubMenuTimer();
    if (msg.message == WM_KEYDOWN || (msg.message == WM_SYSKEYDOWN && altContext)) {
        KeyDown(vk);
        return;
    }
    if (msg.message == WM_SYSKEYUP && vk == VK_MENU) CloseMenu();
}

void TQuickPopupMenu::Select(TQuickPopupMenuWindow* w, int index) {
    if (index >= 0) w->SelectItem(w->Item(index), true, true);
}

int TQuickPopupMenu::StepSelection(TQuickPopupMenuWindow* w, int from, int dir) const {
    const int n = w->ItemCount();
    if (n == 0) return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        i = ((i + dir) % n + n) % n;
        if (w->Info(i).Selectable) return i;
    }
    return -1;
}

void TQuickPopupMenu::KeyDown(std::uint16_t vk) {
    TQuickPopupMenuWindow* top = TopWindow();
    if (!top) return;
    TMenuItem* sel = top->Selected();
    const int at = sel ? top->IndexOf(sel) : -1;
    switch (vk) {
    case VK_RETURN:
        if (sel && !(ItemFlags(sel) & qmfNoClick)) ActivateItem(sel, 0);
        return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: {
        const bool forward = vk == VK_DOWN || vk == VK_NEXT || vk == VK_HOME;
        const int steps = (vk == VK_PRIOR || vk == VK_NEXT) ? 8 : 1;
        int i;
        if (vk == VK_HOME)
            i = -1;
        else if (vk == VK_END)
            i = 0;
        else if (at >= 0)
            i = at;
        else
            i = forward ? -1 : 0;
        int reached = -1;
        for (int s = 0; s < steps; ++s) {
            const int next = StepSelection(top, i, forward ? 1 : -1);
            if (next < 0) break;
            reached = i = next;
        }
        Select(top, reached);
        return;
    }
    case VK_LEFT:
        if (top->Level() > 0 && top->ColumnCount() == 1) {
            CloseWindow(top);
            return;
        }
        if (sel) {
            ColumnMove(top, -1);
        } else if (top->Level() > 0) {
            CloseWindow(top);
        }
        return;
    case VK_RIGHT:
        if (sel && Selectable(sel) && sel->Count() > 0) {
            ActivateItem(sel, 0);
            return;
        }
        if (sel) ColumnMove(top, 1);
        return;
    case VK_ESCAPE:
    case VK_F1 + 2: // F3
        CloseWindow(top);
        return;
    default:
        break;
    }
    char16_t key = 0;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = char16_t(vk);
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        key = char16_t(u'0' + (vk - VK_NUMPAD0));
    if (key) Hotkey(key);
}

void TQuickPopupMenu::ColumnMove(TQuickPopupMenuWindow* w, int dir) {
    TMenuItem* sel = w->Selected();
    const int at = w->IndexOf(sel);
    if (at < 0 || w->ColumnCount() == 0) return;
    const int columns = w->ColumnCount();
    const int current = w->Info(at).Column;
    const int target = ((current + dir) % columns + columns) % columns;
    const bool wrapped = dir < 0 ? target >= current : target <= current;
    const TMenuInfo& cur = w->Info(at);
    const int c = (cur.Top + cur.Bottom) / 2;
    const int first = w->Column(target).FirstItem;
    const int last =
        target + 1 < columns ? w->Column(target + 1).FirstItem - 1 : w->ItemCount() - 1;
    int found = -1;
    for (int i = first; i <= last && found < 0; ++i)
        if (w->Info(i).Selectable && w->Info(i).Column == target && w->Info(i).Bottom >= c)
            found = i;
    for (int i = last; i >= first && found < 0; --i)
        if (w->Info(i).Selectable && w->Info(i).Column == target && w->Info(i).Top <= c) found = i;
    if (found < 0) return;
    if (dir < 0 && wrapped && w->Level() > 0) {
        // Wrapping round in a sub-menu goes back to the parent instead.
        CloseWindow(w);
        return;
    }
    Select(w, found);
}

void TQuickPopupMenu::Hotkey(char16_t key) {
    TQuickPopupMenuWindow* top = TopWindow();
    if (!top || top->ItemCount() == 0) return;
    const auto upper = [](char16_t c) { return c < 128 ? char16_t(std::toupper(int(c))) : c; };
    key = upper(key);
    const int n = top->ItemCount();
    const int start = top->Selected() ? top->IndexOf(top->Selected()) : -1;
    for (int pass = 0; pass < 2; ++pass) {
        int count = 0, first = -1;
        for (int k = 1; k <= n; ++k) {
            const int i = ((start + k) % n + n) % n;
            TMenuItem* item = top->Item(i);
            if (!item || !item->Enabled || (pass == 0 && !item->Visible)) continue;
            if (ItemFlags(item) & qmfNormalCaption) continue;
            const char16_t acc = AcceleratorOf(item->Caption);
            const bool match = pass == 0 ? acc && upper(acc) == key
                                         : !acc && !item->Caption.empty() &&
                                               upper(item->Caption[0]) == key && item->Visible;
            if (!match) continue;
            if (first < 0) first = i;
            ++count;
        }
        if (count == 0) continue;
        TMenuItem* item = top->Item(first);
        const bool already = item == top->Selected();
        Select(top, first);
        if (count == 1 || already) ActivateItem(item, 0);
        return;
    }
}

// [SECTION] mouse

namespace {

std::uint32_t PenFlags() {
    const auto extra = std::uintptr_t(GetMessageExtraInfo());
    if (!IsPenOrTouchSignature(extra)) return 0;
    if ((extra & 0xFF) < 0x80) return (extra & 1) ? afPen | afPenBarrel : afPen;
    return afTouch;
}

bool IsButtonDown(UINT m) {
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_XBUTTONDOWN;
}

} // namespace

TQuickPopupMenuWindow* TQuickPopupMenu::WindowAt(int x, int y) const {
    for (int i = windows_.Count - 1; i >= 0; --i) {
        TQuickPopupMenuWindow* w = Windows(i);
        if (!w->HandleAllocated() || !IsWindowVisible(w->Handle()) || w->FlyingOut()) continue;
        Rect r;
        GetWindowRect(w->Handle(), &r);
        if (r.Contains({x, y})) return w;
    }
    return nullptr;
}

TQuickPopupMenuWindow* TQuickPopupMenu::WindowShowing(const TMenuItem* item) const {
    if (!item) return nullptr;
    for (int i = windows_.Count - 1; i >= 0; --i)
        if (Windows(i)->IndexOf(item) >= 0) return Windows(i);
    return nullptr;
}

TQuickPopupMenuWindow* TQuickPopupMenu::WindowOf(const TMenuItem* item) const {
    if (!item) return nullptr;
    for (int i = windows_.Count - 1; i >= 0; --i)
        if (Windows(i)->ParentItem() == item) return Windows(i);
    return nullptr;
}

void TQuickPopupMenu::EnsureGrab() {
    TQuickPopupMenuWindow* root = Windows(0);
    if (!running_ || !root || !root->HandleAllocated()) return;
    const HWND cap = GetCapture();
    if (cap) {
        for (int i = 0; i < windows_.Count; ++i) {
            const HWND h = Windows(i)->Handle();
            if (cap == h || IsChild(h, cap)) return;
        }
    }
    SetCapture(root->Handle());
}

bool TQuickPopupMenu::HandleMouse(MSG& msg) {
    const UINT m = msg.message;
    const bool wheel = m == WM_MOUSEWHEEL || m == WM_MOUSEHWHEEL;
    Point screen{GetXLParam(msg.lParam), GetYLParam(msg.lParam)};
    if (!wheel) ClientToScreen(msg.hwnd, &screen);
    // Child windows of the menu windows (the scroll bars) take their own messages, and the
    // ones under the pointer get what the capture brought to the root.
    for (int i = 0; i < windows_.Count; ++i) {
        TQuickPopupMenuWindow* w = Windows(i);
        if (!w->HandleAllocated()) continue;
        if (msg.hwnd != w->Handle() && IsChild(w->Handle(), msg.hwnd)) return false;
    }
    if (!wheel && m != WM_MOUSEMOVE)
        if (TQuickPopupMenuWindow* w = WindowAt(screen.x, screen.y);
            w && w->ScrollBar && w->ScrollBar->Visible() && w->ScrollBar->HandleAllocated()) {
            Rect r;
            GetWindowRect(w->ScrollBar->Handle(), &r);
            if (r.Contains(screen) && IsButtonDown(m)) {
                Point client = screen;
                ScreenToClient(w->ScrollBar->Handle(), &client);
                msg.hwnd = w->ScrollBar->Handle();
                msg.lParam = MakeLParam(client.x, client.y);
                return false;
            }
        }

    const std::uint32_t pen = PenFlags();
    if (m == WM_LBUTTONUP || m == WM_RBUTTONUP) {
        if (openingButton_) {
            openingButton_ = false;
            return true;
        }
    }
    TQuickPopupMenuWindow* over = WindowAt(screen.x, screen.y);
    switch (m) {
    case WM_MOUSEMOVE:
        MouseMove(screen);
        return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (over) {
            if (over->ScrollBar) over->ScrollBar->StopScrollInertia();
            if (m == WM_LBUTTONDOWN) {
                pressed_ = 1;
                Point c = screen;
                ScreenToClient(over->Handle(), &c);
                if (TMenuItem* item = over->ItemAt(c.x, c.y);
                    item && (ItemFlags(item) & qmfDraggable))
                    pendingDrag_ = screen;
            } else {
                pressed_ = 2;
            }
            return true;
        }
        CloseMenu();
        CloseAfterOutsideClick(msg, screen, pen);
        return true;
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        if (!over) {
            CloseMenu();
            CloseAfterOutsideClick(msg, screen, pen);
        }
        return true;
    case WM_MOUSEWHEEL: {
        TQuickPopupMenuWindow* top = TopWindow();
        if (!(Options & poScrollOnMouseWheel) || !top) return true;
        if (top->ScrollBar && top->ScrollBar->Visible() && top->ScrollBar->HandleAllocated()) {
            msg.hwnd = top->ScrollBar->Handle();
            return false;
        }
        const int notches = -GetWheelDelta(msg.wParam) / WHEEL_DELTA;
        KeyDown(notches >= 1 ? VK_DOWN : VK_UP);
        top = TopWindow();
        if (!top || !top->Selected()) return true;
        const int i = top->IndexOf(top->Selected());
        const Rect row = top->RowRect(i);
        Point p = screen;
        Point local = p;
        ScreenToClient(top->Handle(), &local);
        const int x = local.x >= row.left + 4 && local.x <= row.right - 5
                          ? local.x
                          : row.left + row.Width() * 3 / 4;
        Point target{x, (row.top + row.bottom) / 2};
        ClientToScreen(top->Handle(), &target);
        SetCursorPos(target.x, target.y);
        return true;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        const bool dbl = m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK;
        if (over) {
            ClearPendingDrag();
            Point c = screen;
            ScreenToClient(over->Handle(), &c);
            TMenuItem* item = over->ItemAt(c.x, c.y);
            if (item && !(ItemFlags(item) & qmfNoClick)) {
                const bool left = m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK;
                ActivateItem(item, (left ? afLeft : afRight) | (dbl ? afDouble : 0) | pen);
            }
            return true;
        }
        if (pressed_ != 0 || dbl) {
            StopSubMenuTimer();
            CloseMenu();
        }
        return true;
    }
    default:
        return true; // middle and extra button releases, double clicks, horizontal wheel
    }
}

void TQuickPopupMenu::MouseMove(const Point& screen) {
    if (openingButton_ &&
        (std::abs(screen.x - openCursor_.x) > 16 || std::abs(screen.y - openCursor_.y) > 16))
        openingButton_ = false;
    TQuickPopupMenuWindow* w = WindowAt(screen.x, screen.y);
    if (w && screen != lastPoint_) {
        if (pendingDrag_.x == kNoDrag) {
            SetHotWindow(w);
            Point c = screen;
            ScreenToClient(w->Handle(), &c);
            TMenuItem* item = w->ItemAt(c.x, c.y);
            if (item) {
                w->RefreshSelectable(w->IndexOf(item));
                if (item != w->Selected()) {
                    w->SelectItem(item, false, true);
                    const bool subs = item->Enabled && item->Count() > 0;
                    const bool timerForSubs = subTimerItem_ && subTimerItem_->Count() > 0;
                    const bool otherOpen = w->OpenSubItem() && w->OpenSubItem() != item;
                    if (subs) {
                        StopSubMenuTimer();
                        StartSubMenuTimer(item);
                    } else if ((timerForSubs && subTimerItem_ != item) || otherOpen) {
                        StopSubMenuTimer();
                        StartSubMenuTimer(item);
                    } else if (subTimerItem_) {
                        StartSubMenuTimer(item);
                    }
                }
            }
        } else {
            if (std::abs(screen.x - pendingDrag_.x) > 8 ||
                std::abs(screen.y - pendingDrag_.y) > 8) {
                TMenuItem* sel = w->Selected();
                if (sel && (ItemFlags(sel) & qmfDraggable) && Selectable(sel)) {
                    // The row as the drag's picture, held where it was pressed; the item
                    // leaves the menu as if chosen by keyboard, marked as dragged.
                    Point at;
                    w->RenderItemImage(sel, dragImage_, at);
                    dragHotSpot_ = {pendingDrag_.x - at.x + 1, pendingDrag_.y - at.y + 1};
                    dragActivation_ = true;
                    ActivateItem(sel, 0);
                }
                ClearPendingDrag();
            }
        }
    }
    lastPoint_ = screen;
}

void TQuickPopupMenu::CloseAfterOutsideClick(const MSG& msg, const Point& screen,
                                             std::uint32_t pen) {
    if (Options & poEatClicks) return;
    TControl* under = FindDragTarget(screen, true);
    if (under && under == AsControl(PopupComponent()) && !(Options & poClickAnyOutside)) return;
    // The press goes on to the window under the pointer, ours only: the capture brought it to
    // the menu, and a window of another program cannot be handed a message.
    const HWND target = WindowFromPoint(screen);
    if (!target || !TWinControl::FindControl(target)) {
        if (!target || !IsWindow(target)) return;
    }
    Point client = screen;
    ScreenToClient(target, &client);
    WPARAM keys = msg.wParam;
    if (pen & afTouch) keys |= 0x4000;
    if (pen & afPen) keys |= (pen & afPenBarrel) ? 0x18000 : 0x8000;
    const LPARAM at = MakeLParam(client.x, client.y);
    PostMessage(target, WM_MOUSEMOVE, keys & ~WPARAM(MK_LBUTTON | MK_RBUTTON | MK_MBUTTON), at);
    PostMessage(target, msg.message, keys, at);
}

// [SECTION] the sub-menu timer

TMenuItem* TQuickPopupMenu::SubMenuTimerItem() const {
    return subTimerItem_;
}

bool TQuickPopupMenu::SubMenuTimerRunning() const {
    return subTimer_ && subTimer_->Enabled();
}

void TQuickPopupMenu::StartSubMenuTimer(TMenuItem* item) {
    if (!subTimer_ || !item) return;
    if (subTimerItem_ && subTimerItem_ != item) subTimerItem_->RemoveFreeNotification(this);
    subTimerItem_ = item;
    item->FreeNotification(this);
    subTimer_->SetInterval(item->Count() > 0 ? 300 : 450);
    subTimer_->SetEnabled(true);
}

void TQuickPopupMenu::StopSubMenuTimer() {
    if (subTimer_) subTimer_->SetEnabled(false);
    if (subTimerItem_) subTimerItem_->RemoveFreeNotification(this);
    subTimerItem_ = nullptr;
}

void TQuickPopupMenu::SubMenuTimerFired() {
    TMenuItem* item = subTimerItem_;
    StopSubMenuTimer();
    if (!item || !running_) return;
    if (item->Count() == 0) {
        if (TQuickPopupMenuWindow* w = WindowShowing(item)) CloseWindowsAbove(w);
    } else {
        ActivateItem(item, 0);
    }
}

// [SECTION] windows

TQuickPopupMenuWindow* TQuickPopupMenu::OpenWindow(TMenuItem* item, int x, int level, int y) {
    // 1. The item's own click (not the root's), then its separators tidied.
    if (item != root_) item->Click();
    item->RethinkLines();
    // 2. Nothing to show.
    if (!root_) return nullptr;
    bool any = false;
    for (int i = 0; i < root_->Count() && !any; ++i)
        any = root_->Items(i)->Visible;
    if (!any) return nullptr;
    // 3. The window on the stack.
    TQuickPopupMenuWindow* below = TopWindow();
    auto* w = CreateComponent<TQuickPopupMenuWindow>(this);
    if (windows_.Count == windows_.Capacity) windows_.Grow();
    windows_.Items[windows_.Count++] = w;
    w->HandleNeeded();
    w->Setup(item, level);
    // 4. The look.
    w->Prop().CopyFrom(level > 0 && below ? below->Prop() : DefaultMenuProp());
    if (OnOpenWindow) OnOpenWindow(this, w);
    TQuickMenuProp& p = w->Prop();
    w->SetColor(p.BackColor);
    w->ScrollBar->SetColor(
        TColor(MixColors(std::uint32_t(p.SeparatorColor), std::uint32_t(p.BackColor), 128)));
    w->ScrollBar->QuickFont()->SetColor(p.HighlightColor);
    // 5. Placement.
    int alignment = level == 0 ? int(Alignment) : 0;
    Rect parentRect;
    TQuickPopupMenuWindow* showing = level > 0 ? WindowShowing(item) : nullptr;
    if (showing) {
        parentRect = showing->RowRect(showing->IndexOf(item));
        Point tl{parentRect.left, parentRect.top};
        ClientToScreen(showing->Handle(), &tl);
        parentRect = parentRect.Offset(tl.x - parentRect.left, tl.y - parentRect.top);
    }
    if (p.OpenLeft && showing) w->FlipPlacement(x, alignment, parentRect);
    w->Layout(x, y, alignment);
    // 6. A sub-menu that would cover its parent item opens on the other side.
    if (showing) {
        const Rect mine{w->Left() + p.BorderWidth, w->Top() + p.BorderWidth,
                        w->Left() + w->Width() - p.BorderWidth,
                        w->Top() + w->Height() - p.BorderWidth};
        if (!Intersect(mine, parentRect).Empty()) {
            w->FlipPlacement(x, alignment, parentRect);
            w->Layout(x, y, alignment);
            p.OpenLeft = !p.OpenLeft;
        }
    }
    // 7. Opacity, the animation step, shown without activation.
    w->SetAlpha(p.Alpha);
    UpdateWindowAlphas();
    w->SetAlpha(std::uint8_t(std::clamp(Nearest(w->CurrentAlpha()), 0, 255)));
    w->ShowNoActivate();
    // 8, 9.
    NoteOpening(w);
    if (showing) showing->SetOpenSubItem(item);
    // The initial selection's own sub-menu, once this window shows.
    if (TMenuItem* sel = w->Selected(); sel && Selectable(sel) && sel->Count() > 0 && running_)
        ActivateItem(sel, 0);
    return w;
}

void TQuickPopupMenu::NoteOpening(TQuickPopupMenuWindow* w) {
    GetCursorPos(&openCursor_);
    if (openingButton_ || GetAsyncKeyState(VK_RBUTTON) < 0) {
        openingButton_ = true;
    } else if (GetAsyncKeyState(VK_LBUTTON) < 0) {
        const int b = w->Prop().BorderWidth;
        const Rect inner{w->Left() + b, w->Top() + b, w->Left() + w->Width() - b,
                         w->Top() + w->Height() - b};
        openingButton_ = inner.Contains(openCursor_);
    }
}

void TQuickPopupMenu::CloseWindowsAbove(TQuickPopupMenuWindow* window) {
    const int at = windows_.IndexOf(window);
    if (at < 0) return;
    while (windows_.Count - 1 > at)
        CloseWindow(TopWindow());
}

void TQuickPopupMenu::Detach(TQuickPopupMenuWindow* window) {
    const int at = windows_.IndexOf(window);
    if (at < 0) return;
    CloseWindowsAbove(window);
    windows_.Delete(at);
    if (hot_ == window) hot_ = TopWindow();
    if (TQuickPopupMenuWindow* below = TopWindow();
        below && below->OpenSubItem() == window->ParentItem())
        below->SetOpenSubItem(nullptr);
}

void TQuickPopupMenu::CloseWindow(TQuickPopupMenuWindow* window) {
    if (windows_.Count == 0) {
        if (running_) CloseMenu();
        return;
    }
    if (!window) window = Windows(0);
    const int at = windows_.IndexOf(window);
    if (at < 0 || closing_) return;
    if (OnCloseWindow && !deleting_) OnCloseWindow(this, window);
    CloseWindowsAbove(window);
    windows_.Delete(windows_.IndexOf(window));
    if (window->ScrollBar && window->ScrollBar->MouseCapture()) ReleaseCapture();
    if (hot_ == window) hot_ = TopWindow();
    if (TQuickPopupMenuWindow* below = TopWindow();
        below && below->OpenSubItem() == window->ParentItem())
        below->SetOpenSubItem(nullptr);
    window->Hide();
    window->Free();
    if (windows_.Count == 0 && running_) {
        closing_ = true;
        if (!deleting_) {
            if (OnSelectItem) OnSelectItem(this, nullptr);
            if (OnCloseMenu) OnCloseMenu(this);
        }
        StopSubMenuTimer();
        RemoveHooks();
        running_ = false;
        closing_ = false;
        // The grab ends with the menu (a fly-out window may still hold it).
        if (const HWND cap = GetCapture();
            cap && dynamic_cast<TQuickPopupMenuWindow*>(TWinControl::FindControl(cap)))
            ReleaseCapture();
    }
}

void TQuickPopupMenu::CloseMenu() {
    if (windows_.Count > 0) {
        CloseWindow(nullptr);
        return;
    }
    if (running_) {
        StopSubMenuTimer();
        RemoveHooks();
        running_ = false;
    }
}

void TQuickPopupMenu::SetHotWindow(TQuickPopupMenuWindow* window) {
    if (window == hot_) return;
    if (subTimerItem_ && WindowShowing(subTimerItem_) != window) StopSubMenuTimer();
    hot_ = window;
    const int at = windows_.IndexOf(window);
    for (int i = 0; i < at; ++i)
        if (TQuickPopupMenuWindow* w = Windows(i); w->OpenSubItem())
            w->SelectItem(w->OpenSubItem(), false, false);
    UpdateWindowAlphas();
}

void TQuickPopupMenu::UpdateWindowAlphas() {
    const int level = MenuTransparencyLevel();
    int a = 255;
    bool passed = false;
    for (int i = windows_.Count - 1; i >= 0; --i) {
        TQuickPopupMenuWindow* w = Windows(i);
        if (!passed) {
            if (level > 0) a = w->Prop().Alpha;
        } else if (level > 0 && (Options & poMultiAlphaBlend)) {
            const int step = w->Prop().AlphaStep;
            a = std::max(a - step, step);
        }
        w->SetTargetAlpha(a);
        if (w == hot_) passed = true;
    }
}

void TQuickPopupMenu::WindowSelectionChanged(TQuickPopupMenuWindow* w, TMenuItem* item,
                                             bool notify) {
    if (notify) {
        SetHotWindow(w);
        if (OnSelectItem) OnSelectItem(this, item);
    }
    // The hint of the selection, through the component the menu opened for.
    w->Hint = item ? GetLongHint(item->Hint) : std::u16string();
    if (w->Visible()) {
        if (TControl* c = AsControl(PopupComponent())) Application().HintControl = c;
        Application().SetHint(w->Hint);
    }
}

// [SECTION] activation

void TQuickPopupMenu::ActivateItem(TMenuItem* item, std::uint32_t flags) {
    if (!Selectable(item)) return;
    TQuickPopupMenuWindow* w = WindowShowing(item);
    if (item->Count() == 0) {
        // 1. A command.
        const bool quick = dynamic_cast<TQuickMenuItem*>(item) != nullptr;
        const TQuickMenuItemFlags f = ItemFlags(item);
        const bool stays = quick && (flags & (afRight | afTouch | afPen)) &&
                           ((f & qmfNoClose) || (item->AutoCheck && !(f & qmfCloseOnAutoCheck)));
        if (stays && (flags & afDouble)) return;
        if (!stays) {
            if (FancyAnimations() > 0 && w && !dragActivation_) w->StartFlyOut(item);
            PostMessage(PopupListWindow(), WM_COMMAND, item->Command(), 0);
            CloseMenu();
            return;
        }
        PostMessage(PopupListWindow(), WM_COMMAND, item->Command(), 0);
        if (w) {
            w->InvalidateItem(item);
            if (!(flags & (afTouch | afPen))) {
                const int i = w->IndexOf(item);
                if (i >= 0) {
                    w->Info(i).Hover = 0;
                    w->StartItemAnimation(i);
                }
            }
        }
        return;
    }
    // 2. A sub-menu.
    if (flags & afDouble) {
        for (int i = 0; i < item->Count(); ++i) {
            TMenuItem* child = item->Items(i);
            if (!child->Default) continue;
            if (Selectable(child)) {
                if (w && FancyAnimations() > 0) w->StartFlyOut(item);
                PostMessage(PopupListWindow(), WM_COMMAND, child->Command(), 0);
                CloseMenu();
                return;
            }
        }
    }
    if (!WindowOf(item) && w) {
        CloseWindowsAbove(w);
        const int i = w->IndexOf(item);
        w->Bounce(i);
        const Rect row = w->RowRect(i);
        Point tr{row.right, row.top};
        ClientToScreen(w->Handle(), &tr);
        const TQuickMenuProp& p = w->Prop();
        OpenWindow(item, tr.x + p.PadRight, w->Level() + 1, tr.y - p.BorderWidth - p.PadTop);
        MSG discard;
        PeekMessage(&discard, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
    }
    if (savedActive_ && IsWindow(savedActive_) && GetActiveWindow() != savedActive_)
        SetActiveWindow(savedActive_);
}

// [SECTION] hooks

namespace {
HHOOK g_callHook = 0, g_mouseHook = 0;
} // namespace

void TQuickPopupMenu::InstallHooks() {
    RemoveHooks();
    // An activation change of the application, or a press on any non-client area, closes the
    // menu at the loop's next turn (not inside the hook, in the middle of taking a message).
    callHook_ = SetWindowsHookEx(WH_CALLWNDPROC, [](int code, WPARAM w, LPARAM l) -> LRESULT {
        if (code == HC_ACTION) {
            const auto* c = reinterpret_cast<const CWPSTRUCT*>(l);
            if (c && c->message == WM_ACTIVATEAPP && !c->wParam) g_closeRequested = true;
        }
        return CallNextHookEx(g_callHook, code, w, l);
    });
    mouseHook_ = SetWindowsHookEx(WH_MOUSE, [](int code, WPARAM w, LPARAM l) -> LRESULT {
        if (code == HC_ACTION &&
            (w == WM_NCLBUTTONDOWN || w == WM_NCRBUTTONDOWN || w == WM_NCMBUTTONDOWN))
            g_closeRequested = true;
        return CallNextHookEx(g_mouseHook, code, w, l);
    });
    g_callHook = callHook_;
    g_mouseHook = mouseHook_;
}

void TQuickPopupMenu::RemoveHooks() {
    if (callHook_) UnhookWindowsHookEx(callHook_);
    if (mouseHook_) UnhookWindowsHookEx(mouseHook_);
    if (g_callHook == callHook_) g_callHook = 0;
    if (g_mouseHook == mouseHook_) g_mouseHook = 0;
    callHook_ = mouseHook_ = 0;
}

// [SECTION] unit-level operations

void SetQuickMenuLoop(TMenuLoop loop) {
    g_loop = loop;
}

TMenuLoop QuickMenuLoop() {
    return g_loop;
}

TQuickPopupMenu* ActiveQuickMenu() {
    return g_active;
}

bool IsQuickMenuOpen() {
    return g_active && g_active->Running();
}

bool CloseQuickMenuOnClick() {
    if (!IsQuickMenuOpen() || !(g_active->Options & poClickAnyOutside)) return false;
    g_active->CloseMenu();
    return true;
}

bool CloseActiveQuickMenu() {
    if (!g_active) return false;
    g_active->CloseMenu();
    return true;
}

int QuickMenuNavigate(std::intptr_t code, std::intptr_t value) {
    if (!IsQuickMenuOpen()) return 0;
    std::uint16_t key = 0;
    switch (code) {
    case 0:
    case 1:
    case 3:
    case 7:
        if (value != 0) key = value >= 1 ? VK_DOWN : VK_UP;
        break;
    case 10:
        if (value >= 1) key = VK_RETURN;
        break;
    case 11:
        if (value >= 1) key = VK_ESCAPE;
        break;
    case 13:
    case 40:
        if (value >= 1) key = VK_UP;
        break;
    case 14:
    case 41:
        if (value >= 1) key = VK_DOWN;
        break;
    case 42:
        if (value >= 1) key = VK_LEFT;
        break;
    case 43:
        if (value >= 1) key = VK_RIGHT;
        break;
    default:
        break;
    }
    if (!key) return 0;
    g_active->KeyDown(key);
    return 1;
}

void ShutDownQuickMenus() {
    CloseActiveQuickMenu();
    if (Application().PopupTurn == &ActiveMenuTurn) Application().PopupTurn = nullptr;
    DestroyFlyOuts();
    ReleaseDefaultMenuProp();
}

} // namespace tandem

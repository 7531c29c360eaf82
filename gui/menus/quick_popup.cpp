#include "gui/menus/quick_popup.h"

#include "framework/application.h"
#include "framework/forms.h"
#include "graphics/colors.h"
#include "gui/menus/menu_window.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "settings/disp_metrics.h"
#include "settings/shared_settings.h"
#include "util/rounding.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tandem {

namespace {

// What the process holds of the menus: the running one (one at a time, whichever loop runs
// it), how menus run, and the running menu's hooks for the hook procedures (which get no
// context). The rest of a run is the menu's own (its behaviour).
struct TQuickMenuUnit {
    TQuickPopupMenu* active = nullptr;
    TMenuLoop loop = TMenuLoop::Auto;
    HHOOK callHook = 0, mouseHook = 0;
};
TQuickMenuUnit g_unit;

bool RunsModal() {
    if (g_unit.loop != TMenuLoop::Auto) return g_unit.loop == TMenuLoop::Modal;
    // Only the system's own loop dispatches the host's messages while one of ours runs; a
    // host that lends us its thread by idle calls would stand still.
    return CurrentBackend().DrivenBySystemLoop();
}

TPopupTurn ActiveMenuTurn() {
    return g_unit.active ? g_unit.active->StepTurn() : TPopupTurn::None;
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
    if (g_unit.active == this) g_unit.active = nullptr;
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
    if (c == armedItem_) StopSubMenuTimer();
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
    if (g_unit.active && g_unit.active != this) {
        TQuickPopupMenu* other = g_unit.active;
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
    g_unit.active = this;
    Application().PopupTurn = &ActiveMenuTurn;
    // 6. The root window; the loop runs only when it opened.
    if (!OpenWindow(root_, x, 0, y)) return false;
    behavior_.Start();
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
    armedItem_ = nullptr;
    behavior_.StopTimer();
    if (root_) root_->RemoveFreeNotification(this);
    root_ = nullptr;
    // A menu that opened meanwhile keeps the cursor it set.
    if (g_unit.active == this || !g_unit.active) Screen().SetCursor(crDefault);
    if (g_unit.active == this) g_unit.active = nullptr;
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
    if (behavior_.TakeCloseRequest()) {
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

// [SECTION] the behaviour's view and effects

namespace {

TMenuItem* ItemOf(TMenuItemRef ref) {
    return static_cast<TMenuItem*>(const_cast<void*>(ref));
}

} // namespace

void TQuickPopupMenu::SyncLevels() {
    auto& levels = behavior_.Levels;
    levels.resize(std::size_t(windows_.Count));
    int hot = -1;
    for (int l = 0; l < windows_.Count; ++l) {
        TQuickPopupMenuWindow* w = Windows(l);
        TMenuLevel& lvl = levels[std::size_t(l)];
        lvl.Depth = w->Level();
        lvl.ScrollBar = w->ScrollBar && w->ScrollBar->Visible() && w->ScrollBar->HandleAllocated();
        lvl.OpenSub = w->OpenSubItem();
        lvl.Selected = w->Selected() ? w->IndexOf(w->Selected()) : -1;
        lvl.ColumnFirst.resize(std::size_t(w->ColumnCount()));
        for (int c = 0; c < w->ColumnCount(); ++c)
            lvl.ColumnFirst[std::size_t(c)] = w->Column(c).FirstItem;
        lvl.Rows.resize(std::size_t(w->ItemCount()));
        for (int i = 0; i < w->ItemCount(); ++i) {
            const TMenuInfo& info = w->Info(i);
            TMenuRow& r = lvl.Rows[std::size_t(i)];
            TMenuItem* item = w->Item(i);
            const TQuickMenuItemFlags f = ItemFlags(item);
            r = {};
            r.Item = item;
            r.Listed = info.Selectable;
            r.Column = info.Column;
            r.Top = info.Top;
            r.Bottom = info.Bottom;
            if (!item) continue;
            r.Selectable = Selectable(item);
            r.Enabled = item->Enabled;
            r.Visible = item->Visible;
            r.HasSubMenu = item->Count() > 0;
            r.NoClick = f & qmfNoClick;
            r.NormalCaption = f & qmfNormalCaption;
            r.Draggable = f & qmfDraggable;
            r.Accelerator = AcceleratorOf(item->Caption);
            r.First = item->Caption.empty() ? 0 : item->Caption[0];
        }
        if (w == hot_) hot = l;
    }
    behavior_.SetHot(hot);
    behavior_.WheelScrolls = Options & poScrollOnMouseWheel;
}

bool TQuickPopupMenu::Apply(const TMenuEffects& effects, MSG* msg, std::uint32_t pen) {
    bool dispatch = false;
    for (const TMenuEffect& e : effects) {
        TQuickPopupMenuWindow* w = Windows(e.Level);
        switch (e.Kind) {
        case TMenuEffectKind::Select:
            if (w) w->SelectItem(w->Item(e.Index), e.Scroll, true);
            break;
        case TMenuEffectKind::Refresh:
            if (w) w->RefreshSelectable(e.Index);
            break;
        case TMenuEffectKind::Hot:
            if (w) SetHotWindow(w);
            break;
        case TMenuEffectKind::Activate:
            ActivateItem(ItemOf(e.Item), e.Flags);
            break;
        case TMenuEffectKind::CloseLevel:
            if (w) CloseWindow(w);
            break;
        case TMenuEffectKind::CloseAbove:
            if (w) CloseWindowsAbove(w);
            break;
        case TMenuEffectKind::Close:
            CloseMenu();
            break;
        case TMenuEffectKind::StartTimer:
            ArmSubMenuTimer(ItemOf(e.Item));
            break;
        case TMenuEffectKind::StopTimer:
            DisarmSubMenuTimer();
            break;
        case TMenuEffectKind::StopInertia:
            if (w && w->ScrollBar) w->ScrollBar->StopScrollInertia();
            break;
        case TMenuEffectKind::PassOutside:
            if (msg) CloseAfterOutsideClick(*msg, e.Screen, pen);
            break;
        case TMenuEffectKind::DragOut:
            if (TMenuItem* sel = w ? w->Item(e.Index) : nullptr) {
                // The row as the drag's picture, held where it was pressed; the item leaves
                // the menu as if chosen by keyboard, marked as dragged.
                Point at;
                w->RenderItemImage(sel, dragImage_, at);
                dragHotSpot_ = {e.Screen.x - at.x + 1, e.Screen.y - at.y + 1};
                dragActivation_ = true;
                ActivateItem(sel, 0);
            }
            break;
        case TMenuEffectKind::WheelToScroller:
            if (TQuickPopupMenuWindow* top = TopWindow(); msg && top && top->ScrollBar) {
                msg->hwnd = top->ScrollBar->Handle();
                dispatch = true;
            }
            break;
        case TMenuEffectKind::PointAtSelection:
            if (msg) PointAtSelection(*msg);
            break;
        }
    }
    return dispatch;
}

// [SECTION] keys

void TQuickPopupMenu::HandleKey(const MSG& msg) {
    const auto vk = std::uint16_t(msg.wParam);
    const bool altContext = (std::uint32_t(msg.lParam) >> 29) & 1;
    TMenuKeyKind kind = TMenuKeyKind::Down;
    if (msg.message == WM_SYSKEYDOWN)
        kind = TMenuKeyKind::SysDown;
    else if (msg.message == WM_SYSKEYUP)
        kind = TMenuKeyKind::SysUp;
    else if (msg.message != WM_KEYDOWN)
        kind = TMenuKeyKind::Other;
    SyncLevels();
    Apply(behavior_.Key(vk, kind, altContext));
}

void TQuickPopupMenu::KeyDown(std::uint16_t vk) {
    SyncLevels();
    Apply(behavior_.Navigate(vk));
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
    SyncLevels();
    if (m == WM_MOUSEWHEEL)
        return !Apply(behavior_.Wheel(-GetWheelDelta(msg.wParam) / WHEEL_DELTA), &msg, pen);
    TMenuPointer p;
    p.Screen = screen;
    p.Pen = pen;
    switch (m) {
    case WM_MOUSEMOVE:
        p.Kind = TMenuPointerKind::Move;
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
        p.Kind = TMenuPointerKind::Press;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        p.Kind = TMenuPointerKind::Release;
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        p.Kind = TMenuPointerKind::Double;
        break;
    default:
        return true; // middle and extra button releases, double clicks, horizontal wheel
    }
    if (m == WM_RBUTTONDOWN || m == WM_RBUTTONUP || m == WM_RBUTTONDBLCLK)
        p.Button = TMenuButton::Right;
    else if (m == WM_MBUTTONDOWN)
        p.Button = TMenuButton::Middle;
    else if (m == WM_XBUTTONDOWN)
        p.Button = TMenuButton::Extra;
    if (TQuickPopupMenuWindow* over = WindowAt(screen.x, screen.y)) {
        p.Level = windows_.IndexOf(over);
        Point c = screen;
        ScreenToClient(over->Handle(), &c);
        p.Index = over->IndexOf(over->ItemAt(c.x, c.y));
    }
    TMenuEffects effects = behavior_.Pointer(p, TickCount());
    for (TMenuEffect& e : effects)
        if (e.Kind == TMenuEffectKind::PassOutside) e.Screen = screen;
    Apply(effects, &msg, pen);
    return true;
}

void TQuickPopupMenu::PointAtSelection(const MSG& msg) {
    // The wheel moved the selection: the pointer follows it, onto the row's middle unless it
    // already lies across the row.
    TQuickPopupMenuWindow* top = TopWindow();
    if (!top || !top->Selected()) return;
    const Point screen{GetXLParam(msg.lParam), GetYLParam(msg.lParam)};
    const int i = top->IndexOf(top->Selected());
    const Rect row = top->RowRect(i);
    Point local = screen;
    ScreenToClient(top->Handle(), &local);
    const int x = local.x >= row.left + 4 && local.x <= row.right - 5
                      ? local.x
                      : row.left + row.Width() * 3 / 4;
    Point target{x, (row.top + row.bottom) / 2};
    ClientToScreen(top->Handle(), &target);
    SetCursorPos(target.x, target.y);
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
    return ItemOf(behavior_.TimerItem());
}

bool TQuickPopupMenu::SubMenuTimerRunning() const {
    return subTimer_ && subTimer_->Enabled();
}

void TQuickPopupMenu::StartSubMenuTimer(TMenuItem* item) {
    if (!subTimer_ || !item) return;
    behavior_.StartTimer(item, item->Count() > 0, TickCount());
    ArmSubMenuTimer(item);
}

void TQuickPopupMenu::ArmSubMenuTimer(TMenuItem* item) {
    if (!subTimer_ || !item) {
        behavior_.StopTimer();
        return;
    }
    if (armedItem_ && armedItem_ != item) armedItem_->RemoveFreeNotification(this);
    armedItem_ = item;
    item->FreeNotification(this);
    subTimer_->SetInterval(
        int(item->Count() > 0 ? TMenuBehavior::kSubMenuDelayMs : TMenuBehavior::kCloseDelayMs));
    subTimer_->SetEnabled(true);
}

void TQuickPopupMenu::StopSubMenuTimer() {
    behavior_.StopTimer();
    DisarmSubMenuTimer();
}

void TQuickPopupMenu::DisarmSubMenuTimer() {
    if (subTimer_) subTimer_->SetEnabled(false);
    if (armedItem_) armedItem_->RemoveFreeNotification(this);
    armedItem_ = nullptr;
}

void TQuickPopupMenu::SubMenuTimerFired() {
    // The system timer fires when the behaviour's timer is due.
    if (!behavior_.TimerRunning()) {
        DisarmSubMenuTimer();
        return;
    }
    SyncLevels();
    Apply(behavior_.Tick(behavior_.TimerDue()));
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
    Point cursor;
    GetCursorPos(&cursor);
    behavior_.SetOpenCursor(cursor);
    if (behavior_.OpeningButtonHeld() || GetAsyncKeyState(VK_RBUTTON) < 0) {
        behavior_.NoteOpeningButton(true);
    } else if (GetAsyncKeyState(VK_LBUTTON) < 0) {
        const int b = w->Prop().BorderWidth;
        const Rect inner{w->Left() + b, w->Top() + b, w->Left() + w->Width() - b,
                         w->Top() + w->Height() - b};
        behavior_.NoteOpeningButton(inner.Contains(cursor));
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
        behavior_.Stop();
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
        behavior_.Stop();
    }
}

void TQuickPopupMenu::SetHotWindow(TQuickPopupMenuWindow* window) {
    if (window == hot_) return;
    if (TMenuItem* timed = SubMenuTimerItem(); timed && WindowShowing(timed) != window)
        StopSubMenuTimer();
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

void TQuickPopupMenu::InstallHooks() {
    RemoveHooks();
    // An activation change of the application, or a press on any non-client area, closes the
    // menu at the loop's next turn (not inside the hook, in the middle of taking a message).
    callHook_ = SetWindowsHookEx(WH_CALLWNDPROC, [](int code, WPARAM w, LPARAM l) -> LRESULT {
        if (code == HC_ACTION) {
            const auto* c = reinterpret_cast<const CWPSTRUCT*>(l);
            if (c && c->message == WM_ACTIVATEAPP && !c->wParam && g_unit.active)
                g_unit.active->behavior_.ActivationChanged(false);
        }
        return CallNextHookEx(g_unit.callHook, code, w, l);
    });
    mouseHook_ = SetWindowsHookEx(WH_MOUSE, [](int code, WPARAM w, LPARAM l) -> LRESULT {
        if (code == HC_ACTION &&
            (w == WM_NCLBUTTONDOWN || w == WM_NCRBUTTONDOWN || w == WM_NCMBUTTONDOWN) &&
            g_unit.active)
            g_unit.active->behavior_.FramePressed();
        return CallNextHookEx(g_unit.mouseHook, code, w, l);
    });
    g_unit.callHook = callHook_;
    g_unit.mouseHook = mouseHook_;
}

void TQuickPopupMenu::RemoveHooks() {
    if (callHook_) UnhookWindowsHookEx(callHook_);
    if (mouseHook_) UnhookWindowsHookEx(mouseHook_);
    if (g_unit.callHook == callHook_) g_unit.callHook = 0;
    if (g_unit.mouseHook == mouseHook_) g_unit.mouseHook = 0;
    callHook_ = mouseHook_ = 0;
}

// [SECTION] unit-level operations

void SetQuickMenuLoop(TMenuLoop loop) {
    g_unit.loop = loop;
}

TMenuLoop QuickMenuLoop() {
    return g_unit.loop;
}

TQuickPopupMenu* ActiveQuickMenu() {
    return g_unit.active;
}

bool IsQuickMenuOpen() {
    return g_unit.active && g_unit.active->Running();
}

bool CloseQuickMenuOnClick() {
    if (!IsQuickMenuOpen() || !(g_unit.active->Options & poClickAnyOutside)) return false;
    g_unit.active->CloseMenu();
    return true;
}

bool CloseActiveQuickMenu() {
    if (!g_unit.active) return false;
    g_unit.active->CloseMenu();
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
    g_unit.active->KeyDown(key);
    return 1;
}

void ShutDownQuickMenus() {
    CloseActiveQuickMenu();
    if (Application().PopupTurn == &ActiveMenuTurn) Application().PopupTurn = nullptr;
    DestroyFlyOuts();
    ReleaseDefaultMenuProp();
}

} // namespace tandem

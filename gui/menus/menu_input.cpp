// The running menu's input: messages turned into the behaviour's inputs (with the level and
// row under the pointer found on the windows), and its effects carried out on the windows.
#include "gui/menus/quick_popup.h"

#include "framework/application.h"
#include "framework/forms.h"
#include "gui/menus/menu_window.h"
#include "platform/clock.h"

namespace tandem {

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
            r.Selectable = SelectableItem(item);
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
        case TMenuEffectKind::Grab:
            if (TQuickPopupMenuWindow* root = Windows(0); root && root->HandleAllocated())
                SetCapture(root->Handle());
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
    if (!root || !root->HandleAllocated()) return;
    const HWND cap = GetCapture();
    if (cap) {
        for (int i = 0; i < windows_.Count; ++i) {
            const HWND h = Windows(i)->Handle();
            if (cap == h || IsChild(h, cap)) return;
        }
    }
    Apply(behavior_.CaptureLost());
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
    if (under && under == dynamic_cast<TControl*>(PopupComponent()) &&
        !(Options & poClickAnyOutside))
        return;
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

} // namespace tandem

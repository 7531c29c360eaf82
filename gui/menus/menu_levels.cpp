// The running menu's stack of windows, one a level: opening and placing a level, closing
// levels, the hot level and the opacities, and what activating an item does.
#include "gui/menus/quick_popup.h"

#include "framework/application.h"
#include "framework/forms.h"
#include "graphics/colors.h"
#include "gui/menus/menu_window.h"
#include "settings/shared_settings.h"
#include "util/rounding.h"

#include <algorithm>

namespace tandem {

namespace {

std::int32_t Nearest(double x) {
    return RoundToInt32Saturated(x);
}

} // namespace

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
    if (TMenuItem* sel = w->Selected(); sel && SelectableItem(sel) && sel->Count() > 0 && running_)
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
        if (TControl* c = dynamic_cast<TControl*>(PopupComponent())) Application().HintControl = c;
        Application().SetHint(w->Hint);
    }
}

// [SECTION] activation

void TQuickPopupMenu::ActivateItem(TMenuItem* item, std::uint32_t flags) {
    if (!SelectableItem(item)) return;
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
            if (SelectableItem(child)) {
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

} // namespace tandem

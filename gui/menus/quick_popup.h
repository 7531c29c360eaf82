// Quick popup menus: the platform's popup-menu component and item tree, shown in the
// library's own windows (menu_window.h) with its own modal loop instead of a native menu.
// A click posts the item's command to the popup-list window, which fires its OnClick.
//
// Index:
//   [SECTION] options and item flags
//   [SECTION] TQuickMenuItem
//   [SECTION] TQuickPopupMenu: opening, the loop, keys and mouse, windows, activation
//   [SECTION] unit-level operations
//
// Calling order of a menu: Popup or PopupItem (BeginPopup, the turns, EndPopup). Each turn
// hands one message to HandleMessage, which feeds keys to the key handler and mouse messages
// to the mouse handler; both pass them to the menu's behaviour (menu_behavior.h, the
// decisions) and carry out the effects it answers on the windows. The implementation: this
// file's .cpp (opening, the turns, the unit), menu_input.cpp (input and effects),
// menu_levels.cpp (the stack of windows and activation). Where the system's loop dispatches the
// host's messages meanwhile (Windows), the turns are a modal loop and PopupItem returns once the
// menu closed; in hosts that drive the GUI by idle calls, PopupItem returns at once and every
// message step of the application (the host's idle call) is a turn, until the menu ends (StepTurn).
// Tests call BeginPopup, then these handlers (or LoopStep) with plain messages, and read the state
// after each.
//
// On this platform the root window always holds the mouse capture while the menu runs: a
// popup's capture grabs the pointer and the keyboard, without which clicks outside the menu
// and the keys would go to the host's windows and never reach the loop. (Where the system
// refuses the keyboard grab, the popup takes the keyboard focus instead.)
//
// GUI thread only.
#pragma once

#include "framework/application.h"
#include "framework/menus.h"
#include "graphics/dib.h"
#include "gui/menus/menu_behavior.h"
#include "gui/menus/menu_look.h"
#include "services/quick_timers.h"
#include "util/quick_lists.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tandem {

class TQuickPopupMenuWindow;

// [SECTION] options and item flags

using TQuickPopupOptions = std::uint8_t;
inline constexpr TQuickPopupOptions poHideGutter = 1 << 0, poHideSubArrows = 1 << 1,
                                    poMultiAlphaBlend = 1 << 2, poSingleColumn = 1 << 3,
                                    poScrollOnMouseWheel = 1 << 4, poClickAnyOutside = 1 << 5,
                                    poEatClicks = 1 << 6;

using TQuickMenuItemFlags = std::uint16_t;
inline constexpr TQuickMenuItemFlags qmfNormalCaption = 1 << 0, qmfStartEllipsis = 1 << 1,
                                     qmfEndEllipsis = 1 << 2, qmfClickIfInvisible = 1 << 3,
                                     qmfNoAnim = 1 << 4, qmfHideIfChild = 1 << 5,
                                     qmfDraggable = 1 << 6, qmfNoClick = 1 << 7,
                                     qmfNoClose = 1 << 8, qmfCloseOnAutoCheck = 1 << 9;

// [SECTION] TQuickMenuItem

class TQuickMenuItem : public TMenuItem {
public:
    explicit TQuickMenuItem(TComponent* owner) : TMenuItem(owner) {}
    TQuickMenuItemFlags Flags = 0;
    // A checked radio item clicked again does nothing.
    void Click() override;
};

// The flags of any item (0 for items that are not quick menu items).
TQuickMenuItemFlags ItemFlags(const TMenuItem* item);
// Visible, enabled and not a separator: what the keys and the pointer can pick.
bool SelectableItem(const TMenuItem* item);
// 0 none, 1 plain separator ("-"), 2 titled separator ("-" and a title).
int SeparatorKind(const TMenuItem* item);
// What a row shows of a caption: accelerator marks taken out ("&&" stays one "&") unless
// the caption is shown as written.
std::u16string DisplayCaption(const TMenuItem* item);
// The accelerator character of a caption (0 when it has none).
char16_t AcceleratorOf(const std::u16string& caption);

// [SECTION] TQuickPopupMenu

// How an opened menu runs.
enum class TMenuLoop {
    Auto,    // modal where the system's loop dispatches the host's messages, stepped elsewhere
    Modal,   // a loop of its own: PopupItem returns once the menu closed
    Stepped, // the application's message steps turn it: PopupItem returns at once
};
// For the whole process (tests choose one); Auto until set.
void SetQuickMenuLoop(TMenuLoop loop);
TMenuLoop QuickMenuLoop();

class TQuickPopupMenu : public TPopupMenu {
public:
    explicit TQuickPopupMenu(TComponent* owner);
    ~TQuickPopupMenu() override;

    TQuickPopupOptions Options = poMultiAlphaBlend | poScrollOnMouseWheel;
    std::function<void(TObject*sender, TObject*window)> OnOpenWindow, OnCloseWindow;
    std::function<void(TObject* sender, TObject* item)> OnSelectItem;
    TNotifyEvent OnCloseMenu;

    TMenuItem* CreateMenuItem(TComponent* owner) override;

    // Screen coordinates. With a modal loop they return when the menu has closed; stepped,
    // at once, the menu running (Stepped) until a turn ends it.
    void Popup(int x, int y) override;
    void PopupItem(int x, int y, TMenuItem* item, TComponent* component);

    // The steps of PopupItem. BeginPopup answers whether the root window opened (then the
    // turns are to run and EndPopup to follow); EndPopup also runs after a refusal.
    bool BeginPopup(int x, int y, TMenuItem* item, TComponent* component);
    void RunModalLoop();
    // One turn: a close request carried out, or one message taken from the queue and handled;
    // false when there was nothing to do.
    bool Turn();
    // A turn of the modal loop: Turn, or else the idle step (waiting at most `waitMs` for
    // input). False once the menu has closed.
    bool LoopStep(int waitMs);
    // A turn of a menu opened stepped, from the application's message step: Turn, and
    // EndPopup once the menu closed (also when it closed between turns). Waiting while a turn
    // or the modal loop runs, None for a menu its opener drives itself.
    TPopupTurn StepTurn();
    void EndPopup();

    // One message of the loop (steps 2 to 7); the loop has taken it from the queue.
    void HandleMessage(MSG& msg);
    // A key-down as the key handler takes it (the host's navigation codes, tests).
    void KeyDown(std::uint16_t vk);
    void HandleKey(const MSG& msg);
    // False when the message is to be dispatched as usual.
    bool HandleMouse(MSG& msg);

    bool Running() const { return running_; }
    // Opened stepped by PopupItem, until EndPopup.
    bool Stepped() const { return stepped_; }
    int WindowCount() const { return windows_.Count; }
    TQuickPopupMenuWindow* Windows(int i) const;
    TQuickPopupMenuWindow* TopWindow() const;
    TQuickPopupMenuWindow* HotWindow() const { return hot_; }
    TMenuItem* RootItem() const { return root_; }
    bool OpeningButtonHeld() const { return behavior_.OpeningButtonHeld(); }
    TMenuItem* SubMenuTimerItem() const;
    bool SubMenuTimerRunning() const;
    // What the sub-menu timer does when it fires (tests call it in place of the wait).
    void SubMenuTimerFired();

    // Creates, lays out, places and shows a window for Item's children (nullptr when none
    // opened: the root has no visible child).
    TQuickPopupMenuWindow* OpenWindow(TMenuItem* item, int x, int level, int y);
    void CloseWindow(TQuickPopupMenuWindow* window);
    void CloseWindowsAbove(TQuickPopupMenuWindow* window);
    // Every window, and with them the loop.
    void CloseMenu();
    TQuickPopupMenuWindow* WindowAt(int x, int y) const;
    TQuickPopupMenuWindow* WindowShowing(const TMenuItem* item) const;
    TQuickPopupMenuWindow* WindowOf(const TMenuItem* item) const;
    void ActivateItem(TMenuItem* item, std::uint32_t flags);
    void SetHotWindow(TQuickPopupMenuWindow* window);
    void UpdateWindowAlphas();

    // For the window: where the menu opened, the pending drag point, the drag-activation flag.
    Point PopupAt() const { return popupPoint_; }
    void ClearPendingDrag() { behavior_.ClearDrag(); }
    bool DragActivated() const { return dragActivation_; }
    // The picture of the last item dragged out of the menu, and the point it is held at.
    const TDIB* DragImage() const { return dragImage_.get(); }
    Point DragHotSpot() const { return dragHotSpot_; }
    void NoteOpening(TQuickPopupMenuWindow* window);
    void StartSubMenuTimer(TMenuItem* item);
    void StopSubMenuTimer();
    void WindowSelectionChanged(TQuickPopupMenuWindow* window, TMenuItem* item, bool notify);
    // The window leaves the stack without being freed (a fly-out).
    void Detach(TQuickPopupMenuWindow* window);

protected:
    void DoPopup(TObject* sender) override;
    void Notification(TComponent* c, TOperation op) override;
    // Freed during one of its turns (or while its modal loop runs): the menu closes, and the
    // free follows when the turn (PopupItem) returns.
    void FreeDeferred() override { CloseMenu(); }

private:
    // The behaviour's view of the windows, refreshed before each of its inputs.
    void SyncLevels();
    // The behaviour's effects carried out in order; `msg` the mouse message they answer.
    // True when the message is to be dispatched after all (to the scroll bar).
    bool Apply(const TMenuEffects& effects, MSG* msg = nullptr, std::uint32_t pen = 0);
    void PointAtSelection(const MSG& msg);
    // The system timer for the behaviour's sub-menu timer.
    void ArmSubMenuTimer(TMenuItem* item);
    void DisarmSubMenuTimer();
    void CloseAfterOutsideClick(const MSG& msg, const Point& screen, std::uint32_t penFlags);
    void InstallHooks();
    void RemoveHooks();
    void EnsureGrab();
    void ShowHelp();
    // Stepped: the run ends (EndPopup) unless a turn of it is still under way, which ends it.
    void EndStepped();

    TQuickList windows_;
    TQuickPopupMenuWindow* hot_ = nullptr;
    TMenuItem* root_ = nullptr;
    TMenuBehavior behavior_;
    std::unique_ptr<TQuickTimer> subTimer_;
    TMenuItem* armedItem_ = nullptr; // the sub-menu timer's item, watched for its free
    bool running_ = false;
    bool stepped_ = false;
    bool turning_ = false; // a stepped turn or the modal loop is under way
    bool dragActivation_ = false;
    std::unique_ptr<TDIB> dragImage_;
    Point dragHotSpot_;
    HWND savedActive_ = 0;
    HHOOK callHook_ = 0, mouseHook_ = 0;
    bool closing_ = false;
};

// [SECTION] unit-level operations

TQuickPopupMenu* ActiveQuickMenu();
bool IsQuickMenuOpen();
// With a running menu that has poClickAnyOutside: closes it and answers true.
bool CloseQuickMenuOnClick();
bool CloseActiveQuickMenu();
// The host's navigation message: 1 when handled, 0 otherwise (and with no menu running).
int QuickMenuNavigate(std::intptr_t code, std::intptr_t value);
// At unload: the running menu closed, fly-outs destroyed, their steps withdrawn, the look's
// fonts released (before the font cache library goes).
void ShutDownQuickMenus();

} // namespace tandem

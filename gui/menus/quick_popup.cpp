#include "gui/menus/quick_popup.h"

#include "framework/application.h"
#include "framework/forms.h"
#include "gui/menus/menu_window.h"
#include "platform/backend.h"
#include "settings/shared_settings.h"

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

// A gesture on a window of ours that is not one of the running menu's closes the menu when
// it closes on any click outside, and is blocked otherwise.
bool GestureOutsideMenu(TWinControl* window) {
    // True blocks the gesture. With no menu running, or on a menu window, it passes; otherwise the
    // outcome depends on whether CloseQuickMenuOnClick really closed the menu. The test is by
    // window type, so a menu window still fading out passes too.
    if (!IsQuickMenuOpen() || dynamic_cast<TQuickPopupMenuWindow*>(window)) return false;
    return !CloseQuickMenuOnClick();
}

} // namespace

// [SECTION] TQuickMenuItem

void TQuickMenuItem::Click() {
    // Choosing the radio item that is already checked does nothing: the inherited Click, and
    // whatever it triggers, is skipped.
    if (RadioItem && Checked()) return;
    TMenuItem::Click();
}

// Plain TMenuItem objects, and null, count as having no flags, so callers need not know which
// class an item has.
TQuickMenuItemFlags ItemFlags(const TMenuItem* item) {
    const auto* q = dynamic_cast<const TQuickMenuItem*>(item);
    return q ? q->Flags : 0;
}

bool SelectableItem(const TMenuItem* item) {
    return item && item->Visible && item->Enabled && SeparatorKind(item) == 0;
}

// Returns 0 for an ordinary item, 1 for a lone dash and 2 for a dash with text after it: "File"
// gives 0, "-" gives 1, "-File" gives 2. With qmfNormalCaption the dash is plain text and the
// result is 0.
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
            // Takes the character after the "&" whatever it is and steps past it, so the second
            // "&" of a pair does not start a new mark. "R&&D &x&" becomes "R&D x".
            out += c[++i];
        }
    }
    return out;
}

// Finds the first "&" that is not half of a pair and returns the character behind it, in the case
// it was written: "R&&D &Tools" gives T. A "&" at the very end has nothing behind it and is not
// reached. Returns 0 when there is none.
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
    // Items made through the menu get the class that carries Flags; with plain items ItemFlags
    // would report 0.
    return new TQuickMenuItem(owner);
}

void TQuickPopupMenu::DoPopup(TObject* sender) {
    // The mark stays set after a dragged item has closed the menu, so that it can still be read
    // then; the next opening starts without it.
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
    // Any index outside the stack gives null. TopWindow relies on that: with an empty stack it
    // asks for -1.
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
        // The application sees each message before the menu does, and one it marks as handled goes
        // no further.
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
        // Passed on after the menu has closed, so that the window concerned reacts as if no menu
        // had been there.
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
        // Returns without TranslateMessage, so these key presses produce no character messages for
        // the window that has the focus.
        HandleKey(msg);
        return;
    }
    // 6. The mouse.
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
        if (HandleMouse(msg)) return;
        DispatchMessage(&msg);
        // A scroll bar that got the message may have taken the capture and released it again; the
        // root needs it back to hear of clicks outside.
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

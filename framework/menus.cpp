/*
 * Keeps trees of menu items and turns posted command numbers into clicks. Each item enters itself
 * under its number in one map shared by all menus and leaves it when destroyed, so a command that
 * arrives after its item is gone finds nothing and is dropped. Parent links and component
 * ownership are separate: the tree decides order and menu, the owner may be someone else, and free
 * notifications keep the two in step.
 */
#include "framework/menus.h"

#include "framework/application.h"

#include <algorithm>
#include <unordered_map>

namespace tandem {

namespace {

// Holds plain pointers and owns nothing; the constructor and destructor of TMenuItem keep it
// current.
std::unordered_map<std::uint16_t, TMenuItem*> g_commands;
std::vector<TMenu*> g_menus;
std::uint16_t g_nextCommand = 1;

// Hands out numbers in a circle from 1 to 65535, skipping those in use, so a freed number is not
// reused at once. 0 means that all are taken.
std::uint16_t NewCommand() {
    for (int tries = 0; tries < 0x10000; ++tries) {
        std::uint16_t c = g_nextCommand++;
        if (g_nextCommand == 0) g_nextCommand = 1;
        if (c && !g_commands.count(c)) return c;
    }
    return 0;
}

LRESULT PopupListProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_COMMAND) {
        // A lookup with find, since indexing would add a null entry for an unknown command.
        auto it = g_commands.find(LoWord(w));
        if (it != g_commands.end()) {
            TMenuItem* item = it->second;
            GuardedCall([&] {
                TComponent::BusyScope busy(item);
                item->Click();
            });
        }
        return 0;
    }
    return DefWindowProc(hwnd, msg, w, l);
}

} // namespace

std::u16string ShortCutToText(TShortCut s) {
    std::u16string t;
    if (s & scCtrl) t += u"Ctrl+";
    if (s & scShift) t += u"Shift+";
    if (s & scAlt) t += u"Alt+";
    // The low byte is the virtual key; digits and letters have their character codes there. 0x6041
    // gives "Ctrl+Shift+A", and VK_F5 gives F5 as its distance from VK_F1 plus 1. An unlisted key
    // shows as "?", no key adds nothing.
    const std::uint16_t k = s & 0xFF;
    if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z'))
        t += char16_t(k);
    else if (k >= VK_F1 && k <= VK_F24)
        t += u"F" + [](int n) {
            std::u16string d;
            for (char c : std::to_string(n))
                d += char16_t(c);
            return d;
        }(k - VK_F1 + 1);
    else if (k == VK_DELETE)
        t += u"Del";
    else if (k == VK_INSERT)
        t += u"Ins";
    else if (k == VK_RETURN)
        t += u"Enter";
    else if (k == VK_ESCAPE)
        t += u"Esc";
    else if (k == VK_SPACE)
        t += u"Space";
    else if (k)
        t += u"?";
    return t;
}

// ---- TMenuItem --------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(NewCommand()) {
    // An item that got no number stays out of the map and cannot be clicked by a posted command.
    if (command_) g_commands[command_] = this;
}

TMenuItem::~TMenuItem() {
    deleting_ = true;
    Destroying();
    // The number goes before the children are freed, so no lookup can reach a half-destroyed item.
    // Clear then frees the children, whoever owns them.
    if (command_) g_commands.erase(command_);
    if (parent_) parent_->Remove(this);
    Clear();
}

void TMenuItem::TranslateTexts(const TTextTranslator& translate) {
    TComponent::TranslateTexts(translate);
    // The caption "-" is what marks a separator, so translating it could turn the line into an
    // ordinary item.
    if (!IsLine()) Caption = translate(Caption);
    Hint = translate(Hint);
}

void TMenuItem::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    // Siblings are cleared through checked_ directly, without another SetChecked. Unchecking a
    // radio item checks no other, so a group can end up with none checked.
    if (v && RadioItem && parent_)
        for (TMenuItem* s : parent_->items_)
            if (s != this && s->RadioItem && s->GroupIndex == GroupIndex) s->checked_ = false;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : int(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    // An item already here is left where it is, so Insert cannot move it to another index.
    if (!item || item == this || item->parent_ == this) return;
    for (TMenuItem* p = parent_; p; p = p->parent_)
        if (p == item) return; // an item cannot hold its own ancestor
    if (item->parent_) item->parent_->Remove(item);
    // An index out of range goes to the nearest end: 9 in a list of 3 becomes 3.
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    // Just an item without an owner is taken over; any other keeps its owner and is merely linked.
    if (!item->Owner()) InsertComponent(item);
    // Items hear when their children are freed elsewhere.
    item->FreeNotification(this);
}

void TMenuItem::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    TMenuItem* item = items_[std::size_t(index)];
    // Unlinked first, so the item's destructor finds no parent to leave.
    Remove(item);
    item->Free();
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
}

void TMenuItem::Clear() {
    while (!items_.empty())
        Delete(Count() - 1);
}

void TMenuItem::Notification(TComponent* c, TOperation op) {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove) {
        // Compared by address alone, so a component that is not a menu item simply is not found.
        auto it = std::find(items_.begin(), items_.end(), c);
        if (it != items_.end()) {
            (*it)->parent_ = nullptr;
            items_.erase(it);
        }
    }
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* top = this;
    while (top->parent_)
        top = top->parent_;
    // Just the root item carries menu_; the result is null for a tree that belongs to no menu.
    return top->menu_;
}

void TMenuItem::RethinkLines() {
    TMenu* menu = GetParentMenu();
    if (menu && menu->AutoLineReduction == maManual) return;
    // The sequence line, Open, line, line, Close, line keeps just the line after Open: the first
    // and the doubled one are hidden in the loop, the last one after it. Hidden items change no
    // state, so lines on both sides of them count as neighbours. Submenus are not visited.
    bool lastWasLine = true; // a line at the start goes too
    TMenuItem* lastVisibleLine = nullptr;
    for (TMenuItem* i : items_) {
        if (i->IsLine()) {
            i->Visible = !lastWasLine;
            if (i->Visible) lastVisibleLine = i;
            lastWasLine = true;
        } else if (i->Visible) {
            lastWasLine = false;
            lastVisibleLine = nullptr;
        }
    }
    if (lastVisibleLine) lastVisibleLine->Visible = false;
}

void TMenuItem::Click() {
    if (!Enabled) return;
    // Done before OnClick so the handler sees the new state. A radio item stays checked when
    // clicked again.
    if (AutoCheck) SetChecked(RadioItem ? true : !checked_);
    if (OnClick) OnClick(this);
}

// ---- TMenu, TPopupMenu ------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(this)) {
    items_->menu_ = this;
    g_menus.push_back(this);
}

TMenu::~TMenu() {
    g_menus.erase(std::remove(g_menus.begin(), g_menus.end(), this), g_menus.end());
    // The root item is owned by this menu and outlives this body, so its link is cut before the
    // base class frees it.
    items_->menu_ = nullptr;
}

TMenuItem* TMenu::CreateMenuItem(TComponent* owner) {
    return new TMenuItem(owner);
}

TMenuItem* TMenu::FindItem(std::uint16_t command) const {
    auto it = g_commands.find(command);
    if (it == g_commands.end()) return nullptr;
    // The map spans all menus, so a command of another menu must be turned away here.
    return it->second->GetParentMenu() == this ? it->second : nullptr;
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}
TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::SetPopupComponent(TComponent* c) {
    if (c == popupComponent_) return;
    // The old registration is dropped before the new one is made, so just the current component
    // reports its end.
    if (popupComponent_) popupComponent_->RemoveFreeNotification(this);
    popupComponent_ = c;
    if (c) c->FreeNotification(this);
}

void TPopupMenu::Popup(int x, int y) {
    // Stored first, so an OnPopup handler can already read PopupPoint.
    popupPoint_ = {x, y};
    DoPopup(this);
}

void TPopupMenu::DoPopup(TObject* sender) {
    if (OnPopup) OnPopup(sender);
}

void TPopupMenu::Notification(TComponent* c, TOperation op) {
    TMenu::Notification(c, op);
    if (op == TOperation::opRemove && c == popupComponent_) popupComponent_ = nullptr;
}

HWND PopupListWindow() {
    static HWND window = 0;
    // Made on first use and again if it was destroyed. As a message-only window it is never shown,
    // and its posted commands are handled by the message loop of the thread that created it.
    if (IsWindow(window)) return window;
    WNDCLASS wc;
    wc.lpszClassName = "TandemPopupList";
    wc.lpfnWndProc = PopupListProc;
    RegisterClass(wc);
    window = CreateWindowEx(0, "TandemPopupList", "", 0, 0, 0, 0, 0, HWND_MESSAGE);
    return window;
}

} // namespace tandem

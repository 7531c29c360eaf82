// Menu items and popup menus: the item tree with captions, shortcuts, checks, radio
// groups, default items, breaks and click events. No native menu is ever built; a popup
// menu's own Popup shows nothing until a descendant (the quick menu) draws it. A click
// travels as the item's command through the popup-list window: PostMessage(
// PopupListWindow(), WM_COMMAND, item->Command(), 0) runs the item's Click when it arrives.
#pragma once

#include "framework/controls.h"

#include <functional>
#include <memory>
#include <vector>

namespace tandem {

using TShortCut = std::uint16_t; // virtual key | scShift 0x2000 | scCtrl 0x4000 | scAlt 0x8000
inline constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
std::u16string ShortCutToText(TShortCut s);

enum TMenuBreak { mbNone, mbBreak, mbBarBreak };
enum TPopupAlignment { paLeft, paRight, paCenter };
enum TMenuAutoFlag { maAutomatic, maManual, maParent };

using TOwnerDrawState = std::uint16_t;
inline constexpr TOwnerDrawState odSelected = 0x1, odGrayed = 0x2, odDisabled = 0x4,
                                 odChecked = 0x8, odFocused = 0x10, odDefault = 0x20;

class TMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    std::u16string Caption;
    TShortCut ShortCut = 0;
    bool Checked() const { return checked_; }
    // Checking a radio item unchecks the others of its group among its siblings.
    void SetChecked(bool v);
    bool RadioItem = false;
    std::uint8_t GroupIndex = 0;
    bool Default = false;
    bool Enabled = true;
    bool Visible = true;
    bool AutoCheck = false;
    TMenuBreak Break = mbNone;
    std::u16string Hint;
    std::int32_t ImageIndex = -1;
    int HelpContext = 0;
    std::uint16_t Command() const { return command_; }
    bool IsLine() const { return Caption == u"-"; }

    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int i) const { return items_.at(std::size_t(i)); }
    int IndexOf(const TMenuItem* item) const;
    // The item becomes a child here (owned by whoever owns it, or by this item).
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Delete(int index);       // frees the item
    void Remove(TMenuItem* item); // takes it out without freeing
    void Clear();
    TMenuItem* Parent() const { return parent_; }
    TMenu* GetParentMenu() const;
    // Hides separators at the ends and doubled ones, unless lines are set by hand.
    void RethinkLines();

    TNotifyEvent OnClick;
    std::function<void(TObject*, TCanvas*, Rect, bool selected)> OnDrawItem;
    std::function<void(TObject*, TCanvas*, Rect, TOwnerDrawState)> OnAdvancedDrawItem;
    std::function<void(TObject*, TCanvas*, int& width, int& height)> OnMeasureItem;

    // Toggles an auto-check item, then OnClick.
    virtual void Click();
    // The native handle: none, menus here are drawn by their windows.
    virtual std::intptr_t Handle() const { return 0; }

    // The caption (separators excepted) and the hint.
    void TranslateTexts(const TTextTranslator& translate) override;

protected:
    void Notification(TComponent* c, TOperation op) override;

private:
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;
    bool checked_ = false;
    std::uint16_t command_ = 0;
    friend class TMenu;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;
    TMenuItem* Items() const { return items_; }
    TMenuAutoFlag AutoHotkeys = maAutomatic;
    TMenuAutoFlag AutoLineReduction = maAutomatic;
    // Item factory: what the menu's items are made of.
    virtual TMenuItem* CreateMenuItem(TComponent* owner);
    // The item with this command, anywhere in the tree.
    TMenuItem* FindItem(std::uint16_t command) const;

private:
    TMenuItem* items_;
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;
    // The component the menu was opened for; forgotten when it is freed.
    TComponent* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* c);
    TPopupAlignment Alignment = paLeft;
    bool AutoPopup = true;
    TNotifyEvent OnPopup;
    // Screen coordinates.
    virtual void Popup(int x, int y);
    Point PopupPoint() const { return popupPoint_; }

protected:
    // Fires OnPopup (the moment to add or change items).
    virtual void DoPopup(TObject* sender);
    void Notification(TComponent* c, TOperation op) override;
    Point popupPoint_;

private:
    TComponent* popupComponent_ = nullptr;
};

// The hidden window that turns posted item commands into clicks.
HWND PopupListWindow();

} // namespace tandem

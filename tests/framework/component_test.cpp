/*
 * Tests the lifetime of components and the way menu commands find their items. Probes log their
 * destruction to a vector owned by the test, which makes the order of freeing visible after the
 * objects are gone. The menu tests post WM_COMMAND to the popup list window and drain the message
 * queue themselves, since a posted command does nothing until it is dispatched.
 */
#include "framework/classes.h"
#include "framework/menus.h"

#include "platform/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandem {
namespace {

// Counts its own destruction and records the notifications it hears.
class Probe : public TComponent {
public:
    Probe(TComponent* owner, std::vector<std::u16string>* freed, std::u16string name)
        : TComponent(owner), freed_(freed) {
        Name = std::move(name);
    }
    ~Probe() override { freed_->push_back(Name); }
    void Notification(TComponent* c, TOperation op) override {
        // The base class handles the notice first, then the name is copied, because c may be on
        // its way out and its pointer is no use later.
        TComponent::Notification(c, op);
        if (op == TOperation::opRemove) heard.push_back(c->Name);
    }
    std::vector<std::u16string> heard;

private:
    std::vector<std::u16string>* freed_;
};

TEST(Component, OwnerFreesWhatItOwnsLastFirstAndNotifiesWatchers) {
    std::vector<std::u16string> freed;
    auto* owner = new Probe(nullptr, &freed, u"owner");
    new Probe(owner, &freed, u"a");
    auto* b = new Probe(owner, &freed, u"b");
    // Lives on the stack without an owner. It is declared after freed, so it is destroyed first
    // and can still write to the vector.
    Probe watcher(nullptr, &freed, u"watcher");
    // The watcher asks about b alone, so it must hear nothing of a or the owner, though both go in
    // the same delete.
    b->FreeNotification(&watcher);
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent(u"b"), b);
    delete owner;
    // Each records itself as its destructor begins: the owner first, then what it owns, last first.
    EXPECT_EQ(freed, (std::vector<std::u16string>{u"owner", u"b", u"a"}));
    EXPECT_EQ(watcher.heard, (std::vector<std::u16string>{u"b"}));
}

TEST(Component, FreedWhileBusyWithItsOwnEventIsFreedWhenTheEventReturns) {
    std::vector<std::u16string> freed;
    auto* owner = new Probe(nullptr, &freed, u"owner");
    auto* c = new Probe(owner, &freed, u"c");
    {
        // While this scope lives, Free only marks c. The inner braces matter: the real freeing
        // happens as the scope ends, before the last check.
        TComponent::BusyScope busy(c);
        c->Free();
        EXPECT_TRUE(freed.empty()) << "still running its event";
        c->Free();    // twice is harmless
        delete owner; // and the owner going away meanwhile does not free it twice
        EXPECT_EQ(freed, (std::vector<std::u16string>{u"owner"}));
    }
    EXPECT_EQ(freed, (std::vector<std::u16string>{u"owner", u"c"}));
}

TEST(Menu, ItemsClickThroughThePopupListWindowAndKeepRadioGroups) {
    TPopupMenu menu(nullptr);
    std::vector<int> clicks;
    TMenuItem* items[3];
    for (int i = 0; i < 3; ++i) {
        items[i] = menu.CreateMenuItem(&menu);
        items[i]->Caption = u"Item";
        items[i]->RadioItem = true;
        items[i]->AutoCheck = true;
        // The index is captured by value, since i is gone by the time a click arrives; clicks is
        // shared by reference.
        items[i]->OnClick = [&clicks, i](TObject*) { clicks.push_back(i); };
        menu.Items()->Add(items[i]);
    }
    EXPECT_EQ(items[1]->GetParentMenu(), &menu);
    EXPECT_EQ(menu.FindItem(items[2]->Command()), items[2]);

    // Both commands are queued before either runs, so the loop below must deliver them in posting
    // order.
    PostMessage(PopupListWindow(), WM_COMMAND, items[1]->Command(), 0);
    PostMessage(PopupListWindow(), WM_COMMAND, items[2]->Command(), 0);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
        DispatchMessage(&m);
    EXPECT_EQ(clicks, (std::vector<int>{1, 2}));
    EXPECT_FALSE(items[1]->Checked()) << "checking 2 unchecked its group";
    EXPECT_TRUE(items[2]->Checked());

    // A freed item leaves its parent, and its command no longer clicks anything.
    const auto command = items[0]->Command();
    delete items[0];
    EXPECT_EQ(menu.Items()->Count(), 2);
    PostMessage(PopupListWindow(), WM_COMMAND, command, 0);
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
        DispatchMessage(&m);
    EXPECT_EQ(clicks.size(), 2u);
}

TEST(Menu, PopupFiresOnPopupAndForgetsAFreedPopupComponent) {
    TPopupMenu menu(nullptr);
    int popups = 0;
    menu.OnPopup = [&](TObject*) { ++popups; };
    auto* component = new TComponent(nullptr);
    // The component has no owner and is deleted by hand below. The menu holds a bare pointer to
    // it, so it has to hear of the deletion or PopupComponent would return a dangling one.
    menu.SetPopupComponent(component);
    menu.Popup(10, 20);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(menu.PopupPoint(), (Point{10, 20}));
    delete component;
    EXPECT_EQ(menu.PopupComponent(), nullptr);
}

TEST(Menu, AutomaticLineReductionHidesSurplusSeparators) {
    TPopupMenu menu(nullptr);
    const char16_t* captions[] = {u"-", u"A", u"-", u"-", u"B", u"-"};
    for (auto* c : captions) {
        TMenuItem* i = menu.CreateMenuItem(&menu);
        i->Caption = c;
        menu.Items()->Add(i);
    }
    menu.Items()->RethinkLines();
    std::vector<bool> visible;
    for (int i = 0; i < menu.Items()->Count(); ++i)
        visible.push_back(menu.Items()->Items(i)->Visible);
    EXPECT_EQ(visible, (std::vector<bool>{false, true, true, false, true, false}));
    // All items are made visible again first, otherwise lines hidden by the earlier pass would
    // hide whether this one does anything.
    menu.AutoLineReduction = maManual;
    for (int i = 0; i < menu.Items()->Count(); ++i)
        menu.Items()->Items(i)->Visible = true;
    menu.Items()->RethinkLines();
    EXPECT_TRUE(menu.Items()->Items(0)->Visible) << "manual lines stay as written";
}

} // namespace
} // namespace tandem

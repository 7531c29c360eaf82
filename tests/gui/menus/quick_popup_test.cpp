// The quick popup menu's loop as a state machine: keys, hover, clicks, sub-menus, escape and
// outside clicks fed as plain messages to an open menu on the headless window system, with
// the selection of every open window checked after each; the loop itself with queued input;
// the host's navigation codes; the look record.
#include "gui/menus/menu_window.h"
#include "gui/menus/quick_popup.h"

#include "framework/application.h"
#include "graphics/colors.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "settings/shared_settings.h"
#include "tests/gui/controls/paint_support.h"
#include "util/utf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tandem {
namespace {

// Dispatches whatever waits in the application's queue. A chosen item's click is posted, not run
// inside HandleMessage, so a test that skips this would read its results too early.
void Pump() {
    Application().ProcessMessages();
}

// The comparisons use UTF-8 so that expected values can be plain literals and a failure prints
// readable text.
std::string Text(const std::u16string& s) {
    return Utf16ToUtf8(s);
}

// Drives an open menu without its loop: messages are built by hand and passed straight to
// HandleMessage, then State() shows the selection at once and Clicks() shows what the handlers
// recorded.
class Menus : public ::testing::Test {
protected:
    // Rows are measured with the fonts, so these must be running before a menu opens; once for the
    // whole suite is enough.
    static void SetUpTestSuite() { testing::StartFonts(); }
    void SetUp() override {
        // These settings are shared by the process, not held by the menu, so they are set again
        // before every test. Level 2 keeps the opening effect off, as that needs a higher one.
        SetFancyAnimations(2);
        SetMenuTransparency(true);
        HeadlessSetCompositing(true);
        menu = new TQuickPopupMenu(nullptr);
        TMenuItem* root = menu->Items();
        // The order below is what the expected states are built on. The keys stop at Open, Save,
        // Search, Print, Recent and Close, six rows; they pass over the title, the line and the
        // disabled item. Adding or moving an item changes the wrapping and page key results.
        Add(root, u"-File");
        Add(root, u"&Open");
        Add(root, u"-");
        // Save and Search share the accelerator S on purpose, for the cycling case. Print has no
        // marked letter, so P can find it only by its first letter.
        Add(root, u"&Save")->ShortCut = scCtrl | 'S';
        Add(root, u"&Search");
        Add(root, u"Print");
        TMenuItem* recent = Add(root, u"&Recent");
        Add(recent, u"one");
        Add(recent, u"&two");
        Add(root, u"Disabled")->Enabled = false;
        Add(root, u"&Close");
    }
    void TearDown() override {
        // Null after the test that frees the menu from inside its own loop; freeing it here again
        // would be a double free.
        if (menu) {
            menu->EndPopup();
            menu->Free();
        }
        // A fly-out is a window of its own that stays after its menu has closed, so it has to be
        // taken down separately or it would still be there in the next test.
        DestroyFlyOuts();
        Pump();
    }
    TMenuItem* Add(TMenuItem* parent, const char16_t* caption) {
        TMenuItem* item = menu->CreateMenuItem(nullptr);
        item->Caption = caption;
        // The handler records the caption when it runs, not when it is set. It holds the fixture
        // and the item by pointer, so both must still exist when the posted click is dispatched.
        item->OnClick = [this, item](TObject*) { clicks.push_back(Text(DisplayCaption(item))); };
        parent->Add(item);
        return item;
    }
    // Looks through the open windows, deepest sub-menu first, so a caption found in two windows
    // gives the deeper item. An item whose window is not open is not found: "two" gives null until
    // Recent's sub-menu is showing.
    TMenuItem* Find(const std::string& caption) const {
        for (int w = menu->WindowCount() - 1; w >= 0; --w) {
            TQuickPopupMenuWindow* win = menu->Windows(w);
            for (int i = 0; i < win->ItemCount(); ++i)
                if (win->Item(i) && Text(DisplayCaption(win->Item(i))) == caption)
                    return win->Item(i);
        }
        return nullptr;
    }
    // A failed ASSERT leaves only this helper, not the calling test, which carries on with a menu
    // that did not open.
    void Open(int x = 100, int y = 100) { ASSERT_TRUE(menu->BeginPopup(x, y, nullptr, nullptr)); }
    // The selection of every open window, root first, or "closed".
    std::string State() const {
        // An open window without a selection is written as "-", so "Recent | -" means that the
        // sub-menu is open and nothing in it is selected yet, while "Recent" alone means that the
        // sub-menu is closed.
        if (!menu->Running()) return "closed";
        std::string s;
        for (int w = 0; w < menu->WindowCount(); ++w) {
            TMenuItem* sel = menu->Windows(w)->Selected();
            s += (w ? " | " : "") + (sel ? Text(DisplayCaption(sel)) : std::string("-"));
        }
        return s;
    }
    // The screen centre of an item's row.
    Point At(const std::string& caption) const {
        // The item must be in an open window. Take the point before a click that may close the
        // menu, and keep it if it is needed again afterwards.
        TMenuItem* item = Find(caption);
        EXPECT_NE(item, nullptr) << caption;
        TQuickPopupMenuWindow* w = menu->WindowShowing(item);
        const Rect r = w->RowRect(w->IndexOf(item));
        Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        // RowRect is relative to the window, but Mouse sends screen coordinates, so the centre has
        // to be converted.
        ClientToScreen(w->Handle(), &p);
        return p;
    }
    // The key goes in as a bare WM_KEYDOWN with no translation to a character, so letters are
    // given as capital key codes such as 'S'.
    void Key(std::uint32_t vk) {
        MSG m{};
        m.message = WM_KEYDOWN;
        m.wParam = vk;
        menu->HandleMessage(m);
    }
    // Mouse messages as the capture brings them: no window, screen coordinates.
    void Mouse(UINT message, Point screen, WPARAM keys = 0) {
        MSG m{};
        m.message = message;
        m.wParam = keys;
        m.lParam = MakeLParam(screen.x, screen.y);
        menu->HandleMessage(m);
    }
    // Pumps first, because a click chosen a moment ago may still be in the queue. The list is not
    // emptied here; a test that opens the menu several times clears it itself.
    std::vector<std::string> Clicks() {
        Pump();
        return clicks;
    }

    TQuickPopupMenu* menu = nullptr;
    std::vector<std::string> clicks;
};

// One input and the State() expected right after it. The key code matters only to KeyDown, and the
// caption only to the hover and click kinds.
struct Step {
    enum Kind { KeyDown, Hover, LeftClick, RightClick, TimerFires, ClickOutside } kind;
    std::uint32_t vk = 0;
    const char* item = nullptr;
    const char* expect = "";
};
Step K(std::uint32_t vk, const char* expect) {
    return {Step::KeyDown, vk, nullptr, expect};
}
Step Over(const char* item, const char* expect) {
    return {Step::Hover, 0, item, expect};
}
Step Click(const char* item, const char* expect) {
    return {Step::LeftClick, 0, item, expect};
}
Step Fire(const char* expect) {
    return {Step::TimerFires, 0, nullptr, expect};
}

// The steps run in order on one freshly opened menu, so each expected state builds on the one
// before. The clicks are compared once at the end, for the whole run and in order.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> clicks;
};

// An item's own click runs when its sub-menu opens, as a native menu's does.
TEST_F(Menus, EventSequencesMoveTheSelectionOpenSubMenusAndActivate) {
    // Page keys, traced: from Open, eight steps over six rows come to 8 mod 6 = 2, which is
    // Search, and eight back end on Open again. Up without a selection counts from Open and so
    // wraps to Close. Recent is listed twice in the Left and Escape case because its sub-menu
    // opens twice.
    const Sequence sequences[] = {
        {"arrows wrap round the selectable items",
         {K(VK_DOWN, "Open"), K(VK_DOWN, "Save"), K(VK_END, "Close"), K(VK_DOWN, "Open"),
          K(VK_UP, "Close"), K(VK_HOME, "Open")},
         {}},
        {"page keys take eight selectable steps, wrapping",
         {K(VK_DOWN, "Open"), K(VK_NEXT, "Search"), K(VK_PRIOR, "Open")},
         {}},
        {"Up without a selection starts at the first item", {K(VK_UP, "Close")}, {}},
        {"Home skips the leading title", {K(VK_HOME, "Open")}, {}},
        {"Right opens a sub-menu, Left and Escape close level by level",
         {K(VK_END, "Close"), K(VK_UP, "Recent"), K(VK_RIGHT, "Recent | -"),
          K(VK_DOWN, "Recent | one"), K(VK_LEFT, "Recent"), K(VK_RIGHT, "Recent | -"),
          K(VK_ESCAPE, "Recent"), K(VK_ESCAPE, "closed")},
         {"Recent", "Recent"}},
        {"a shared accelerator cycles without activating; a unique first letter activates",
         {K('S', "Save"), K('S', "Search"), K('S', "Save"), K('P', "closed")},
         {"Print"}},
        {"a unique accelerator activates at once", {K('C', "closed")}, {"Close"}},
        {"Enter activates the selection", {K(VK_DOWN, "Open"), K(VK_RETURN, "closed")}, {"Open"}},
        {"hover selects; the timer opens the sub-menu; a click in it activates",
         {Over("Save", "Save"), Over("Recent", "Recent"), Fire("Recent | -"),
          Over("two", "Recent | two"), Click("two", "closed")},
         {"Recent", "two"}},
        {"leaving an open sub-menu's item closes the sub-menu when the timer fires",
         {Over("Recent", "Recent"), Fire("Recent | -"), Over("Save", "Save | -"), Fire("Save")},
         {"Recent"}},
        {"a disabled item is selected by the pointer but does nothing on a click",
         {Over("Disabled", "Disabled"), Click("Disabled", "Disabled"), K(VK_ESCAPE, "closed")},
         {}},
        {"a press outside every window closes the menu and clicks nothing",
         {Over("Save", "Save"), {Step::ClickOutside, 0, nullptr, "closed"}},
         {}},
    };
    for (const Sequence& seq : sequences) {
        SCOPED_TRACE(seq.name);
        // Clicks from the previous sequence would otherwise be counted in this one.
        clicks.clear();
        Open();
        for (std::size_t i = 0; i < seq.steps.size(); ++i) {
            const Step& s = seq.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            switch (s.kind) {
            case Step::KeyDown:
                Key(s.vk);
                break;
            case Step::Hover:
                Mouse(WM_MOUSEMOVE, At(s.item));
                break;
            case Step::LeftClick: {
                // Press and release use one point, so the pair counts as a click on that row and
                // not as a drag.
                const Point p = At(s.item);
                Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
                Mouse(WM_LBUTTONUP, p);
                break;
            }
            case Step::RightClick: {
                const Point p = At(s.item);
                Mouse(WM_RBUTTONDOWN, p, MK_RBUTTON);
                Mouse(WM_RBUTTONUP, p);
                break;
            }
            case Step::TimerFires:
                // Calls the timer's action directly, so the test neither waits for the delay nor
                // depends on the clock.
                menu->SubMenuTimerFired();
                break;
            case Step::ClickOutside:
                // Far to the right of and below a menu opened at (100, 100), so it hits neither
                // the root window nor a sub-menu.
                Mouse(WM_LBUTTONDOWN, {1500, 900}, MK_LBUTTON);
                break;
            }
            // Checked after every step rather than at the end, so a failure names the step that
            // first went wrong.
            EXPECT_EQ(State(), s.expect);
        }
        // Needed for sequences that leave the menu open: BeginPopup refuses a menu that is already
        // running, and the next Open() would fail.
        menu->EndPopup();
        EXPECT_EQ(Clicks(), seq.clicks);
    }
}

// The timer is scheduled for the item under the pointer: 300 ms for one with a sub-menu,
// 450 ms for another while a sub-menu of a different item is open, none otherwise.
TEST_F(Menus, TheSubMenuTimerIsScheduledForTheItemUnderThePointer) {
    Open();
    // Save has no sub-menu and none is open yet, so there is nothing to open or close and no timer
    // is wanted.
    Mouse(WM_MOUSEMOVE, At("Save"));
    EXPECT_FALSE(menu->SubMenuTimerRunning());
    Mouse(WM_MOUSEMOVE, At("Recent"));
    EXPECT_EQ(menu->SubMenuTimerItem(), Find("Recent"));
    // Opens Recent's sub-menu, which makes the next move different: Print has no sub-menu either,
    // but now the timer is needed to close the one that is open.
    menu->SubMenuTimerFired();
    Mouse(WM_MOUSEMOVE, At("Print"));
    EXPECT_EQ(menu->SubMenuTimerItem(), Find("Print"));
    // Keys stop it.
    Key(VK_SHIFT);
    EXPECT_EQ(menu->SubMenuTimerItem(), Find("Print")) << "Shift alone is ignored";
    // A key that moves the selection must cancel the pending timer, or it would later act on the
    // row the pointer was over and undo what the key did.
    Key(VK_DOWN);
    EXPECT_EQ(menu->SubMenuTimerItem(), nullptr);
}

TEST_F(Menus, ARightClickOnANoCloseItemPostsItsCommandAndKeepsTheMenuOpen) {
    Open();
    // The cast is unchecked. It holds because the fixture makes its items with the menu's own
    // CreateMenuItem, not as plain TMenuItem objects.
    auto* keep = static_cast<TQuickMenuItem*>(Find("Print"));
    keep->Flags |= qmfNoClose;
    const Point p = At("Print");
    Mouse(WM_MOUSEMOVE, p);
    Mouse(WM_RBUTTONDOWN, p, MK_RBUTTON);
    Mouse(WM_RBUTTONUP, p);
    EXPECT_EQ(State(), "Print") << "still open";
    // The flag holds the menu open for the right button only: a left click on the same row still
    // closes it. Both clicks reach the handler, hence Print twice.
    Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p);
    EXPECT_EQ(State(), "closed");
    EXPECT_EQ(Clicks(), (std::vector<std::string>{"Print", "Print"}));
}

// A draggable item pressed and moved more than 8 pixels leaves the menu as if chosen, its
// row the drag's picture, held where it was pressed.
TEST_F(Menus, ADraggableItemDraggedOutLeavesTheMenuAsItsPicture) {
    Open();
    auto* item = static_cast<TQuickMenuItem*>(Find("Print"));
    item->Flags |= qmfDraggable;
    const Point p = At("Print");
    Mouse(WM_MOUSEMOVE, p);
    Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, {p.x + 5, p.y}, MK_LBUTTON);
    EXPECT_EQ(State(), "Print") << "within 8 pixels";
    // The distance counts from the press, not from the last move: this move adds only 7 pixels to
    // the 5 before it, yet 12 in total is past the limit of 8.
    Mouse(WM_MOUSEMOVE, {p.x + 12, p.y}, MK_LBUTTON);
    EXPECT_EQ(State(), "closed");
    EXPECT_TRUE(menu->DragActivated());
    ASSERT_NE(menu->DragImage(), nullptr);
    EXPECT_GT(menu->DragImage()->Width(), 0);
    // The press was at the middle of the row, so the hot spot lies near the middle of the picture:
    // a picture 20 pixels high would give 11.
    EXPECT_EQ(menu->DragHotSpot().y, menu->DragImage()->Height() / 2 + 1);
    EXPECT_EQ(Clicks(), std::vector<std::string>{"Print"});
}

// The button that opened the menu is still held: its release near where it was pressed
// clicks nothing; once the pointer travelled more than 16 pixels, a release clicks.
TEST_F(Menus, TheOpeningButtonsReleaseClicksOnlyAfterTheTravel) {
    Open();
    // How far Print's centre lies from the point the menu is opened at. Opening at the press point
    // minus this puts Print under the pointer: with a centre at (160, 200) the offset is (60,
    // 100), and opening at (340, 200) brings it to (400, 300).
    const Point offset{At("Print").x - 100, At("Print").y - 100};
    menu->EndPopup();
    const Point press{400, 300};
    // 10 pixels stay within the limit of 16, so the release only leaves Print selected; 30 pass
    // it, so the release chooses Print.
    struct {
        int travel;
        const char* state;
        std::vector<std::string> clicks;
    } cases[] = {{10, "Print", {}}, {30, "closed", {"Print"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.travel);
        clicks.clear();
        InputMouseMove(press);
        // The button has to be down before the menu opens, because the menu is expected to know
        // about the held button as soon as Open() returns.
        InputMouseButton(MouseButton::Right, true, press);
        Open(press.x - offset.x, press.y - offset.y);
        EXPECT_TRUE(menu->OpeningButtonHeld());
        // The travel is sideways, so the pointer stays level with Print's row and only the
        // distance differs between the cases.
        const Point release{press.x + c.travel, press.y};
        Mouse(WM_MOUSEMOVE, release, MK_RBUTTON);
        Mouse(WM_RBUTTONUP, release);
        EXPECT_EQ(State(), c.state);
        // Lets the button up in the input state too; Mouse only sends messages to the menu, and
        // the next case must start from a fresh press.
        InputMouseButton(MouseButton::Right, false, press);
        menu->EndPopup();
        EXPECT_EQ(Clicks(), c.clicks);
    }
}

// A press outside: closes, then reaches the window under the pointer unless the menu eats it.
TEST_F(Menus, AClickOutsideIsPassedOnUnlessTheMenuEatsIt) {
    // Static because the window procedure is a plain function pointer: its lambda can capture
    // nothing, but it can still reach a static local.
    static std::vector<std::string> heard;
    WNDCLASS wc;
    wc.lpszClassName = "MenuTestCatcher";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_MOUSEMOVE) heard.push_back("move " + std::to_string(GetXLParam(l)));
        if (m == WM_LBUTTONDOWN) heard.push_back("press " + std::to_string(GetXLParam(l)));
        return DefWindowProc(h, m, w, l);
    };
    RegisterClass(wc);
    // Its left edge is at 800, so the press at screen x 850 arrives as client x 50. That shows the
    // coordinates were converted on the way. The window is well away from the menu.
    const HWND catcher =
        CreateWindowEx(0, "MenuTestCatcher", "", WS_POPUP | WS_VISIBLE, 800, 600, 200, 200, 0);
    struct {
        TQuickPopupOptions options;
        std::vector<std::string> heard;
    } cases[] = {
        {poScrollOnMouseWheel, {"move 50", "press 50"}},
        {poScrollOnMouseWheel | poEatClicks, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.options));
        heard.clear();
        menu->Options = c.options;
        Open();
        Mouse(WM_LBUTTONDOWN, {850, 650}, MK_LBUTTON);
        EXPECT_EQ(State(), "closed");
        menu->EndPopup();
        // The passed-on messages are looked for only after the queue has been emptied; this also
        // gives a press that should have been eaten the chance to show up.
        Pump();
        EXPECT_EQ(heard, c.heard);
    }
    // Windows outlive the test that made them, and this one would go on catching presses in that
    // area.
    DestroyWindow(catcher);
}

TEST_F(Menus, ACheckedRadioItemClickedAgainDoesNotFireItsClick) {
    TMenuItem* radio = Add(menu->Items(), u"Radio");
    radio->RadioItem = true;
    for (bool checked : {true, false}) {
        SCOPED_TRACE(checked);
        clicks.clear();
        // Set on each pass because the click itself may change the mark. Only the item that was
        // already checked before its click stays silent.
        radio->SetChecked(checked);
        Open();
        const Point p = At("Radio");
        Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, p);
        menu->EndPopup();
        EXPECT_EQ(Clicks(),
                  checked ? std::vector<std::string>{} : std::vector<std::string>{"Radio"});
    }
}

// One menu at a time: another's opening closes this one; opening this one again does nothing.
TEST_F(Menus, OpeningAnotherMenuClosesTheFirstAndReopeningDoesNothing) {
    auto* other = new TQuickPopupMenu(nullptr);
    TMenuItem* item = other->CreateMenuItem(nullptr);
    item->Caption = u"Other";
    other->Items()->Add(item);
    Open();
    // The first menu is not ended by hand: opening the second one must do that, leaving it with no
    // windows.
    ASSERT_TRUE(other->BeginPopup(300, 300, nullptr, nullptr));
    EXPECT_FALSE(menu->Running());
    EXPECT_EQ(menu->WindowCount(), 0);
    EXPECT_EQ(ActiveQuickMenu(), other);
    // The refused call must leave the running menu as it is, so the window count stays 1 rather
    // than growing to 2.
    EXPECT_FALSE(other->BeginPopup(300, 300, nullptr, nullptr));
    EXPECT_EQ(other->WindowCount(), 1);
    other->EndPopup();
    other->Free();
}

TEST_F(Menus, AMenuWithoutAVisibleItemOpensNoWindow) {
    // Hides the title and the lines as well, so no row of any kind is left to show.
    for (int i = 0; i < menu->Items()->Count(); ++i)
        menu->Items()->Items(i)->Visible = false;
    EXPECT_FALSE(menu->BeginPopup(100, 100, nullptr, nullptr));
    EXPECT_EQ(menu->WindowCount(), 0);
    EXPECT_FALSE(menu->Running());
    // Ending a menu that never opened is allowed, and it must not leave that menu registered as
    // the active one.
    menu->EndPopup();
    EXPECT_EQ(ActiveQuickMenu(), nullptr);
}

// The wheel without a scroll bar steps the selection as the keys do and brings the pointer
// onto the new selection.
TEST_F(Menus, TheWheelStepsTheSelectionAndMovesThePointerOntoIt) {
    Open();
    MSG m{};
    m.message = WM_MOUSEWHEEL;
    // The wheel's turn is the signed high word. Minus 120 becomes 0xFFFFFF88 as unsigned, and
    // shifted left it is 0xFF880000: high word -120, low word (the held keys) 0. Down from no
    // selection gives Open; the turn up later wraps from Open to Close.
    m.wParam = WPARAM(std::uint32_t(-WHEEL_DELTA) << 16);
    m.lParam = MakeLParam(150, 150);
    menu->HandleMessage(m);
    EXPECT_EQ(State(), "Open");
    Point cursor;
    GetCursorPos(&cursor);
    // Only the height is compared, since the row is what matters and not where along it the
    // pointer lands.
    EXPECT_EQ(cursor.y, At("Open").y);
    m.wParam = WPARAM(std::uint32_t(WHEEL_DELTA) << 16);
    menu->HandleMessage(m);
    EXPECT_EQ(State(), "Close");
}

// The loop itself: queued input is taken, a quit request closes the menu and is posted
// again with its code for the host's own loop, and the menu freed while its loop runs
// closes and goes once the loop returned.
TEST_F(Menus, TheLoopTakesQueuedInputAndHandsAQuitOn) {
    Open();
    PostQuitMessage(7);
    // LoopStep returns false once the menu is done, so this ends only if the quit request closes
    // the menu.
    while (menu->LoopStep(0)) {
    }
    EXPECT_EQ(State(), "closed");
    MSG m{};
    bool quit = false;
    // Drains the queue to find the quit that was posted again. Taking it out here also keeps it
    // from the Pump in TearDown.
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
        if (m.message == WM_QUIT) {
            quit = true;
            EXPECT_EQ(m.wParam, 7u);
        }
    EXPECT_TRUE(quit);
}

// The modal loop (where the system's loop dispatches the host's messages meanwhile): the
// application's message step, called from inside the loop (a host's idle handler), takes
// nothing of the loop's input; the menu freed while its loop runs closes and goes once the
// loop returned.
TEST_F(Menus, AMenuFreedWhileItsLoopRunsClosesAndGoesAfterward) {
    SetQuickMenuLoop(TMenuLoop::Modal);
    auto saved = Application().OnIdle;
    TQuickPopupMenu* doomed = menu;
    int idles = 0;
    bool tookInside = true;
    std::string stateInside;
    Application().OnIdle = [&] {
        ++idles;
        if (idles == 1) {
            PostMessage(doomed->Windows(0)->Handle(), WM_KEYDOWN, VK_DOWN, 0);
            tookInside = Application().ProcessMessage();
        } else if (idles == 2) {
            stateInside = State();
            doomed->Free();
        }
    };
    menu->PopupItem(100, 100, nullptr, nullptr);
    menu = nullptr; // freed when PopupItem returned
    Application().OnIdle = saved;
    SetQuickMenuLoop(TMenuLoop::Auto);
    EXPECT_FALSE(tookInside);
    EXPECT_EQ(stateInside, "Open") << "the loop took the key itself";
    EXPECT_EQ(ActiveQuickMenu(), nullptr);
    EXPECT_FALSE(IsQuickMenuOpen());
}

// ---- stepped: no loop of its own ---------------------------------------------------------------
// Where the host drives the GUI by idle calls, Popup returns with the menu open, and each
// message step of the application (the host's idle call) is a turn of it: real input, the
// sub-menu timer, closing and choosing as with the loop.

class SteppedMenus : public Menus {
protected:
    void SetUp() override {
        Menus::SetUp();
        SetQuickMenuLoop(TMenuLoop::Stepped);
        InputMouseMove({900, 900});
    }
    void TearDown() override {
        SetQuickMenuLoop(TMenuLoop::Auto);
        Menus::TearDown();
    }
    void PressKey(std::uint32_t vk) {
        InputKey(vk, true, 0, 0, false);
        InputKey(vk, false, 0, 0, false);
        Pump();
    }
    void ClickAt(Point p, MouseButton b = MouseButton::Left) {
        InputMouseMove(p);
        InputMouseButton(b, true, p);
        InputMouseButton(b, false, p);
        Pump();
    }
};

TEST_F(SteppedMenus, PopupReturnsAtOnceAndTheMessageStepsCarryTheMenu) {
    const struct {
        const char* name;
        std::vector<std::function<void()>> steps;
        std::vector<std::string> states; // after each step
        std::vector<std::string> clicks;
    } cases[] = {
        {"Down, Down, Enter",
         {[this] { PressKey(VK_DOWN); }, [this] { PressKey(VK_DOWN); },
          [this] { PressKey(VK_RETURN); }},
         {"Open", "Save", "closed"},
         {"Save"}},
        {"Escape closes", {[this] { PressKey(VK_ESCAPE); }}, {"closed"}, {}},
        {"Right opens the sub-menu, Escape closes level by level",
         {[this] { PressKey(VK_END); }, [this] { PressKey(VK_UP); }, [this] { PressKey(VK_RIGHT); },
          [this] { PressKey(VK_ESCAPE); }, [this] { PressKey(VK_ESCAPE); }},
         {"Close", "Recent", "Recent | -", "Recent", "closed"},
         {"Recent"}},
        {"a click on an item chooses it",
         {[this] { ClickAt(At("Print")); }},
         {"closed"},
         {"Print"}},
        {"a click outside closes",
         {[this] {
             ClickAt({1500, 900});
         }},
         {"closed"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clicks.clear();
        menu->Popup(100, 100);
        ASSERT_TRUE(menu->Running()) << "Popup returned with the menu open";
        EXPECT_TRUE(menu->Stepped());
        EXPECT_EQ(ActiveQuickMenu(), menu);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            c.steps[i]();
            EXPECT_EQ(State(), c.states[i]);
        }
        // The run ended as after the loop, and the chosen item's command came in the
        // message steps that followed.
        EXPECT_FALSE(menu->Stepped());
        EXPECT_EQ(ActiveQuickMenu(), nullptr);
        EXPECT_EQ(menu->RootItem(), nullptr);
        EXPECT_EQ(GetCapture(), 0);
        EXPECT_EQ(clicks, c.clicks);
    }
}

// The sub-menu timer ticks through the message steps.
TEST_F(SteppedMenus, TheSubMenuTimerOpensTheSubMenuBetweenIdleCalls) {
    menu->Popup(100, 100);
    InputMouseMove(At("Recent"));
    Pump();
    ASSERT_EQ(State(), "Recent");
    const std::int64_t until = TickCount() + 3000;
    while (State() == "Recent" && TickCount() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Pump();
    }
    EXPECT_EQ(State(), "Recent | -");
    PressKey(VK_ESCAPE);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(State(), "closed");
}

// Freed between idle calls it goes at once; freed by a message its turn dispatches, it closes
// and goes when the turn returns. Either way nothing of it is left to step.
TEST_F(SteppedMenus, AMenuFreedWhileItRunsGoesAndLeavesNothingToStep) {
    static TQuickPopupMenu* doomed = nullptr;
    WNDCLASS wc;
    wc.lpszClassName = "SteppedMenuFreer";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER && doomed) {
            doomed->Free();
            EXPECT_FALSE(doomed->Running()) << "closed at once";
            doomed = nullptr;
        }
        return DefWindowProc(h, m, w, l);
    };
    RegisterClass(wc);
    const HWND freer = CreateWindowEx(0, "SteppedMenuFreer", "", WS_POPUP, 0, 0, 1, 1, 0);
    for (bool inTheTurn : {false, true}) {
        SCOPED_TRACE(inTheTurn ? "from a message of its turn" : "between idle calls");
        if (!menu) menu = new TQuickPopupMenu(nullptr);
        Add(menu->Items(), u"Only");
        int closes = 0;
        menu->OnCloseMenu = [&](TObject*) { ++closes; };
        menu->Popup(100, 100);
        ASSERT_TRUE(menu->Running());
        const HWND root = menu->Windows(0)->Handle();
        if (inTheTurn) {
            doomed = menu;
            PostMessage(freer, WM_USER, 0, 0);
            Pump();
            EXPECT_EQ(doomed, nullptr) << "the turn dispatched the message";
            EXPECT_EQ(closes, 1);
        } else {
            menu->Free();
        }
        menu = nullptr;
        EXPECT_FALSE(IsWindow(root));
        EXPECT_EQ(ActiveQuickMenu(), nullptr);
        EXPECT_EQ(GetCapture(), 0);
        PostMessage(freer, WM_USER + 1, 0, 0);
        EXPECT_TRUE(Application().ProcessMessage()) << "the message steps are the host's again";
    }
    DestroyWindow(freer);
}

// Another menu popped up while one runs: the first closes and its run ends, the second runs
// stepped in its place; a menu popped up from a command of the first's turn as well.
TEST_F(SteppedMenus, AnotherMenuPoppedUpWhileOneRunsTakesItsPlace) {
    auto* other = new TQuickPopupMenu(nullptr);
    TMenuItem* item = other->CreateMenuItem(nullptr);
    item->Caption = u"Other";
    other->Items()->Add(item);
    menu->Popup(100, 100);
    other->Popup(300, 300);
    EXPECT_FALSE(menu->Running());
    EXPECT_FALSE(menu->Stepped()) << "the first's run ended";
    EXPECT_EQ(menu->WindowCount(), 0);
    EXPECT_EQ(ActiveQuickMenu(), other);
    EXPECT_TRUE(other->Stepped());
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(other->Running());
    EXPECT_EQ(ActiveQuickMenu(), nullptr);
    // From the first one's item: its click opens the other once the first has ended.
    menu->Popup(100, 100);
    Find("Print")->OnClick = [other](TObject*) { other->Popup(300, 300); };
    ClickAt(At("Print"));
    EXPECT_FALSE(menu->Running());
    EXPECT_TRUE(other->Running());
    EXPECT_EQ(ActiveQuickMenu(), other);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(ActiveQuickMenu(), nullptr);
    other->Free();
}

// The host's navigation message: the codes that name a key reach the running menu.
TEST_F(Menus, TheHostsNavigationCodesAreKeys) {
    EXPECT_EQ(QuickMenuNavigate(14, 1), 0) << "no menu runs";
    // The rows run on one open menu, each starting from the state the last one left. A result of 1
    // means the code was taken, not that the selection moved: 42 returns 1 and stays on Close,
    // while 7, 10 and 99 return 0 and change nothing.
    const struct {
        std::intptr_t code, value;
        int result;
        const char* state;
    } cases[] = {
        {14, 1, 1, "Open"},  {41, 1, 1, "Save"},  {0, -1, 1, "Open"},   {3, 2, 1, "Save"},
        {7, 0, 0, "Save"},   {13, 1, 1, "Open"},  {40, 1, 1, "Close"},  {42, 1, 1, "Close"},
        {99, 1, 0, "Close"}, {10, 0, 0, "Close"}, {11, 1, 1, "closed"},
    };
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + "," + std::to_string(c.value));
        EXPECT_EQ(QuickMenuNavigate(c.code, c.value), c.result);
        EXPECT_EQ(State(), c.state);
    }
}

// ---- the look --------------------------------------------------------------------------------

TEST(MenuLook, ColoursFollowTheStyle) {
    TQuickMenuProp p;
    // The expected colours are worked out with the same helpers, so this checks which colours are
    // combined and with what weight, not the helpers' own arithmetic.
    p.SetColorsEx(0x808080, 0x402010, 0, 0xFFFFFF, 0x101010);
    EXPECT_EQ(p.FrameColor, TColor(AddBrightness(0x808080, -168)));
    EXPECT_EQ(p.DisabledTextColor, TColor(MixColors(0x101010, 0x808080, 58)));
    EXPECT_EQ(p.SeparatorColor, 0);
    EXPECT_EQ(p.TitleTextColor, TColor(MixColors(0x808080, 0, 192)));
    // Called on the same record, so it must replace what the first call left. The separator and
    // the title now both follow from the disabled text colour, which has to be worked out before
    // them.
    p.SetColors(0x808080, 0x402010, 1);
    EXPECT_EQ(p.HighlightTextColor, TColor(AddBrightness(0x402010, 136)));
    EXPECT_EQ(p.TextColor, 0);
    EXPECT_EQ(p.DisabledTextColor, TColor(MixColors(0x402010, 0x808080, 110)));
    EXPECT_EQ(p.SeparatorColor, p.DisabledTextColor);
    EXPECT_EQ(p.TitleTextColor, TColor(AddBrightness(std::uint32_t(p.DisabledTextColor), 68)));
}

TEST(MenuLook, SizesScaleWithTheDensityButNotBelowTheSmallestScale) {
    // These tests have no fixture to start the fonts, and ItemHeight is measured from one.
    testing::StartFonts();
    const struct {
        float scale;
        std::int32_t pad, border, barGap, titleIndent, sepMargin, shortcutGap, noArrow, glyph;
        float item, small;
    } cases[] = {
        {1.0f, 2, 2, 1, 3, 3, 22, 8, 16, 11, 9},
        {2.0f, 4, 3, 1, 6, 6, 44, 16, 32, 22, 18},
        {0.5f, 2, 2, 1, 3, 3, 22, 8, 16, 11 * 0.8181818f, 9 * 0.8181818f},
    };
    // At 0.5 the scale stops at 0.8181818, which takes the item font from 11 to 9. The pixel sizes
    // do not shrink with it: the shortcut gap stays 22, though 22 × 0.818 is 18. Nor do they all
    // double at 2.0: the border goes from 2 to 3 and the bar gap stays 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        TQuickMenuProp p;
        p.SetScale(c.scale);
        EXPECT_NEAR(p.MenuScale, std::max(c.scale, 0.8181818f), 1e-6);
        EXPECT_EQ(p.PadLeft, c.pad);
        EXPECT_EQ(p.PadBottom, c.pad);
        EXPECT_EQ(p.BorderWidth, c.border);
        EXPECT_EQ(p.BarGap, c.barGap);
        EXPECT_EQ(p.TitleIndent, c.titleIndent);
        EXPECT_EQ(p.SeparatorMargin, c.sepMargin);
        EXPECT_EQ(p.ShortcutGap, c.shortcutGap);
        EXPECT_EQ(p.NoArrowWidth, c.noArrow);
        EXPECT_EQ(p.GutterWidth, c.glyph);
        EXPECT_EQ(p.ArrowWidth, c.glyph);
        EXPECT_NEAR(p.Font(TQuickMenuProp::fItem).Height(), c.item, 1e-4);
        EXPECT_NEAR(p.Font(TQuickMenuProp::fSmall).Height(), c.small, 1e-4);
        // Row height follows the font at the current scale, so it shrinks below scale 1 even
        // though the paddings do not.
        EXPECT_EQ(p.ItemHeight, p.Font(TQuickMenuProp::fItem).RowHeight(1.25));
    }
}

TEST(MenuLook, CaptionsShowTheirAcceleratorsUnmarked) {
    const struct {
        const char16_t* caption;
        TQuickMenuItemFlags flags;
        const char16_t* shown;
        char16_t accelerator;
        int separator;
    } cases[] = {
        {u"&Reset", 0, u"Reset", u'R', 0},
        {u"Fish && chips", 0, u"Fish & chips", 0, 0},
        {u"Trailing&", 0, u"Trailing", 0, 0},
        {u"-", 0, u"-", 0, 1},
        {u"-Title", 0, u"-Title", 0, 2},
        {u"-", qmfNormalCaption, u"-", 0, 0},
        {u"&Raw", qmfNormalCaption, u"&Raw", u'R', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.caption));
        // Needs no menu: what a caption shows depends on the item's text and flags alone.
        TQuickMenuItem item(nullptr);
        item.Caption = c.caption;
        item.Flags = c.flags;
        EXPECT_EQ(DisplayCaption(&item), c.shown);
        // Takes the caption without the flags, so "&Raw" still answers to R although
        // qmfNormalCaption shows its ampersand as written.
        EXPECT_EQ(AcceleratorOf(item.Caption), c.accelerator);
        // 0 is an ordinary row, 1 a line and 2 a title. The flag turns a lone "-" from 1 into 0.
        EXPECT_EQ(SeparatorKind(&item), c.separator);
    }
}

} // namespace
} // namespace tandem

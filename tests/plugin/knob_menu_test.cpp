// The knob menu: the host's entries (message 18) filled below "&Reset" and the separator, a
// click on one handed back to the host (message 0), "&Reset" as a user's gesture, the host's
// navigation message (23), and what happens when the control, the whole instance or the
// module goes while the menu is open or its command is on its way; on the headless window
// system with a real right-click on the editor inside a host's window. The menu has no loop
// of its own here: the right-click's message step returns with the menu open, and the
// following ones (the host's idle calls) carry it on.
#include "plugin/filter_plug.h"
#include "plugin/synth_form.h"
#include "plugin/synth_res.h"

#include "framework/application.h"
#include "gui/menus/menu_window.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "util/utf.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tandem {
namespace {

void Pump() {
    Application().ProcessMessages();
}

// A host whose menu entries a test chooses; it records what the plug-in asks and sends.
struct MenuHost {
    TandemHost host{}; // first: the plug-in holds a pointer to it
    struct Entry {
        const char* text;
        std::uint32_t flags;
    };
    std::vector<Entry> entries;
    bool endless = false; // never answers null
    TandemMenuEntry answer{};
    struct Call {
        std::int32_t id;
        std::intptr_t index, value;
    };
    std::vector<Call> calls;
    std::vector<std::pair<std::int32_t, std::int32_t>> changes;
    std::function<void()> onIdle;

    MenuHost() {
        static const TandemHostOps ops = {&Dispatch, &ParamChanged, &ShowHint};
        host.Ops = &ops;
    }
    static MenuHost& Of(TandemHost* h) { return *reinterpret_cast<MenuHost*>(h); }
    static std::intptr_t TANDEM_CALL Dispatch(TandemHost* h, std::int32_t, std::int32_t id,
                                              std::intptr_t index, std::intptr_t value) {
        MenuHost& self = Of(h);
        self.calls.push_back({id, index, value});
        if (id == TANDEM_HOST_IDLE && self.onIdle) {
            auto idle = self.onIdle; // the handler may replace itself
            idle();
        }
        if (id != TANDEM_HOST_MENU_ENTRY) return 0;
        if (self.endless) {
            self.answer = {"again", 0};
            return reinterpret_cast<std::intptr_t>(&self.answer);
        }
        if (value < 0 || std::size_t(value) >= self.entries.size()) return 0;
        self.answer = {self.entries[std::size_t(value)].text,
                       self.entries[std::size_t(value)].flags};
        return reinterpret_cast<std::intptr_t>(&self.answer);
    }
    static void TANDEM_CALL ParamChanged(TandemHost* h, std::int32_t, std::int32_t index,
                                         std::int32_t value) {
        Of(h).changes.push_back({index, value});
    }
    static void TANDEM_CALL ShowHint(TandemHost*, std::int32_t, const char*) {}

    std::vector<Call> Of(std::int32_t id) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.id == id) out.push_back(c);
        return out;
    }
};

class KnobMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // As the library's entry wires it: idle time goes to the host as message 59.
        savedIdle_ = Application().OnIdle;
        Application().OnIdle = [] { PlugHelper().OnIdle(); };
        NewInstance();
    }
    void NewInstance() {
        plug_ = new TTestPlug(1, &host_.host);
        form_ = SynthFormOf(plug_->Editor());
        ASSERT_NE(form_, nullptr);
        menu_ = SynthResModule()->WheelMenu;
    }
    void TearDown() override {
        if (plug_) {
            plug_->Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
            plug_->DestroyInstance();
        }
        if (window_) HeadlessDestroyForeignWindow(window_);
        DestroyFlyOuts();
        Pump();
        Application().OnIdle = savedIdle_;
    }
    void Show() {
        window_ = HeadlessCreateForeignWindow({100, 100, 600, 300});
        plug_->Dispatch(TANDEM_PLUG_EDITOR, 0, window_);
        Pump();
    }
    // A real right-click on a control of the editor, and the message steps after it.
    void RightClick(TControl* control) {
        Point p = control->ClientToScreen({control->Width() / 2, control->Height() / 2});
        InputMouseMove(p);
        InputMouseButton(MouseButton::Right, true, p);
        InputMouseButton(MouseButton::Right, false, p);
        Pump();
    }
    std::vector<std::u16string> Captions() const {
        std::vector<std::u16string> out;
        for (int i = 0; i < menu_->Items()->Count(); ++i)
            out.push_back(menu_->Items()->Items(i)->Caption);
        return out;
    }
    // Clicks the item with this caption in the open menu, as the user would.
    void ClickItem(const std::u16string& caption) {
        TQuickPopupMenuWindow* w = menu_->Windows(0);
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < w->ItemCount(); ++i) {
            if (w->Item(i)->Caption != caption) continue;
            const Rect r = w->RowRect(i);
            Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ClientToScreen(w->Handle(), &p);
            InputMouseMove(p);
            InputMouseButton(MouseButton::Left, true, p);
            InputMouseButton(MouseButton::Left, false, p);
            return;
        }
        ADD_FAILURE() << "no item " << Utf16ToUtf8(caption);
    }

    std::function<void()> savedIdle_;
    MenuHost host_;
    TTestPlug* plug_ = nullptr;
    TSynthEditorForm* form_ = nullptr;
    TQuickPopupMenu* menu_ = nullptr;
    HWND window_ = 0;
};

TEST_F(KnobMenu, TheHostsEntriesFillTheMenuBelowTheKeptItems) {
    const struct {
        const char* name;
        std::vector<MenuHost::Entry> entries;
        bool endless;
        std::vector<std::u16string> captions; // after "&Reset" and the separator
        std::size_t requests;
    } cases[] = {
        {"three entries",
         {{"Edit", 0}, {"Greyed", 1}, {"Checked", 2}},
         false,
         {u"Edit", u"Greyed", u"Checked"},
         4},
        {"none", {}, false, {}, 1},
        {"a null text and invalid UTF-8",
         {{nullptr, 0}, {"\xFF\xFE ok", 0}},
         false,
         {u"", u"\uFFFD\uFFFD ok"},
         3},
        {"a host that never says no more",
         {},
         true,
         std::vector<std::u16string>(kMaxHostMenuEntries, u"again"),
         kMaxHostMenuEntries},
        {"fewer than last time", {{"Only", 0}}, false, {u"Only"}, 2},
    };
    TMenuItem* root = menu_->Items();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.entries = c.entries;
        host_.endless = c.endless;
        host_.calls.clear();
        FillHostMenu(plug_, root, 3, nullptr, 2);
        std::vector<std::u16string> want{u"&Reset", u"-"};
        want.insert(want.end(), c.captions.begin(), c.captions.end());
        EXPECT_EQ(Captions(), want);
        EXPECT_EQ(root->Items(1)->Visible, !c.captions.empty())
            << "the separator shows exactly with entries below it";
        const auto asked = host_.Of(TANDEM_HOST_MENU_ENTRY);
        ASSERT_EQ(asked.size(), c.requests);
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].index, 3);
            EXPECT_EQ(asked[i].value, std::intptr_t(i));
        }
        for (std::size_t i = 0; i < c.captions.size() && !c.endless; ++i) {
            TMenuItem* item = root->Items(int(i) + 2);
            EXPECT_EQ(item->Tag, std::intptr_t(i));
            EXPECT_EQ(item->Enabled, !(c.entries[i].flags & 1));
            EXPECT_EQ(item->Checked(), (c.entries[i].flags & 2) != 0);
        }
    }
    // No instance behind the editor: no host part.
    FillHostMenu(nullptr, root, 3, nullptr, 2);
    EXPECT_EQ(Captions(), (std::vector<std::u16string>{u"&Reset", u"-"}));
    EXPECT_FALSE(root->Items(1)->Visible);
    // Fewer items than kept: nothing is deleted.
    TMenuItem lone(nullptr);
    TMenuItem* first = new TMenuItem(nullptr);
    lone.Add(first);
    FillHostMenu(nullptr, &lone, 0, nullptr, 2);
    EXPECT_EQ(lone.Count(), 1);
}

// Right-clicking Gain asks the host for parameter 3's entries 0, 1, 2, … until null; a click
// on one of them is message 0 with parameter 3 and the entry's id.
TEST_F(KnobMenu, ARightClickOnGainShowsTheHostsEntriesAndAClickGoesBack) {
    host_.entries = {{"Edit events", 0}, {"Link to controller", 0}, {"Record", 2}};
    Show();
    RightClick(form_->GainWheel);
    ASSERT_TRUE(IsQuickMenuOpen()) << "the message step returned with the menu open";
    EXPECT_EQ(Captions(), (std::vector<std::u16string>{u"&Reset", u"-", u"Edit events",
                                                       u"Link to controller", u"Record"}));
    EXPECT_TRUE(host_.Of(TANDEM_HOST_MENU_CLICK).empty());
    ClickItem(u"Link to controller");
    Pump();
    EXPECT_FALSE(IsQuickMenuOpen());
    EXPECT_EQ(ActiveQuickMenu(), nullptr) << "the menu's run ended";
    const auto asked = host_.Of(TANDEM_HOST_MENU_ENTRY);
    ASSERT_EQ(asked.size(), 4u);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].index, 3);
        EXPECT_EQ(asked[i].value, std::intptr_t(i));
    }
    const auto clicked = host_.Of(TANDEM_HOST_MENU_CLICK);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].index, 3);
    EXPECT_EQ(clicked[0].value, 1);
    EXPECT_EQ(menu_->Items()->Tag, 3);
}

// The gauge and the switch pass their negative tags as the parameter; "&Reset" on the Q
// gauge, which only shows Q, does nothing; on the Frequency knob it reports 512 to the host
// as a drag to 512 would.
TEST_F(KnobMenu, ResetAndTheNegativeTags) {
    const struct {
        TControl* control;
        std::intptr_t index;
    } opened[] = {{form_->QValueSlider, -3}, {form_->CenterSelector, -1}};
    for (const auto& o : opened) {
        SCOPED_TRACE(o.index);
        host_.calls.clear();
        ASSERT_TRUE(menu_->BeginPopup(200, 200, nullptr, o.control));
        menu_->EndPopup();
        const auto asked = host_.Of(TANDEM_HOST_MENU_ENTRY);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].index, o.index);
    }
    // The gauge: nothing changes.
    menu_->SetPopupComponent(form_->QValueSlider);
    const std::int32_t gauge = form_->QValueSlider->Value();
    SynthResModule()->ResetMenuClick(SynthResModule()->ResetMenu);
    EXPECT_EQ(form_->QValueSlider->Value(), gauge);
    EXPECT_TRUE(host_.changes.empty());
    // The Frequency knob, through the menu's own click.
    form_->FrequencyWheel->SetValueEx(100, false);
    ASSERT_TRUE(menu_->BeginPopup(200, 200, nullptr, form_->FrequencyWheel));
    menu_->ActivateItem(SynthResModule()->ResetMenu, afLeft);
    menu_->EndPopup();
    Pump();
    ASSERT_EQ(host_.changes.size(), 1u);
    EXPECT_EQ(host_.changes[0], (std::pair<std::int32_t, std::int32_t>{1, 512}));
    EXPECT_EQ(plug_->Values()[1], 512);
}

// The host's navigation message reaches the running menu; without one it is answered 0.
TEST_F(KnobMenu, TheHostsNavigationMessageMovesTheSelection) {
    EXPECT_EQ(plug_->Dispatch(TANDEM_PLUG_MENU_REQUEST, 14, 1), 0);
    Show();
    RightClick(form_->TypeWheel);
    ASSERT_TRUE(IsQuickMenuOpen());
    EXPECT_EQ(plug_->Dispatch(TANDEM_PLUG_MENU_REQUEST, 14, 1), 1);
    EXPECT_EQ(menu_->Windows(0)->Selected(), SynthResModule()->ResetMenu);
    // Escape, between two idle calls: closed at once, the run ended by the next step.
    EXPECT_EQ(plug_->Dispatch(TANDEM_PLUG_MENU_REQUEST, 11, 1), 1);
    EXPECT_FALSE(IsQuickMenuOpen());
    Pump();
    EXPECT_EQ(ActiveQuickMenu(), nullptr);
    EXPECT_EQ(menu_->RootItem(), nullptr);
    // It opens again.
    RightClick(form_->TypeWheel);
    EXPECT_TRUE(IsQuickMenuOpen());
    CloseActiveQuickMenu();
}

// The control goes while its menu is open, or while its command is on the way: the click
// finds no control and does nothing.
TEST_F(KnobMenu, AControlGoneWhileItsMenuRunsOrItsCommandTravelsIsLeftAlone) {
    host_.entries = {{"Edit events", 0}};
    for (bool goneBeforeTheClick : {true, false}) {
        SCOPED_TRACE(goneBeforeTheClick ? "gone while open" : "gone while the command travels");
        for (int entry : {0, 2}) { // "&Reset", then the host's entry
            auto* knob = new TVectorWheel(form_);
            knob->Tag = 1;
            knob->SetDefaultValue(5);
            knob->SetParent(form_->SynthPanel);
            host_.calls.clear();
            host_.changes.clear();
            ASSERT_TRUE(menu_->BeginPopup(200, 200, nullptr, knob));
            if (goneBeforeTheClick) knob->Free();
            EXPECT_EQ(menu_->PopupComponent() == nullptr, goneBeforeTheClick);
            menu_->ActivateItem(menu_->Items()->Items(entry), afLeft);
            menu_->EndPopup();
            if (!goneBeforeTheClick) knob->Free();
            Pump();
            EXPECT_TRUE(host_.Of(TANDEM_HOST_MENU_CLICK).empty());
            EXPECT_TRUE(host_.changes.empty());
        }
    }
}

// At unload the module goes with the menu look, and rows still flying out of a closed menu go
// at once.
TEST_F(KnobMenu, TheUnloadTakesTheModuleAndTheFlyingRows) {
    ASSERT_TRUE(menu_->BeginPopup(200, 200, nullptr, form_->FrequencyWheel));
    menu_->ActivateItem(SynthResModule()->ResetMenu, afLeft);
    menu_->EndPopup();
    ASSERT_EQ(FlyOutCount(), 1) << "the clicked row flies out";
    FreeSynthResModule();
    EXPECT_EQ(ExistingSynthResModule(), nullptr);
    EXPECT_EQ(FlyOutCount(), 0);
    EXPECT_EQ(ActiveQuickMenu(), nullptr);
    EXPECT_EQ(form_->GainWheel->PopupMenu(), nullptr) << "the controls forgot the menu";
    Pump();
}

// The host destroys the instance while its menu is open (between two idle calls, or from
// the menu's own turn: the host's answer to a command of a no-close item): the menu closes
// with the editor and its run ends.
TEST_F(KnobMenu, DestroyingTheInstanceWhileItsMenuRunsClosesIt) {
    for (bool fromTheTurn : {false, true}) {
        SCOPED_TRACE(fromTheTurn ? "from the menu's turn" : "between idle calls");
        if (!plug_) NewInstance();
        Show();
        RightClick(form_->GainWheel);
        ASSERT_TRUE(IsQuickMenuOpen());
        const HWND root = menu_->Windows(0)->Handle();
        const auto destroy = [this] {
            TTestPlug* doomed = plug_;
            plug_ = nullptr;
            doomed->Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
            doomed->DestroyInstance();
        };
        if (fromTheTurn) {
            // A message the turn dispatches (step 7 of the loop) destroys the instance.
            WNDCLASS wc;
            wc.lpszClassName = "KnobMenuDestroyer";
            static std::function<void()> onMessage;
            onMessage = destroy;
            wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == WM_USER && onMessage) onMessage();
                return DefWindowProc(h, m, w, l);
            };
            RegisterClass(wc);
            const HWND w = CreateWindowEx(0, "KnobMenuDestroyer", "", WS_POPUP, 0, 0, 1, 1, 0);
            PostMessage(w, WM_USER, 0, 0);
            Pump();
            DestroyWindow(w);
            onMessage = nullptr;
        } else {
            destroy();
        }
        EXPECT_EQ(plug_, nullptr);
        EXPECT_FALSE(IsQuickMenuOpen());
        EXPECT_FALSE(IsWindow(root)) << "the menu's window went";
        Pump();
        EXPECT_EQ(ActiveQuickMenu(), nullptr);
        HeadlessDestroyForeignWindow(window_);
        window_ = 0;
    }
}

// The library unloads while the menu is open: the menu, its windows and the module go.
TEST_F(KnobMenu, TheUnloadWhileTheMenuIsOpenTakesItAll) {
    Show();
    RightClick(form_->GainWheel);
    ASSERT_TRUE(IsQuickMenuOpen());
    const HWND root = menu_->Windows(0)->Handle();
    FreeSynthResModule();
    EXPECT_EQ(ExistingSynthResModule(), nullptr);
    EXPECT_EQ(ActiveQuickMenu(), nullptr);
    EXPECT_FALSE(IsWindow(root));
    Pump();
}

} // namespace
} // namespace tandem

// The popup menu's behaviour as a state machine without windows: keys, the pointer, the
// wheel and the sub-menu timer on a simulated clock, each step's effects checked as they come
// and carried out on a model of the open levels the way the menu does on its windows.
#include "gui/menus/menu_behavior.h"

#include "platform/messages.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tandem {
namespace {

// A row written as its caption with marks in front: '-' a separator (with a title after it),
// '~' disabled, '!' no click, '*' draggable, '=' shown as written; '&' marks the accelerator.
struct Model {
    std::deque<std::string> names; // the items' identities
    std::map<std::string, std::vector<std::string>> subs;

    TMenuItemRef Ref(const std::string& name) {
        for (const std::string& n : names)
            if (n == name) return &n;
        names.push_back(name);
        return &names.back();
    }
    static std::string Name(TMenuItemRef r) { return r ? *static_cast<const std::string*>(r) : ""; }

    TMenuLevel Level(const std::vector<std::string>& rows, int depth, int columns = 1) {
        TMenuLevel l;
        l.Depth = depth;
        const int perColumn = (int(rows.size()) + columns - 1) / columns;
        for (int i = 0; i < int(rows.size()); ++i) {
            std::string s = rows[std::size_t(i)];
            TMenuRow r;
            bool separator = false, disabled = false;
            for (; !s.empty() && std::string("-~!*=").find(s[0]) != std::string::npos;
                 s.erase(0, 1)) {
                separator |= s[0] == '-';
                disabled |= s[0] == '~';
                r.NoClick |= s[0] == '!';
                r.Draggable |= s[0] == '*';
                r.NormalCaption |= s[0] == '=';
            }
            std::string shown;
            for (std::size_t k = 0; k < s.size(); ++k) {
                if (s[k] == '&' && k + 1 < s.size()) {
                    r.Accelerator = char16_t(s[k + 1]);
                    continue;
                }
                shown += s[k];
            }
            if (r.NormalCaption) r.Accelerator = 0;
            r.Item = Ref(separator ? "-" + shown : shown);
            r.Visible = true;
            r.Enabled = !disabled;
            r.Selectable = r.Listed = !separator && !disabled;
            r.First = shown.empty() ? 0 : char16_t(shown[0]);
            r.HasSubMenu = subs.count(shown) > 0;
            r.Column = i / perColumn;
            if (i % perColumn == 0) l.ColumnFirst.push_back(i);
            r.Top = (i % perColumn) * 20;
            r.Bottom = r.Top + 20;
            l.Rows.push_back(r);
        }
        return l;
    }
};

struct Sim {
    Model model;
    TMenuBehavior b;
    std::int64_t now = 1000;
    std::vector<std::string> clicked;

    explicit Sim(std::vector<std::string> root, int columns = 1) {
        model.subs["Recent"] = {"one", "&two", "*drag"};
        model.subs["More"] = {"a", "b"};
        b.Levels.push_back(model.Level(root, 0, columns));
        b.Start();
    }

    // Where a row lies on the screen: levels side by side, rows 20 pixels apart.
    static Point At(int level, int index) { return {level * 200 + 10, index * 20 + 5}; }
    int IndexOf(int level, const std::string& name) {
        const auto& rows = b.Levels[std::size_t(level)].Rows;
        for (int i = 0; i < int(rows.size()); ++i)
            if (Model::Name(rows[std::size_t(i)].Item) == name) return i;
        ADD_FAILURE() << name << " not on level " << level;
        return -1;
    }

    std::string Describe(const TMenuEffect& e) {
        using K = TMenuEffectKind;
        const auto row = [&] {
            return std::to_string(e.Level) + ":" +
                   Model::Name(
                       b.Levels.at(std::size_t(e.Level)).Rows.at(std::size_t(e.Index)).Item);
        };
        switch (e.Kind) {
        case K::Select:
            return "select " + row() + (e.Scroll ? "" : " (no scroll)");
        case K::Refresh:
            return "refresh " + row();
        case K::Hot:
            return "hot " + std::to_string(e.Level);
        case K::Activate:
            return "activate " + Model::Name(e.Item) +
                   (e.Flags ? " " + std::to_string(e.Flags) : "");
        case K::CloseLevel:
            return "close " + std::to_string(e.Level);
        case K::CloseAbove:
            return "close above " + std::to_string(e.Level);
        case K::Close:
            return "close menu";
        case K::StartTimer:
            return "timer " + Model::Name(e.Item) + " +" + std::to_string(e.Due - now);
        case K::StopTimer:
            return "stop timer";
        case K::StopInertia:
            return "stop glide " + std::to_string(e.Level);
        case K::PassOutside:
            return "pass on";
        case K::DragOut:
            return "drag " + row();
        case K::WheelToScroller:
            return "wheel to scroll bar";
        case K::PointAtSelection:
            return "pointer to selection";
        case K::Grab:
            return "grab";
        }
        return "?";
    }

    // The effects described, then carried out on the model as the menu does on its windows.
    std::string Run(const TMenuEffects& effects) {
        std::string text;
        for (const TMenuEffect& e : effects)
            text += (text.empty() ? "" : ", ") + Describe(e);
        auto& levels = b.Levels;
        for (const TMenuEffect& e : effects) {
            switch (e.Kind) {
            case TMenuEffectKind::Select:
                levels[std::size_t(e.Level)].Selected = e.Index;
                break;
            case TMenuEffectKind::Activate: {
                const std::string name = Model::Name(e.Item);
                const int at = b.LevelShowing(e.Item);
                if (!model.subs.count(name)) {
                    clicked.push_back(name);
                    levels.clear();
                } else if (at >= 0 && levels[std::size_t(at)].OpenSub != e.Item) {
                    levels.resize(std::size_t(at) + 1);
                    levels[std::size_t(at)].OpenSub = e.Item;
                    levels.push_back(model.Level(model.subs[name], at + 1));
                }
                break;
            }
            case TMenuEffectKind::CloseLevel:
                levels.resize(std::size_t(e.Level));
                if (!levels.empty()) levels.back().OpenSub = nullptr;
                break;
            case TMenuEffectKind::CloseAbove:
                levels.resize(std::size_t(e.Level) + 1);
                levels.back().OpenSub = nullptr;
                break;
            case TMenuEffectKind::Close:
                levels.clear();
                break;
            default:
                break;
            }
        }
        if (levels.empty() && b.Running()) b.Stop();
        if (b.Hot() >= int(levels.size())) b.SetHot(int(levels.size()) - 1);
        return text;
    }

    // The selection of every open level, root first, or "closed".
    std::string State() const {
        if (b.Levels.empty()) return "closed";
        std::string s;
        for (const TMenuLevel& l : b.Levels) {
            s += s.empty() ? "" : " | ";
            s += l.Selected >= 0 ? Model::Name(l.Rows[std::size_t(l.Selected)].Item) : "-";
        }
        return s;
    }
};

// One input, the effects it answers, the selection after them.
struct Step {
    std::function<TMenuEffects(Sim&)> input;
    std::string effects, state;
};
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> clicked;
};

Step Key(std::uint16_t vk, std::string effects, std::string state) {
    return {[vk](Sim& s) { return s.b.Key(vk); }, std::move(effects), std::move(state)};
}
Step SysKey(std::uint16_t vk, TMenuKeyKind kind, bool alt, std::string effects, std::string state) {
    return {[=](Sim& s) { return s.b.Key(vk, kind, alt); }, std::move(effects), std::move(state)};
}
TMenuPointer PointerAt(Sim& s, TMenuPointerKind kind, int level, const std::string& row) {
    TMenuPointer p;
    p.Kind = kind;
    p.Level = level;
    p.Index = row.empty() ? -1 : s.IndexOf(level, row);
    p.Screen = Sim::At(level, p.Index);
    return p;
}
Step Over(int level, std::string row, std::string effects, std::string state) {
    return {[=](Sim& s) {
                return s.b.Pointer(PointerAt(s, TMenuPointerKind::Move, level, row), s.now);
            },
            std::move(effects), std::move(state)};
}
Step Pointer(TMenuPointerKind kind, TMenuButton button, int level, std::string row,
             std::string effects, std::string state, Point nudge = {}) {
    return {[=](Sim& s) {
                TMenuPointer p;
                if (level >= 0) {
                    p = PointerAt(s, kind, level, row);
                } else {
                    p.Kind = kind;
                    p.Screen = {1500, 900};
                }
                p.Button = button;
                p.Screen = {p.Screen.x + nudge.x, p.Screen.y + nudge.y};
                return s.b.Pointer(p, s.now);
            },
            std::move(effects), std::move(state)};
}
Step After(std::int64_t ms, std::string effects, std::string state) {
    return {[ms](Sim& s) {
                s.now += ms;
                return s.b.Tick(s.now);
            },
            std::move(effects), std::move(state)};
}

using P = TMenuPointerKind;
using B = TMenuButton;

const std::vector<std::string> kRoot = {"-File", "&Open",   "-",         "&Save", "&Search",
                                        "Print", "&Recent", "~Disabled", "&Close"};

void RunSequences(const std::vector<Sequence>& sequences,
                  const std::vector<std::string>& root = kRoot, int columns = 1) {
    for (const Sequence& seq : sequences) {
        SCOPED_TRACE(seq.name);
        Sim sim(root, columns);
        for (std::size_t i = 0; i < seq.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = seq.steps[i];
            EXPECT_EQ(sim.Run(step.input(sim)), step.effects);
            EXPECT_EQ(sim.State(), step.state);
        }
        EXPECT_EQ(sim.clicked, seq.clicked);
    }
}

TEST(MenuBehavior, KeysMoveTheSelectionOpenAndCloseLevelsAndActivate) {
    RunSequences({
        {"arrows wrap round the listed rows, skipping titles and separators",
         {Key(VK_DOWN, "select 0:Open", "Open"), Key(VK_DOWN, "select 0:Save", "Save"),
          Key(VK_END, "select 0:Close", "Close"), Key(VK_DOWN, "select 0:Open", "Open"),
          Key(VK_UP, "select 0:Close", "Close"), Key(VK_HOME, "select 0:Open", "Open")},
         {}},
        {"page keys take eight listed steps, wrapping",
         {Key(VK_DOWN, "select 0:Open", "Open"), Key(VK_NEXT, "select 0:Search", "Search"),
          Key(VK_PRIOR, "select 0:Open", "Open")},
         {}},
        {"Up without a selection starts from the end", {Key(VK_UP, "select 0:Close", "Close")}, {}},
        {"Right opens a sub-menu; Left, Escape and F3 close level by level",
         {Key(VK_END, "select 0:Close", "Close"), Key(VK_UP, "select 0:Recent", "Recent"),
          Key(VK_RIGHT, "activate Recent", "Recent | -"),
          Key(VK_DOWN, "select 1:one", "Recent | one"), Key(VK_LEFT, "close 1", "Recent"),
          Key(VK_RIGHT, "activate Recent", "Recent | -"), Key(VK_ESCAPE, "close 1", "Recent"),
          Key(VK_F1 + 2, "close 0", "closed")},
         {}},
        {"Left and Right without a selection: nothing at the root",
         {Key(VK_LEFT, "", "-"), Key(VK_RIGHT, "", "-")},
         {}},
        {"a shared accelerator cycles without activating; a unique first letter activates",
         {Key('S', "select 0:Save", "Save"), Key('S', "select 0:Search", "Search"),
          Key('S', "select 0:Save", "Save"), Key('P', "select 0:Print, activate Print", "closed")},
         {"Print"}},
        {"a unique accelerator activates at once",
         {Key('C', "select 0:Close, activate Close", "closed")},
         {"Close"}},
        {"a letter no row has does nothing", {Key('Z', "", "-")}, {}},
        {"Enter activates the selection",
         {Key(VK_DOWN, "select 0:Open", "Open"), Key(VK_RETURN, "activate Open", "closed")},
         {"Open"}},
        {"Shift, Ctrl and Alt alone are ignored; the release of Alt closes the menu",
         {Key(VK_SHIFT, "", "-"), Key(VK_CONTROL, "", "-"),
          SysKey(VK_MENU, TMenuKeyKind::SysDown, false, "", "-"),
          SysKey('O', TMenuKeyKind::SysDown, false, "", "-"),
          SysKey('O', TMenuKeyKind::SysDown, true, "select 0:Open, activate Open", "closed")},
         {"Open"}},
        {"Alt released closes",
         {SysKey(VK_MENU, TMenuKeyKind::SysUp, false, "close menu", "closed")},
         {}},
    });
    // Rows that say no to the keys: a row that takes no click, one shown as written, digits.
    RunSequences(
        {{"Enter on a no-click row does nothing; a written caption has no accelerator",
          {Key(VK_DOWN, "select 0:Hold", "Hold"), Key(VK_RETURN, "", "Hold"), Key('W', "", "Hold"),
           Key(VK_NUMPAD0 + 2, "select 0:2nd, activate 2nd", "closed")},
          {"2nd"}}},
        {"!Hold", "=&Written", "&2nd"});
}

// Two columns of three rows: Left and Right move across at the same height; wrapping round to
// the left in a sub-menu goes back to its parent.
TEST(MenuBehavior, LeftAndRightMoveAcrossColumns) {
    RunSequences({{"across and round",
                   {Key(VK_DOWN, "select 0:a1", "a1"), Key(VK_DOWN, "select 0:a2", "a2"),
                    Key(VK_RIGHT, "select 0:b2", "b2"), Key(VK_RIGHT, "select 0:a2", "a2"),
                    Key(VK_LEFT, "select 0:b2", "b2")},
                   {}}},
                 {"a1", "a2", "a3", "b1", "b2", "b3"}, 2);
    Sim sim({"Recent"});
    sim.b.Levels.push_back(sim.model.Level({"a1", "a2", "b1", "b2"}, 1, 2));
    sim.b.Levels[0].Selected = 0;
    sim.b.Levels[1].Selected = 0;
    EXPECT_EQ(sim.Run(sim.b.Key(VK_RIGHT)), "select 1:b1");
    EXPECT_EQ(sim.Run(sim.b.Key(VK_LEFT)), "select 1:a1");
    EXPECT_EQ(sim.Run(sim.b.Key(VK_LEFT)), "close 1") << "wrapping round goes back up";
    EXPECT_EQ(sim.State(), "Recent");
}

// The pointer selects what it passes over; a row with a sub-menu opens it after 300 ms, and
// another row closes a sub-menu left open after 450 ms.
TEST(MenuBehavior, ThePointerAndTheSubMenuTimer) {
    RunSequences({
        {"hover selects; the timer opens the sub-menu when due; a click in it activates",
         {Over(0, "Save", "hot 0, refresh 0:Save, select 0:Save (no scroll)", "Save"),
          Over(0, "Recent", "refresh 0:Recent, select 0:Recent (no scroll), timer Recent +300",
               "Recent"),
          After(299, "", "Recent"), After(1, "stop timer, activate Recent", "Recent | -"),
          Over(1, "two", "hot 1, refresh 1:two, select 1:two (no scroll)", "Recent | two"),
          Pointer(P::Press, B::Left, 1, "two", "stop glide 1", "Recent | two"),
          Pointer(P::Release, B::Left, 1, "two", "activate two 8", "closed")},
         {"two"}},
        {"leaving an open sub-menu's row closes the sub-menu when the longer timer fires",
         {Over(0, "Recent",
               "hot 0, refresh 0:Recent, select 0:Recent (no scroll), timer Recent +300", "Recent"),
          After(300, "stop timer, activate Recent", "Recent | -"),
          Over(0, "Save", "refresh 0:Save, select 0:Save (no scroll), timer Save +450", "Save | -"),
          After(450, "stop timer, close above 0", "Save")},
         {}},
        {"a timer for a row of the level left behind stops when another level turns hot",
         {Key(VK_UP, "select 0:Close", "Close"), Key(VK_UP, "select 0:Recent", "Recent"),
          Key(VK_RIGHT, "activate Recent", "Recent | -"),
          Over(0, "Save", "refresh 0:Save, select 0:Save (no scroll), timer Save +450", "Save | -"),
          Over(1, "one", "stop timer, hot 1, refresh 1:one, select 1:one (no scroll)",
               "Save | one"),
          After(1000, "", "Save | one")},
         {}},
        {"the same point twice is one move; a row selected already restarts nothing",
         {Over(0, "Recent",
               "hot 0, refresh 0:Recent, select 0:Recent (no scroll), timer Recent +300", "Recent"),
          Over(0, "Recent", "", "Recent"),
          Pointer(P::Move, B::Left, 0, "Recent", "refresh 0:Recent", "Recent", {3, 0})},
         {}},
        {"a key stops the timer",
         {Over(0, "Recent",
               "hot 0, refresh 0:Recent, select 0:Recent (no scroll), timer Recent +300", "Recent"),
          Key(VK_SHIFT, "", "Recent"), Key(VK_DOWN, "stop timer, select 0:Close", "Close"),
          After(1000, "", "Close")},
         {}},
        {"a disabled row is selected by the pointer",
         {Over(0, "Disabled", "hot 0, refresh 0:Disabled, select 0:Disabled (no scroll)",
               "Disabled")},
         {}},
        {"a press outside every window closes the menu and goes on",
         {Pointer(P::Press, B::Left, -1, "", "close menu, pass on", "closed")},
         {}},
        {"a double click outside closes",
         {Pointer(P::Double, B::Left, -1, "", "close menu", "closed")},
         {}},
        {"a release outside closes only after a press inside",
         {Pointer(P::Release, B::Left, -1, "", "", "-"),
          Pointer(P::Press, B::Right, 0, "Save", "stop glide 0", "-"),
          Pointer(P::Release, B::Right, -1, "", "close menu", "closed")},
         {}},
        {"a right double click on a row activates it with both flags; middle buttons only close "
         "outside",
         {Pointer(P::Press, B::Middle, 0, "Save", "", "-"),
          Pointer(P::Double, B::Right, 0, "Save", "activate Save 80", "closed")},
         {"Save"}},
        {"a middle press outside closes and goes on",
         {Pointer(P::Press, B::Middle, -1, "", "close menu, pass on", "closed")},
         {}},
    });
}

TEST(MenuBehavior, TheButtonThatOpenedTheMenuClicksOnlyAfterTheTravel) {
    Sim sim(kRoot);
    sim.b.SetOpenCursor(Sim::At(0, sim.IndexOf(0, "Save")));
    sim.b.NoteOpeningButton(true);
    TMenuPointer release = PointerAt(sim, P::Release, 0, "Save");
    EXPECT_EQ(sim.Run(sim.b.Pointer(release, sim.now)), "")
        << "the release that follows the opening";
    EXPECT_FALSE(sim.b.OpeningButtonHeld());
    EXPECT_EQ(sim.Run(sim.b.Pointer(release, sim.now)), "activate Save 8");

    Sim moved(kRoot);
    moved.b.SetOpenCursor(Sim::At(0, 0));
    moved.b.NoteOpeningButton(true);
    TMenuPointer near = PointerAt(moved, P::Move, 0, "Open");
    near.Screen = {Sim::At(0, 0).x + 16, Sim::At(0, 0).y};
    moved.Run(moved.b.Pointer(near, moved.now));
    EXPECT_TRUE(moved.b.OpeningButtonHeld()) << "16 pixels are not yet travel";
    near.Screen.x += 1;
    moved.Run(moved.b.Pointer(near, moved.now));
    EXPECT_FALSE(moved.b.OpeningButtonHeld());
    TMenuPointer dbl = PointerAt(moved, P::Double, 0, "Open");
    EXPECT_EQ(moved.Run(moved.b.Pointer(dbl, moved.now)), "activate Open 72");
}

// A press on a draggable row holds its point; more than 8 pixels of travel take the selected
// row out as a drag, and nothing is selected meanwhile.
TEST(MenuBehavior, ADraggableRowLeavesAsADragAfterEightPixels) {
    Sim sim(kRoot);
    sim.Run(sim.b.Key(VK_END));
    sim.Run(sim.b.Key(VK_UP));
    sim.Run(sim.b.Key(VK_RIGHT));
    ASSERT_EQ(sim.State(), "Recent | -");
    sim.Run(sim.b.Pointer(PointerAt(sim, P::Move, 1, "drag"), sim.now));
    ASSERT_EQ(sim.State(), "Recent | drag");
    TMenuPointer press = PointerAt(sim, P::Press, 1, "drag");
    EXPECT_EQ(sim.Run(sim.b.Pointer(press, sim.now)), "stop glide 1");
    EXPECT_EQ(sim.b.DragPoint(), press.Screen);
    TMenuPointer move = PointerAt(sim, P::Move, 1, "two");
    move.Screen = {press.Screen.x, press.Screen.y - 8};
    EXPECT_EQ(sim.Run(sim.b.Pointer(move, sim.now)), "") << "8 pixels: still a press";
    move.Screen.y -= 1;
    EXPECT_EQ(sim.Run(sim.b.Pointer(move, sim.now)), "drag 1:drag");
    EXPECT_EQ(sim.b.DragPoint().x, TMenuBehavior::kNoPoint);

    Sim plain(kRoot);
    TMenuPointer onSave = PointerAt(plain, P::Press, 0, "Save");
    plain.Run(plain.b.Pointer(onSave, plain.now));
    EXPECT_EQ(plain.b.DragPoint().x, TMenuBehavior::kNoPoint) << "a plain row holds no drag";
}

TEST(MenuBehavior, TheWheelStepsTheSelectionUnlessAScrollBarTakesIt) {
    Sim sim(kRoot);
    EXPECT_EQ(sim.Run(sim.b.Wheel(1)), "select 0:Open, pointer to selection");
    EXPECT_EQ(sim.Run(sim.b.Wheel(-1)), "select 0:Close, pointer to selection");
    sim.b.Levels.back().ScrollBar = true;
    EXPECT_EQ(sim.Run(sim.b.Wheel(1)), "wheel to scroll bar");
    sim.b.WheelScrolls = false;
    EXPECT_EQ(sim.Run(sim.b.Wheel(1)), "");
}

// The activation lost (or a press on a frame) asks for the close once, for the next turn; a
// new run forgets a request left over. A lost grab is taken back while the menu runs.
TEST(MenuBehavior, ALostActivationClosesAtTheNextTurnAndALostGrabIsTakenBack) {
    Sim sim(kRoot);
    sim.b.ActivationChanged(true);
    EXPECT_FALSE(sim.b.TakeCloseRequest());
    sim.b.ActivationChanged(false);
    EXPECT_TRUE(sim.b.TakeCloseRequest());
    EXPECT_FALSE(sim.b.TakeCloseRequest());
    sim.b.FramePressed();
    sim.b.Start();
    EXPECT_FALSE(sim.b.TakeCloseRequest());

    EXPECT_EQ(sim.Run(sim.b.CaptureLost()), "grab");
    sim.b.Stop();
    EXPECT_EQ(sim.Run(sim.b.CaptureLost()), "") << "a closed menu wants no grab";
}

} // namespace
} // namespace tandem

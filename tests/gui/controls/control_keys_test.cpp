// The keyboard's parts apart from any editor: what a key does to a knob of few settings and
// to a switch, the order Tab walks when controls are hidden or disabled, and the editing of
// a typed line.
#include "gui/controls/control_keys.h"
#include "gui/controls/custom_wheel.h"
#include "gui/controls/quick_edit.h"
#include "gui/controls/selector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tandem {
namespace {

struct Counted : TNoPaintSelector {
    Counted() : TNoPaintSelector(nullptr) {
        OnChange = [this](TObject*) { ++changes; };
    }
    int changes = 0;
};

// A knob of 100..700 stepping by 100 from any value, in both directions, to the ends and no
// further; the modifiers make no finer step on such a knob.
TEST(ControlKeys, DetentsStepFromAnyValueToTheNextSetting) {
    TCustomWheel knob(nullptr);
    knob.SetMin(100);
    knob.SetMax(700);
    knob.SetMoveSpeed(50);
    const struct {
        std::int32_t before;
        std::uint16_t key;
        TShiftState shift;
        std::int32_t after;
    } cases[] = {
        {100, VK_UP, 0, 200},      {150, VK_UP, 0, 200},    {150, VK_DOWN, 0, 100},
        {200, VK_DOWN, 0, 100},    {700, VK_UP, 0, 700},    {100, VK_DOWN, 0, 100},
        {300, VK_UP, ssCtrl, 400}, {300, VK_PRIOR, 0, 400}, {699, VK_NEXT, 0, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " key " << c.key);
        knob.SetValue(c.before);
        EXPECT_TRUE(SelectorKeyDown(knob, c.key, c.shift, 100));
        EXPECT_EQ(knob.Value(), c.after);
    }
}

// A switch of two or three values: Space and Enter go to the next, after the last the first,
// each as a user's change; everything else is not the switch's.
TEST(ControlKeys, SwitchTogglesOnSpaceAndEnterOnly) {
    Counted sw;
    sw.SetMin(0);
    sw.SetMax(2);
    sw.SetValue(1);
    EXPECT_TRUE(SelectorKeyDown(sw, VK_SPACE, 0));
    EXPECT_EQ(sw.Value(), 2);
    EXPECT_TRUE(SelectorKeyDown(sw, VK_RETURN, 0));
    EXPECT_EQ(sw.Value(), 0);
    EXPECT_EQ(sw.changes, 2);
    for (auto [key, shift] : {std::pair<std::uint16_t, TShiftState>{VK_UP, 0},
                              {VK_DELETE, 0},
                              {VK_SPACE, ssCtrl},
                              {VK_RETURN, ssAlt},
                              {VK_SPACE, ssShift}}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(SelectorKeyDown(sw, key, shift));
    }
    EXPECT_EQ(sw.Value(), 0);
}

// Tab passes over hidden and disabled controls and wraps around; with nothing focused it
// starts at either end; a control outside the order is never focused.
TEST(ControlKeys, TabSkipsWhatCannotTakeTheFocus) {
    Counted a, b, c, d, stranger;
    b.SetVisible(false);
    d.SetEnabled(false);
    TKeyFocus focus;
    int changes = 0;
    focus.OnChange = [&] { ++changes; };
    focus.SetOrder({&a, &b, &c, &d});
    focus.Move(1);
    EXPECT_EQ(focus.Focused(), &a);
    focus.Move(1);
    EXPECT_EQ(focus.Focused(), &c);
    focus.Move(1);
    EXPECT_EQ(focus.Focused(), &a) << "around the end";
    focus.Move(-1);
    EXPECT_EQ(focus.Focused(), &c);
    EXPECT_TRUE(focus.ByKeyboard());
    focus.Focus(&stranger, false);
    EXPECT_EQ(focus.Focused(), &c);
    focus.Focus(&a, false);
    EXPECT_FALSE(focus.ByKeyboard());
    focus.Clear();
    focus.Move(-1);
    EXPECT_EQ(focus.Focused(), &c) << "Shift+Tab from nothing: the last that takes it";
    EXPECT_EQ(changes, 7);
    a.SetEnabled(false);
    c.SetEnabled(false);
    focus.Clear();
    focus.Move(1);
    EXPECT_EQ(focus.Focused(), nullptr) << "none can take it";
}

// Editing a typed line: the text opens selected, so the first character replaces it and the
// first Backspace empties it; after that the keys edit at the caret.
TEST(ControlKeys, EditLineEditsAtTheCaret) {
    TEditLine line;
    line.Reset(u"1457 Hz");
    EXPECT_TRUE(line.AllSelected);
    EXPECT_TRUE(line.Char(u'2'));
    EXPECT_EQ(line.Text, u"2");
    line.Reset(u"1457 Hz");
    EXPECT_TRUE(line.KeyDown(VK_LEFT));
    EXPECT_EQ(line.Caret, 0u) << "Left on the selection goes to its start";
    EXPECT_EQ(line.Text, u"1457 Hz");
    EXPECT_TRUE(line.KeyDown(VK_DELETE));
    EXPECT_EQ(line.Text, u"457 Hz");
    EXPECT_TRUE(line.KeyDown(VK_END));
    EXPECT_TRUE(line.KeyDown(VK_BACK));
    EXPECT_TRUE(line.KeyDown(VK_BACK));
    EXPECT_TRUE(line.Char(u'k'));
    EXPECT_EQ(line.Text, u"457 k");
    EXPECT_TRUE(line.KeyDown(VK_HOME));
    EXPECT_TRUE(line.KeyDown(VK_BACK)) << "taken, though nothing is before the caret";
    EXPECT_TRUE(line.KeyDown(VK_RIGHT));
    EXPECT_TRUE(line.Char(u','));
    EXPECT_EQ(line.Text, u"4,57 k");
    EXPECT_FALSE(line.Char(u'\r'));
    EXPECT_FALSE(line.KeyDown(VK_UP));
    line.Reset(u"x");
    EXPECT_TRUE(line.KeyDown(VK_BACK));
    EXPECT_EQ(line.Text, u"");
    line.Reset(u"");
    EXPECT_FALSE(line.AllSelected);
}

} // namespace
} // namespace tandem

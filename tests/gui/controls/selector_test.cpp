// The selector value model and its grid of cells: the change protocol, clamping and
// wrapping, the grid's maximum and cells, hints, and clicks and the wheel through real
// messages on the headless backend.
#include "gui/controls/selector.h"

#include "libs/fontcache/anim_timer.h"
#include "services/quick_timers.h"

#include "framework/application.h"
#include "framework/forms.h"
#include "platform/headless/headless.h"
#include "platform/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tandem {
namespace {

// Checks a selector that holds an integer between Min and Max and maps it to one cell of a columns
// by rows grid. The first seven tests need no form: they call setters on a Counted selector and
// compare its value and geometry with two event counters. The highlight test puts a selector on a
// shown form, and the SelectorInput fixture sends mouse input at screen positions, with Pump
// handling the pending messages before the results are read. Counters add up within a test, so the
// order of its calls matters.
void Pump() {
    Application().ProcessMessages();
}

// A selector that counts its OnChange and OnRelease events. The handlers capture this, so a copy
// would count into the object it was copied from.
struct Counted : TNoPaintSelector {
    Counted() : TNoPaintSelector(nullptr) {
        OnChange = [this](TObject*) { ++changes; };
        OnRelease = [this](TObject*) { ++releases; };
    }
    int changes = 0, releases = 0;
};

TEST(Selector, ChangeProtocolFromCodeAndFromGestures) {
    struct Case {
        const char* name;
        std::int32_t start;
        std::int64_t set;
        bool notify;
        std::int32_t expect;
        int changes;
    } cases[] = {
        {"same value from code", 5, 5, false, 5, 0},
        {"new value from code", 5, 6, false, 6, 0},
        {"same value notified", 5, 5, true, 5, 0},
        {"new value notified", 5, 6, true, 6, 1},
        {"above Max stores Max", 5, 100, true, 8, 1},
        {"above Max when already there", 8, 100, true, 8, 0},
        {"far below Min", 5, std::numeric_limits<std::int64_t>::min() / 2, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Counted s; // 3 × 3: 0..8
        // SetValue is silent, so the start value leaves both counters at 0 and only the next call
        // is measured.
        s.SetValue(c.start);
        s.SetValueEx(c.set, c.notify);
        EXPECT_EQ(s.Value(), c.expect);
        // The value is limited before it is compared with the old one: 100 becomes 8, which is one
        // change from 5 but none from 8.
        EXPECT_EQ(s.changes, c.changes);
        EXPECT_EQ(s.releases, 0);
    }
}

TEST(Selector, EndlessWrapsAndAnEmptySpanClamps) {
    Counted s;
    // seNoAutoMax lets SetMax(3) stand, although the 3 × 3 grid would give 8.
    s.SetOptions(seEndless | seNoAutoMax);
    s.SetMax(3);
    // Min 0 and Max 3 span 4 values: −1 wraps to 3, 9 leaves 1, 4000000003 leaves 3 and
    // −4000000000 leaves 0. The last two do not fit in 32 bits, so wrapping has to come before
    // narrowing.
    struct {
        std::int64_t set;
        std::int32_t expect;
    } wraps[] = {{-1, 3}, {9, 1}, {4000000003LL, 3}, {-4000000000LL, 0}};
    for (auto w : wraps) {
        s.SetValueEx(w.set, true);
        EXPECT_EQ(s.Value(), w.expect) << w.set;
    }
    s.SetMin(10); // Max 3 below Min 10: nothing to wrap in, so a clamp
    s.SetValueEx(100, true);
    // With the bounds crossed the upper one wins, so the result lies below Min.
    EXPECT_EQ(s.Value(), 3);
}

TEST(Selector, ResetToDefault) {
    Counted s;
    s.SetValue(2);
    s.ResetToDefault();
    EXPECT_EQ(s.DefaultValue(), kNoDefault);
    EXPECT_EQ(s.Value(), 2);
    EXPECT_EQ(s.changes + s.releases, 0) << "no default: nothing at all";
    s.SetDefaultValue(6);
    s.ResetToDefault();
    EXPECT_EQ(s.Value(), 6);
    EXPECT_EQ(s.changes, 1);
    EXPECT_EQ(s.releases, 1);
    s.ResetToDefault();
    EXPECT_EQ(s.changes, 1) << "already there";
    // A reset with a default set raises OnRelease even when the value stays the same; OnChange
    // needs a real change.
    EXPECT_EQ(s.releases, 2);
}

TEST(Selector, RangeChangesDoNotReclampTheValue) {
    Counted s;
    s.SetValue(8);
    s.SetOptions(seNoAutoMax);
    s.SetMax(4);
    EXPECT_EQ(s.Value(), 8);
    // The factor is one over the span, 1 / (4 − 0), whatever the value, which is still 8 here.
    EXPECT_DOUBLE_EQ(s.RangeFactor(), 0.25);
    // Storing the value again applies the new range: 8 becomes 4.
    s.SetValueEx(s.Value(), false);
    EXPECT_EQ(s.Value(), 4);
    s.SetMin(4);
    // Min equals Max, and the empty span gives 0 instead of a division by zero.
    EXPECT_EQ(s.RangeFactor(), 0);
}

TEST(Selector, GridGivesMaxAndCells) {
    struct Case {
        int cols, rows;
        TSelectorOptions options;
        int width, height;
        std::int32_t max;
        std::int32_t cellWidth;
        std::int64_t value;
        // Cells count along rows, so value 4 of 3 × 3 is column 1, row 1. seAltOrder counts down
        // columns: with 3 rows, value 3 is 3 / 3 = column 1, 3 % 3 = row 0. Five columns in 3
        // pixels still get 1 pixel each. seMustFit rounds each edge of 100 / 3, so cell 1 runs
        // from 33 to 67, 34 wide, while CellWidth stays 33.
        Rect cell;
    } cases[] = {
        {3, 3, 0, 90, 60, 8, 30, 4, {30, 20, 60, 40}},
        {1, 2, 0, 40, 26, 1, 40, 1, {0, 13, 40, 26}},
        {2, 3, seAltOrder, 40, 30, 5, 20, 3, {20, 0, 40, 10}}, // column 1, row 0
        {5, 1, 0, 3, 10, 4, 1, 2, {2, 0, 3, 10}},              // narrower than its columns
        {3, 1, seMustFit, 100, 10, 2, 33, 1, {33, 0, 67, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        // The cache must not alter the geometry; only the size of Cells() differs between the two
        // passes.
        for (bool cached : {false, true}) {
            Counted s;
            s.SetOptions(c.options | (cached ? seCacheCellRect : 0));
            s.SetBounds(0, 0, c.width, c.height);
            s.SetNumCols(c.cols);
            s.SetNumRows(c.rows);
            EXPECT_EQ(s.Max(), c.max);
            EXPECT_EQ(s.CellWidth(), c.cellWidth);
            EXPECT_EQ(s.GetCellRect(c.value), c.cell);
            EXPECT_EQ(s.CellAt((c.cell.left + c.cell.right) / 2, c.cell.top), c.value);
            EXPECT_EQ(s.Cells().size(), cached ? std::size_t(c.max) + 1 : 0u);
        }
    }
    Counted manual;
    manual.SetOptions(seNoAutoMax);
    manual.SetNumCols(1);
    manual.SetNumRows(2);
    EXPECT_EQ(manual.Max(), 8) << "seNoAutoMax keeps the maximum";
}

TEST(Selector, HugeGridsNeitherOverflowNorAllocate) {
    Counted s;
    s.SetOptions(seCacheCellRect);
    s.SetBounds(0, 0, 100, 100);
    s.SetNumCols(100000);
    s.SetNumRows(100000);
    EXPECT_EQ(s.Max(), std::numeric_limits<std::int32_t>::max()) << "10^10 − 1 saturates";
    EXPECT_TRUE(s.Cells().empty()) << "no cache above the limit";
    // Cells are at least 1 pixel, so pixel (99, 99) is column 99 of row 99.
    EXPECT_EQ(s.CellAt(99, 99), 99 + 100000 * 99);
    EXPECT_EQ(s.GetCellRect(100000LL * 3 + 7), (Rect{7, 3, 8, 4}));
    s.SetValueEx(5, true);
    EXPECT_EQ(s.Value(), 5);
}

TEST(Selector, CellsOfAnEmptyControlAndHintsOutOfRange) {
    Counted s;
    s.SetOptions(seMustFit);
    EXPECT_EQ(s.CellAt(0, 0), kNoCell) << "zero size: no cell";
    s.SetBounds(0, 0, 30, 30);
    s.SetOptions(seNoAutoMax);
    s.SetMin(5);
    s.SetMax(8);
    s.SetHints({u"zero", u"one", u"two"});
    s.Hint = u"|Pick";
    Application().SetHint(u"stored");
    std::vector<std::u16string> shown;
    Application().OnHint = [&] { shown.push_back(Application().Hint()); };
    s.HoverOrSelect(15, 0, true); // cell 1: a hint index, but its value 5 has none
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(s.Value(), 0) << "the cell's value 1 lies below Min: nothing to select";
    s.SetMin(0);
    s.HoverOrSelect(15, 0, true);
    EXPECT_EQ(s.Value(), 1);
    // The hint line shows the cell's hint; the stored hint stays as it was, and storing it
    // again puts it back on the line.
    EXPECT_EQ(shown, std::vector<std::u16string>{u"Pick: one"});
    EXPECT_EQ(Application().Hint(), u"stored");
    Application().SetHint(u"stored");
    EXPECT_EQ(shown.back(), u"stored");
    Application().OnHint = nullptr;
    Application().SetHint(u"");
}

TEST(Selector, CellHighlightSettlesAtOnceWithoutAnAnimationTimer) {
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 100, 100);
    form->Show();
    Counted* s = new Counted;
    s->SetOptions(seAnimate);
    s->SetBounds(0, 0, 90, 30);
    s->SetNumRows(1);
    s->SetParent(form);
    // An assertion that stops the test, since the lines below index the cells. One row of three
    // columns gives three, kept here with seAnimate alone.
    ASSERT_EQ(s->Cells().size(), 3u);
    EXPECT_EQ(s->Cells()[0].Highlight, 1.0f);
    s->SetValueEx(2, true);
    EXPECT_EQ(s->Cells()[2].Highlight, 1.0f);
    EXPECT_EQ(s->Cells()[0].Highlight, 0.0f);
    // Frames, when the timer gives them, approach the same end.
    s->SetValueEx(1, true);
    s->CellAnimationStep();
    EXPECT_EQ(s->Cells()[1].Highlight, 1.0f);
    // The selector has no owner, so the test deletes it, while its parent still exists.
    delete s;
    delete form;
}

TAnimTimer* g_cellTimer = nullptr;

// With the animation timer the new cell rises by 1 − k(150) a frame and the old one falls by
// k(450), k(T) = 0.01 ^ (16 ms ÷ T); a frame three periods late moves them as three frames.
TEST(Selector, CellHighlightStepsAtItsFrameRateAndCatchesUpOnLateFrames) {
    g_cellTimer = fontcache::CreateAnimTimer();
    SetAnimTimerSource([]() TANDEM_CALL { return g_cellTimer; });
    SetAnimInterval(16);
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 100, 100);
    form->Show();
    Counted* s = new Counted;
    s->SetOptions(seAnimate);
    s->SetBounds(0, 0, 90, 30);
    s->SetNumRows(1);
    s->SetParent(form);
    ASSERT_EQ(s->Cells()[0].Highlight, 1.0f);
    const double up = std::pow(0.01, 16.0 / 150), down = std::pow(0.01, 16.0 / 450);
    double rise = 0, fall = 1;
    g_cellTimer->Ops->Tick(g_cellTimer, 1000);
    s->SetValueEx(2, true); // the first step runs at once
    rise = up * (rise - 1) + 1;
    fall *= down;
    EXPECT_NEAR(s->Cells()[2].Highlight, rise, 1e-6);
    EXPECT_NEAR(s->Cells()[0].Highlight, fall, 1e-6);
    const struct {
        double at;
        int periods;
    } frames[] = {{1016, 1}, {1032, 1}, {1080, 3}, {1096, 1}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.at);
        g_cellTimer->Ops->Tick(g_cellTimer, f.at);
        for (int i = 0; i < f.periods; ++i) {
            rise = up * (rise - 1) + 1;
            fall *= down;
        }
        EXPECT_NEAR(s->Cells()[2].Highlight, rise, 1e-5);
        EXPECT_NEAR(s->Cells()[0].Highlight, fall, 1e-5);
        EXPECT_EQ(s->Cells()[1].Highlight, 0.0f) << "a cell at its target stays";
    }
    // Both arrive exactly and the step goes.
    for (double t = 1112; t < 4000; t += 16)
        g_cellTimer->Ops->Tick(g_cellTimer, t);
    EXPECT_EQ(s->Cells()[2].Highlight, 1.0f);
    EXPECT_EQ(s->Cells()[0].Highlight, 0.0f);
    EXPECT_EQ(g_cellTimer->Ops->StepCount(g_cellTimer), 0);
    delete s;
    delete form;
    SetAnimTimerSource(nullptr);
    fontcache::DestroyAnimTimer(g_cellTimer);
    g_cellTimer = nullptr;
}

// ---- through the window system --------------------------------------------------------

class SelectorInput : public ::testing::Test {
public:
    // The form has no border, so its client area starts at (100, 100) and the selector at (120,
    // 120). Two rows in 26 pixels make cells 13 high.
    void SetUp() override {
        form = new TForm(nullptr);
        form->BorderStyle = TFormBorderStyle::bsNone;
        form->SetBounds(100, 100, 200, 100);
        sw = new Counted;
        sw->SetBounds(20, 20, 41, 26);
        sw->SetNumCols(1);
        sw->SetNumRows(2); // two values, a toggle
        sw->SetDefaultValue(1);
        sw->SetValue(1);
        sw->SetParent(form);
        form->Show();
        Pump();
    }
    void TearDown() override {
        delete sw;
        delete form;
        Pump();
    }
    // Takes a point relative to the selector and adds the form's and the selector's offsets. The
    // move comes first, so the pointer is in place before the press.
    void Click(Point client, MouseButton b = MouseButton::Left) {
        const Point p{100 + 20 + client.x, 100 + 20 + client.y};
        InputMouseMove(p);
        InputMouseButton(b, true, p);
        InputMouseButton(b, false, p);
        Pump();
    }
    void Wheel(int delta) {
        InputMouseWheel(delta, false, {100 + 30, 100 + 30});
        Pump();
    }
    TForm* form = nullptr;
    Counted* sw = nullptr;
};

TEST_F(SelectorInput, TwoValueGridTogglesWheelsAndResets) {
    // Steps run in order on one selector, and the counts are running totals. The first click hits
    // the cell already selected (1) and toggles to 0. Clicks with the left button raise no
    // OnRelease, while each wheel step does, even at the end of the range where the value stays.
    struct Step {
        const char* what;
        std::function<void(SelectorInput&)> act;
        std::int32_t value;
        int changes, releases;
    } steps[] = {
        {"click the lower cell",
         [](SelectorInput& t) {
             t.Click({10, 20});
         },
         0, 1, 0},
        {"click the lower cell again",
         [](SelectorInput& t) {
             t.Click({10, 20});
         },
         1, 2, 0},
        {"click the upper cell",
         [](SelectorInput& t) {
             t.Click({10, 2});
         },
         0, 3, 0},
        {"wheel up from 0 stays", [](SelectorInput& t) { t.Wheel(120); }, 0, 3, 1},
        {"wheel down", [](SelectorInput& t) { t.Wheel(-120); }, 1, 4, 2},
        {"wheel up from 1", [](SelectorInput& t) { t.Wheel(120); }, 0, 5, 3},
        {"middle click resets",
         [](SelectorInput& t) {
             t.Click({10, 2}, MouseButton::Middle);
         },
         1, 6, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*this);
        EXPECT_EQ(sw->Value(), s.value);
        EXPECT_EQ(sw->changes, s.changes);
        EXPECT_EQ(sw->releases, s.releases);
    }
    // No click may leave the mouse captured.
    EXPECT_EQ(GetCapture(), 0);
}

TEST_F(SelectorInput, WheelDoesNothingWhileAnotherControlHoldsTheCapture) {
    auto* other = new TCustomControl(form);
    other->SetBounds(100, 0, 50, 50);
    other->SetParent(form);
    Pump();
    other->SetMouseCapture(true);
    // Perform hands the message straight to the selector, so its own handling is tested and not
    // the routing of input. The delta sits in the high word. Without the capture, 120 would take
    // the value from 1 to 0 and raise OnRelease.
    sw->Perform(CM_MOUSEWHEEL, WPARAM(120) << 16, MakeLParam(130, 130));
    EXPECT_EQ(sw->Value(), 1);
    EXPECT_EQ(sw->releases, 0);
    other->SetMouseCapture(false);
}

} // namespace
} // namespace tandem

// The popup menu window: columns, the scroll bar, gutter and arrow columns, placement on the
// work area and the sub-menus' side, hit testing, opacity steps, animation steps, the fly-out,
// and the painted rows against golden images, on the headless window system.
#include "gui/menus/menu_window.h"

#include "framework/application.h"
#include "platform/headless/headless.h"
#include "settings/disp_metrics.h"
#include "settings/shared_settings.h"
#include "tests/gui/controls/paint_support.h"
#include "util/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace tandem {
namespace {

void Pump() {
    Application().ProcessMessages();
}

const MonitorRecord kScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 96, 96, true};

class MenuWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::StartFonts(); }
    void SetUp() override {
        SetFancyAnimations(2);
        SetMenuTransparency(true);
        HeadlessSetCompositing(true);
        HeadlessSetMonitors({kScreen});
        menu = new TQuickPopupMenu(nullptr);
    }
    void TearDown() override {
        menu->EndPopup();
        menu->Free();
        DestroyFlyOuts();
        HeadlessSetMonitors({kScreen});
        Pump();
    }
    TMenuItem* Add(TMenuItem* parent, const std::u16string& caption) {
        TMenuItem* item = menu->CreateMenuItem(nullptr);
        item->Caption = caption;
        parent->Add(item);
        return item;
    }
    void Items(int n) {
        for (int i = 0; i < n; ++i)
            Add(menu->Items(), u"Item " + Utf8ToUtf16(std::to_string(i)));
    }
    TQuickPopupMenuWindow* Root() const { return menu->Windows(0); }
    Rect Bounds(TQuickPopupMenuWindow* w) const { return w->BoundsRect(); }

    TQuickPopupMenu* menu = nullptr;
};

// A menu taller than the work area breaks into columns; wider than it, the scroll bar shows,
// and selecting an item of a hidden column scrolls it into view.
TEST_F(MenuWindows, ColumnsBreakAtTheWorkAreaAndScrollWhenTooWide) {
    Items(120);
    ASSERT_TRUE(menu->BeginPopup(10, 10, nullptr, nullptr));
    TQuickPopupMenuWindow* w = Root();
    const TQuickMenuProp& p = w->Prop();
    EXPECT_GE(w->ColumnCount(), 2);
    EXPECT_LE(w->Height(), 1040 - 13 + 2);
    for (int c = 1; c < w->ColumnCount(); ++c) {
        const int first = w->Column(c).FirstItem;
        EXPECT_EQ(w->Info(first).Top, p.BorderWidth + p.PadTop) << "column " << c;
        EXPECT_EQ(w->Info(first).Left, w->Info(first - 1).Right + w->Column(c - 1).Gap);
    }
    EXPECT_FALSE(w->ScrollBar->Visible()) << "the columns fit the screen's width";
    menu->EndPopup();

    // A small screen: the columns no longer fit.
    HeadlessSetMonitors({{{0, 0, 400, 300}, {0, 0, 400, 300}, 96, 96, 96, 96, true}});
    ASSERT_TRUE(menu->BeginPopup(10, 10, nullptr, nullptr));
    w = Root();
    const TQuickMenuProp& q = w->Prop();
    EXPECT_LE(w->Width(), 400 - 2);
    ASSERT_TRUE(w->ScrollBar->Visible());
    EXPECT_EQ(w->ScrollBar->MoveMax(),
              w->Info(119).Right + q.PadRight + q.BorderWidth - w->Width());
    EXPECT_EQ(w->ScrollOffset(), 0);
    w->SelectItem(w->Item(119), true, false);
    w->ScrollBar->StopSmoothing();
    EXPECT_GT(w->ScrollOffset(), 0);
    const Rect row = w->RowRect(119);
    EXPECT_LE(row.right, w->Width() - q.BorderWidth) << "the selection lies in view";
    EXPECT_GE(row.left, q.BorderWidth);
}

// poHideGutter: no gutter unless an item needs one; one checked item brings it back.
TEST_F(MenuWindows, TheGutterShowsWhenAnItemNeedsIt) {
    Add(menu->Items(), u"Plain");
    TMenuItem* second = Add(menu->Items(), u"Second");
    const struct {
        TQuickPopupOptions options;
        bool checked, subItem;
        bool gutter, arrows;
    } cases[] = {
        {poHideGutter | poHideSubArrows, false, false, false, false},
        {poHideGutter | poHideSubArrows, true, false, true, false},
        {poHideGutter | poHideSubArrows, false, true, false, true},
        {0, false, false, true, true},
    };
    std::int32_t narrow = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.options) + (c.checked ? " checked" : "") +
                     (c.subItem ? " sub" : ""));
        menu->Options = c.options;
        second->SetChecked(c.checked);
        if (c.subItem && second->Count() == 0) Add(second, u"child");
        if (!c.subItem) second->Clear();
        ASSERT_TRUE(menu->BeginPopup(100, 100, nullptr, nullptr));
        TQuickPopupMenuWindow* w = Root();
        EXPECT_EQ(w->HasGutter(), c.gutter);
        EXPECT_EQ(w->HasArrows(), c.arrows);
        const TQuickMenuProp& p = w->Prop();
        if (!c.gutter && !c.arrows) narrow = w->Column(0).Width;
        if (c.gutter && !c.arrows) {
            EXPECT_EQ(w->Column(0).Width, narrow + p.GutterWidth - p.NoGutterWidth);
        }
        menu->EndPopup();
    }
}

// A window keeps 1 pixel off the work area's left, top and right, and 12 + 2 borders off its
// bottom: popped up at a corner it is pushed back in.
TEST_F(MenuWindows, WindowsStayInsideTheWorkAreasMargins) {
    Items(5);
    const struct {
        Point at;
        Rect expect; // −1: not checked
    } cases[] = {
        {{1915, 1035}, {-1, -1, 1919, 1040 - 12}},
        {{-50, -50}, {1, 1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        ASSERT_TRUE(menu->BeginPopup(c.at.x, c.at.y, nullptr, nullptr));
        const Rect r = Bounds(Root());
        const int b = Root()->Prop().BorderWidth;
        if (c.expect.left >= 0) {
            EXPECT_EQ(r.left, c.expect.left);
        }
        if (c.expect.top >= 0) {
            EXPECT_EQ(r.top, c.expect.top);
        }
        if (c.expect.right >= 0) {
            EXPECT_EQ(r.right, c.expect.right);
        }
        if (c.expect.bottom >= 0) {
            EXPECT_EQ(r.bottom, c.expect.bottom - 2 * b);
        }
        menu->EndPopup();
    }
}

// A sub-menu that would cover its parent item opens on the other side, and its own sub-menus
// keep opening there.
TEST_F(MenuWindows, ASubMenuWithoutRoomOpensOnTheOtherSideAndItsChildrenFollow) {
    TMenuItem* one = Add(menu->Items(), u"Deeper");
    TMenuItem* two = Add(one, u"Deepest");
    Add(two, u"Leaf");
    ASSERT_TRUE(menu->BeginPopup(1800, 100, nullptr, nullptr));
    menu->ActivateItem(one, 0);
    ASSERT_EQ(menu->WindowCount(), 2);
    menu->ActivateItem(two, 0);
    ASSERT_EQ(menu->WindowCount(), 3);
    const Rect r0 = Bounds(menu->Windows(0)), r1 = Bounds(menu->Windows(1)),
               r2 = Bounds(menu->Windows(2));
    // Each ends where its parent item begins.
    const TQuickMenuProp& p = menu->Windows(0)->Prop();
    EXPECT_EQ(r1.right, r0.left + p.BorderWidth + p.PadLeft + 1);
    EXPECT_TRUE(menu->Windows(1)->Prop().OpenLeft);
    EXPECT_EQ(r2.right, r1.left + p.BorderWidth + p.PadLeft + 1);
}

// Rows: "-" a line, "-" and text a title, "-" shown as written an ordinary row; hit testing
// finds rows, nothing on the border or below the content.
TEST_F(MenuWindows, SeparatorsAndHitTesting) {
    menu->AutoLineReduction = maManual;
    Add(menu->Items(), u"First");
    Add(menu->Items(), u"-");
    Add(menu->Items(), u"-Title");
    auto* normal = static_cast<TQuickMenuItem*>(Add(menu->Items(), u"-"));
    normal->Flags = qmfNormalCaption;
    ASSERT_TRUE(menu->BeginPopup(100, 100, nullptr, nullptr));
    TQuickPopupMenuWindow* w = Root();
    const TQuickMenuProp& p = w->Prop();
    const auto height = [&](int i) { return w->Info(i).Bottom - w->Info(i).Top; };
    EXPECT_EQ(height(0), p.ItemHeight);
    EXPECT_EQ(height(1), p.SeparatorThickness + 2 * p.SeparatorMargin);
    EXPECT_EQ(height(2), p.TitleHeight);
    EXPECT_EQ(height(3), p.ItemHeight);
    EXPECT_FALSE(w->Info(1).Selectable);
    EXPECT_EQ(w->Info(2).SeparatorKind, 2);
    EXPECT_TRUE(w->Info(3).Selectable);
    const Rect row = w->RowRect(3);
    EXPECT_EQ(w->ItemAt((row.left + row.right) / 2, (row.top + row.bottom) / 2), normal);
    EXPECT_EQ(w->ItemAt(0, (row.top + row.bottom) / 2), nullptr) << "on the border";
    EXPECT_EQ(w->ItemAt(row.left + 2, w->Height() - 1), nullptr) << "below the rows";
    EXPECT_EQ(w->ColumnAt(row.left), 0);
}

// Opacity: with translucency every window is 251 down to the one under the pointer, and with
// poMultiAlphaBlend each further one AlphaStep less, never below AlphaStep; opaque without.
TEST_F(MenuWindows, WindowsBelowTheHotOneStepDownInOpacity) {
    TMenuItem* a = Add(menu->Items(), u"A");
    TMenuItem* b = Add(a, u"B");
    Add(b, u"C");
    const struct {
        bool compositing;
        int hot;
        int step;
        int expect[3]; // root first
    } cases[] = {
        {true, 2, 40, {171, 211, 251}},  {true, 1, 40, {211, 251, 251}},
        {true, 0, 40, {251, 251, 251}},  {true, 2, 120, {120, 131, 251}},
        {false, 2, 40, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hot) + (c.compositing ? " translucent" : " opaque"));
        HeadlessSetCompositing(c.compositing);
        UpdateMenuTransparencyLevel();
        ASSERT_TRUE(menu->BeginPopup(100, 100, nullptr, nullptr));
        menu->ActivateItem(a, 0);
        menu->ActivateItem(b, 0);
        ASSERT_EQ(menu->WindowCount(), 3);
        for (int i = 0; i < 3; ++i)
            menu->Windows(i)->Prop().AlphaStep = std::uint8_t(c.step);
        menu->SetHotWindow(nullptr);
        menu->SetHotWindow(menu->Windows(c.hot));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(menu->Windows(i)->TargetAlpha(), c.expect[i]) << "window " << i;
        menu->EndPopup();
    }
}

// Hover grows towards its target on the selection and decays off it; the arrow's bounce
// settles; the opening effect (above animation level 2) runs out.
TEST_F(MenuWindows, AnimationStepsSettle) {
    Add(menu->Items(), u"One");
    TMenuItem* two = Add(menu->Items(), u"Two");
    Add(two, u"child");
    SetFancyAnimations(3);
    ASSERT_TRUE(menu->BeginPopup(100, 100, nullptr, nullptr));
    TQuickPopupMenuWindow* w = Root();
    EXPECT_EQ(w->OpenProgress(), 1.0f);
    const float target = 1.75f * w->Prop().MenuScale;
    w->SelectItem(w->Item(0), false, true);
    w->Bounce(1);
    for (int i = 0; i < 400; ++i)
        w->AnimateStep();
    EXPECT_FLOAT_EQ(w->Info(0).Hover, target);
    EXPECT_EQ(w->Info(1).Bounce, 0.0f);
    EXPECT_EQ(w->OpenProgress(), 0.0f);
    EXPECT_EQ(w->AnimatingCount(), 0u) << "settled entries leave the list";
    w->SelectItem(w->Item(1), false, true);
    for (int i = 0; i < 400; ++i)
        w->AnimateStep();
    EXPECT_EQ(w->Info(0).Hover, 0.0f);
    EXPECT_EQ(w->AnimatingCount(), 0u);
}

// A click that closes the menu leaves the clicked row flying out in a window of its own
// that fades and goes by itself; the library's unload takes any that are left.
TEST_F(MenuWindows, AClickedRowFliesOutAndFadesAway) {
    TMenuItem* item = Add(menu->Items(), u"Fly");
    Add(menu->Items(), u"Other");
    UpdateMenuTransparencyLevel();
    ASSERT_EQ(MenuTransparencyLevel(), 2);
    ASSERT_TRUE(menu->BeginPopup(100, 100, nullptr, nullptr));
    ASSERT_TRUE(Root()->AnimRegistered()) << "no animation timer";
    menu->ActivateItem(item, afLeft);
    EXPECT_FALSE(menu->Running());
    ASSERT_EQ(FlyOutCount(), 1);
    Pump();
    for (int i = 0; i < 1000 && FlyOutCount() > 0; ++i) {
        // The step of the only fly-out, as the timer runs it.
        TQuickPopupMenuWindow* fly = nullptr;
        for (int c = 0; c < Screen().FormCount(); ++c)
            if (auto* f = dynamic_cast<TQuickPopupMenuWindow*>(Screen().Forms(c));
                f && f->FlyingOut())
                fly = f;
        ASSERT_NE(fly, nullptr);
        fly->AnimateStep();
    }
    EXPECT_EQ(FlyOutCount(), 0) << "it released itself";

    ASSERT_TRUE(menu->BeginPopup(100, 100, nullptr, nullptr));
    menu->ActivateItem(item, afLeft);
    ASSERT_EQ(FlyOutCount(), 1);
    DestroyFlyOuts();
    EXPECT_EQ(FlyOutCount(), 0);
}

TEST_F(MenuWindows, TheScrollBarsKnobIsAQuarterOfAShortTrack) {
    Items(3);
    ASSERT_TRUE(menu->BeginPopup(100, 100, nullptr, nullptr));
    TQuickPopupMenuWindow* w = Root();
    for (const auto& [track, knob] : std::initializer_list<std::pair<int, int>>{
             {400, 102}, {503, 127}, {504, 128}, {2000, 128}}) {
        SCOPED_TRACE(track);
        w->ScrollBar->SetBounds(0, 0, track + 2 * w->ScrollBar->TrackStart(), 17);
        std::int32_t k = 0;
        w->ScrollBarSetKnobWidth(w->ScrollBar, k);
        EXPECT_EQ(w->ScrollBar->TrackLength(), track);
        EXPECT_EQ(k, knob);
    }
}

// The rows as painted: a bold default item, check, radio and image marks in the gutter, a
// title, a line, a shortcut, a greyed item, the sub-menu arrow and the selection's highlight,
// at 96 and 192 dpi, opaque.
TEST_F(MenuWindows, RowsAsPainted) {
    HeadlessSetCompositing(false);
    UpdateMenuTransparencyLevel();
    for (int ppi : {96, 192}) {
        SCOPED_TRACE(ppi);
        SetDensity96(PopupMetrics, ppi);
        DefaultMenuProp().ApplyDefaults();
        menu->Items()->Clear();
        TMenuItem* open = Add(menu->Items(), u"&Open");
        open->Default = true;
        TMenuItem* grid = Add(menu->Items(), u"Show &grid");
        grid->AutoCheck = true;
        grid->SetChecked(true);
        Add(menu->Items(), u"-Size");
        TMenuItem* small = Add(menu->Items(), u"Small");
        small->RadioItem = true;
        TMenuItem* large = Add(menu->Items(), u"Large");
        large->RadioItem = true;
        large->SetChecked(true);
        Add(menu->Items(), u"-");
        TMenuItem* exp = Add(menu->Items(), u"&Export");
        exp->ShortCut = scCtrl | 'E';
        Add(menu->Items(), u"Undo")->Enabled = false;
        Add(Add(menu->Items(), u"&Recent"), u"one");
        ASSERT_TRUE(menu->BeginPopup(100, 100, nullptr, nullptr));
        TQuickPopupMenuWindow* w = Root();
        w->SelectItem(exp, false, false);
        TDIB dib(w->Width(), w->Height());
        dib.FillRect({0, 0, w->Width(), w->Height()}, 0xFF000000u);
        w->PaintInto(dib);
        EXPECT_TRUE(
            testing::MatchesGolden("rows_" + std::to_string(ppi), testing::PixelsOf(dib), 40));
        menu->EndPopup();
    }
    SetDensity96(PopupMetrics, 96);
    DefaultMenuProp().ApplyDefaults();
}

} // namespace
} // namespace tandem

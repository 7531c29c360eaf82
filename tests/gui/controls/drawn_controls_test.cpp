// The drawn controls as controls, on the headless window system: a composition root panel in
// a host window holds them, input arrives as the window system's, pixels come from the
// composed window.
#include "gui/controls/quick_label.h"
#include "gui/controls/switch_selector.h"
#include "gui/controls/vector_bevel.h"
#include "gui/controls/vector_slider.h"
#include "gui/controls/vector_wheel.h"

#include "framework/application.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "tests/gui/controls/paint_support.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

#include <cmath>

namespace tandem {
namespace {

constexpr TColor kPanel = 3880753;

void Pump() {
    Application().ProcessMessages();
}

class Panel : public TQuickCustomControl {
public:
    using TQuickCustomControl::TQuickCustomControl;
    void Paint() override {
        if (TDIB* dib = QuickCanvas()->DIB)
            dib->FillRect({0, 0, width_, height_}, ToDIBColor(Color()));
    }
};

// A solid block that counts the presses it receives.
class Target : public TQuickGraphicControl {
public:
    Target(TWinControl* parent, Rect r) : TQuickGraphicControl(parent) {
        SetNoFlicker(true);
        SetBounds(r.left, r.top, r.Width(), r.Height());
        SetParent(parent);
        OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ++presses; };
    }
    int presses = 0;
    void Paint() override {
        if (TDIB* dib = QuickCanvas()->DIB) dib->FillRect({0, 0, width_, height_}, 0xFFC00000);
    }
};

class DrawnControls : public ::testing::Test {
protected:
    static constexpr Point kHost{100, 100};
    void SetUp() override {
        testing::StartFonts();
        host = HeadlessCreateForeignWindow({kHost.x, kHost.y, kHost.x + 300, kHost.y + 200});
        panel = new Panel(nullptr);
        panel->SetQuickOptions(panel->QuickOptions() | QuickOption::NoFlicker |
                               QuickOption::CompositionRoot);
        panel->SetColor(kPanel);
        panel->SetBounds(0, 0, 200, 120);
        panel->SetParentWindow(host);
        Pump();
    }
    void TearDown() override {
        delete panel;
        HeadlessDestroyForeignWindow(host);
        Pump();
    }
    void Click(int x, int y) {
        const Point p{kHost.x + x, kHost.y + y};
        InputMouseMove(p);
        InputMouseButton(MouseButton::Left, true, p);
        InputMouseButton(MouseButton::Left, false, p);
        Pump();
    }
    std::uint32_t At(int x, int y) {
        Pump();
        return ComposeWindow(panel->Handle()).At(x, y);
    }
    // Pumps for `ms` of real time (timers deliver through the message queue).
    void PumpFor(int ms) {
        const auto until = TickCount() + std::uint32_t(ms);
        while (TickCount() < until) {
            Pump();
            WaitMessage(5);
        }
        Pump();
    }
    Point Screen(int x, int y) const { return {kHost.x + x, kHost.y + y}; }
    // The editor's gauge at (56, 84), enabled, with its side zones.
    TVectorSlider* Gauge(std::int32_t value, TWheelOptions options = wwSliderIncMode,
                         int moveSpeed = 16) {
        auto* gauge = new TVectorSlider(panel);
        gauge->SetOrientation(trHorizontal);
        gauge->SetRulerBigSteps(0);
        gauge->SetRulerSmallSteps(1);
        gauge->SetBounds(56, 84, 108, 14);
        gauge->SetMin(0);
        gauge->SetMax(1024);
        gauge->SetMoveSpeed(moveSpeed);
        gauge->SetValue(value);
        gauge->SetLook(EditorSliderLook());
        gauge->SetOptions(options);
        gauge->SetParent(panel);
        Pump();
        return gauge;
    }
    // What the panel must repaint after the changes since the last pump.
    Rect Pending() {
        Rect r;
        GetUpdateRect(panel->Handle(), &r, false);
        return r;
    }
    HWND host = 0;
    Panel* panel = nullptr;
};

TEST_F(DrawnControls, ALabelWithoutClicksLetsThePressThrough) {
    auto* below = new Target(panel, {10, 10, 110, 40});
    auto* label = new TQuickLabel(panel);
    label->SetOptions(loNoClicks);
    label->SetBounds(20, 15, 80, 20);
    label->SetParent(panel);
    Click(50, 25);
    EXPECT_EQ(below->presses, 1);
    label->SetOptions(0);
    int labelPresses = 0;
    label->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++labelPresses; };
    Click(50, 25);
    EXPECT_EQ(below->presses, 1);
    EXPECT_EQ(labelPresses, 1);
}

TEST_F(DrawnControls, HCenterForcesCentredTextAndClearingItKeepsIt) {
    TQuickLabel label(nullptr);
    EXPECT_EQ(label.Alignment(), taLeftJustify);
    label.SetOptions(loHCenter);
    EXPECT_EQ(label.Alignment(), taCenter);
    EXPECT_EQ(label.TextFlags() & 3, 2u);
    label.SetOptions(0);
    EXPECT_EQ(label.Alignment(), taCenter);
    label.SetOptions(loTransparent | loNoClicks);
    EXPECT_TRUE(label.Transparent());
    EXPECT_FALSE(label.Solid());
}

// A new label keeps its 64 × 16 until it has a caption to measure.
TEST_F(DrawnControls, ANewLabelIsSixtyFourBySixteen) {
    auto* label = new TQuickLabel(panel);
    label->SetParent(panel);
    EXPECT_EQ(label->Options(), loAutoSize);
    EXPECT_EQ(label->Width(), 64);
    EXPECT_EQ(label->Height(), 16);
    label->SetCaption(u"Q");
    EXPECT_LT(label->Width(), 64);
}

// Auto-sized again and again, the embossed look's extra pixel is added once: to the measured
// height (loAutoSize) or to the height the label keeps (loAutoWidth).
TEST_F(DrawnControls, EmbossedLabelsDoNotGrowTallerWithEachCaption) {
    const struct {
        TQuickLabelOptions options;
        int height; // from 16, with the font's measured height m: -1 for m + 1
    } cases[] = {
        {loAutoWidth | loShowDisabled, 17}, {loAutoWidth, 16}, {loAutoSize | loShowDisabled, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        auto* label = new TQuickLabel(panel);
        label->QuickFont()->SetName("P_Normal");
        label->SetBounds(10, 10, 64, 16);
        label->SetParent(panel);
        label->SetOptions(c.options);
        label->SetCaption(u"Low");
        const int first = label->Height();
        if (c.height > 0) {
            EXPECT_EQ(first, c.height);
        }
        // Captions of one measured height: a capital and letters without ascenders.
        for (const char16_t* caption : {u"Lo", u"Lower", u"Lw", u"Lowe"}) {
            label->SetCaption(caption);
            EXPECT_EQ(label->Height(), first) << "after " << label->Width();
        }
        label->SetOptions(c.options & ~loShowDisabled);
        EXPECT_EQ(label->Height(), (c.options & loShowDisabled) ? first - 1 : first);
        delete label;
    }
}

// An auto-sizing centred label keeps its middle: the left edge moves by half the growth.
TEST_F(DrawnControls, AutoSizingCentredLabelGrowsAboutItsMiddle) {
    auto* label = new TQuickLabel(panel);
    label->QuickFont()->SetName("P_Normal");
    label->SetAlignment(taCenter);
    label->SetBounds(60, 10, 20, 16);
    label->SetParent(panel);
    label->SetCaption(u"Low pass");
    const int left = label->Left(), width = label->Width();
    EXPECT_GT(width, 20);
    label->SetCaption(u"Low pass, wider now");
    const int growth = label->Width() - width;
    EXPECT_GT(growth, 10);
    EXPECT_EQ(label->Left(), left - growth / 2);
    // The embossed look asks for one pixel more.
    const int height = label->Height();
    label->SetOptions(loAutoSize | loShowDisabled);
    EXPECT_EQ(label->Height(), height + 1);
}

// A value read-out's new caption repaints its painted extent: the client rectangle widened by
// a pixel on both sides.
TEST_F(DrawnControls, ReadoutCaptionRepaintsItsWidenedRectangle) {
    auto* label = new TQuickLabel(panel);
    label->QuickFont()->SetName("P_Normal");
    label->SetOptions(loTransparent | loNoFlicker | loNoClicks | loNoMoveUp);
    label->SetBounds(60, 31, 102, 14);
    label->SetParent(panel);
    label->SetCaption(u"1457 Hz");
    At(0, 0); // everything painted
    EXPECT_TRUE(Pending().Empty());
    label->SetCaption(u"1458 Hz");
    EXPECT_EQ(Pending(), (Rect{59, 31, 163, 45}));
    EXPECT_EQ(label->GetRect_Outside(), (Rect{-1, 0, 103, 14}));
}

// Scaling: the bounds scale first and the caption is measured once afterwards with the
// scaled font; nothing in between re-measures the half-scaled label.
TEST_F(DrawnControls, ScaledAutoSizingLabelMeasuresOnceWithTheScaledFont) {
    auto* label = new TQuickLabel(panel);
    label->QuickFont()->SetName("P_Normal");
    label->ParentFont = false;
    label->SetParent(panel);
    label->SetCaption(u"GAIN");
    const int w96 = label->Width();
    label->ChangeScale(2, 1);
    EXPECT_FLOAT_EQ(label->QuickFont()->Height(), 22);
    EXPECT_NEAR(label->Width(), 2 * w96, 3);
    EXPECT_EQ(label->Options(), loAutoSize);
}

TEST_F(DrawnControls, BevelsLetTheMouseThroughAndOnlyThePlainOneHidesWhatIsBeneath) {
    auto* below = new Target(panel, {10, 10, 60, 40});
    auto* bevel = new TVectorBevel(panel);
    bevel->SetBounds(10, 10, 50, 30);
    bevel->SetColor(4604732);
    bevel->SetParent(panel);
    EXPECT_FALSE(bevel->Solid());
    Click(30, 25);
    EXPECT_EQ(below->presses, 1) << "the press lands on the control beneath";
    // Beneath it in z-order: move the bevel to the front to cover the block.
    bevel->BringToFront();
    bevel->SetStyle(VB_Plain);
    EXPECT_FALSE(bevel->Transparent());
    EXPECT_EQ(At(10, 10), ToDIBColor(4604732)) << "opaque: the block is hidden";
    bevel->SetStyle(VB_PlainRounded);
    EXPECT_TRUE(bevel->Transparent());
    EXPECT_EQ(At(10, 10), 0xFFC00000u) << "the rounded corner shows what lies beneath";
    EXPECT_EQ(At(35, 25), ToDIBColor(4604732));
}

TEST_F(DrawnControls, BorderedControlReservesAndPaintsItsBorder) {
    auto* framed = new TQuickBorderedControl(nullptr);
    framed->SetColor(kPanel);
    framed->SetBounds(10, 10, 60, 40);
    framed->SetParentWindow(host);
    Pump();
    EXPECT_EQ(framed->ClientWidth(), 60);
    framed->SetBorderStyle(bsDouble);
    Pump();
    Rect client;
    ::tandem::GetClientRect(framed->Handle(), &client);
    EXPECT_EQ(client, (Rect{0, 0, 56, 36}));
    PixelImage image = ComposeWindow(framed->Handle());
    ASSERT_EQ(image.width, 60);
    const TBevelColors c = framed->BevelColors();
    EXPECT_EQ(image.At(0, 20), ToDIBColor(TColor(c.Dark))) << "the outer left edge";
    framed->SetBorderStyle(bsNone);
    Pump();
    ::tandem::GetClientRect(framed->Handle(), &client);
    EXPECT_EQ(client, (Rect{0, 0, 60, 40}));
    delete framed;
}

// The editor's frequency knob as the form sets it up.
TVectorWheel* EditorKnob(TWinControl* panel, Rect r) {
    auto* k = new TVectorWheel(panel);
    k->SetBounds(r.left, r.top, r.Width(), r.Height());
    k->SetMin(0);
    k->SetMax(1024);
    k->SetDefaultValue(512);
    k->SetValue(512);
    k->SetRulerBigSteps(2);
    k->SetRulerSmallSteps(9);
    k->SetLook(EditorKnobLook(false));
    k->SetFXWhen(FX_OnOver);
    k->SetParent(panel);
    return k;
}

// A knob on the panel paints what its drawing paints for its value, through the cached
// static image as well as without it.
TEST_F(DrawnControls, AKnobPaintsItsValueWithOrWithoutTheCachedImage) {
    auto* knob = EditorKnob(panel, {20, 20, 66, 60});
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        knob->SetCachedImage(mode);
        for (std::int32_t v : {0, 300, 1024}) {
            knob->SetOptions(knob->Options() & ~wwSmoothing);
            knob->SetValue(v);
            Pump();
            PixelImage composed = ComposeWindow(panel->Handle());
            TDIB expect(46, 40, 32, true);
            expect.FillRect({0, 0, 46, 40}, ToDIBColor(kPanel));
            PaintVectorWheel(expect, DefaultMetrics, knob->Look(), knob->PaintState());
            int worst = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 46; ++x)
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(
                            worst, std::abs(int((composed.At(20 + x, 20 + y) >> (8 * c)) & 0xFF) -
                                            int((expect.GetPixel(x, y) >> (8 * c)) & 0xFF)));
            EXPECT_LE(worst, 2) << "value " << v;
        }
    }
}

// Click-to-set with the right button: the half of the bottom gap beside the minimum gives Min,
// the half beside the maximum Max; with the angle span set to 1 the sweep is empty and the
// click changes nothing (no division by zero).
TEST_F(DrawnControls, KnobClickToSetAndAnEmptySweep) {
    auto* knob = EditorKnob(panel, {20, 20, 66, 60});
    knob->SetOptions(knob->Options() & ~wwSmoothing);
    int changes = 0;
    knob->OnChange = [&](TObject*) { ++changes; };
    auto rightClick = [&](int x, int y) {
        const Point p{kHost.x + 20 + x, kHost.y + 20 + y};
        InputMouseMove(p);
        InputMouseButton(MouseButton::Right, true, p);
        InputMouseButton(MouseButton::Right, false, p);
        Pump();
    };
    rightClick(22, 2); // straight up: the middle
    EXPECT_NEAR(knob->Value(), 512, 8);
    rightClick(20, 39); // a little left of the bottom: clamped to the minimum
    EXPECT_EQ(knob->Value(), 0);
    rightClick(25, 39); // a little right of it: the maximum
    EXPECT_EQ(knob->Value(), 1024);
    const int before = changes;
    knob->SetAngleSpan(1);
    EXPECT_NEAR(knob->StartAngle() + 2 * 3.14159265 - knob->EndAngle(), 0.0, 1e-6);
    std::int32_t v = 77;
    EXPECT_EQ(knob->ValueAtPoint(5, 5, v), 0);
    EXPECT_EQ(v, 77);
    rightClick(5, 5);
    EXPECT_EQ(knob->Value(), 1024);
    EXPECT_EQ(changes, before);
}

// With PreciseHitTest a press outside the drawn disc (widened by HotSideX) misses the knob.
TEST_F(DrawnControls, PreciseHitTestFollowsTheDisc) {
    auto* knob = EditorKnob(panel, {20, 20, 66, 60});
    knob->SetHotSideX(4);
    knob->SetPreciseHitTest(true);
    EXPECT_EQ(knob->Perform(CM_HITTEST, 0, MakeLParam(22, 20)), HTCLIENT);
    EXPECT_EQ(knob->Perform(CM_HITTEST, 0, MakeLParam(1, 20)), HTCLIENT) << "within HotSideX";
    EXPECT_EQ(knob->Perform(CM_HITTEST, 0, MakeLParam(2, 2)), 0) << "a corner of the square";
}

// An increment knob taller than wide has its zones on the knob's square at the top (a third
// and an eighth of its side), widened by HotSideY, not on the whole control.
TEST_F(DrawnControls, KnobSideZonesLieOnTheKnobsSquare) {
    auto* knob = EditorKnob(panel, {20, 20, 60, 80}); // 40 × 60
    knob->SetOptions(wwIncMode);
    const struct {
        int hotSideY, y, sideDir;
    } cases[] = {{0, 2, 3}, {0, 20, 0}, {0, 38, -4}, {0, 50, -16}, {3, 0, 2}, {3, 40, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hotSideY << ", " << c.y);
        knob->SetHotSideY(c.hotSideY);
        knob->Behavior().Move(0, 20, c.y);
        EXPECT_EQ(knob->SideDir(), c.sideDir);
    }
}

// The form's scaling keeps the width's parity: 46 × 40 at 1.5 becomes 68 × 60, not 69 × 60.
TEST_F(DrawnControls, ScaledKnobKeepsItsWidthsParity) {
    auto* knob = EditorKnob(panel, {7, 8, 53, 48});
    knob->ChangeScale(3, 2);
    EXPECT_EQ(knob->Width(), 68);
    EXPECT_EQ(knob->Height(), 60);
    knob->ChangeScale(4, 3);
    EXPECT_EQ(knob->Width() & 1, 0);
}

// A disabled gauge still follows values set from code, smoothed; with wwInvalidateHandle a
// change of less than a pixel of travel repaints nothing.
TEST_F(DrawnControls, GaugeFollowsCodeWhileDisabledAndRepaintsOnlyTheHandle) {
    auto* gauge = new TVectorSlider(panel);
    gauge->SetOrientation(trHorizontal);
    gauge->SetRulerBigSteps(0);
    gauge->SetRulerSmallSteps(1);
    gauge->SetBounds(56, 84, 108, 14);
    gauge->SetMin(0);
    gauge->SetMax(1024);
    gauge->SetValue(768);
    gauge->SetLook(EditorSliderLook());
    gauge->SetOptions(wwAutoSize | wwSmoothing | wwSliderIncMode);
    gauge->SetParent(panel);
    gauge->SetEnabled(false);
    EXPECT_EQ(gauge->Width(), 108) << "a ruler of two ticks leaves the size as it is";
    gauge->SetValue(256);
    EXPECT_EQ(gauge->Value(), 256);
    for (int i = 0; i < 400 && std::fabs(gauge->DisplayPos() - 0.25) > 1e-9; ++i)
        gauge->SmoothingFrame();
    EXPECT_DOUBLE_EQ(gauge->DisplayPos(), 0.25);
    // The fill now ends at 8 + 93 / 4 = 31.25 on the control.
    EXPECT_TRUE(testing::Near(At(56 + 29, 84 + 7), 15053785, 8));
    EXPECT_FALSE(testing::Near(At(56 + 33, 84 + 7), 15053785, 60));

    gauge->SetOptions(wwInvalidateHandle);
    gauge->SetHandleStyle(VSH_Flat);
    At(0, 0);
    gauge->SetValue(512);
    const Rect pending = Pending();
    EXPECT_FALSE(pending.Empty());
    EXPECT_LT(pending.Width(), 108) << "only the handle's old and new places";
    // Steps of 93 / 1024 of a pixel: eleven of them cross pixel edges of the handle's
    // rectangle but make no whole pixel; the twelfth does.
    At(0, 0);
    for (int v = 513; v <= 524; ++v) {
        SCOPED_TRACE(v);
        gauge->SetValue(v);
        EXPECT_EQ(Pending().Empty(), v < 524);
    }
}

// A press in a side zone repeats at that zone's speed towards the pointer and stops on the
// value that puts the handle under it; DragStartValue is that value while the button is down.
TEST_F(DrawnControls, GaugeZonePressStopsOnThePointersValue) {
    struct Case {
        int x, expected;
    } cases[] = {{20, 143}, {40, 363}, {95, 969}, {104, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        auto* gauge = Gauge(768, wwSliderIncMode, 256); // 16 values a step
        const Point at = Screen(56 + c.x, 84 + 7);
        InputMouseMove(at);
        Pump();
        ASSERT_NE(gauge->SideDir(), 0);
        InputMouseButton(MouseButton::Left, true, at);
        PumpFor(1000);
        EXPECT_EQ(gauge->DragState(), 2);
        EXPECT_EQ(gauge->DragStartValue(), c.expected);
        EXPECT_EQ(gauge->Value(), c.expected);
        InputMouseButton(MouseButton::Left, false, at);
        Pump();
        delete gauge;
    }
}

// Flipped, the gauge drags across its travel: its own zones, measured along the travel, do
// not apply.
TEST_F(DrawnControls, FlippedGaugeHasNoZonesAlongItsTravel) {
    auto* gauge = Gauge(768, wwSliderIncMode | wwFlipOrientation);
    InputMouseMove(Screen(56 + 20, 84 + 7));
    Pump();
    EXPECT_EQ(gauge->SideDir(), 0);
    gauge->SetOptions(wwSliderIncMode);
    InputMouseMove(Screen(56 + 21, 84 + 7));
    Pump();
    EXPECT_LT(gauge->SideDir(), 0);
}

// After a drag the cursor comes back on the handle where the drag left it, at the press's
// height; with wwNoMouseRelocation where it was pressed.
TEST_F(DrawnControls, CursorComesBackOnTheGaugesHandle) {
    struct Case {
        TWheelOptions options;
        int move, value, cursorX;
    } cases[] = {{wwSliderIncMode, 20, 788, 56 + 79},
                 {wwSliderIncMode, -50, 718, 56 + 72},
                 {wwSliderIncMode | wwNoMouseRelocation, 20, 788, 56 + 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        auto* gauge = Gauge(768, c.options);
        const Point at = Screen(56 + 77, 84 + 9);
        InputMouseMove(at);
        InputMouseButton(MouseButton::Left, true, at);
        Pump();
        ASSERT_EQ(gauge->DragState(), 1);
        InputMouseMove({at.x + c.move, at.y});
        Pump();
        EXPECT_EQ(gauge->Value(), c.value);
        InputMouseButton(MouseButton::Left, false, {at.x + c.move, at.y});
        Pump();
        Point p;
        GetCursorPos(&p);
        EXPECT_EQ(p.x, kHost.x + c.cursorX);
        EXPECT_EQ(p.y, at.y);
        delete gauge;
    }
}

// Click-to-set (right button) puts the value under the pointer exactly, and the press goes
// on as a drag from there.
TEST_F(DrawnControls, GaugeRightClickSetsTheExactValueAtThePoint) {
    struct Case {
        int x, expected;
    } cases[] = {{0, 0}, {7, 0}, {8, 11}, {40, 363}, {53, 506}, {100, 1024}, {107, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        auto* gauge = Gauge(768, wwAutoSize);
        const Point at = Screen(56 + c.x, 84 + 7);
        InputMouseMove(at);
        InputMouseButton(MouseButton::Right, true, at);
        Pump();
        EXPECT_EQ(gauge->Value(), c.expected);
        EXPECT_EQ(gauge->DragState(), 1);
        InputMouseButton(MouseButton::Right, false, at);
        Pump();
        delete gauge;
    }
}

TEST_F(DrawnControls, SwitchGridAndToggle) {
    auto* sw = new TSwitchSelector(panel);
    sw->SetNumCols(3);
    EXPECT_EQ(sw->NumCols(), 2);
    EXPECT_EQ(sw->NumRows(), 1);
    sw->SetNumRows(2);
    EXPECT_EQ(sw->NumCols(), 1);
    EXPECT_EQ(sw->Max(), 1);
    sw->SetBounds(40, 20, 41, 26);
    sw->SetDefaultValue(1);
    sw->SetValue(0);
    sw->SetCaptions({u"Off", u"On"});
    sw->QuickFont()->SetName("P_SmallBold");
    sw->QuickFont()->SetColor(12828601);
    sw->SetBorderColor(1447446);
    sw->SetTransparent(true);
    sw->SetParent(panel);
    EXPECT_EQ(sw->Color(), clWindow) << "the track's inside has a colour of its own";
    EXPECT_FALSE(sw->ParentColor());
    Click(46, 26); // on "Off" while "Off" is selected: the two-value toggle
    EXPECT_EQ(sw->Value(), 1);
    // The thumb is over the lower end now: light pixels at (6.5, 17.5) of the switch.
    EXPECT_TRUE(testing::Near(At(40 + 6, 20 + 17), 12828601, 40));
    EXPECT_TRUE(testing::Near(At(40 + 6, 20 + 6), TColor(ColorToRGB(clWindow)), 24));
}

} // namespace
} // namespace tandem

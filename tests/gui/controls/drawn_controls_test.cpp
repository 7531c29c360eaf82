// The drawn controls as controls, on the headless window system: a composition root panel in
// a host window holds them, input arrives as the window system's, pixels come from the
// composed window.
#include "gui/controls/quick_label.h"
#include "gui/controls/vector_bevel.h"

#include "framework/application.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "tests/gui/controls/paint_support.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tandem

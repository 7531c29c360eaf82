// The quick control base on the headless window system: composition of a root's subtree
// into one bitmap per paint pass, invalidation clipped to what shows, the flag word, fade,
// scaling and the context-menu target.
#include "gui/controls/composition.h"
#include "gui/controls/quick_controls.h"

#include "framework/application.h"
#include "framework/forms.h"
#include "platform/headless/headless.h"
#include "tests/text/golden_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tandem {
namespace {

// Handles the queued messages, paints among them; until it runs, an invalidation is just a pending
// area.
void Pump() {
    Application().ProcessMessages();
}

// A windowless block in one colour (0xAARRGGBB, premultiplied), or a disc of it when
// transparent; it counts its paints and remembers the clip of the last.
class Block : public TQuickGraphicControl {
public:
    Block(TWinControl* parent, Rect r, std::uint32_t c, bool transparent = false)
        : TQuickGraphicControl(parent), colour(c) {
        SetNoFlicker(true);
        SetTransparent(transparent);
        SetBounds(r.left, r.top, r.Width(), r.Height());
        SetParent(parent);
    }
    std::uint32_t colour;
    int paints = 0;
    TRect lastClip;
    // The assertion leaves Paint before the counter, so paints counts draws that had a bitmap. The
    // clip is in the block's own coordinates.
    void Paint() override {
        TDIB* dib = QuickCanvas()->DIB;
        ASSERT_NE(dib, nullptr);
        ++paints;
        lastClip = dib->ClipRect;
        // The half pixel puts the disc evenly on the pixel grid: at width 40 the centre is 19.5
        // and the radius 20, which spans pixels 0 to 39. The last argument halves the opacity.
        if (Transparent())
            dib->FillCircleAA(colour, Width() / 2.0f - 0.5f, Height() / 2.0f - 0.5f, 0,
                              Width() / 2.0f, 0.5f);
        else
            dib->FillRect({0, 0, Width(), Height()}, colour);
    }
};

class Panel : public TQuickCustomControl {
public:
    using TQuickCustomControl::TQuickCustomControl;
    std::uint32_t colour = 0xFF404040;
    int paints = 0, overlays = 0;
    std::vector<TRect> clips; // of each paint
    void Paint() override {
        TDIB* dib = QuickCanvas()->DIB;
        if (!dib) return;
        clips.push_back(dib->ClipRect);
        if (QuickCanvas()->Overlay) {
            // The overlay pass: a frame over everything.
            ++overlays;
            dib->FrameRect({0, 0, Width(), Height()}, 0xFFFFFFFF, 2, 256);
            return;
        }
        ++paints;
        dib->FillRect({0, 0, Width(), Height()}, colour);
    }
};

// Each test gets a fresh panel in a foreign host window and adds blocks to it, later ones on top.
// Image and At pump before they read the result; Pending reads the area that still waits for a
// paint, so it must be asked before them.
class Composition : public ::testing::Test {
protected:
    void SetUp() override {
        host = HeadlessCreateForeignWindow({100, 100, 400, 300});
        panel = new Panel(nullptr);
        panel->SetQuickOptions(panel->QuickOptions() | QuickOption::NoFlicker |
                               QuickOption::CompositionRoot);
        panel->SetBounds(0, 0, 120, 80);
        panel->SetParentWindow(host);
        Pump();
    }
    // The panel goes before the window that hosts it, and the last pump handles what both leave in
    // the queue before the next test.
    void TearDown() override {
        delete panel;
        HeadlessDestroyForeignWindow(host);
        Pump();
    }
    testing::Pixels Image() {
        Pump();
        PixelImage img = ComposeWindow(panel->Handle());
        testing::Pixels p(img.width, img.height);
        std::memcpy(p.data(), img.pixels.data(), img.pixels.size() * 4);
        return p;
    }
    std::uint32_t At(int x, int y) {
        Pump();
        return ComposeWindow(panel->Handle()).At(x, y);
    }
    // The panel's pending update area after the invalidations so far.
    Rect Pending() {
        // Does not pump, since a paint would empty the area. Asking leaves the area pending, and
        // the false asks for no background erase.
        Rect r;
        GetUpdateRect(panel->Handle(), &r, false);
        return r;
    }
    HWND host = 0;
    Panel* panel = nullptr;
};

TEST_F(Composition, TransparentControlOverAnOpaqueOneMatchesGolden) {
    // What it shows: a red block, a translucent white disc over its right half and the grey
    // panel, and a blue block that covers part of the disc.
    auto* red = new Block(panel, {10, 10, 60, 50}, 0xFFC00000);
    // Its centre is 60, 40, the first column right of the red block, whose right edge is
    // exclusive. That pixel therefore blends with the panel, and 50, 40 with the red block.
    auto* disc = new Block(panel, {40, 20, 80, 60}, 0xFFFFFFFF, true);
    auto* blue = new Block(panel, {70, 40, 110, 70}, 0xFF0000C0);
    EXPECT_TRUE(MatchesGolden("transparent_over_opaque", Image(), 0));
    EXPECT_EQ(At(20, 20), 0xFFC00000u);
    // Opacity 0.5: (old × 128 + 0xFF × 128) >> 8 in each channel.
    EXPECT_EQ(At(60, 40), 0xFF9F9F9Fu) << "over the grey panel";
    EXPECT_EQ(At(50, 40), 0xFFDF7F7Fu) << "over the red block";
    EXPECT_EQ(At(75, 45), 0xFF0000C0u) << "the opaque block on top";
    (void)red;
    (void)disc;
    (void)blue;
}

TEST_F(Composition, PaintAlphaBlendsAndItsCrossingsRelayTheList) {
    auto* green = new Block(panel, {20, 20, 60, 60}, 0xFF00FF00);
    Image();
    EXPECT_EQ(green->paints, 1);
    const int panelPaints = panel->paints;
    green->SetPaintAlpha(128);
    EXPECT_FALSE(PaintListMatches(*panel)) << "256 → 128 makes the list stale";
    // (0x40 × 128 + 0xFF × 128) >> 8 = 0x9F for green, 0x40 × 128 >> 8 = 0x20 for the others.
    EXPECT_EQ(At(30, 30), 0xFF209F20u);
    EXPECT_GT(panel->paints, panelPaints) << "what lies beneath is painted now";
    EXPECT_TRUE(MatchesGolden("paint_alpha_128", Image(), 0));
    green->SetPaintAlpha(0);
    EXPECT_EQ(At(30, 30), 0xFF404040u) << "at 0 not drawn";
    const int paints = green->paints;
    green->SetPaintAlpha(255);
    EXPECT_FALSE(PaintListMatches(*panel));
    // 255 is still translucent, as 256 is the opaque value, so a trace of the panel is mixed in:
    // (0x40 × 1 + 0xFF × 255) >> 8 = 0xFE for green, and 0x40 >> 8 = 0 for the others.
    EXPECT_EQ(At(30, 30), 0xFF00FE00u);
    EXPECT_GT(green->paints, paints);
}

TEST_F(Composition, TwoChildrenInvalidatedSeparatelyRepaintOnlyThemselves) {
    auto* a = new Block(panel, {10, 10, 40, 40}, 0xFFFF0000);
    auto* b = new Block(panel, {60, 20, 100, 60}, 0xFF0000FF);
    Image();
    ASSERT_EQ(a->paints, 1);
    ASSERT_EQ(b->paints, 1);

    a->colour = 0xFFFFFF00;
    a->Invalidate();
    EXPECT_EQ(Pending(), (Rect{10, 10, 40, 40}));
    Image();
    EXPECT_EQ(a->paints, 2);
    EXPECT_EQ(b->paints, 1);
    EXPECT_EQ(a->lastClip, (TRect{0, 0, 30, 30})) << "its own bounds only";

    b->colour = 0xFF00FFFF;
    // The rectangle is in the block's coordinates, so on the panel it starts at 60, 20. Paint
    // fills the whole block in cyan, but the clip lets just this corner change.
    b->InvalidateRect({0, 0, 10, 10});
    EXPECT_EQ(Pending(), (Rect{60, 20, 70, 30}));
    testing::Pixels after = Image();
    EXPECT_EQ(b->paints, 2);
    EXPECT_EQ(a->paints, 2);
    EXPECT_EQ(b->lastClip, (TRect{0, 0, 10, 10}));
    // What it shows: the yellow block, and the blue one cyan in its top-left corner only.
    EXPECT_TRUE(MatchesGolden("two_children_invalidated", after, 0));
}

TEST_F(Composition, AControlCoveredByAnOpaqueSiblingIsNeverPainted) {
    auto* under = new Block(panel, {20, 20, 50, 50}, 0xFFFF0000);
    auto* over = new Block(panel, {10, 10, 60, 60}, 0xFF00FF00);
    Image();
    EXPECT_EQ(under->paints, 0);
    EXPECT_EQ(over->paints, 1);
    under->Invalidate();
    EXPECT_EQ(Pending(), Rect{}) << "nothing of it shows: nothing to repaint";
    Image();
    EXPECT_EQ(under->paints, 0);
    // Made translucent, the cover hides nothing: the one beneath shows through.
    over->SetPaintAlpha(128);
    Image();
    EXPECT_EQ(under->paints, 1);
}

// A container that composes without a paint list (not a composition root) paints its
// background only where no opaque child covers it; a transparent child still gets what lies
// beneath.
TEST(QuickControl, WithoutAPaintListTheBackgroundSkipsOpaqueChildren) {
    HWND host = HeadlessCreateForeignWindow({100, 100, 400, 300});
    auto* panel = new Panel(nullptr);
    panel->SetQuickOptions(panel->QuickOptions() | QuickOption::NoFlicker);
    panel->SetBounds(0, 0, 120, 80);
    panel->SetParentWindow(host);
    auto* opaque = new Block(panel, {20, 20, 60, 60}, 0xFF00FF00);
    auto* disc = new Block(panel, {70, 20, 110, 60}, 0xFFFFFFFF, true);
    Pump();
    ASSERT_EQ(panel->QuickCanvas()->ExistingPaintList(), nullptr);
    panel->clips.clear();
    panel->Invalidate();
    Pump();
    ASSERT_FALSE(panel->clips.empty());
    const TRect covered{20, 20, 60, 60};
    int area = 0;
    for (const TRect& c : panel->clips) {
        const TRect cut{std::max(c.Left, covered.Left), std::max(c.Top, covered.Top),
                        std::min(c.Right, covered.Right), std::min(c.Bottom, covered.Bottom)};
        EXPECT_TRUE(cut.IsEmpty()) << c.Left << "," << c.Top << "," << c.Right << "," << c.Bottom;
        area += (c.Right - c.Left) * (c.Bottom - c.Top);
    }
    EXPECT_EQ(area, 120 * 80 - 40 * 40) << "the rest of the background, each pixel once";
    PixelImage img = ComposeWindow(panel->Handle());
    EXPECT_EQ(img.At(40, 40), 0xFF00FF00u);
    EXPECT_EQ(img.At(5, 5), 0xFF404040u);
    EXPECT_EQ(img.At(90, 40), 0xFF9F9F9Fu) << "the disc over the panel";
    EXPECT_GT(opaque->paints, 0);
    EXPECT_GT(disc->paints, 0);
    delete panel;
    HeadlessDestroyForeignWindow(host);
    Pump();
}

TEST_F(Composition, AnOverlayPassPaintsTheContainerOverItsChildren) {
    auto* block = new Block(panel, {0, 0, 40, 40}, 0xFFFF0000);
    panel->SetQuickOptions(panel->QuickOptions() | QuickOption::PaintOverlay);
    Image();
    // The frame is two pixels thick, so 0, 0 and 1, 1 fall on it while 5, 5 shows the block.
    EXPECT_EQ(At(0, 0), 0xFFFFFFFFu) << "the frame over the block";
    EXPECT_EQ(At(5, 5), 0xFFFF0000u);
    EXPECT_GE(panel->overlays, 1);
    // Taken after the earlier paints are done, so that the one invalidation has to account for
    // exactly one more pass.
    const int overlays = panel->overlays;
    block->Invalidate();
    Image();
    EXPECT_EQ(panel->overlays, overlays + 1) << "a child's change paints the overlay again";
    EXPECT_EQ(At(1, 1), 0xFFFFFFFFu);
}

TEST_F(Composition, MovingAControlRepaintsWhereItWasAndWhereItGoes) {
    auto* block = new Block(panel, {10, 10, 30, 30}, 0xFFFF0000);
    Image();
    // The arguments are left, top, width and height, so the block now spans 70 to 90 by 40 to 60.
    // Its old place must be repainted too, or red would stay at 15, 15.
    block->SetBounds(70, 40, 20, 20);
    EXPECT_EQ(At(15, 15), 0xFF404040u);
    EXPECT_EQ(At(75, 45), 0xFFFF0000u);
    block->Hide();
    EXPECT_EQ(At(75, 45), 0xFF404040u);
}

// ---- without a composition root -------------------------------------------------------

TEST(QuickControl, TransparentControlOnAPlainFormShowsTheFormBeneath) {
    auto* form = new TForm(nullptr);
    // Without a border the client area starts at the window's corner, so image and control
    // coordinates agree.
    form->BorderStyle = TFormBorderStyle::bsNone;
    form->SetBounds(100, 100, 100, 60);
    form->SetColor(clWhite);
    auto* disc = new Block(form, {10, 10, 50, 50}, 0xFF000080, true);
    // A transparent control with no composition above it paints its parent's background
    // into its own bitmap first.
    form->Show();
    Pump();
    PixelImage img = ComposeWindow(form->Handle());
    // Red and green give (0xFF × 128) >> 8 = 0x7F, blue (0xFF × 128 + 0x80 × 128) >> 8 = 0xBF.
    EXPECT_EQ(img.At(30, 30), 0xFF7F7FBFu) << "half the disc's blue over white";
    EXPECT_EQ(img.At(11, 11), 0xFFFFFFFFu) << "outside the disc: the form's white";
    EXPECT_EQ(disc->paints, 1);
    delete form;
    Pump();
}

// ---- the flag word, scaling, fade, context menus --------------------------------------

TEST(QuickControl, QuickOptionsStartValuesAndTheTransparentSwap) {
    TQuickGraphicControl windowless(nullptr);
    TQuickCustomControl windowed(nullptr);
    EXPECT_EQ(windowless.QuickOptions(), 0x600u);
    EXPECT_EQ(windowed.QuickOptions(), 0x200u);
    EXPECT_EQ(windowless.QuickCanvas()->Options, 0x600u);
    EXPECT_TRUE(windowless.ControlStyle & csOpaque);
    // Transparency is bit 0x8 of the word: 0x600 becomes 0x608, the two style bits swap, and the
    // canvas carries the same word.
    windowless.SetTransparent(true);
    EXPECT_FALSE(windowless.ControlStyle & csOpaque);
    EXPECT_TRUE(windowless.ControlStyle & csQuickTransparent);
    EXPECT_EQ(windowless.QuickCanvas()->Options, 0x608u);
    windowless.SetTransparent(false);
    EXPECT_TRUE(windowless.ControlStyle & csOpaque);
    EXPECT_FALSE(windowless.ControlStyle & csQuickTransparent);
    // Writing the whole word has to set the style bit as well, because 0x218 contains 0x8.
    SetQuickOptions(&windowed, 0x218);
    EXPECT_EQ(GetQuickOptions(&windowed), 0x218u);
    EXPECT_TRUE(windowed.ControlStyle & csQuickTransparent);
    TControl plain(nullptr);
    SetQuickOptions(&plain, 0x1);
    EXPECT_EQ(GetQuickOptions(&plain), 0u);
}

TEST(QuickControl, HotMarginsGrowTheClientRectangle) {
    TQuickGraphicControl c(nullptr);
    c.SetBounds(0, 0, 40, 20);
    c.Margins()->SetBounds(2, 2, 2, 2);
    EXPECT_EQ(c.GetClientRect(), (Rect{0, 0, 40, 20}));
    // With the flag off the margins changed nothing. Now each pushes its edge outwards, to 0 − 2
    // on the left and 40 + 2 on the right, and later changes of margin or size must recompute the
    // rectangle.
    c.SetHotMargins(true);
    EXPECT_EQ(c.GetClientRect(), (Rect{-2, -2, 42, 22}));
    c.Margins()->SetLeft(5);
    EXPECT_EQ(c.GetClientRect(), (Rect{-5, -2, 42, 22}));
    c.SetBounds(0, 0, 50, 20);
    EXPECT_EQ(c.GetClientRect(), (Rect{-5, -2, 52, 22}));
}

TEST(QuickControl, HitTestFollowsSolidAndWithPreciseHitTestTheShape) {
    // A round control: with PreciseHitTest its corners let the pointer through.
    struct Round : TQuickGraphicControl {
        using TQuickGraphicControl::TQuickGraphicControl;
        bool HitTestShape(int x, int y) override {
            // A disc of radius 5 about 5, 5: the corner 0, 0 gives 25 + 25 = 50, which is not
            // below 25.
            return (x - 5) * (x - 5) + (y - 5) * (y - 5) < 25;
        }
    } c(nullptr);
    c.SetBounds(0, 0, 10, 10);
    EXPECT_EQ(c.Perform(CM_HITTEST, 0, MakeLParam(5, 5)), HTCLIENT);
    EXPECT_EQ(c.Perform(CM_HITTEST, 0, MakeLParam(0, 0)), HTCLIENT);
    c.SetPreciseHitTest(true);
    EXPECT_EQ(c.Perform(CM_HITTEST, 0, MakeLParam(0, 0)), 0);
    EXPECT_EQ(c.Perform(CM_HITTEST, 0, MakeLParam(5, 5)), HTCLIENT);
    c.SetSolid(false);
    EXPECT_EQ(c.Perform(CM_HITTEST, 0, MakeLParam(5, 5)), 0);
}

TEST(QuickControl, ChangeScaleKeepsTheQuickFontWithinItsLimits) {
    // Heights are held between 1 and 1000: 900 × 3 / 2 = 1350 becomes 1000, and 2 / 3 becomes 1.
    // Bounds are scaled and rounded edge by edge: at 1 / 3 the left edge 10 gives 3 and the right
    // edge 50 gives 17, a width of 14, where scaling the width 40 alone would give 13.
    struct Case {
        float height;
        int m, d;
        float expect;
        Rect bounds;
    } cases[] = {{900, 3, 2, 1000, {15, 30, 75, 60}},
                 {12, 3, 2, 18, {15, 30, 75, 60}},
                 {2, 1, 3, 1, {3, 7, 17, 13}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        TQuickGraphicControl control(nullptr);
        control.SetBounds(10, 20, 40, 20);
        control.QuickFont()->SetHeight(c.height);
        control.ParentFont = false;
        control.ChangeScale(c.m, c.d);
        EXPECT_EQ(control.QuickFont()->Height(), c.expect);
        EXPECT_EQ(control.BoundsRect(), c.bounds);
        EXPECT_EQ(control.GetClientRect(), (Rect{0, 0, c.bounds.Width(), c.bounds.Height()}));
    }
}

TEST(QuickControl, ReEnablingAnEnabledControlDoesNotFade) {
    auto* host = new TForm(nullptr);
    host->SetBounds(0, 0, 50, 50);
    host->Show();
    TQuickGraphicControl c(nullptr);
    c.SetParent(host);
    c.StartFade(false); // level 0 becomes −0.0: still the opaque end
    EXPECT_EQ(c.PaintAlpha, 256);
    c.FadeStep();
    EXPECT_EQ(c.PaintAlpha, 256);
    c.StartFade(true);
    // The step limit turns a fade that does not finish into a failed expectation instead of a
    // hang. Level 1 is the dimmed end, with an alpha of 100.
    for (int i = 0; i < 200 && c.FadeLevel() < 1; ++i)
        c.FadeStep();
    EXPECT_EQ(c.FadeLevel(), 1.0f);
    EXPECT_EQ(c.PaintAlpha, 100);
    c.StartFade(false);
    // A level of −0.0 ends the loop as well, because it compares equal to 0.
    for (int i = 0; i < 200 && c.FadeLevel() != 0; ++i)
        c.FadeStep();
    EXPECT_EQ(c.PaintAlpha, 256);
    // The control is on the stack, so it leaves the form before the form is deleted and is not
    // among its children then.
    c.SetParent(nullptr);
    delete host;
}

TEST(QuickControl, OnlyTheLastRightClickedQuickControlOpensAContextMenu) {
    TQuickGraphicControl a(nullptr), b(nullptr);
    int menus = 0;
    a.OnContextPopup = b.OnContextPopup = [&](TObject*, Point, bool& handled) {
        ++menus;
        handled = true;
    };
    // The right press makes a the remembered target. Next b answers 1 without calling its handler,
    // and a, asked after it, does call its own.
    a.Perform(WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_EQ(b.Perform(WM_CONTEXTMENU, 0, 0), 1) << "answered as handled";
    EXPECT_EQ(menus, 0);
    a.Perform(WM_CONTEXTMENU, 0, 0);
    EXPECT_EQ(menus, 1);
}

} // namespace
} // namespace tandem

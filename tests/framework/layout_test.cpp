// Anchors, margins and padding, and auto-sizing of the controls.
#include "tests/framework/fixture.h"

namespace tandem {
namespace {

using namespace test;

// Adds a panel as large as the form's area, so that tests can resize a parent without touching the
// window.
class Layout : public Framework {
protected:
    void SetUp() override {
        Framework::SetUp();
        panel = new TCustomControl(form);
        panel->SetBounds(0, 0, 200, 100);
        panel->SetParent(form);
    }
    // Takes edges and passes on a width and height: {20, 30, 60, 50} becomes 40 x 20. The form
    // owns the child whatever its parent, so tests need not free it.
    TControl* Child(const Rect& r, TWinControl* parent = nullptr) {
        auto* c = new TGraphicControl(form);
        c->SetBounds(r.left, r.top, r.Width(), r.Height());
        c->SetParent(parent ? parent : panel);
        return c;
    }
    TCustomControl* panel = nullptr;
};

// A 40 x 20 child at (20, 30) in a 200 x 100 panel that grows to 260 x 140.
TEST_F(Layout, AnchoredChildrenKeepTheirDistancesWhenTheParentResizes) {
    struct Case {
        const char* anchors;
        TAnchors a;
        // Edges after the panel has grown by 60 and 40. An anchor to the right alone moves the
        // child, 20 + 60 = 80; left and right together widen it, 40 + 60 = 100. With no anchors
        // the centre moves in proportion: x 40 of 200 becomes 52 of 260, so left is 52 - 20 = 32;
        // y 40 of 100 becomes 56 of 140, so top is 56 - 10 = 46.
        Rect grown;
    } cases[] = {
        {"left top", akLeft | akTop, {20, 30, 60, 50}},
        {"right", akRight | akTop, {80, 30, 120, 50}},
        {"left right", akLeft | akRight | akTop, {20, 30, 120, 50}},
        {"top bottom", akLeft | akTop | akBottom, {20, 30, 60, 90}},
        {"right bottom", akRight | akBottom, {80, 70, 120, 90}},
        {"all", akLeft | akTop | akRight | akBottom, {20, 30, 120, 90}},
        {"none: the centre keeps its proportion", 0, {32, 46, 72, 66}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchors);
        panel->SetBounds(0, 0, 200, 100);
        TControl* child = Child({20, 30, 60, 50});
        // Anchors are set while the panel has its first size, because the distances to keep are
        // those at this moment.
        child->SetAnchors(c.a);
        panel->SetBounds(0, 0, 260, 140);
        EXPECT_EQ(child->BoundsRect(), c.grown);
        panel->SetBounds(0, 0, 200, 100);
        EXPECT_EQ(child->BoundsRect(), (Rect{20, 30, 60, 50})) << "back without drift";
        // Each case starts with a panel that has no child from the case before.
        child->Free();
    }
}

TEST_F(Layout, AnchorsMeasureFromWhereTheControlWasLastPlaced) {
    // The gap to the right edge is 200 - 190 = 10, so at a width of 300 the left edge is 300 - 10
    // - 40 = 250.
    TControl* child = Child({150, 30, 190, 50});
    child->SetAnchors(akRight | akTop);
    panel->SetBounds(0, 0, 300, 100);
    EXPECT_EQ(child->Left(), 250);
    // Placing the child renews its distances: the right edge is now at 140, a gap of 160. At a
    // width of 200 the right edge is at 40 and the left one at 0.
    child->SetLeft(100); // placed by hand in the wide panel
    panel->SetBounds(0, 0, 200, 100);
    EXPECT_EQ(child->Left(), 0);
    // Gaps of 10 on both sides leave 100 - 20 = 80.
    auto* stretch = Child({10, 10, 190, 20});
    stretch->SetAnchors(akLeft | akRight);
    panel->SetBounds(0, 0, 100, 100);
    EXPECT_EQ(stretch->Width(), 80);
    // The gaps alone need 20, more than the panel has, so the width stops at 0. That 0 must not
    // become the new starting point, or the 180 below could not come back.
    panel->SetBounds(0, 0, 10, 100);
    EXPECT_EQ(stretch->Width(), 0) << "never negative";
    panel->SetBounds(0, 0, 200, 100);
    EXPECT_EQ(stretch->Width(), 180);
}

// Scaling moves and sizes the children by itself; the anchors must not add the panel's
// growth on top of it.
TEST_F(Layout, ScalingTheParentDoesNotMoveAnchoredChildrenTwice) {
    TControl* right = Child({140, 30, 180, 50});
    right->SetAnchors(akRight | akBottom);
    TControl* stretch = Child({10, 60, 190, 70});
    stretch->SetAnchors(akLeft | akRight | akTop);
    // Everything grows by half: the right child's edges 140 and 180 become 210 and 270. If the
    // anchors also answered the panel's growth of 100, its left edge would end at 310.
    panel->ScaleBy(3, 2);
    EXPECT_EQ(panel->BoundsRect(), (Rect{0, 0, 300, 150}));
    EXPECT_EQ(right->BoundsRect(), (Rect{210, 45, 270, 75}));
    EXPECT_EQ(stretch->BoundsRect(), (Rect{15, 90, 285, 105}));
    // The scaled gap on the right is 300 - 270 = 30 and the scaled width 60, so the left edge is
    // 330 - 30 - 60 = 240.
    panel->SetBounds(0, 0, 330, 150);
    EXPECT_EQ(right->Left(), 240) << "and they follow from their scaled places";
    EXPECT_EQ(stretch->Width(), 300);
}

TEST_F(Layout, PaddingAndMarginsKeepSpaceAroundAlignedChildren) {
    panel->Padding()->SetBounds(5, 6, 7, 8);
    TControl* top = Child({0, 0, 10, 10});
    top->Margins()->SetBounds(1, 2, 3, 4);
    top->SetAlignWithMargins(true);
    top->SetAlign(alTop);
    TControl* rest = Child({0, 0, 10, 10});
    rest->Margins()->SetBounds(9, 9, 9, 9); // not used: AlignWithMargins is off
    rest->SetAlign(alClient);
    // The padding leaves 5..193 by 6..92. The margins of the top child take 1, 2 and 3 off its
    // left, top and right, giving 6, 8 and 190, and its height stays 10. The other child begins
    // below the bottom margin, at 18 + 4 = 22.
    EXPECT_EQ(top->BoundsRect(), (Rect{6, 8, 190, 18}));
    EXPECT_EQ(rest->BoundsRect(), (Rect{5, 22, 193, 92}));

    top->Margins()->SetTop(0);
    EXPECT_EQ(top->Top(), 6) << "a margin change aligns again";
    // The top child now ends at 6 + 10 = 16, and its bottom margin of 4 still counts.
    EXPECT_EQ(rest->Top(), 20);
    panel->Padding()->SetLeft(0);
    EXPECT_EQ(rest->Left(), 0) << "a padding change too";
    top->Margins()->SetBounds(-5, -1, 0, 0);
    EXPECT_EQ(top->Margins()->Left(), 0) << "negative margins are none";
    EXPECT_EQ(top->BoundsRect(), (Rect{0, 6, 193, 16}));
}

TEST_F(Layout, AutoSizedPanelTakesTheExtentOfItsChildrenAndPadding) {
    panel->Padding()->SetBounds(0, 0, 4, 6);
    Child({10, 10, 60, 30});
    TControl* second = Child({30, 40, 50, 60});
    Child({0, 0, 10, 10})->SetAlign(alClient); // follows the panel, never sizes it
    panel->SetAutoSize(true);
    // The farthest right edge is 60 and the farthest bottom edge is 60; the padding adds 4 and 6.
    // Counting the client-aligned child would tie the panel's size to itself.
    EXPECT_EQ(panel->BoundsRect(), (Rect{0, 0, 64, 66}));
    // The second child now reaches 30 + 60 = 90 and 40 + 10 = 50, so the panel becomes 94 x 56.
    second->SetBounds(30, 40, 60, 10);
    EXPECT_EQ(panel->BoundsRect(), (Rect{0, 0, 94, 56}));
    // A hidden child does not count, which leaves the first one: 60 + 4 by 30 + 6.
    second->Hide();
    EXPECT_EQ(panel->BoundsRect(), (Rect{0, 0, 64, 36}));
    Child({0, 0, 100, 100});
    EXPECT_EQ(panel->BoundsRect(), (Rect{0, 0, 104, 106}));
    panel->SetAutoSize(false);
    second->Show();
    EXPECT_EQ(panel->BoundsRect(), (Rect{0, 0, 104, 106})) << "off: the size stays";
}

TEST_F(Layout, CaptionChangesAreToldAndAutoSizeMeasuresAgain) {
    class Text : public TGraphicControl {
    public:
        using TGraphicControl::TGraphicControl;

    protected:
        // Reports a size that depends on the caption alone, so the results can be reckoned: "FREQ"
        // gives 4 * 7 = 28 by 12, and "CENTER" gives 42.
        bool CanAutoSize(int& w, int& h) override {
            w = 7 * int(Caption().size());
            h = 12;
            return true;
        }
    };
    auto* text = new Text(form);
    text->SetBounds(5, 5, 1, 1);
    text->SetParent(panel);
    text->SetCaption(u"FREQ");
    EXPECT_EQ(text->BoundsRect(), (Rect{5, 5, 6, 6})) << "no auto-size yet";
    // Switching it on measures at once, without waiting for the next caption.
    text->SetAutoSize(true);
    EXPECT_EQ(text->BoundsRect(), (Rect{5, 5, 33, 17}));
    text->SetCaption(u"CENTER");
    EXPECT_EQ(text->Width(), 42);

    form->SetCaption(u"Filter \u00e9");
    EXPECT_EQ(GetWindowText(form->Handle()), "Filter \xc3\xa9") << "a window's title follows";
    // This form is never shown, and its caption is set before the test asks for the handle.
    auto* later = new TForm(nullptr);
    later->SetCaption(u"Made later");
    EXPECT_EQ(GetWindowText(later->Handle()), "Made later") << "and a new window has it";
    delete later;
}

} // namespace
} // namespace tandem

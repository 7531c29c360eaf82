// Controls, windowed controls and forms on the headless window system.
#include "tests/framework/fixture.h"

namespace tandem {
namespace {

using namespace test;

// The child covers x 20 to 59 and y 30 to 49 on the form; its right and bottom edges are
// exclusive, so (60, 50) already shows the form.
TEST_F(Framework, WindowlessChildPaintsAtItsPlaceOnItsParent) {
    PixelImage img = ComposeWindow(form->Handle());
    EXPECT_EQ(img.At(5, 5), 0xFFFFFFFFu) << "the form's colour";
    EXPECT_EQ(img.At(20, 30), 0xFFFF0000u);
    EXPECT_EQ(img.At(59, 49), 0xFFFF0000u);
    EXPECT_EQ(img.At(60, 50), 0xFFFFFFFFu) << "clipped to the child";
    spot->fill = 0x00FF00;
    // Invalidate only asks for a repaint, and Pump lets it happen before the window is composed
    // again.
    spot->Invalidate();
    Pump();
    EXPECT_EQ(ComposeWindow(form->Handle()).At(30, 40), 0xFF00FF00u);
}

TEST_F(Framework, MouseReachesTheWindowlessChildInItsOwnCoordinates) {
    // Screen coordinates: the form's client area starts at (100, 100) and the child at (20, 30) in
    // it, so 125 - 100 - 20 and 135 - 100 - 30 both give 5. The click comes before the up event.
    Click({125, 135});
    EXPECT_EQ(spot->events,
              (std::vector<std::string>{"move 5,5", "down 0 5,5", "click", "up 0 5,5"}));
}

TEST_F(Framework, PressedChildKeepsTheMouseUntilRelease) {
    Press({125, 135});
    EXPECT_TRUE(spot->MouseCapture());
    // Capture keeps the child as the target and the position stays relative to it: 350 - 120 = 230
    // and 190 - 130 = 60, well past its own size.
    Release({350, 190}); // outside the child and the form
    EXPECT_EQ(spot->events.back(), "up 0 230,60");
    EXPECT_EQ(std::count(spot->events.begin(), spot->events.end(), "click"), 0)
        << "released outside";
    EXPECT_FALSE(spot->MouseCapture());
    EXPECT_EQ(GetCapture(), 0);
}

TEST_F(Framework, HintFollowsThePointerThroughTheApplication) {
    // The bar splits the text into a short and a long part; the application's Hint reports the
    // long one.
    spot->Hint = u"Short|Frequency of the filter";
    int changes = 0;
    Application().OnHint = [&] { ++changes; };
    InputMouseMove({125, 135});
    Pump();
    EXPECT_EQ(Application().Hint(), u"Frequency of the filter");
    EXPECT_EQ(Application().HintControl, spot);
    // This point is on the form but left of and above the child, so the hint clears. Setting and
    // clearing make the two changes counted below.
    InputMouseMove({105, 105});
    Pump();
    EXPECT_EQ(Application().Hint(), u"");
    EXPECT_EQ(Application().HintControl, nullptr);
    EXPECT_EQ(changes, 2);
}

TEST_F(Framework, ControlFreedFromItsOwnClickHandlerIsGoneAfterwards) {
    spot->OnClick = nullptr;
    auto* victim = new TGraphicControl(form);
    victim->SetBounds(100, 10, 30, 30);
    victim->SetParent(form);
    victim->Hint = u"going";
    bool freedInside = false;
    victim->OnClick = [&](TObject* sender) {
        // The control is still inside its own event here, so the freeing has to wait until the
        // handler and the code that called it have returned.
        static_cast<TControl*>(sender)->Free();
        freedInside = true;
    };
    // On the form this is (110, 15), inside the victim's 30 by 30 square at (100, 10). Afterwards
    // the fixture's child is the one control left.
    Click({210, 115});
    EXPECT_TRUE(freedInside);
    EXPECT_EQ(form->ControlCount(), 1);
    EXPECT_EQ(Application().HintControl, nullptr);
    Click({210, 115}); // nothing there any more
}

TEST_F(Framework, WindowedControlFreedFromItsOwnMessageGoesOnceWithItsWindow) {
    class Closer : public TCustomControl {
    public:
        using TCustomControl::TCustomControl;
        int destroys = 0;
        void WndProc(TMessage& m) override {
            // The object must outlive this call, since the base procedure and the second Free
            // below still use it. Destruction is put off until the outermost window procedure
            // returns.
            if (m.Msg == WM_USER) Free(); // while its own window procedure runs
            if (m.Msg == WM_DESTROY) ++destroys;
            TCustomControl::WndProc(m);
            if (m.Msg == WM_USER) Free(); // again, still inside
        }
    };
    auto* c = new Closer(form);
    c->SetBounds(0, 0, 10, 10);
    c->SetParent(form);
    // Saved as a plain value, because c is gone once the message has been handled and must not be
    // touched again. SendMessage returns only after the handling, so no pump is needed.
    const HWND h = c->Handle();
    SendMessage(h, WM_USER, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(form->ControlCount(), 1);
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0) << "a message to the gone window goes nowhere";
}

TEST_F(Framework, KeysGoToTheFocusedControlAndConsumedOnesStop) {
    auto* edit = new TCustomControl(form);
    edit->SetBounds(100, 50, 50, 20);
    edit->SetParent(form);
    edit->SetFocus();
    EXPECT_TRUE(edit->Focused());
    std::vector<std::uint16_t> keys;
    std::u16string typed;
    edit->OnKeyDown = [&](TObject*, std::uint16_t& key, TShiftState) {
        keys.push_back(key);
        // Setting the key to 0 marks it as consumed.
        if (key == VK_ESCAPE) key = 0;
    };
    edit->OnKeyPress = [&](TObject*, char16_t& ch) { typed += ch; };
    // With KeyPreview the form sees each key before the focused control. Its handler leaves the
    // key as it is, so both keys still reach the edit, and both count as previewed.
    form->KeyPreview = true;
    int previewed = 0;
    form->OnKeyDown = [&](TObject*, std::uint16_t&, TShiftState) { ++previewed; };
    InputKey('Q', true, U'q');
    InputKey('Q', false);
    InputKey(VK_ESCAPE, true);
    InputKey(VK_ESCAPE, false);
    Pump();
    EXPECT_EQ(keys, (std::vector<std::uint16_t>{'Q', VK_ESCAPE}));
    EXPECT_EQ(typed, u"q");
    EXPECT_EQ(previewed, 2);
}

TEST_F(Framework, ReflectedKeyNotificationComesFirstAndMayConsume) {
    class Reflecting : public TCustomControl {
    public:
        using TCustomControl::TCustomControl;
        int reflected = 0;
        void WndProc(TMessage& m) override {
            // A nonzero Result consumes the key before WM_KEYDOWN is handled. F2 is consumed and
            // F3 let through, so two notifications lead to one OnKeyDown.
            if (m.Msg == CN_KEYDOWN) {
                ++reflected;
                m.Result = m.WParam == VK_F1 + 1 ? 1 : 0;
                return;
            }
            TCustomControl::WndProc(m);
        }
    };
    auto* c = new Reflecting(form);
    c->SetBounds(0, 0, 10, 10);
    c->SetParent(form);
    c->SetFocus();
    int keyDowns = 0;
    c->OnKeyDown = [&](TObject*, std::uint16_t&, TShiftState) { ++keyDowns; };
    InputKey(VK_F1 + 1, true);
    InputKey(VK_F1 + 2, true);
    Pump();
    EXPECT_EQ(c->reflected, 2);
    EXPECT_EQ(keyDowns, 1) << "the consumed key never reached WM_KEYDOWN";
    InputKey(VK_F1 + 1, false);
    InputKey(VK_F1 + 2, false);
}

TEST_F(Framework, PanelMovesBetweenAForeignWindowAndItsFormAndSurvivesTheHostClosing) {
    auto* panel = new TCustomControl(form);
    panel->SetBounds(0, 0, 60, 40);
    panel->SetParent(form);
    const HWND inForm = panel->Handle();
    // A window the framework does not own stands in for another program's host.
    HWND host = HeadlessCreateForeignWindow({500, 500, 700, 700});

    // Out of the form into the host window: a new window, a child of the host's.
    panel->SetParent(nullptr);
    // The saved handle is tested, not the panel's current one, because the old window itself must
    // be gone.
    EXPECT_FALSE(IsWindow(inForm));
    panel->SetParentWindow(host);
    ASSERT_TRUE(panel->HandleAllocated());
    EXPECT_EQ(GetParent(panel->Handle()), host);
    EXPECT_TRUE(IsWindowVisible(panel->Handle()));

    // Back under the form's window: the same window moves.
    const HWND inHost = panel->Handle();
    // Moving between two parent windows keeps the handle, unlike the earlier step through no
    // parent at all, which destroyed the window.
    panel->SetParentWindow(form->Handle());
    EXPECT_EQ(panel->Handle(), inHost);
    EXPECT_EQ(GetParent(inHost), form->Handle());

    // Into the host again, then the host goes away with the panel's window in it.
    panel->SetParentWindow(host);
    // Copied while the window lives, so that the old value can still be tested after the host has
    // taken it down.
    const HWND again = panel->Handle();
    HeadlessDestroyForeignWindow(host);
    EXPECT_FALSE(IsWindow(again));
    EXPECT_FALSE(panel->HandleAllocated()) << "the control heard its window go";
    panel->SetParentWindow(form->Handle());
    EXPECT_TRUE(IsWindow(panel->Handle())) << "and makes a new one when asked";
}

TEST_F(Framework, PanelGivenADestroyedParentWindowFailsClearlyAndStaysUsable) {
    auto* panel = new TCustomControl(form);
    panel->SetBounds(0, 0, 60, 40);
    HWND host = HeadlessCreateForeignWindow({500, 500, 700, 700});
    HeadlessDestroyForeignWindow(host);
    // The stale handle must be refused without leaving a half-made window behind, so that a later
    // call with a live parent works as usual.
    EXPECT_THROW(panel->SetParentWindow(host), std::runtime_error);
    EXPECT_FALSE(panel->HandleAllocated());
    panel->SetParentWindow(form->Handle());
    EXPECT_EQ(GetParent(panel->Handle()), form->Handle());
}

TEST_F(Framework, FontsFollowTheParentUntilSetOwn) {
    auto* panel = new TCustomControl(form);
    panel->SetParent(form);
    auto* child = new TGraphicControl(form);
    child->SetParent(panel);
    panel->Font()->SetHeight(-20);
    EXPECT_EQ(child->Font()->Height(), -20);
    EXPECT_TRUE(child->ParentFont);
    // Changing the child's font directly is what ends the following: ParentFont turns false by
    // itself, and the parent's later -30 no longer reaches the child.
    child->Font()->SetHeight(-9);
    EXPECT_FALSE(child->ParentFont) << "an own font stops following";
    panel->Font()->SetHeight(-30);
    EXPECT_EQ(child->Font()->Height(), -9);
}

TEST_F(Framework, ColourChangesAreToldAndFollowedDownTheTreeUntilSetOwn) {
    class Panel : public TCustomControl {
    public:
        using TCustomControl::TCustomControl;
        int told = 0;
        void WndProc(TMessage& m) override {
            // Counts from construction on, so the checks below also prove that building the tree
            // told the panel nothing.
            if (m.Msg == CM_COLORCHANGED) ++told;
            TCustomControl::WndProc(m);
        }
    };
    auto* panel = new Panel(form);
    panel->SetBounds(100, 10, 80, 80);
    panel->SetParent(form);
    auto* inner = new Panel(form); // windowed, following the panel
    inner->SetBounds(40, 40, 30, 30);
    // Following is switched on before there is a parent, so the colour has to be taken up once one
    // is set or changes.
    inner->SetParentColor(true);
    inner->SetParent(panel);
    auto* label = new TGraphicControl(form); // windowless, following the inner panel
    label->SetBounds(0, 0, 10, 10);
    label->SetParentColor(true);
    label->SetParent(inner);
    auto* own = new TGraphicControl(form);
    own->SetParentColor(true);
    own->SetParent(panel);

    panel->SetColor(0x123456);
    EXPECT_EQ(panel->told, 1);
    EXPECT_EQ(inner->Color(), 0x123456);
    EXPECT_EQ(label->Color(), 0x123456) << "two levels down";
    EXPECT_TRUE(inner->ParentColor()) << "following is not an own colour";
    Pump();
    // Colours hold red in the low byte while pixels are ARGB, so 0x123456 shows as 0xFF563412. The
    // point lies in the panel but outside the inner one, which starts at (140, 50) on the form.
    EXPECT_EQ(ComposeWindow(form->Handle()).At(105, 15), 0xFF563412u) << "repainted";

    own->SetColor(0x00FF00);
    EXPECT_FALSE(own->ParentColor());
    // One change tests both branches: own keeps its green, while the label still follows through
    // the inner panel.
    panel->SetColor(0x0000FF);
    EXPECT_EQ(own->Color(), 0x00FF00) << "an own colour stays";
    EXPECT_EQ(label->Color(), 0x0000FF);
    panel->SetColor(0x0000FF);
    EXPECT_EQ(panel->told, 2) << "no change, nothing told";
    own->SetParentColor(true);
    EXPECT_EQ(own->Color(), 0x0000FF) << "following again takes the parent's now";
}

TEST_F(Framework, TabStepsThroughFocusableControlsAsADialogKey) {
    TCustomControl* c[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = new TCustomControl(form);
        c[i]->SetBounds(i * 20, 0, 10, 10);
        c[i]->TabStop = true;
        c[i]->SetParent(form);
    }
    // Leaves controls 0 and 2 as the stops, so Tab goes from 0 to 2 and then back to 0.
    c[1]->SetEnabled(false);
    c[0]->SetFocus();
    InputKey(VK_TAB, true);
    InputKey(VK_TAB, false);
    Pump();
    EXPECT_TRUE(c[2]->Focused()) << "the disabled one is skipped";
    InputKey(VK_TAB, true);
    InputKey(VK_TAB, false);
    Pump();
    EXPECT_TRUE(c[0]->Focused()) << "and it wraps";
}

TEST_F(Framework, ScalingKeepsNeighboursTouchingAndScalesOwnFonts) {
    // Halves round away from zero: 15 / 2 gives 8, -15 / 2 gives -8 and 7 / 2 gives 4. A zero
    // divisor gives -1, and 4,000,000,000, too large for an int, is held at the largest int.
    struct Case {
        int a, b, c, expect;
    } cases[] = {
        {5, 3, 2, 8}, {-5, 3, 2, -8}, {7, 1, 2, 4}, {1, 1, 0, -1}, {2000000000, 2, 1, 2147483647}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.a) + "*" + std::to_string(k.b) + "/" + std::to_string(k.c));
        EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.expect);
    }
    auto* panel = new TCustomControl(form);
    panel->SetBounds(10, 10, 100, 60);
    panel->SetParent(form);
    auto* left = new TGraphicControl(form);
    left->SetBounds(0, 0, 33, 20);
    left->SetParent(panel);
    auto* right = new TGraphicControl(form);
    right->SetBounds(33, 0, 33, 20);
    right->SetParent(panel);
    right->Font()->SetHeight(-12);
    // Edges are scaled, not widths: the shared edge 33 becomes 49.5, rounded to 50 for both
    // children, and 66 becomes 99. The right child is thus 49 wide; scaling its width of 33
    // separately would give 50. The panel keeps its corner at (10, 10) and grows to 150 by 90.
    panel->ScaleBy(3, 2);
    EXPECT_EQ(panel->BoundsRect(), (Rect{10, 10, 160, 100})) << "own place kept, size scaled";
    EXPECT_EQ(left->BoundsRect().right, right->BoundsRect().left) << "still touching";
    EXPECT_EQ(right->BoundsRect(), (Rect{50, 0, 99, 30}));
    EXPECT_EQ(right->Font()->Height(), -18);
    // The left child has no font of its own, so it must match the panel and not be scaled a second
    // time.
    EXPECT_EQ(left->Font()->Height(), panel->Font()->Height()) << "follows the parent";
}

TEST_F(Framework, ScreenReportsMonitorsAndCursors) {
    ASSERT_GE(Screen().MonitorCount(), 1);
    const TMonitor* m = Screen().MonitorFromPoint({10, 10});
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Primary);
    EXPECT_EQ(Screen().WorkAreaRect(), m->WorkareaRect);
    EXPECT_EQ(Screen().Cursors(crHandPoint), IDC_HAND);
    // Registers a made-up handle under an index of the test's own, which a control can then name
    // in SetCursor.
    Screen().SetCursors(200, 0x12345);
    EXPECT_EQ(Screen().Cursors(200), 0x12345);
    spot->SetCursor(200);
    // The pointer has to move over the child before its cursor is shown.
    InputMouseMove({125, 135});
    Pump();
    EXPECT_EQ(HeadlessShownCursor(), 0x12345);
    // The screen object is not made by this test, so the entry is cleared before leaving.
    Screen().SetCursors(200, 0);
}

} // namespace
} // namespace tandem

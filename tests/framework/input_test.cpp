// Mouse capture and wheel routing of the controls on the headless window system.
#include "tests/framework/fixture.h"

#include <functional>

namespace tandem {
namespace {

using namespace test;

// Extra buttons pressed and released during a left drag are the control's to see, but the
// capture stays until the left button's release, which arrives wherever the pointer went.
TEST_F(Framework, OtherButtonsDuringALeftDragLeaveTheCaptureToTheLeftRelease) {
    const struct {
        MouseButton other;
        // The digit that the recorder writes for the other button.
        std::string b;
    } cases[] = {{MouseButton::Right, "1"}, {MouseButton::Middle, "2"}, {MouseButton::X2, "4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b);
        // The same spot serves all rounds, so the entries of the round before must go.
        spot->events.clear();
        Press({125, 135});
        // Click moves the pointer first, hence the second "move 5,5" in the expected list. The
        // release of the other button happens in here, and the capture has to survive it.
        Click({125, 135}, c.other);
        EXPECT_TRUE(spot->MouseCapture());
        // This point is to the right of the form, so only the capture can bring it to the spot.
        // Counted from the spot's corner (120, 130) it is 350 - 120 = 230 and 190 - 130 = 60. No
        // "click" follows, because the release lies outside the control.
        Release({350, 190});
        EXPECT_EQ(spot->events, (std::vector<std::string>{
                                    "move 5,5", "down 0 5,5", "move 5,5", "down " + c.b + " 5,5",
                                    "up " + c.b + " 5,5", "move 230,60", "up 0 230,60"}));
        EXPECT_FALSE(spot->MouseCapture());
        // The window's capture must end along with the control's.
        EXPECT_EQ(GetCapture(), 0);
    }
}

// The mirror case: a capture the control took itself for another button is not ended by
// a left click meanwhile.
TEST_F(Framework, ALeftClickDuringAnExplicitCaptureLeavesIt) {
    class RightDragger : public Spot {
    public:
        using Spot::Spot;

    protected:
        void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
            Spot::MouseDown(b, s, x, y);
            // Only the right button is captured by hand; a left press is left to the framework's
            // own capture.
            if (b == mbRight) SetMouseCapture(true);
        }
        void MouseUp(TMouseButton b, TShiftState s, int x, int y) override {
            Spot::MouseUp(b, s, x, y);
            // Giving the capture up here is the holder's own act, so it must not produce a "lost".
            if (b == mbRight) SetMouseCapture(false);
        }
    };
    auto* dragger = new RightDragger(form);
    // On the screen this is 200..240, 130..150, clear of the spot.
    dragger->SetBounds(100, 30, 40, 20);
    dragger->SetParent(form);
    Press({205, 135}, MouseButton::Right);
    // The left press and release both land while the right button is down. The framework may end
    // only a capture that its own left press began.
    Click({205, 135});
    EXPECT_TRUE(dragger->MouseCapture());
    // Again outside the form: 350 - 200 = 150 and 190 - 130 = 60 arrive only if the capture is
    // still held.
    Release({350, 190}, MouseButton::Right);
    EXPECT_EQ(dragger->events.back(), "up 1 150,60");
    EXPECT_FALSE(dragger->MouseCapture());
    EXPECT_EQ(std::count(dragger->events.begin(), dragger->events.end(), "lost"), 0);
}

// Every way of losing the capture but the holder's own release reaches the holder once,
// as a left release where no click lands.
struct LossCase {
    const char* name;
    // True picks the pad, which has a window of its own; false picks the spot, which shares the
    // form's window, so that the form's window holds the capture for it.
    bool windowedHolder;
    // Runs while the left button is down and the holder has the capture. It gets the form, the
    // holder and a second form, and takes the capture away in one way.
    std::function<void(TForm* form, TControl* holder, TForm* other)> lose;
};

// Lets the test library print a case by its name in its messages.
void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureLoss : public Framework, public ::testing::WithParamInterface<LossCase> {};

TEST_P(CaptureLoss, ReachesTheHolderOnceAsALeftReleaseWithoutAClick) {
    auto* pad = new Pad(form);
    // On the screen 200..280, 110..190, so the pad and the spot do not overlap.
    pad->SetBounds(100, 10, 80, 80);
    pad->SetParent(form);
    // A second top-level window, well away from the first, that can take the capture. It has no
    // owner and is deleted at the end of the test.
    auto* other = new TForm(nullptr);
    other->BorderStyle = TFormBorderStyle::bsNone;
    other->SetBounds(400, 100, 50, 50);
    other->Show();
    Pump();
    const bool windowed = GetParam().windowedHolder;
    TControl* holder = windowed ? static_cast<TControl*>(pad) : spot;
    auto& events = windowed ? pad->events : spot->events;
    // Both points are (5, 5) within their holder.
    Press(windowed ? Point{205, 115} : Point{125, 135});
    // Without a capture to lose, the rest would prove nothing.
    ASSERT_EQ(GetCaptureControl(), holder);
    // Drops the move and the press, so that the list below holds only what the loss caused.
    events.clear();

    GetParam().lose(form, holder, other);
    Pump();
    // The position -1,-1 lies outside any control's area, so the release ends a drag without
    // counting as a click. One "lost" and one "up" also show that the loss was not reported twice,
    // by the window and by the control.
    EXPECT_EQ(events, (std::vector<std::string>{"lost", "up 0 -1,-1"}));
    EXPECT_FALSE(holder->MouseCapture());
    // The injected button is still down after the loss. It is let go away from both forms, so that
    // the next test starts with it up.
    InputMouseButton(MouseButton::Left, false, {600, 600});
    Pump();
    delete other;
}

// The names become parts of test names, so they must be unique and made of letters and digits
// only. In the last case Controls(0) is the spot, which shares the form's window with no handle of
// its own.
const LossCase kLossCases[] = {
    {"AnotherWindowTakesIt", false, [](TForm*, TControl*, TForm* o) { SetCapture(o->Handle()); }},
    {"AnotherControlOfTheWindowTakesIt", false,
     [](TForm* f, TControl*, TForm*) {
         auto* next = new TGraphicControl(f);
         next->SetParent(f);
         SetCaptureControl(next);
     }},
    {"TheWindowSystemEndsIt", false, [](TForm*, TControl*, TForm*) { ReleaseCapture(); }},
    {"WindowHidden", false, [](TForm* f, TControl*, TForm*) { f->Hide(); }},
    {"WindowDisabled", false, [](TForm* f, TControl*, TForm*) { f->SetEnabled(false); }},
    {"WindowDestroyed", false, [](TForm* f, TControl*, TForm*) { f->DestroyHandle(); }},
    {"CancelMode", false,
     [](TForm* f, TControl*, TForm*) { SendMessage(f->Handle(), WM_CANCELMODE, 0, 0); }},
    {"ControlHidden", false, [](TForm*, TControl* c, TForm*) { c->Hide(); }},
    {"ControlDisabled", false, [](TForm*, TControl* c, TForm*) { c->SetEnabled(false); }},
    {"ControlRemoved", false, [](TForm*, TControl* c, TForm*) { c->SetParent(nullptr); }},
    {"WindowedHolderAnotherWindowTakesIt", true,
     [](TForm*, TControl*, TForm* o) { SetCapture(o->Handle()); }},
    {"WindowedHolderParentHidden", true, [](TForm* f, TControl*, TForm*) { f->Hide(); }},
    {"WindowedHolderCancelModeToItsForm", true,
     [](TForm* f, TControl*, TForm*) { SendMessage(f->Handle(), WM_CANCELMODE, 0, 0); }},
    {"WindowedHolderAWindowlessSiblingTakesIt", true,
     [](TForm* f, TControl*, TForm*) { SetCaptureControl(f->Controls(0)); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, CaptureLoss, ::testing::ValuesIn(kLossCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Framework, ACaptureGivenUpByTheHolderItselfIsNotReportedAsLost) {
    Press({125, 135});
    // After this the release reaches the spot only because the pointer is still over it, not
    // through the capture.
    spot->SetMouseCapture(false);
    EXPECT_EQ(GetCapture(), 0);
    Release({125, 135});
    EXPECT_EQ(std::count(spot->events.begin(), spot->events.end(), "lost"), 0);
    EXPECT_EQ(spot->events.back(), "up 0 5,5");
}

// The wheel goes where the pointer is (not where the keyboard focus is), windowless
// children included, or to the capture holder; what a control leaves goes to its parents.
TEST_F(Framework, WheelReachesTheControlUnderThePointerOrTheCaptureHolder) {
    auto* pad = new TCustomControl(form); // screen 200..280, 110..190
    pad->SetBounds(100, 10, 80, 80);
    // It gets its parent before the pad does and covers 200..240, 160..180 on the screen. The
    // point (205, 170) therefore lies in both, with the pad on top.
    auto* under = new TGraphicControl(form); // beneath the pad
    under->SetBounds(100, 60, 40, 20);
    under->SetParent(form);
    pad->SetParent(form);
    auto* inner = new TGraphicControl(form); // screen 210..240, 120..150
    inner->SetBounds(10, 10, 30, 30);
    inner->SetParent(pad);
    // The pad has the focus throughout, so a wheel routed by focus would show up as a "pad" entry
    // in the cases over the spot.
    pad->SetFocus();

    std::vector<std::string> log;
    std::vector<TControl*> takers;
    auto listen = [&](TControl* c, const std::string& name) {
        // The control and its name are copied, since the parameters end with the call that sets
        // the handler. The log and the takers are referred to, so each case can change who takes
        // the wheel without setting handlers again.
        c->OnMouseWheel = [&, c, name](TObject*, TShiftState shift, int delta, Point at,
                                       bool& handled) {
            log.push_back(name + " " + std::to_string(delta) + ((shift & ssCtrl) ? " ctrl" : "") +
                          ((shift & ssShift) ? " shift" : "") + " @" + std::to_string(at.x) + "," +
                          std::to_string(at.y));
            // Every control asked is logged, but only one listed as a taker stops the wheel there;
            // otherwise it goes on to the parent.
            handled = std::find(takers.begin(), takers.end(), c) != takers.end();
        };
    };
    listen(form, "form");
    listen(spot, "spot");
    listen(pad, "pad");
    listen(under, "under");
    listen(inner, "inner");

    struct Case {
        const char* what;
        Point at;
        int delta;
        std::uint32_t modifier; // a key held, or 0
        bool captured;          // the spot holds the capture
        // Controls that accept the wheel. When empty, it climbs to the form and nobody takes it.
        std::vector<TControl*> take;
        std::vector<std::string> expect;
    } cases[] = {
        {"windowless child",
         {125, 135},
         120,
         VK_CONTROL,
         false,
         {spot},
         {"spot 120 ctrl @125,135"}},
        {"left to the parent",
         {125, 135},
         -240,
         VK_SHIFT,
         false,
         {form},
         {"spot -240 shift @125,135", "form -240 shift @125,135"}},
        {"windowless child of a windowed child",
         {215, 125},
         120,
         0,
         false,
         {inner},
         {"inner 120 @215,125"}},
        {"a windowed child's leftover skips what lies beneath it",
         {205, 170},
         120,
         0,
         false,
         {},
         {"pad 120 @205,170", "form 120 @205,170"}},
        {"the capture holder first", {215, 125}, -120, 0, true, {spot}, {"spot -120 @215,125"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        takers = c.take;
        // Gives the spot the capture; the wheel then happens over the inner control and must still
        // go to the spot, with its screen position unchanged.
        if (c.captured) Press({125, 135});
        if (c.modifier) InputKey(c.modifier, true);
        // The target is found from the pointer, so the pointer has to be there before the wheel
        // turns.
        InputMouseMove(c.at);
        InputMouseWheel(c.delta, false, c.at);
        Pump();
        // Let go only after the wheel was handled, so the key counts as held when the shift state
        // is made.
        if (c.modifier) InputKey(c.modifier, false);
        // Ends the capture, or the next case would start with the spot as holder.
        if (c.captured) Release({125, 135});
        Pump();
        EXPECT_EQ(log, c.expect);
    }
}

} // namespace
} // namespace tandem

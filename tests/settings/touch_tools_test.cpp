// The touch engine: WM_TOUCH messages of a window into contact records per control, fed
// through the headless window system; and what the touch hardware is.
#include "settings/touch_tools.h"

#include "framework/application.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "tests/support/touch_frames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tandem::test {
namespace {

// Runs the messages waiting in the queue. Tests call it after feeding input, so that the handlers
// have run before anything is checked.
void Pump() {
    Application().ProcessMessages();
}

constexpr TouchDeviceInfo kTouchScreen{NID_INTEGRATED_TOUCH | NID_MULTI_INPUT | NID_READY, 10};

// What a control saw in one DoTouch: its contacts as "id:x,y" with d (down), u (up),
// n (new target) and = (unchanged) marks.
using Seen = std::vector<std::string>;

// A control that writes down what the engine shows it in each DoTouch. A test can set `then` to
// act from inside the handler, for instance to free the control or to throw.
class Finger : public TGraphicControl {
public:
    Finger(TWinControl* parent, Rect r, bool accepts) : TGraphicControl(parent), accepts_(accepts) {
        SetBounds(r.left, r.top, r.Width(), r.Height());
        SetParent(parent);
    }
    bool AcceptsTouch() const override { return accepts_; }
    void DoTouch() override {
        TTouchEngine* e = TouchEngine();
        Seen s;
        // During DoTouch the engine's Contact indexes cover the group being served, so this loop
        // meets this control's fingers and not those of its neighbours.
        for (int i = 0; i < e->GroupCount(); ++i) {
            const TTouchContact& c = e->Contact(i);
            EXPECT_EQ(c.Control, this);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%u:%g,%g%s%s%s%s", c.Id, double(c.X), double(c.Y),
                          c.IsDown() ? "d" : "", c.IsUp() ? "u" : "", c.IsNewTarget() ? "n" : "",
                          (c.Flags & tcUnchanged) ? "=" : "");
            s.push_back(buf);
        }
        // Stored before `then` runs, because `then` may free this control or throw; a call that
        // fails is still counted.
        calls.push_back(s);
        if (then) then(this);
    }
    std::vector<Seen> calls;
    std::function<void(Finger*)> then;

private:
    bool accepts_;
};

// Passes WM_TOUCH to the engine while one is running and leaves other messages to the base class.
class TouchWindow : public TCustomControl {
public:
    TouchWindow() : TCustomControl(nullptr) {}

protected:
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_TOUCH && TouchEngine()) {
            TouchEngine()->HandleTouch(this, m);
            // A handler may have freed this window inside HandleTouch, so nothing of it is used
            // after that call.
            return;
        }
        TCustomControl::WndProc(m);
    }
};

// A windowed control that takes its own touch messages and its own contacts.
class SelfTouchWindow : public TouchWindow {
public:
    bool AcceptsTouch() const override { return true; }
    void DoTouch() override {
        TTouchEngine* e = TouchEngine();
        Seen s;
        for (int i = 0; i < e->GroupCount(); ++i)
            s.push_back(std::to_string(e->Contact(i).Id) +
                        (e->Contact(i).IsNewTarget() ? "n" : ""));
        calls.push_back(s);
    }
    std::vector<Seen> calls;
};

class TouchEngineTest : public ::testing::Test {
protected:
    // The simulated device is in place before the touch tools start, and the window is registered
    // as a touch target only once it has a parent window and a handle. The last Pump clears the
    // messages of creation and showing, so that a test begins with its own input.
    void SetUp() override {
        UseHeadlessBackend();
        HeadlessSetTouchDevice(kTouchScreen);
        StartTouchTools();
        ASSERT_TRUE(TouchEngine());
        // The window covers the screen from (100, 100); a at (110..160, 110..160), b at
        // (210..260, 110..160), c (takes no touch) at (310..360, 110..160).
        host = HeadlessCreateForeignWindow({100, 100, 600, 300});
        window = new TouchWindow;
        window->SetBounds(0, 0, 400, 100);
        a = new Finger(window, {10, 10, 60, 60}, true);
        b = new Finger(window, {110, 10, 160, 60}, true);
        c = new Finger(window, {210, 10, 260, 60}, false);
        window->SetParentWindow(host);
        window->Show();
        ASSERT_TRUE(RegisterTouchTarget(window->Handle()));
        Pump();
    }
    void TearDown() override {
        // The window goes before its host, and its fingers go with it. The record count is read
        // before StopTouchTools, after which there is no engine to ask.
        delete window;
        HeadlessDestroyForeignWindow(host);
        Pump();
        EXPECT_EQ(TouchEngine()->RecordCount(), 0) << "no record outlives its contact";
        StopTouchTools();
        HeadlessSetTouchDevice({});
    }
    // Sends the contacts as one message, 10 time units after the previous one, and delivers it.
    void Frame(std::vector<TouchContactInput> contacts) {
        InputTouch(contacts, time += 10);
        Pump();
    }
    // The owner of each record in the engine's own order, which shows whether the records of one
    // control lie side by side.
    std::vector<TControl*> Order() {
        std::vector<TControl*> o;
        for (int i = 0; i < TouchEngine()->RecordCount(); ++i)
            o.push_back(TouchEngine()->Record(i).Control);
        return o;
    }
    HWND host = 0;
    TouchWindow* window = nullptr;
    Finger *a = nullptr, *b = nullptr, *c = nullptr;
    std::uint32_t time = 1000;
};

TEST_F(TouchEngineTest, ContactsOfOneControlFormOneGroupCalledOncePerMessage) {
    // The window starts at screen (100, 100) and a at (10, 10) inside it, so 120.25 - 110 = 10.25
    // and 130.5 - 110 = 20.5.
    Frame({Down(1, 120.25, 130.5), Down(2, 140, 130)});
    ASSERT_EQ(a->calls.size(), 1u) << "two fingers, one call";
    EXPECT_EQ(a->calls[0], (Seen{"1:10.25,20.5dn", "2:30,20d"}))
        << "client coordinates with the fraction; new target marked on the first only";

    // A finger on b (first: b had no records), then a third on a: a's records stay
    // together.
    Frame({Down(3, 230, 130)});
    Frame({Down(4, 150, 150)});
    EXPECT_EQ(Order(), (std::vector<TControl*>{b, a, a, a}));
    EXPECT_EQ(b->calls.size(), 1u);
    ASSERT_EQ(a->calls.size(), 2u);
    // Fingers 1 and 2 were not in this message, yet a sees its whole group. The new target mark
    // stays on the group's first contact after the touch down.
    EXPECT_EQ(a->calls[1], (Seen{"1:10.25,20.5n=", "2:30,20=", "4:40,40d"}))
        << "the others are moves now, and unchanged";

    // Fingers that stay still call nobody; one that moves calls its control only.
    Frame({Move(1, 120.25, 130.5), Move(3, 230, 130)});
    EXPECT_EQ(a->calls.size(), 2u);
    EXPECT_EQ(b->calls.size(), 1u);
    Frame({Move(3, 235, 131)});
    ASSERT_EQ(b->calls.size(), 2u);
    EXPECT_EQ(b->calls[1], (Seen{"3:25,21n"}));

    // Finger 2 lifts exactly where it lay, and is still reported without the unchanged mark.
    // Handlers see the lifted contacts first; the records are gone once the message is done.
    Frame({Up(1, 120, 130), Up(2, 140, 130), Up(3, 235, 131), Up(4, 150, 150)});
    EXPECT_EQ(a->calls.back(), (Seen{"1:10,20un", "2:30,20u", "4:40,40u"}));
    EXPECT_EQ(TouchEngine()->RecordCount(), 0);
}

// The window that receives the touch messages is new to the engine too when a contact first
// lands on it; a second finger on it is not, nor a contact after all have lifted and before.
TEST_F(TouchEngineTest, AWindowTakingItsOwnTouchIsANewTargetOnItsFirstContact) {
    auto* self = new SelfTouchWindow;
    self->SetBounds(0, 100, 400, 100);
    self->SetParentWindow(host);
    self->Show();
    ASSERT_TRUE(RegisterTouchTarget(self->Handle()));
    Pump();
    Frame({Down(1, 150, 250)});
    Frame({Move(1, 150, 250), Down(2, 200, 250)});
    Frame({Up(1, 150, 250), Up(2, 200, 250)});
    Frame({Down(3, 150, 250)});
    Frame({Up(3, 150, 250)});
    EXPECT_EQ(self->calls, (std::vector<Seen>{{"1n"}, {"1n", "2"}, {"1n", "2"}, {"3n"}, {"3n"}}));
    delete self;
    Pump();
}

TEST_F(TouchEngineTest, ContactsLandingWhereNoControlTakesTouchAreNobodys) {
    Frame({Down(1, 320, 130), Down(2, 380, 180)}); // on c; on the bare window
    // Moving these fingers gives them no record either, so their lifting later finds nothing to
    // end.
    Frame({Move(1, 330, 140), Move(2, 390, 180)});
    EXPECT_EQ(TouchEngine()->RecordCount(), 0);
    EXPECT_TRUE(c->calls.empty());
    Frame({Up(1, 330, 140), Up(2, 390, 180)});
}

TEST_F(TouchEngineTest, StartAndDeltaMeasureFromTheTouchDown) {
    float dx = 0, dy = 0;
    a->then = [&](Finger*) {
        TTouchContact& k = TouchEngine()->Contact(0);
        // Runs on each call, the move included, and still leaves the start at the touch down:
        // 126.5 - 120 = 6.5 and 121 - 130 = -9.
        k.ResetStart();
        EXPECT_TRUE(k.Delta(dx, dy));
        EXPECT_EQ(k.ControlData[0], -1) << "the control's own, untouched by the engine";
    };
    Frame({Down(1, 120, 130)});
    EXPECT_EQ(dx, 0);
    Frame({Move(1, 126.5, 121)});
    EXPECT_FLOAT_EQ(dx, 6.5f);
    EXPECT_FLOAT_EQ(dy, -9);
    Frame({Up(1, 126.5, 121)});
}

TEST_F(TouchEngineTest, AControlFreedByItsHandlerIsForgottenAndTheOthersGoOn) {
    a->then = [&](Finger* f) {
        f->Free();
        a = nullptr;
    };
    Frame({Down(1, 120, 130), Down(2, 230, 130)});
    EXPECT_EQ(b->calls.size(), 1u) << "b, after a in the list, still hears of its finger";
    EXPECT_EQ(Order(), (std::vector<TControl*>{b})) << "a's record went with a";
    // Finger 1 is still on the glass but has lost its record; its move is passed over while b gets
    // its own.
    Frame({Move(1, 125, 135), Move(2, 240, 140)});
    EXPECT_EQ(b->calls.size(), 2u);
    Frame({Up(1, 125, 135), Up(2, 240, 140)});
}

// A message with two inputs of one contact makes the engine serve the first before it
// reads the second; a handler that frees the window then ends the message there.
TEST_F(TouchEngineTest, AWindowFreedByAHandlerEndsTheMessageThere) {
    // Sent before the handlers are set, so that a already owns the finger and the counts begin
    // with the next message.
    Frame({Down(1, 120, 130)});
    int aCalls = 0, bCalls = 0;
    b->then = [&](Finger*) { ++bCalls; };
    a->then = [&](Finger*) {
        ++aCalls;
        window->Free();
        // The fingers die with their window, so these pointers are cleared together; a null window
        // also turns the delete in TearDown into a no-op.
        window = nullptr;
        a = b = c = nullptr;
    };
    InputTouch({Move(1, 125, 130), Move(1, 130, 130), Down(2, 230, 130)}, time += 10);
    Pump();
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(aCalls, 1) << "the second input of the contact was not read";
    EXPECT_EQ(bCalls, 0) << "nor the finger on b, in a window that is going";
    EXPECT_EQ(TouchEngine()->RecordCount(), 0);
    InputTouch({Up(1, 130, 130), Up(2, 230, 130)}, time += 10);
    Pump();
}

TEST_F(TouchEngineTest, AFailingHandlerLosesItsMessageOnly) {
    int throws = 1;
    a->then = [&](Finger*) {
        // Throws on the first call and lets later ones pass. The second call proves that the
        // finger's record outlived the exception.
        if (throws-- > 0) throw std::runtime_error("handler");
    };
    Frame({Down(1, 120, 130)});
    Frame({Move(1, 130, 130)});
    EXPECT_EQ(a->calls.size(), 2u);
    Frame({Up(1, 130, 130)});
}

TEST(TouchHardware, TheKindOfDeviceComesFromTheSystemMetrics) {
    // Registering depends on the touch bits, not on the kind: integrated touch can register even
    // where the kind is 0. For kind 2 a reported maximum of 0 becomes 2, while the external
    // digitizer keeps its 0.
    struct Case {
        TouchDeviceInfo device;
        bool canRegister;
        int kind, maxTouches;
    } cases[] = {
        {{}, false, 0, 0},
        {{NID_INTEGRATED_PEN | NID_READY, 0}, false, 1, 0},
        {{0, 0, true}, false, 1, 0},
        {{NID_INTEGRATED_TOUCH | NID_READY, 5, false, false}, true, 0, 5},
        {{NID_INTEGRATED_TOUCH | NID_READY, 5, false, true}, true, 2, 5},
        {{NID_INTEGRATED_TOUCH | NID_READY, 0, false, true}, true, 2, 2},
        {{NID_EXTERNAL_TOUCH | NID_READY, 0, false, true}, true, 0, 0},
    };
    UseHeadlessBackend();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.device.digitizer);
        HeadlessSetTouchDevice(k.device);
        StartTouchTools();
        EXPECT_EQ(CanRegisterTouch(), k.canRegister);
        EXPECT_EQ(TouchHardware().DeviceKind, k.kind);
        EXPECT_EQ(TouchHardware().MaxTouches, k.maxTouches);
        // The engine exists even without touch hardware, so a non-null pointer does not tell
        // whether windows can register; CanRegisterTouch does.
        EXPECT_NE(TouchEngine(), nullptr);
        StopTouchTools();
        EXPECT_EQ(TouchEngine(), nullptr);
    }
    HeadlessSetTouchDevice({});
}

} // namespace
} // namespace tandem::test

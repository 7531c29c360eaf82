// The plug-in base object's bookkeeping, reached through its classes: instance and editor
// lists, the shared tick registrations, side IO, progress, hint routing, exception reports.
#include "plugin/native_plug.h"
#include "tests/plugin/c_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tandem {
namespace {

// One InstanceGone call as its receiver saw it. The plug pointer may name an instance already
// destroyed by the time a test looks, so it is only compared, never followed.
struct Gone {
    TNativeTandemPlug* receiver;
    TNativeTandemPlug* plug;
    bool first;
};
// Shared by all probes. Teardown destroys instances too and so can append here, which is why SetUp
// empties it before each test.
std::vector<Gone> gone;

class Probe : public TNativeTandemPlug {
public:
    using TNativeTandemPlug::TNativeTandemPlug;
    void InstanceGone(TNativeTandemPlug* plug, bool first) override {
        gone.push_back({this, plug, first});
    }
};

class NativePlug : public ::testing::Test {
protected:
    void SetUp() override {
        c_host_init(&host_, nullptr);
        gone.clear();
    }
    // Destroys what the test left alive, then checks that the process-wide lists are empty, since
    // an entry left there would reach into the next test.
    void TearDown() override {
        for (Probe* p : live_)
            p->DestroyInstance();
        EXPECT_TRUE(PlugHelper().Instances.empty());
        EXPECT_TRUE(PlugHelper().Editors.empty());
    }
    // All probes of a test share one host record, so the tag is what tells the tests which
    // instance made a call.
    Probe* Make(int32_t tag) {
        live_.push_back(new Probe(tag, &host_.host));
        return live_.back();
    }
    void Destroy(Probe* p) {
        // Taken off the list first, or TearDown would destroy the same instance a second time.
        std::erase(live_, p);
        p->DestroyInstance();
    }
    // Picks the recorded calls of one kind, in the order they were made; a negative id matches
    // every id. The results point into the host's own record, so read them before setting
    // host_.count to 0 and making new calls.
    std::vector<const CHostCall*> Calls(int kind, int32_t id = -1) const {
        std::vector<const CHostCall*> out;
        for (int i = 0; i < host_.count; ++i)
            if (host_.calls[i].kind == kind && (id < 0 || host_.calls[i].id == id))
                out.push_back(&host_.calls[i]);
        return out;
    }
    bool TrackHintRegistered() const {
        return SharedTickRegistered(&TPlugHelper::TrackHintStep, &PlugHelper());
    }

    CHost host_;
    std::vector<Probe*> live_;
};

// Losing the middle one of three shows both sides: a and c are each told once, b hears nothing of
// its own end, and only the first survivor told gets the first flag.
TEST_F(NativePlug, SurvivorsAreToldOfALossInListOrder) {
    Probe* a = Make(1);
    Probe* b = Make(2);
    Probe* c = Make(3);
    EXPECT_EQ(PlugHelper().Instances, (std::vector<TNativeTandemPlug*>{a, b, c}));
    Destroy(b);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0].receiver, a);
    EXPECT_TRUE(gone[0].first);
    EXPECT_EQ(gone[1].receiver, c);
    EXPECT_FALSE(gone[1].first);
    EXPECT_EQ(gone[0].plug, b);
    EXPECT_EQ(PlugHelper().Instances, (std::vector<TNativeTandemPlug*>{a, c}));
}

TEST_F(NativePlug, TrackHintIsRegisteredWhileAnyEditorIsShown) {
    Probe* a = Make(1);
    Probe* b = Make(2);
    // Each step: (instance, parent window) and the state after it.
    struct Step {
        Probe* plug;
        // Zero hides the editor; the other values stand for a parent window and show it.
        intptr_t parent;
        std::vector<TNativeTandemPlug*> editors;
        bool tracking;
    } steps[] = {
        {a, 0, {}, false}, // hiding an editor that was never shown does nothing
        {a, 0x10, {a}, true},    {a, 0x11, {a}, true}, // shown twice: still one entry
        {b, 0x20, {a, b}, true}, {a, 0, {b}, true},    // the other editor still shows
        {b, 0, {}, false},
    };
    // The rows build on each other, so their order matters: the list goes from empty to {a}, {a,
    // b}, {b} and back to empty, and the tick registration changes only when the list becomes
    // non-empty or empty again.
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "tag " << s.plug->Tag() << " parent " << s.parent);
        EXPECT_EQ(s.plug->Dispatch(TANDEM_PLUG_EDITOR, 0, s.parent), 0);
        EXPECT_EQ(PlugHelper().Editors, s.editors);
        EXPECT_EQ(TrackHintRegistered(), s.tracking);
    }
}

// The editor is not hidden first, so the destruction itself has to drop the list entry and the
// tick registration.
TEST_F(NativePlug, DestroyingTheLastShownEditorStopsHintTracking) {
    Probe* a = Make(1);
    a->Dispatch(TANDEM_PLUG_EDITOR, 0, 0x10);
    ASSERT_TRUE(TrackHintRegistered());
    Destroy(a);
    EXPECT_FALSE(TrackHintRegistered());
    EXPECT_TRUE(PlugHelper().Editors.empty());
}

TEST_F(NativePlug, SideIOIsAnnouncedOnlyForTheRefreshBit) {
    Probe* a = Make(1);
    a->SideInputs->Add(11, 0);
    a->SideInputs->Add(12, 5);
    a->SideOutputs->Add(21, 0);
    // None of these values has bit 1 (value 2) set, so the host must hear nothing, even though
    // inputs and outputs are there to announce.
    for (intptr_t value : {0, 1, 4, 0x100}) {
        host_.count = 0;
        a->Dispatch(TANDEM_PLUG_SIDE_IO, 0, value);
        EXPECT_EQ(host_.count, 0) << "value " << value;
    }
    host_.count = 0;
    // Bit 0 beside the refresh bit makes no difference. Inputs are announced first, as message 72
    // in the order they were added, then outputs as 73, each with value 1.
    a->Dispatch(TANDEM_PLUG_SIDE_IO, 0, 2 | 1);
    const auto calls = Calls(C_HOST_DISPATCH);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]->id, 72);
    EXPECT_EQ(calls[0]->index, 11);
    EXPECT_EQ(calls[1]->index, 12);
    EXPECT_EQ(calls[2]->id, 73);
    EXPECT_EQ(calls[2]->index, 21);
    for (const CHostCall* c : calls)
        EXPECT_EQ(c->value, 1);
}

// The letter is 'a' plus position × 20 / total, rounded down: 5 of 10 gives 10, hence 'k', and a
// full 10 of 10 gives 20, hence 'u'. A total of zero or less has no position, so the text goes out
// without the prefix. In the rows near INT64_MAX a plain 64-bit product would overflow, yet the
// step from 's' to 't' must still fall exactly at 19/20.
TEST_F(NativePlug, ProgressTextCarriesAPositionLetter) {
    Make(1);
    struct {
        int64_t position, total;
        const char16_t* text;
        const char* expect;
    } cases[] = {
        {5, 10, u" half", "^.k half"},
        {0, 10, u"x", "^.ax"},
        {10, 10, u"x", "^.ux"},
        {-3, 10, u"x", "^.ax"},                                     // clamped
        {99, 10, u"x", "^.ux"},                                     // clamped
        {int64_t(1) << 40, int64_t(1) << 41, u"", "^.k"},           // no overflow in position × 20
        {INT64_MAX / 20 * 19 - 1, INT64_MAX / 20 * 20, u"", "^.s"}, // just below 19/20
        {INT64_MAX / 20 * 19, INT64_MAX / 20 * 20, u"", "^.t"},
        {INT64_MAX - 1, INT64_MAX, u"", "^.t"},
        {7, 0, u"plain status", "plain status"},
        {7, -1, u"plain status", "plain status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        host_.count = 0;
        ReportProgress(c.position, c.total, c.text);
        const auto calls = Calls(C_HOST_DISPATCH, TANDEM_HOST_STATUS);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_STREQ(calls[0]->text, c.expect);
    }
}

// The newest instance takes the hook. When it goes, the hook must move to a survivor, and become
// null after the last one, or a later report would go through a freed object.
TEST_F(NativePlug, ProgressHookFollowsTheInstances) {
    Probe* a = Make(1);
    Probe* b = Make(2);
    EXPECT_EQ(ProgressTarget(), b);
    Destroy(b);
    EXPECT_EQ(ProgressTarget(), a) << "the first remaining instance";
    Destroy(a);
    EXPECT_EQ(ProgressTarget(), nullptr);
    ReportProgress(1, 2, u"nobody listens"); // must not reach a freed instance
}

TEST_F(NativePlug, ExceptionsGoToALiveInstanceOnly) {
    Probe* a = Make(1);
    Probe* b = Make(2);
    host_.count = 0;
    // An exception handed to the application and one caught by GuardedCall further down end in the
    // same host message, so both ways in are tried.
    Application().HandleException(u"boom", u"");
    auto reports = Calls(C_HOST_DISPATCH, TANDEM_HOST_EXCEPTION);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->tag, 2) << "the newest instance reports";
    EXPECT_STREQ(reports[0]->text, "boom");

    Destroy(b);
    host_.count = 0;
    GuardedCall([] { throw std::runtime_error("after the newest is gone"); });
    reports = Calls(C_HOST_DISPATCH, TANDEM_HOST_EXCEPTION);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->tag, 1);
    EXPECT_STREQ(reports[0]->text, "after the newest is gone");

    Destroy(a);
    // Cleared after the destruction, so that only calls made by the exception report would be
    // counted.
    host_.count = 0;
    Application().HandleException(u"no instance left", u"");
    EXPECT_EQ(host_.count, 0);
}

TEST_F(NativePlug, HintsGoToTheFirstShownEditorWhenNoEditorOwnsTheControl) {
    Probe* a = Make(1);
    Probe* b = Make(2);
    Application().SetHint(u"short|nobody shows this");
    EXPECT_TRUE(Calls(C_HOST_SHOW_HINT).empty()) << "no editor shown";
    // Shown in the reverse of creation order: tag 2 in the answer then proves that the order of
    // showing decides, not the order of creation.
    b->Dispatch(TANDEM_PLUG_EDITOR, 0, 0x20);
    a->Dispatch(TANDEM_PLUG_EDITOR, 0, 0x10);
    // Only the part after the bar reaches the host; a hint without a bar is sent whole.
    Application().SetHint(u"short|long part");
    Application().SetHint(u"no bar");
    const auto hints = Calls(C_HOST_SHOW_HINT);
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0]->tag, 2);
    EXPECT_STREQ(hints[0]->text, "long part");
    EXPECT_STREQ(hints[1]->text, "no bar");
    a->Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
    b->Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
    // The application object outlives the test, so the hint is emptied again, at a point where no
    // editor is shown to receive it.
    Application().SetHint(u"");
}

// Two instances still give a single idle message, sent by the oldest one, whereas exceptions are
// reported by the newest.
TEST_F(NativePlug, IdleTimeGoesThroughTheFirstInstance) {
    PlugHelper().OnIdle(); // no instance: nothing to send through
    Make(1);
    Make(2);
    host_.count = 0;
    PlugHelper().OnIdle();
    const auto idle = Calls(C_HOST_DISPATCH, TANDEM_HOST_IDLE);
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_EQ(idle[0]->tag, 1);
}

TEST_F(NativePlug, HostAnswersAreKept) {
    // Set before the instance is made, so the answer is in place whenever the plug-in asks for it.
    host_.main_window = 0x777;
    Probe* a = Make(1);
    EXPECT_EQ(a->HostText, u"C host");
    EXPECT_TRUE(a->PathManager->Present());
    EXPECT_EQ(PlugHelper().GetMainWindow(), 0x777);
    EXPECT_EQ(Application().MainWindow(), 0x777);
    EXPECT_EQ(Application().Handle, 0x1234) << "the window in the host object's data";
    EXPECT_EQ(a->Renderer->SampleRate, 44100);
    a->HostEvent(1, 99, 0);
    // An event of kind 2 must leave the value stored by kind 1 alone, so 99 is still there and not
    // 5.
    a->HostEvent(2, 5, 0);
    EXPECT_EQ(a->HostEventValue, 99);
}

} // namespace
} // namespace tandem

namespace tandem {
namespace {

// Claims success but leaves no zero byte, so a reader that looked for the end of the string would
// run past the buffer. The wrapper has to stop by itself, here after 1023 characters.
int32_t TANDEM_CALL FillWholeBuffer(TandemPathManager*, int32_t, const char*, int32_t, int32_t,
                                    char* buffer) {
    std::memset(buffer, 'a', TANDEM_PATH_BUFFER); // no terminator at all
    return 1;
}
// Writes a properly ended string and answers 0, so an empty result can come only from the wrapper
// heeding the answer, not from an empty buffer.
int32_t TANDEM_CALL Refuse(TandemPathManager*, int32_t, const char*, int32_t, int32_t,
                           char* buffer) {
    std::memcpy(buffer, "ignored", 8);
    return 0;
}

TEST(PathManager, AnswersAreReadWithinTheBuffer) {
    const TandemPathManagerOps fill = {{}, FillWholeBuffer};
    TandemPathManager filling{&fill};
    EXPECT_EQ(TPathManagerWrapper(&filling).GetPath(TANDEM_PATH_CATALOGUES),
              std::u16string(1023, u'a'));
    const TandemPathManagerOps refuse = {{}, Refuse};
    TandemPathManager refusing{&refuse};
    EXPECT_EQ(TPathManagerWrapper(&refusing).GetPath(TANDEM_PATH_CATALOGUES), u"")
        << "a zero answer";
    // A null manager, and below it a manager whose function slot is null, both have to give an
    // empty path without a call being tried.
    EXPECT_EQ(TPathManagerWrapper(nullptr).GetPath(TANDEM_PATH_CATALOGUES), u"");
    const TandemPathManagerOps empty = {{}, nullptr};
    TandemPathManager noSlot{&empty};
    EXPECT_EQ(TPathManagerWrapper(&noSlot).GetPath(TANDEM_PATH_CATALOGUES), u"");
}

} // namespace
} // namespace tandem

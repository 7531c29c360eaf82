// The editor's controls under the host's automation from another thread (this suite also
// runs under the thread sanitizer).
#include "plugin/filter_plug.h"
#include "plugin/synth_form.h"
#include "tests/plugin/c_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace tandem {
namespace {

// The host automates from a thread of its own (moving the knobs) while the user turns them on
// the GUI thread and the host's idle calls come: the editor's controls are touched on the GUI
// thread only, and after the last idle call each knob shows its parameter's value.
TEST(Concurrency, AutomationMovesTheKnobsWhileTheUserTurnsThem) {
    CHost host;
    c_host_init(&host, nullptr);
    auto* plug = new TTestPlug(1, &host.host);
    TSynthEditorForm* form = SynthFormOf(plug->Editor());
    ASSERT_NE(form, nullptr);
    std::atomic<bool> done{false};
    std::thread automation([&] {
        std::mt19937 random(5);
        while (!done.load())
            plug->ParamExchange(static_cast<std::int32_t>(random() % 4),
                                static_cast<std::int32_t>(random() % 1025),
                                TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
    });
    std::mt19937 random(6);
    for (int i = 0; i < 300; ++i) {
        host.count = 0; // the host's record of hints and changes is the GUI thread's
        TCustomSelector* knob = form->Selectors[random() % 4];
        knob->SetValueEx(knob->Min() + std::int64_t(random() % 600), true);
        plug->Header()->Ops->IdleNotify(plug->Header());
    }
    done.store(true);
    automation.join();
    plug->Header()->Ops->IdleNotify(plug->Header());
    const auto values = plug->Values();
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(form->Selectors[i]->Value(), values[i]) << "parameter " << i;
    plug->DestroyInstance();
}

} // namespace
} // namespace tandem

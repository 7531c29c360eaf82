// The floating-point control a host leaves to a library: every call into it (loading, the entry,
// every slot, unloading) must return with MXCSR and the x87 control word as they were, under
// the modes of a plain process and under those of a host that flushes subnormals.
#include "host/validate/checks.h"
#include "host/validate/harness.h"
#include "host/validate/parent_windows.h"

#include <memory>

namespace tandem::validate {
namespace {

// Every operation of slots 0 to 7 with the arguments a host uses, on one instance.
void Tour(const Library& library, TestHost& host, Random& random, TandemWindow parent) {
    // A fresh instance for each call of Tour, so creation and destruction also run under the modes
    // the caller has just set.
    Instance plug(library, host, 1);
    plug.Dispatch(TANDEM_PLUG_CAPABILITY, 0, 0);
    plug.SetSampleRate(48000);
    plug.SetSampleRate(44100);
    plug.Dispatch(TANDEM_PLUG_SIDE_IO, 0, 2);
    plug.Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
    std::int32_t sizes[4] = {}, scales[2] = {};
    plug.Dispatch(TANDEM_PLUG_EDITOR_SIZE, reinterpret_cast<std::intptr_t>(sizes),
                  reinterpret_cast<std::intptr_t>(scales));
    // The editor is opened only with a parent window and a nonzero handle from the plug-in.
    // Otherwise the tour goes on without it, and the result text mentions only a missing parent.
    if (parent != 0 && plug.Plug()->EditorHandle != 0) {
        plug.Dispatch(TANDEM_PLUG_EDITOR, 0, parent);
        for (int i = 0; i < 3; ++i)
            plug.Idle();
        plug.Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
    }
    plug.Idle();
    plug.HostEvent(1, 5, 0);

    const std::vector<Instance::Range> ranges = ParamRanges(plug);
    for (std::int32_t i = 0; i < plug.ParamCount(); ++i) {
        const Instance::Range range = ranges[static_cast<std::size_t>(i)];
        // Read before the first write, because the loop below overwrites the value and
        // line-by-line restoring needs the original.
        const std::int32_t initial = plug.Param(i, 0, TANDEM_PARAM_GET);
        // The two int32 extremes reach past any narrower range, and initial comes last so that the
        // loop ends on the starting value.
        for (const std::int32_t v : {range.min, range.max, INT32_MIN, INT32_MAX, initial}) {
            plug.Param(i, v, TANDEM_PARAM_TAKE | TANDEM_PARAM_CONTROL);
            plug.Param(i, v, TANDEM_PARAM_TAKE | TANDEM_PARAM_HINT);
            char text[256];
            plug.ItemText(0, i, v, text);
        }
        plug.Param(i, 1 << 29, TANDEM_PARAM_TAKE | TANDEM_PARAM_FRACTION);
        // The fraction write above moved the parameter again, so the starting value is put back
        // before the state is saved.
        plug.Param(i, initial, TANDEM_PARAM_TAKE);
    }
    plug.Load(plug.Save());

    GuardedBlock in(4096, GuardedBlock::Role::Input), out(4096, GuardedBlock::Role::Output);
    // From an empty block up to the full 4096 frames the guarded blocks hold; a longer one would
    // overrun them.
    for (const std::int32_t n : {0, 1, 17, 256, 4096}) {
        in.FillNoise(random, 1.0f, static_cast<std::size_t>(n));
        plug.Render(in.Data(), out.Data(), n);
        // Renders in place, with the previous output as both input and output.
        plug.Render(out.Data(), out.Data(), n);
    }
    // Silence, then 1e-39, which is below the smallest normal float (about 1.18e-38) and so
    // subnormal. Four blocks each give 16384 frames in which what the noise left behind can decay.
    for (const float level : {0.0f, 1e-39f}) {
        in.FillConstant(level, 4096);
        for (int b = 0; b < 4; ++b)
            plug.Render(in.Data(), out.Data(), 4096);
    }
    plug.Destroy();
}

} // namespace

CheckResult CheckFpControl(const CheckContext& context) {
    // Switched on before the library is constructed, so that loading is watched too.
    FailOnFpChanges(true);
    WriteFpControl(DefaultFpControl());
    Library library(context.path);
    TestHost host;
    Random random(context.seed ^ 0xF9C0ull);

    std::string why;
    // Stays in scope across both tours, since parent belongs to it. On failure it is null, why
    // holds the reason and parent is 0.
    const std::unique_ptr<ParentWindows> windows = OpenParentWindows(why);
    const TandemWindow parent = windows ? windows->Create() : 0;

    const struct {
        const char* name;
        FpControl control;
    } modes[] = {
        {"a plain process's modes", DefaultFpControl()},
        {"flush-to-zero, denormals-are-zero and 53-bit x87 precision", FlushingHostFpControl()}};
    for (const auto& mode : modes) {
        context.Step(std::string("every call under ") + mode.name);
        // The control words belong to the thread, so they are set here, on the thread that runs
        // the tour.
        WriteFpControl(mode.control);
        Tour(library, host, random, parent);
    }
    // Ends the flushing modes before unloading and before the caller goes on.
    WriteFpControl(DefaultFpControl());
    context.Step("unloading");
    // Unloaded explicitly so that this call is made before WatchedCalls is read for the result.
    library.Unload();
    return {Status::Pass,
            std::to_string(WatchedCalls()) +
                " calls under a plain process's modes and under a flushing host's "
                "leave MXCSR and the x87 control word as they were" +
                (parent == 0 ? " (the editor was not shown: " +
                                   (windows ? std::string("no parent window") : why) + ")"
                             : "")};
}

} // namespace tandem::validate

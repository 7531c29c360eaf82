// The filter's editor as it runs in a host, on the headless backend, side by side in one run:
//   FullRepaint/DPI    - the whole panel invalidated, then the paint pass (every control
//                        composed) and the copy to the window's surface
//   KnobChange/DPI     - one knob set to a new value (no smoothing), then the paint pass
//   PlainFullRedraw/DPI - the same pixels without the composition engine: the panel and every
//                        control in order into one full-size bitmap, then to the window
//   InstanceCreation   - CreatePlugInstance and DestroyInstance through the real library, the
//                        hidden editor form made and freed with it
//   EditorOpen/DPI     - the editor form made, attached to its host window and painted for
//                        the first time, then freed; max_rss_MiB is the process's peak
//                        memory so far (run it alone for a figure of its own)
//   VsCairo{Full,Knob}/DPI - the full repaint and the knob's change against the same panel
//                        drawn with cairo (bench/cairo_panel.h; its knob's change redraws the
//                        knob's box), interleaved in each round: counters ours_us, cairo_us
//                        (medians of the rounds) and ratio = ours / cairo
// Goals on this machine: 1 ms and 4 ms for the full repaint at 96 and 192 dpi, 100 µs for a
// knob's change, 20 ms for an instance.
#include "bench/cairo_panel.h"
#include "bench/every_helper.h"
#include "bench/plain_redraw.h"
#include "bench/plug_instance.h"
#include "framework/application.h"
#include "platform/headless/headless.h"
#include "plugin/gui_host.h"
#include "plugin/synth_form.h"
#include "settings/disp_metrics.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using namespace tandem;

// An editor form laid out at `ppi`, its panel in a host window.
class Editor {
public:
    explicit Editor(int ppi) : saved_(MainMetrics) {
        StartGuiLibrary();
        // FormCreate lays the form out for the main metrics; they stay at this density for as
        // long as the form lives.
        SetDensity96(MainMetrics, ppi);
        form_ = CreateComponent<TSynthEditorForm>(nullptr);
        panel_ = form_->SynthPanel;
        host_ = HeadlessCreateForeignWindow({0, 0, panel_->Width() + 10, panel_->Height() + 10});
        AttachToHostWindow(panel_, host_);
        // Smoothing would spread a change over later frames.
        for (TCustomSelector* s : form_->Selectors)
            if (auto* knob = dynamic_cast<TCustomWheel*>(s))
                knob->SetOptions(knob->Options() & ~wwSmoothing);
        Frame();
    }
    ~Editor() {
        form_->Free();
        HeadlessDestroyForeignWindow(host_);
        Application().ProcessMessages();
        MainMetrics = saved_;
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    TSynthEditorForm& Form() { return *form_; }
    void Frame() { UpdateWindow(panel_->Handle()); }
    void InvalidateAll() { panel_->Invalidate(); }

    void PlainFullRedraw() { bench::PlainFullRedraw(*panel_); }

private:
    TDispMetrics saved_;
    TSynthEditorForm* form_ = nullptr;
    TWPControlForm* panel_ = nullptr;
    HWND host_ = 0;
};

void FullRepaint(benchmark::State& state) {
    Editor editor(int(state.range(0)));
    if (!bench::DrawsWithEveryHelper(state)) return;
    for (auto _ : state) {
        editor.InvalidateAll();
        editor.Frame();
    }
}

void KnobChange(benchmark::State& state) {
    Editor editor(int(state.range(0)));
    if (!bench::DrawsWithEveryHelper(state)) return;
    TVectorWheel* knob = editor.Form().FrequencyWheel;
    int i = 0;
    for (auto _ : state) {
        knob->SetValue((++i & 1) ? 300 : 700);
        editor.Frame();
    }
}

void PlainFullRedraw(benchmark::State& state) {
    Editor editor(int(state.range(0)));
    if (!bench::DrawsWithEveryHelper(state)) return;
    for (auto _ : state)
        editor.PlainFullRedraw();
}

void EditorOpen(benchmark::State& state) {
    for (auto _ : state)
        Editor editor(int(state.range(0)));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void InstanceCreation(benchmark::State& state) {
    // The library's GUI is started by the first instance; that one is not timed.
    ::setenv("TANDEM_HEADLESS", "1", 1);
    TandemPlug* first = bench::CreateInstance();
    first->Ops->DestroyInstance(first);
    for (auto _ : state) {
        TandemPlug* plug = bench::CreateInstance();
        plug->Ops->DestroyInstance(plug);
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each round times a batch of ours, then a batch of the anchor's, so that both see the same
// state of the machine.
template <typename Ours, typename Theirs>
void Interleaved(benchmark::State& state, Ours&& ours, Theirs&& theirs) {
    constexpr int kBatch = 10;
    using Clock = std::chrono::steady_clock;
    std::vector<double> a, b;
    int i = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k)
            ours(++i);
        const auto t1 = Clock::now();
        for (int k = 0; k < kBatch; ++k)
            theirs(i + k);
        const auto t2 = Clock::now();
        a.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kBatch);
        b.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kBatch);
    }
    const double mine = Median(a), anchor = Median(b);
    state.counters["ours_us"] = mine;
    state.counters["cairo_us"] = anchor;
    state.counters["ratio"] = anchor > 0 ? mine / anchor : 0;
}

void VsCairoFull(benchmark::State& state) {
    const int ppi = int(state.range(0));
    Editor editor(ppi);
    bench::CairoPanel cairo(ppi);
    Interleaved(
        state,
        [&](int) {
            editor.InvalidateAll();
            editor.Frame();
        },
        [&](int) { cairo.DrawFull(); });
}

void VsCairoKnob(benchmark::State& state) {
    const int ppi = int(state.range(0));
    Editor editor(ppi);
    bench::CairoPanel cairo(ppi);
    TVectorWheel* knob = editor.Form().FrequencyWheel;
    Interleaved(
        state,
        [&](int i) {
            knob->SetValue((i & 1) ? 300 : 700);
            editor.Frame();
        },
        [&](int i) { cairo.KnobChange(1, (i & 1) ? 300 / 1024.0 : 700 / 1024.0); });
    // How many of the knob's paints went through its kept rail, and took the cap from the
    // kept images too.
    state.counters["kept_rail"] = knob->Layers().Hits();
    state.counters["kept_cap"] = knob->Layers().CapHits();
}

BENCHMARK(VsCairoFull)->Arg(96)->Arg(192)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(VsCairoKnob)->Arg(96)->Arg(192)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullRepaint)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);
BENCHMARK(KnobChange)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainFullRedraw)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);
BENCHMARK(EditorOpen)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);
BENCHMARK(InstanceCreation)->Unit(benchmark::kMillisecond);

} // namespace

// Popup menus on the headless backend, side by side in one run:
//   OpenKnobMenu/DPI        - the Gain knob's menu of a filter instance opened (the host asked
//                             for its entries, the root window made, laid out, placed and shown)
//                             to its first painted frame
//   AnimationStep/DPI       - one frame of the open knob menu's hover animation and the repaint
//                             it asks for
//   ScrollStep/DPI          - one step of a 200-entry menu's scroll bar (its columns wider than
//                             the screen) and the repaint of the content
//   PlainFullRedraw/DPI/M   - the window's pixels painted in full into one bitmap and copied to
//                             the window: the yardstick (M 0 the knob menu, 1 the long menu)
// Goal on this machine: the knob menu's first frame under 2 ms at 96 dpi.
#include "framework/application.h"
#include "gui/menus/menu_window.h"
#include "host/host_object.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "plugin/filter_plug.h"
#include "plugin/gui_host.h"
#include "plugin/synth_form.h"
#include "plugin/synth_res.h"
#include "settings/disp_metrics.h"
#include "settings/shared_settings.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace tandem;

const MonitorRecord kScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, 96, 96, true};

// Menus laid out for `ppi`; back to 96 when it goes.
class Density {
public:
    explicit Density(int ppi) {
        StartGuiLibrary();
        SetDensity96(PopupMetrics, ppi);
        if (SettingsHooks().ApplyPopupMenuLook) SettingsHooks().ApplyPopupMenuLook();
        DefaultMenuProp().SetScale(PopupMetrics.Scale);
    }
    ~Density() {
        SetDensity96(PopupMetrics, 96);
        DefaultMenuProp().SetScale(1);
        Application().ProcessMessages();
    }
};

// A filter instance with the reference host's entries, and its Gain knob's menu.
class KnobMenu {
public:
    explicit KnobMenu(int ppi) : density_(ppi), host_(Options()) {
        plug_ = new TTestPlug(1, host_.Object());
        form_ = SynthFormOf(plug_->Editor());
        menu_ = SynthResModule()->WheelMenu;
    }
    ~KnobMenu() {
        menu_->EndPopup();
        DestroyFlyOuts();
        plug_->DestroyInstance();
        Application().ProcessMessages();
    }
    KnobMenu(const KnobMenu&) = delete;
    KnobMenu& operator=(const KnobMenu&) = delete;

    // Opened and painted once.
    TQuickPopupMenuWindow* Open() {
        if (!menu_->BeginPopup(300, 200, nullptr, form_->GainWheel)) return nullptr;
        TQuickPopupMenuWindow* w = menu_->Windows(0);
        UpdateWindow(w->Handle());
        return w;
    }
    void Close() { menu_->EndPopup(); }

private:
    static host::ReferenceHost::Options Options() {
        host::ReferenceHost::Options o;
        o.quiet = true;
        return o;
    }
    Density density_;
    host::ReferenceHost host_;
    TTestPlug* plug_ = nullptr;
    TSynthEditorForm* form_ = nullptr;
    TQuickPopupMenu* menu_ = nullptr;
};

// A menu of 200 entries on a screen too narrow for its columns.
class LongMenu {
public:
    explicit LongMenu(int ppi) : density_(ppi) {
        HeadlessSetMonitors({{{0, 0, 800, 600}, {0, 0, 800, 600}, 96, 96, 96, 96, true}});
        menu_ = new TQuickPopupMenu(nullptr);
        for (int i = 0; i < 200; ++i) {
            TMenuItem* item = menu_->CreateMenuItem(nullptr);
            item->Caption = u"Entry number " + std::u16string(1, char16_t(u'0' + i % 10));
            menu_->Items()->Add(item);
        }
        menu_->BeginPopup(10, 10, nullptr, nullptr);
        window_ = menu_->Windows(0);
        UpdateWindow(window_->Handle());
    }
    ~LongMenu() {
        menu_->EndPopup();
        menu_->Free();
        HeadlessSetMonitors({kScreen});
    }
    LongMenu(const LongMenu&) = delete;
    LongMenu& operator=(const LongMenu&) = delete;
    TQuickPopupMenuWindow* Window() const { return window_; }

private:
    Density density_;
    TQuickPopupMenu* menu_ = nullptr;
    TQuickPopupMenuWindow* window_ = nullptr;
};

void PlainFullRedraw(TQuickPopupMenuWindow& w) {
    TDIB* dib = AcquireTempDIB(w.Width(), w.Height(), false);
    w.PaintInto(*dib);
    HDC dc = GetDC(w.Handle());
    BlitPixels(dc, 0, 0, dib->View(), {0, 0, w.Width(), w.Height()});
    ReleaseDC(w.Handle(), dc);
    ReleaseTempDIB(dib);
}

void OpenKnobMenu(benchmark::State& state) {
    KnobMenu menu(int(state.range(0)));
    for (auto _ : state) {
        if (!menu.Open()) {
            state.SkipWithError("the menu did not open");
            break;
        }
        state.PauseTiming();
        menu.Close();
        state.ResumeTiming();
    }
}

void AnimationStep(benchmark::State& state) {
    KnobMenu menu(int(state.range(0)));
    TQuickPopupMenuWindow* w = menu.Open();
    if (!w) {
        state.SkipWithError("the menu did not open");
        return;
    }
    w->SelectItem(w->Item(2), false, false);
    for (auto _ : state) {
        // The hover starts again whenever it has settled, so that every frame moves.
        if (w->AnimatingCount() == 0) {
            w->Info(2).Hover = 0;
            w->StartItemAnimation(2);
        }
        w->AnimateStep();
        UpdateWindow(w->Handle());
    }
}

void ScrollStep(benchmark::State& state) {
    LongMenu menu(int(state.range(0)));
    TQuickPopupMenuWindow* w = menu.Window();
    if (!w->ScrollBar->Visible()) {
        state.SkipWithError("the menu does not scroll");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        w->ScrollBar->ScrollTo(0, 0, (++i & 1) ? 150 : 100);
        UpdateWindow(w->Handle());
    }
    state.counters["columns"] = w->ColumnCount();
}

void PlainFullRedraw(benchmark::State& state) {
    const int ppi = int(state.range(0));
    if (state.range(1) == 0) {
        KnobMenu menu(ppi);
        TQuickPopupMenuWindow* w = menu.Open();
        for (auto _ : state)
            PlainFullRedraw(*w);
        state.counters["pixels"] = double(w->Width()) * w->Height();
    } else {
        LongMenu menu(ppi);
        for (auto _ : state)
            PlainFullRedraw(*menu.Window());
        state.counters["pixels"] = double(menu.Window()->Width()) * menu.Window()->Height();
    }
}

BENCHMARK(OpenKnobMenu)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);
BENCHMARK(AnimationStep)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScrollStep)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainFullRedraw)
    ->Args({96, 0})
    ->Args({192, 0})
    ->Args({96, 1})
    ->Args({192, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

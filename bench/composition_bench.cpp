// Composing the editor-sized panel (419 × 105 at 96 dpi) with 20 controls laid out as the
// editor's: five bevels, four knobs, a slider, a switch and nine labels, each drawn with the
// bitmap's primitives. Side by side in one run, at 96 and 192 dpi, per frame:
//   OneControl - one knob invalidated, then the paint pass (its uncovered pixels only)
//   All        - the whole panel invalidated, then the paint pass
//   PlainFull  - the same pixels drawn without the composition engine: background and every
//                control in order into one full-size bitmap, then to the window
// A frame is the invalidation, the WM_PAINT pass and the copy to the window's surface on the
// headless backend.
#include "bench/plain_redraw.h"
#include "gui/controls/quick_controls.h"

#include "platform/headless/headless.h"
#include "platform/window.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace tandem;

enum class Look { Bevel, Knob, Slider, Switch, Label };

class Shape : public TQuickGraphicControl {
public:
    Shape(TWinControl* parent, Look look, Rect r) : TQuickGraphicControl(parent), look_(look) {
        SetNoFlicker(true);
        // Rounded shapes show the panel at their corners.
        SetTransparent(look != Look::Label);
        SetBounds(r.left, r.top, r.Width(), r.Height());
        SetParent(parent);
    }
    float value = 0.3f;
    void Paint() override {
        TDIB* dib = QuickCanvas()->DIB;
        if (!dib) return;
        const float w = float(Width()), h = float(Height()), s = Metrics().Scale;
        switch (look_) {
        case Look::Bevel:
            dib->FillRoundRect({0, 0, Width(), Height()}, int(6 * s), true, true, true, true, 256,
                               0xFF3C4246);
            break;
        case Look::Knob: {
            const float r = h / 2, cx = w / 2 - 0.5f, cy = r - 0.5f;
            dib->FillCircleAA(0xFF464E54, cx, cy, 0, r - 1, 1);
            dib->FillCircleAA(0xFFD9B0E5, cx, cy, r - 4 * s, r - 1, 1);
            dib->FillCircleAA(0xFF3F4A4D, cx, cy, 0, r * 0.8f, 1);
            const float a = 4.26f - 5.38f * value;
            dib->DrawLineAA(0xFFE5E5E5, 0, cx, cy, cx + std::cos(a) * r * 0.7f,
                            cy - std::sin(a) * r * 0.7f, 1.2f * s, 1);
            break;
        }
        case Look::Slider:
            dib->FillRoundRect({0, Height() / 2 - int(3 * s), Width(), Height() / 2 + int(3 * s)},
                               int(3 * s), true, true, true, true, 256, 0xFF161819);
            dib->FillRect(
                {int(2 * s), Height() / 2 - int(2 * s), int(w * value), Height() / 2 + int(2 * s)},
                0xFFE5D9B0);
            break;
        case Look::Switch:
            dib->FillCircleAA(0xFF161819, h / 4, h / 4, 0, h / 4, 1);
            dib->FillCircleAA(0xFF161819, h / 4, h * 3 / 4, 0, h / 4, 1);
            dib->FillCircleAA(0xFFB9BCC3, h / 4, h * 3 / 4, 0, h * 0.18f, 1);
            break;
        case Look::Label:
            dib->FillRect({0, 0, Width(), Height()}, 0xFF534E44);
            break;
        }
    }

private:
    Look look_;
};

class Panel : public TQuickCustomControl {
public:
    Panel() : TQuickCustomControl(nullptr) {
        SetQuickOptions(QuickOptions() | QuickOption::NoFlicker | QuickOption::CompositionRoot);
    }
    void Paint() override {
        if (TDIB* dib = QuickCanvas()->DIB) dib->FillRect({0, 0, Width(), Height()}, 0xFF313637);
    }
};

struct Editor {
    HWND host = 0;
    std::unique_ptr<Panel> panel;
    std::vector<Shape*> shapes;
    Shape* knob = nullptr;
    TDispMetrics metrics;

    explicit Editor(int ppi) {
        UseHeadlessBackend();
        const int scale = ppi / 96;
        host = HeadlessCreateForeignWindow({0, 0, 419 * scale + 10, 105 * scale + 10});
        panel = std::make_unique<Panel>();
        SetDensity96(metrics, ppi);
        panel->QuickCanvas()->DispMetrics = &metrics;
        panel->SetBounds(0, 0, 419, 105);
        const struct {
            Look look;
            Rect r;
        } layout[] = {
            {Look::Bevel, {5, 5, 165, 50}},     {Look::Bevel, {170, 5, 330, 50}},
            {Look::Bevel, {5, 55, 165, 100}},   {Look::Bevel, {170, 55, 330, 100}},
            {Look::Bevel, {336, 5, 413, 50}},   {Look::Knob, {7, 8, 53, 48}},
            {Look::Knob, {172, 8, 218, 48}},    {Look::Knob, {7, 58, 53, 98}},
            {Look::Knob, {172, 58, 218, 98}},   {Look::Slider, {56, 84, 164, 98}},
            {Look::Switch, {340, 23, 381, 49}}, {Look::Label, {59, 5, 165, 21}},
            {Look::Label, {224, 5, 330, 21}},   {Look::Label, {59, 55, 165, 71}},
            {Look::Label, {224, 55, 330, 71}},  {Look::Label, {353, 5, 413, 21}},
            {Look::Label, {60, 31, 162, 45}},   {Look::Label, {225, 31, 327, 45}},
            {Look::Label, {225, 81, 327, 95}},  {Look::Label, {344, 35, 403, 50}},
        };
        for (const auto& l : layout)
            shapes.push_back(new Shape(panel.get(), l.look, l.r));
        knob = shapes[6];
        if (scale != 1) panel->ChangeScale(scale, 1);
        panel->SetParentWindow(host);
        Frame();
    }
    ~Editor() {
        panel.reset();
        HeadlessDestroyForeignWindow(host);
    }
    void Frame() { UpdateWindow(panel->Handle()); }

    // The same pixels without the engine: one full-size bitmap, background and every control
    // in child order, then to the window.
    void PlainFullRedraw() { bench::PlainFullRedraw(*panel); }
};

void OneControl(benchmark::State& state) {
    Editor editor(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        editor.knob->value = float(++i & 63) / 64;
        editor.knob->Invalidate();
        editor.Frame();
    }
}

void All(benchmark::State& state) {
    Editor editor(int(state.range(0)));
    for (auto _ : state) {
        editor.panel->Invalidate();
        editor.Frame();
    }
}

void PlainFull(benchmark::State& state) {
    Editor editor(int(state.range(0)));
    for (auto _ : state)
        editor.PlainFullRedraw();
}

BENCHMARK(OneControl)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);
BENCHMARK(All)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainFull)->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond);

} // namespace

// Drawing each of the editor's controls, at 96 and 192 dpi, side by side in one run:
//   Cold: the first paint of a control made just now, into a bitmap made just now (its vector
//         renderer created, its font acquired on first use);
//   Warm: a repaint of a control that has painted before, into the same bitmap; the value
//         moves every iteration, so no drawing is skipped;
//   the knob warm twice more: without the cached static image and with it (Mode 1).
// Each iteration paints one control over its background; the time is per control.
#include "bench/every_helper.h"
#include "gui/controls/bevel_paint.h"
#include "gui/controls/knob_paint.h"
#include "gui/controls/label_paint.h"
#include "gui/controls/slider_paint.h"
#include "gui/controls/switch_paint.h"
#include "text/font_cache_binding.h"
#include "text/quick_font.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace tandem;

// Every fixture here works with TColor values. The bitmap fills convert this one through
// ToDIBColor first, while PaintVectorBevel takes it unconverted.
constexpr TColor kPlate = 4604732;

// The function-local static runs the set-up once per process and keeps its result, so the cold
// cases can construct a fixture in every iteration without loading the font library again.
void StartFonts() {
    static const bool started = [] {
        ::setenv("TANDEM_FONTS_DIR", "/nonexistent/windows-fonts", 1);
        ::setenv("TANDEM_REGISTRY_DIR", "/nonexistent/registry", 1);
        SetFontFolders({"/nonexistent/windows-fonts"});
        if (!LoadFontCacheLibrary()) return false;
        RegisterQuickFontStyles();
        return true;
    }();
    // Without the font library the text cases have nothing meaningful to time, so the whole run
    // ends here.
    if (!started) std::abort();
}

TDispMetrics Metrics(int ppi) {
    TDispMetrics m;
    SetDensity96(m, ppi);
    return m;
}

// Rounds to the nearest pixel with halves going up: 23 at 144 dpi is 34.5 and gives 35. At 96 and
// 192 dpi the result is exact.
int Scaled(int v, int ppi) {
    return int(std::floor(v * ppi / 96.0 + 0.5));
}

// ---- knob ----

struct Knob {
    TDispMetrics m;
    TVectorWheelLook look = EditorKnobLook(false);
    TWheelPaintState s;
    TDIB dib;
    TKnobImageCache cache;
    explicit Knob(int ppi) : m(Metrics(ppi)) {
        // Only two sizes exist: 96 dpi gets 46 x 40, and any other density gets the doubled size.
        // Registering a third density means changing these two lines.
        s.Width = ppi == 96 ? 46 : 92;
        s.Height = ppi == 96 ? 40 : 80;
        s.PosFactor = 1.0 / 1024;
        dib.SetSize(s.Width, s.Height, 32);
    }
    void Paint(int i, bool cached) {
        // The mask wraps the counter into 0..1023, so DisplayPos runs from 0 to 1023/1024 and
        // consecutive iterations always differ. For example, i = 512 gives 0.5 and i = 1024 starts
        // again at 0.
        s.Value = i & 1023;
        s.DisplayPos = s.Value * s.PosFactor;
        // Covers the previous frame's pixels before the knob is drawn. The fill is part of the
        // measured time in both the cached and uncached cases.
        dib.FillRect({0, 0, s.Width, s.Height}, ToDIBColor(kPlate));
        if (cached)
            cache.Paint(dib, m, look, s);
        else
            PaintVectorWheel(dib, m, look, s);
    }
};

void KnobCold(benchmark::State& state) {
    if (!bench::DrawsWithEveryHelper(state)) return;
    const int ppi = int(state.range(0));
    int i = 0;
    for (auto _ : state) {
        Knob k(ppi);
        k.Paint(++i, false);
        benchmark::DoNotOptimize(k.dib.Bits());
    }
}

void KnobWarmNoCache(benchmark::State& state) {
    if (!bench::DrawsWithEveryHelper(state)) return;
    Knob k(int(state.range(0)));
    k.Paint(0, false);
    int i = 0;
    for (auto _ : state)
        k.Paint(++i, false);
}

void KnobWarmCached(benchmark::State& state) {
    if (!bench::DrawsWithEveryHelper(state)) return;
    Knob k(int(state.range(0)));
    k.cache.Build(1, k.m, k.look, k.s);
    k.Paint(0, true);
    int i = 0;
    for (auto _ : state)
        k.Paint(++i, true);
}

// Building the cache itself: what a knob pays once (and again after each change of look).
void KnobCacheBuild(benchmark::State& state) {
    if (!bench::DrawsWithEveryHelper(state)) return;
    Knob k(int(state.range(0)));
    for (auto _ : state)
        k.cache.Build(1, k.m, k.look, k.s);
}

// ---- Q gauge ----

struct Gauge {
    TDispMetrics m;
    TVectorSliderLook look = EditorSliderLook();
    TSliderPaintState s;
    TDIB dib;
    explicit Gauge(int ppi) : m(Metrics(ppi)) {
        // The difference of two scaled edges, not a scaled width, so the size follows the
        // control's placed edges: 164 - 56 = 108 at 96 dpi, 328 - 112 = 216 at 192.
        s.Width = Scaled(164, ppi) - Scaled(56, ppi);
        s.Height = 14 * ppi / 96;
        s.Horizontal = true;
        // Applied once to this gauge's own look. GaugeCold therefore pays for it in each
        // iteration, GaugeWarm only before its loop.
        ScaleSliderLook(look, ppi, 96, m);
        dib.SetSize(s.Width, s.Height, 32);
    }
    void Paint(int i) {
        s.DisplayPos = (i & 1023) / 1024.0;
        dib.FillRect({0, 0, s.Width, s.Height}, ToDIBColor(kPlate));
        PaintVectorSlider(dib, m, look, s);
    }
};

void GaugeCold(benchmark::State& state) {
    if (!bench::DrawsWithEveryHelper(state)) return;
    int i = 0;
    for (auto _ : state) {
        Gauge g(int(state.range(0)));
        g.Paint(++i);
    }
}

void GaugeWarm(benchmark::State& state) {
    if (!bench::DrawsWithEveryHelper(state)) return;
    Gauge g(int(state.range(0)));
    g.Paint(0);
    int i = 0;
    for (auto _ : state)
        g.Paint(++i);
}

// ---- switch ----

struct Switch {
    TDispMetrics m;
    TQuickFont font;
    std::vector<std::u16string> captions{u"Off", u"On"};
    TSwitchPaintState s;
    TDIB dib;
    explicit Switch(int ppi) : m(Metrics(ppi)) {
        // Comes before the font is named, because it registers the font styles.
        StartFonts();
        font.SetName("P_SmallBold");
        // Scales the height the font has after SetName, so the order of these two calls matters.
        // The cast keeps the division from truncating.
        font.SetHeight(font.Height() * float(ppi) / 96);
        s.Width = Scaled(381, ppi) - Scaled(340, ppi);
        s.Height = Scaled(49, ppi) - Scaled(23, ppi);
        s.Color = 3880753;
        s.BorderColor = 1447446;
        s.FontColor = 12828601;
        // s points at this object's font and captions, and CellInfo captures this, so a Switch
        // must stay where it was constructed; a copy would still refer to the original.
        s.Font = &font;
        s.Captions = &captions;
        // Stacks two cells of half the height and marks the selected one with 1. At 96 dpi the
        // control is 41 x 26, so cell 1 is {0, 13, 41, 26}. Value is read when the painter asks,
        // so Paint only has to set it beforehand.
        s.CellInfo = [this](std::int32_t v) {
            const std::int32_t ch = s.Height / 2;
            return TSwitchCell{{0, v * ch, s.Width, v * ch + ch}, v == s.Value ? 1.0f : 0.0f};
        };
        dib.SetSize(s.Width, s.Height, 32);
    }
    void Paint(int i) {
        s.Value = i & 1;
        dib.FillRect({0, 0, s.Width, s.Height}, ToDIBColor(kPlate));
        PaintSwitchSelector(dib, m, s);
    }
};

void SwitchCold(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        Switch w(int(state.range(0)));
        w.Paint(++i);
    }
}

void SwitchWarm(benchmark::State& state) {
    Switch w(int(state.range(0)));
    w.Paint(0);
    int i = 0;
    for (auto _ : state)
        w.Paint(++i);
}

// ---- labels: a heading on its plate, a value read-out ----

struct Label {
    TDispMetrics m;
    TQuickFont font;
    TLabelPaint l;
    TDIB dib;
    Label(int ppi, bool heading) : m(Metrics(ppi)) {
        StartFonts();
        if (heading) {
            font.SetName("Arial");
            font.SetHeight(9 * float(ppi) / 96);
            font.SetWeight(0.5f);
            font.SetXSpacing(0.65);
            l.Style = QL_RoundedSubtle;
            l.Alignment = taCenter;
            l.Options = loVCenter | loNoFlicker | loNoClicks | loNoMoveUp | loHCenter;
            l.FontColor = 12038306;
            l.Color = 5459268;
            l.Caption = u"FREQ";
        } else {
            font.SetName("P_Normal");
            font.SetHeight(font.Height() * float(ppi) / 96);
            l.Options = loTransparent | loNoFlicker | loNoClicks | loNoMoveUp;
            l.FontColor = 15053785;
            l.Caption = u"1457 Hz";
        }
        l.Width = Scaled(heading ? 106 : 102, ppi);
        l.Height = Scaled(heading ? 16 : 14, ppi);
        l.Font = &font;
        // Derived from Options and Alignment, so it has to follow both branches above.
        l.TextFlags = LabelTextFlags(l.Options, l.Alignment);
        dib.SetSize(l.Width, l.Height, 32);
    }
    void Paint(int i) {
        // The transparent option is set only for the value read-out, so it tells the two labels
        // apart here. The read-out's second digit follows i (7 gives "1757 Hz", 10 gives "1057
        // Hz"), keeping the text length constant, while the heading repaints the same caption.
        if (l.Options & loTransparent)
            l.Caption = u"1" + std::u16string(1, char16_t(u'0' + i % 10)) + u"57 Hz";
        dib.FillRect({0, 0, l.Width, l.Height}, ToDIBColor(kPlate));
        PaintQuickLabel(dib, m, l);
    }
};

// The label kind is a template parameter, so each instantiation has the plain signature that
// BENCHMARK registers.
template <bool Heading> void LabelCold(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        Label l(int(state.range(0)), Heading);
        l.Paint(++i);
    }
}

template <bool Heading> void LabelWarm(benchmark::State& state) {
    Label l(int(state.range(0)), Heading);
    l.Paint(0);
    int i = 0;
    for (auto _ : state)
        l.Paint(++i);
}

// ---- bevel ----

void BevelCold(benchmark::State& state) {
    const int ppi = int(state.range(0));
    const TDispMetrics m = Metrics(ppi);
    const int w = Scaled(160, ppi), h = Scaled(45, ppi);
    for (auto _ : state) {
        // A new bitmap each time, with no background fill before the bevel, unlike the warm case.
        TDIB dib(w, h, 32, true);
        PaintVectorBevel(dib, m, VB_PlainRounded, kPlate, w, h);
    }
}

void BevelWarm(benchmark::State& state) {
    const int ppi = int(state.range(0));
    const TDispMetrics m = Metrics(ppi);
    const int w = Scaled(160, ppi), h = Scaled(45, ppi);
    TDIB dib(w, h, 32, true);
    for (auto _ : state) {
        // The bevel itself is drawn in kPlate, so the background needs another colour. Nothing
        // else varies between iterations, as a bevel has no value to move.
        dib.FillRect({0, 0, w, h}, ToDIBColor(3880753));
        PaintVectorBevel(dib, m, VB_PlainRounded, kPlate, w, h);
    }
}

// Each Arg reaches the benchmark as state.range(0), the dpi, and is appended to its name, as in
// KnobCold/96.
#define DENSITIES ->Arg(96)->Arg(192)->Unit(benchmark::kMicrosecond)
BENCHMARK(KnobCold) DENSITIES;
BENCHMARK(KnobWarmNoCache) DENSITIES;
BENCHMARK(KnobWarmCached) DENSITIES;
BENCHMARK(KnobCacheBuild) DENSITIES;
BENCHMARK(GaugeCold) DENSITIES;
BENCHMARK(GaugeWarm) DENSITIES;
BENCHMARK(SwitchCold) DENSITIES;
BENCHMARK(SwitchWarm) DENSITIES;
// Name replaces the default, which would be the template expression itself.
BENCHMARK(LabelCold<true>)->Name("HeadingLabelCold") DENSITIES;
BENCHMARK(LabelWarm<true>)->Name("HeadingLabelWarm") DENSITIES;
BENCHMARK(LabelCold<false>)->Name("ValueLabelCold") DENSITIES;
BENCHMARK(LabelWarm<false>)->Name("ValueLabelWarm") DENSITIES;
BENCHMARK(BevelCold) DENSITIES;
BENCHMARK(BevelWarm) DENSITIES;

} // namespace

// The editor's label texts drawn through the font cache: with the glyphs cached, as every
// repaint after the first finds them, against rasterising every glyph afresh with FreeType
// (the cost a cache-less renderer pays on each repaint). Times are per label.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "graphics/dib.h"
#include "libs/fontcache/font_cache.h"
#include "text/dib_text.h"
#include "text/font_cache_binding.h"
#include "text/quick_font.h"

namespace {

// Sizes are in pixels at 96 dpi; the drawing code multiplies them by the scale.
struct Label {
    std::u16string text;
    bool heading; // headings: "Arial" 9, weight 0.5; read-outs: "P_Normal"
    int width, height;
};

// The boxes here bound the buffers further down: the largest is 106 by 16, and those buffers are
// sized from 110 by 20. A bigger label needs bigger buffers.
const std::vector<Label>& EditorLabels() {
    static const std::vector<Label> labels = {
        {u"TYPE", true, 106, 16},      {u"FREQ", true, 106, 16},  {u"Q", true, 106, 16},
        {u"GAIN", true, 106, 16},      {u"CENTER", true, 60, 16}, {u"Low pass", false, 102, 14},
        {u"1.00 kHz", false, 102, 14}, {u"0.71", false, 102, 14}, {u"+0.0 dB", false, 102, 14},
    };
    return labels;
}

TQuickFontRequest HeadingRequest(float scale) {
    TQuickFontRequest r{};
    r.Height = 9 * scale;
    r.Aspect = 1;
    r.Weight = 0.5f;
    r.Sharpness = 1;
    r.Filter = 1;
    r.Hinting = 1;
    return r;
}

// Starts from the heading's request and replaces height, weight and aspect, so a change to
// sharpness, filter or hinting there reaches the read-outs too.
TQuickFontRequest NormalRequest(float scale) {
    TQuickFontRequest r = HeadingRequest(scale);
    r.Height = 11 * scale;
    r.Weight = -0.075f;
    r.Aspect = 0.92f;
    return r;
}

struct Fonts {
    TFontCacheFont* heading;
    TFontCacheFont* normal;
};

// The caller owns both fonts and has to release each through its operation table, as Labels does
// at its end.
Fonts AcquireFonts(float scale) {
    const TQuickFontRequest h = HeadingRequest(scale), n = NormalRequest(scale);
    return {fontcache::AcquireFont("/nonexistent/fonts/arial.ttf", &h),
            fontcache::AcquireFont("OpenSans-Regular.ttf", &n)};
}

// Every label is drawn at the start of the same buffer, over the one before. The stride follows
// the label's own width, so "TYPE" at scale 1 uses 424 bytes a row and 6784 in all, within the
// 8800 that Labels allocates.
void DrawLabels(const Fonts& fonts, std::vector<std::uint8_t>& pixels, float scale, bool afresh) {
    for (const Label& label : EditorLabels()) {
        TFontCacheFont* f = label.heading ? fonts.heading : fonts.normal;
        // Dropped before each label and not once per pass, because labels share letters: the E of
        // "TYPE" would otherwise still be cached when "FREQ" is drawn.
        if (afresh) fontcache::DropGlyphs(f);
        TQuickTextJob job{};
        const int w = static_cast<int>(label.width * scale),
                  h = static_cast<int>(label.height * scale);
        job.Pixels = pixels.data();
        job.Stride = w * 4;
        job.Width = w;
        job.Height = h;
        job.Right = w;
        job.Bottom = h;
        job.Text = reinterpret_cast<const std::uint16_t*>(label.text.c_str());
        job.Color = 0xFFB7AF6F;
        job.Opacity = 256;
        job.Flags = 0x1A; // centred both ways
        job.XSpacing = label.heading ? 0.65 : 0;
        job.YSpacing = 1;
        job.MaxXSpacing = 8;
        f->Ops->RunTextJob(f, &job);
    }
}

void Labels(benchmark::State& state, bool afresh) {
    // The argument is a dpi value: 96 gives 1, 144 gives 1.5 and 192 gives 2. At these scales all
    // label sizes come out whole, so the casts to int lose nothing.
    const float scale = static_cast<float>(state.range(0)) / 96.0f;
    const Fonts fonts = AcquireFonts(scale);
    std::vector<std::uint8_t> pixels(
        static_cast<std::size_t>(110 * scale) * 4 * static_cast<std::size_t>(20 * scale), 0);
    DrawLabels(fonts, pixels, scale, false); // faces loaded, glyphs cached
    for (auto _ : state) {
        DrawLabels(fonts, pixels, scale, afresh);
        benchmark::DoNotOptimize(pixels.data());
    }
    const auto labels = static_cast<double>(EditorLabels().size());
    // The rate is labels per second, and inverting it gives the time for one label: 1000
    // iterations of nine labels in 9 ms come to one microsecond each.
    state.counters["ns_per_label"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * labels,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    fonts.heading->Ops->Release(fonts.heading);
    fonts.normal->Ops->Release(fonts.normal);
}

void BM_EditorLabelsWarmCache(benchmark::State& state) {
    Labels(state, false);
}
void BM_EditorLabelsRasterisedAfresh(benchmark::State& state) {
    Labels(state, true);
}

// The whole path the labels take: quick fonts, the loaded library, a bitmap with its clip.
void BM_EditorLabelsQuickFontOnDIB(benchmark::State& state) {
    using namespace tandem;
    const float scale = static_cast<float>(state.range(0)) / 96.0f;
    // Tested before the styles are registered, so the early return has nothing to undo.
    if (!LoadFontCacheLibrary()) {
        state.SkipWithError("font cache library not found");
        return;
    }
    RegisterQuickFontStyles();
    TQuickFont heading, normal;
    heading.SetName("Arial");
    heading.SetHeight(9 * scale);
    heading.SetWeight(0.5f);
    heading.SetXSpacing(0.65);
    // Only name and height are set for the read-outs; the weight and aspect that NormalRequest
    // spells out are not passed here.
    normal.SetName("P_Normal");
    normal.SetHeight(11 * scale);
    TDIB dib(static_cast<int>(110 * scale), static_cast<int>(20 * scale));
    // Unlike Labels, there is no untimed pass first, so whatever is loaded on first use falls into
    // the first iteration.
    for (auto _ : state) {
        for (const Label& label : EditorLabels()) {
            TTextRect r{0, 0, label.width * scale, label.height * scale};
            DrawText(dib, label.heading ? heading : normal, label.text, 256, 0xFFB7AF6F, 0x1A, r);
        }
        benchmark::DoNotOptimize(dib.Bits());
    }
    state.counters["ns_per_label"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * EditorLabels().size(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Undoes the registration above, so that each run of this function registers the styles
    // afresh.
    FreeQuickFontStyles();
}

BENCHMARK(BM_EditorLabelsWarmCache)->Arg(96)->Arg(144)->Arg(192);
BENCHMARK(BM_EditorLabelsQuickFontOnDIB)->Arg(96)->Arg(144)->Arg(192);
BENCHMARK(BM_EditorLabelsRasterisedAfresh)->Arg(96)->Arg(144)->Arg(192);

} // namespace

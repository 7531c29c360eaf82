#include "libs/fontcache/font_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "libs/fontcache/font_locate.h"
#include "libs/fontcache/glyph_source.h"

namespace fontcache {
namespace {

// Filters and hinting modes as the request numbers them.
enum Filter : uint16_t {
    FilterNone,
    FilterDefault,
    FilterSharper,
    FilterSmoother,
    FilterGreyscale,
    FilterBlur,
    FilterLightShadow,
    FilterStrongShadow,
    FilterGlow,
    FilterOutGlow,
    FilterCount
};
enum Hinting : uint16_t { HintDefault = 1, HintCount = 5 };

constexpr int kPhases = 4;                     // horizontal sub-pixel positions per pixel
constexpr std::size_t kMaxTextUnits = 1 << 20; // longer texts are cut here
constexpr double kCoordLimit = 1 << 28;        // rectangles are clamped into ±this
constexpr std::size_t kMaxGlyphsPerFont = 8192;
constexpr std::size_t kMaxIdleFonts = 32;

struct Glyph {
    Image body;
    Image halo; // shadow or glow, drawn first; empty for the plain filters
};

struct CharInfo {
    uint32_t glyph = 0;
    float advance = 0; // pixels, with the look's horizontal stretch
};

struct Font;
struct FontObject {
    TFontCacheFont abi; // first: the object callers hold
    Font* impl;
};
static_assert(std::is_standard_layout_v<FontObject>);

struct Font {
    FontObject object{};
    int refs = 0;
    uint64_t idle_since = 0;
    std::string key;
    TQuickFontRequest look{};
    std::string file; // what was loaded, empty when nothing
    std::unique_ptr<GlyphSource> source;
    float metrics[7] = {};
    bool shaped_lut = false;
    uint8_t lut[256] = {};
    CharInfo ascii[128];
    bool ascii_known[128] = {};
    std::unordered_map<uint32_t, CharInfo> chars;
    std::unordered_map<uint32_t, Glyph> glyphs; // glyph index × kPhases + phase

    bool Valid() const { return source != nullptr; }
};

struct State {
    std::mutex mutex;
    std::unordered_map<std::string, Font*> fonts;
    uint64_t clock = 0;
    int64_t hits = 0;
    int64_t misses = 0;

    State() { StartGlyphSources(); }
    ~State() {
        for (auto& [key, font] : fonts)
            delete font;
        fonts.clear();
    }
};

State& TheState() {
    static State state;
    return state;
}

Font* Impl(TFontCacheFont* f) {
    return f ? reinterpret_cast<FontObject*>(f)->impl : nullptr;
}

float Finite(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}
double Finite(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

double ClampCoord(double v) {
    return std::clamp(Finite(v, 0.0), -kCoordLimit, kCoordLimit);
}

// --- faces and font objects --------------------------------------------------------------

void BuildLut(Font& f) {
    const Filter filter = static_cast<Filter>(f.look.Filter);
    if (filter == FilterNone) return;
    float contrast = f.look.Sharpness;
    if (filter == FilterSharper) contrast *= 1.4f;
    if (filter == FilterSmoother) contrast *= 0.7f;
    f.shaped_lut = std::abs(contrast - 1.0f) > 1e-3f;
    for (int i = 0; i < 256; ++i) {
        const float c = 0.5f + (i / 255.0f - 0.5f) * contrast;
        f.lut[i] = static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
    }
    // Keep empty pixels empty and full ones full, whatever the curve.
    f.lut[0] = 0;
    f.lut[255] = 255;
}

void SetUpFont(Font& f, const std::string& path) {
    const bool substitute = (f.look.Options & (QFR_SymbolFont | QFR_NoFallback)) == 0;
    GlyphLook look;
    look.height = f.look.Height;
    look.aspect = f.look.Aspect;
    look.italic = f.look.Italic;
    // Strength in pixels of a 12-pixel font, so a look stays the same at every density.
    look.weightPx = std::clamp(f.look.Weight * f.look.Height / 12.0f, -f.look.Height / 8.0f,
                               f.look.Height / 3.0f);
    look.weightAspect = f.look.WeightAspect;
    look.hinting = f.look.Hinting;
    const std::string file = LocateFontFile(path, substitute);
    f.source = OpenGlyphSource(file, look);
    if (!f.source) return;
    f.file = file;
    f.source->Metrics(f.metrics);
    f.metrics[6] *= f.look.Aspect;
    BuildLut(f);
}

void DeleteFont(State& s, Font* f) {
    s.fonts.erase(f->key);
    delete f;
}

void TrimIdle(State& s) {
    std::vector<Font*> idle;
    for (auto& [key, font] : s.fonts)
        if (font->refs == 0) idle.push_back(font);
    if (idle.size() <= kMaxIdleFonts) return;
    std::sort(idle.begin(), idle.end(),
              [](Font* a, Font* b) { return a->idle_since < b->idle_since; });
    for (std::size_t i = 0; i + kMaxIdleFonts < idle.size(); ++i)
        DeleteFont(s, idle[i]);
}

// --- glyphs ------------------------------------------------------------------------------

CharInfo LookUpChar(Font& f, uint32_t code) {
    if (code < 128 && f.ascii_known[code]) return f.ascii[code];
    if (code >= 128)
        if (auto it = f.chars.find(code); it != f.chars.end()) return it->second;
    CharInfo info;
    info.glyph = f.source->GlyphIndex(code);
    // Symbol fonts built for Windows map their characters into U+F000..U+F0FF.
    if (info.glyph == 0 && (f.look.Options & QFR_SymbolFont) && code < 0x100)
        info.glyph = f.source->GlyphIndex(0xF000 + code);
    info.advance = f.source->Advance(info.glyph) * f.look.Aspect;
    if (code < 128) {
        f.ascii[code] = info;
        f.ascii_known[code] = true;
    } else {
        f.chars[code] = info;
    }
    return info;
}

// Box blur of radius r, the result padded by r on every side.
Image Blurred(const Image& src, int r, float strength) {
    Image out;
    out.left = src.left - r;
    out.top = src.top + r;
    out.width = src.width + 2 * r;
    out.height = src.height + 2 * r;
    std::vector<float> tmp(static_cast<std::size_t>(out.width) * out.height, 0.0f);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            tmp[(y + r) * out.width + (x + r)] = src.coverage[y * src.width + x];
    std::vector<float> pass(tmp.size(), 0.0f);
    const float norm = 1.0f / (2 * r + 1);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            float sum = 0;
            for (int k = -r; k <= r; ++k)
                if (x + k >= 0 && x + k < out.width) sum += tmp[y * out.width + x + k];
            pass[y * out.width + x] = sum * norm;
        }
    out.coverage.resize(tmp.size());
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            float sum = 0;
            for (int k = -r; k <= r; ++k)
                if (y + k >= 0 && y + k < out.height) sum += pass[(y + k) * out.width + x];
            out.coverage[y * out.width + x] =
                static_cast<uint8_t>(std::min(255.0f, sum * norm * strength + 0.5f));
        }
    return out;
}

void ApplyFilter(Font& f, Glyph& g) {
    if (f.shaped_lut)
        for (uint8_t& c : g.body.coverage)
            c = f.lut[c];
    switch (static_cast<Filter>(f.look.Filter)) {
    case FilterBlur:
        g.body = Blurred(g.body, 1, 1.0f);
        break;
    case FilterLightShadow:
        g.halo = Blurred(g.body, 1, 0.45f);
        g.halo.left += 1;
        g.halo.top -= 1;
        break;
    case FilterStrongShadow:
        g.halo = Blurred(g.body, 2, 1.6f);
        g.halo.left += 1;
        g.halo.top -= 1;
        break;
    case FilterGlow:
        g.halo = Blurred(g.body, 2, 1.2f);
        break;
    case FilterOutGlow:
        g.halo = Blurred(g.body, 3, 2.0f);
        break;
    default:
        break;
    }
}

Glyph Rasterise(Font& f, uint32_t index, int phase) {
    Glyph g;
    if (f.source->Render(index, static_cast<double>(phase) / kPhases, &g.body)) ApplyFilter(f, g);
    return g;
}

const Glyph& LookUpGlyph(State& s, Font& f, uint32_t index, int phase) {
    const uint32_t key = index * kPhases + static_cast<uint32_t>(phase);
    if (auto it = f.glyphs.find(key); it != f.glyphs.end()) {
        ++s.hits;
        return it->second;
    }
    ++s.misses;
    if (f.glyphs.size() >= kMaxGlyphsPerFont) f.glyphs.clear();
    return f.glyphs.emplace(key, Rasterise(f, index, phase)).first->second;
}

// --- text jobs ---------------------------------------------------------------------------

// UTF-16 to code points; an unpaired surrogate becomes U+FFFD.
void Decode(const uint16_t* text, std::vector<uint32_t>& out) {
    out.clear();
    if (!text) return;
    std::size_t i = 0;
    while (i < kMaxTextUnits && text[i] != 0) {
        const uint32_t u = text[i++];
        if (u >= 0xD800 && u <= 0xDBFF) {
            const uint32_t v = i < kMaxTextUnits ? text[i] : 0;
            if (v >= 0xDC00 && v <= 0xDFFF) {
                out.push_back(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
            } else {
                out.push_back(0xFFFD);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(u);
        }
    }
}

struct Placed {
    uint32_t glyph;
    double x;
    int baseline;
};

struct Layout {
    double box_left = 0, box_top = 0, box_right = 0, box_bottom = 0;
    std::vector<Placed> glyphs;
};

void LayOut(Font& f, const TQuickTextJob& job, const std::vector<uint32_t>& codes, Layout& out) {
    const double left = ClampCoord(job.Left), top = ClampCoord(job.Top);
    const double right = ClampCoord(job.Right), bottom = ClampCoord(job.Bottom);
    // Bounded so that glyph positions stay far inside the integer range they are cast to.
    const double max_spacing = std::min(std::abs(Finite(job.MaxXSpacing, 8.0)), 1000.0);
    const double spacing =
        std::clamp(Finite(job.XSpacing, 0.0), -max_spacing, max_spacing) * f.look.Height / 12.0;
    const double line_factor = std::clamp(Finite(job.YSpacing, 1.0), 0.0, 16.0);
    const double line_height = f.metrics[2];

    struct Line {
        std::size_t first, end; // into out.glyphs
        double width;
    };
    // Scratch kept between jobs, under the cache's lock (every job holds it). Not thread_local:
    // on Windows each such object with a destructor pins the library in memory for good.
    static std::vector<Line> lines;
    lines.clear();
    out.glyphs.clear();
    Line line{0, 0, 0};
    std::size_t in_line = 0;
    auto finish = [&] {
        line.end = out.glyphs.size();
        if (in_line > 1) line.width += spacing * static_cast<double>(in_line - 1);
        lines.push_back(line);
        line = {out.glyphs.size(), 0, 0};
        in_line = 0;
    };
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const uint32_t c = codes[i];
        if (c == '\n') {
            finish();
            continue;
        }
        if (c < 0x20 || c == 0x7F) continue; // other controls take no room
        const CharInfo info = LookUpChar(f, c);
        out.glyphs.push_back({info.glyph, line.width + spacing * static_cast<double>(in_line), 0});
        line.width += info.advance;
        ++in_line;
    }
    finish();

    const double total = line_height + (lines.size() - 1) * line_height * line_factor;
    double y0 = top;
    switch (job.Flags & QTJ_VAlignMask) {
    case QTJ_VAlignBottom:
        y0 = bottom - total;
        break;
    case QTJ_VAlignCenter:
        y0 = (top + bottom - total) / 2;
        break;
    default:
        break;
    }
    out.box_top = y0;
    out.box_bottom = y0 + total;
    out.box_left = kCoordLimit;
    out.box_right = -kCoordLimit;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line& l = lines[n];
        double x0 = left;
        switch (job.Flags & QTJ_AlignMask) {
        case QTJ_AlignRight:
            x0 = right - l.width;
            break;
        case QTJ_AlignCenter:
            x0 = (left + right - l.width) / 2;
            break;
        default:
            break;
        }
        out.box_left = std::min(out.box_left, x0);
        out.box_right = std::max(out.box_right, x0 + l.width);
        const int baseline =
            static_cast<int>(std::lround(y0 + n * line_height * line_factor + f.metrics[0]));
        for (std::size_t i = l.first; i < l.end; ++i) {
            out.glyphs[i].x += x0;
            out.glyphs[i].baseline = baseline;
        }
    }
}

struct Target {
    uint8_t* pixels;
    int stride;
    int clip_left, clip_top, clip_right, clip_bottom; // pixel bounds, right/bottom exclusive
};

inline uint32_t Div255(uint32_t x) {
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

// dst = src × a + dst × (255 − a), per channel, all in 16 bits: a = (coverage × m + 128) >> 8
// with m = colour alpha × opacity / 255 (0..256), so that the vector and scalar paths give
// the same bytes.
inline void BlendPixel(uint8_t* d, uint32_t c, uint32_t m, const uint32_t src[4]) {
    const uint32_t a = (c * m + 128) >> 8;
    const uint32_t keep = 255 - a;
    for (int k = 0; k < 4; ++k)
        d[k] = static_cast<uint8_t>(Div255(src[k] * a + d[k] * keep));
}

void BlendRow(uint8_t* dst, const uint8_t* cov, int count, uint32_t m, const uint32_t src[4]) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i vm = _mm_set1_epi16(static_cast<short>(m));
    const __m128i half = _mm_set1_epi16(128);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i colour =
        _mm_setr_epi16(short(src[0]), short(src[1]), short(src[2]), short(src[3]), short(src[0]),
                       short(src[1]), short(src[2]), short(src[3]));
    auto blend = [&](__m128i d, __m128i a) {
        __m128i t =
            _mm_add_epi16(_mm_mullo_epi16(colour, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a)));
        t = _mm_add_epi16(t, half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 4 <= count; i += 4) {
        std::uint32_t c4;
        std::memcpy(&c4, cov + i, 4);
        if (c4 == 0) continue;
        __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(c4)), zero);
        a = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, vm), half), 8);
        const __m128i a2 = _mm_unpacklo_epi16(a, a); // a0 a0 a1 a1 a2 a2 a3 a3
        const __m128i a01 = _mm_unpacklo_epi32(a2, a2);
        const __m128i a23 = _mm_unpackhi_epi32(a2, a2);
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i * 4));
        const __m128i lo = blend(_mm_unpacklo_epi8(d, zero), a01);
        const __m128i hi = blend(_mm_unpackhi_epi8(d, zero), a23);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < count; ++i)
        BlendPixel(dst + i * 4, cov[i], m, src);
}

void Blit(const Target& t, const Image& img, int x, int baseline, uint32_t color, int opacity) {
    if (img.coverage.empty()) return;
    const int x0 = x + img.left;
    const int y0 = baseline - img.top;
    const int from_x = std::max(x0, t.clip_left), to_x = std::min(x0 + img.width, t.clip_right);
    const int from_y = std::max(y0, t.clip_top), to_y = std::min(y0 + img.height, t.clip_bottom);
    if (from_x >= to_x || from_y >= to_y) return;
    const uint32_t src[4] = {color & 255, (color >> 8) & 255, (color >> 16) & 255, 255};
    const uint32_t m = ((color >> 24) * static_cast<uint32_t>(opacity) + 127) / 255;
    for (int y = from_y; y < to_y; ++y) {
        const uint8_t* cov = &img.coverage[static_cast<std::size_t>(y - y0) * img.width];
        uint8_t* dst = t.pixels + static_cast<std::ptrdiff_t>(y) * t.stride;
        BlendRow(dst + from_x * 4, cov + (from_x - x0), to_x - from_x, m, src);
    }
}

void RunJob(State& s, Font& f, TQuickTextJob& job) {
    const uint32_t measure = (job.Flags & QTJ_MeasureMask) >> 20;
    const int opacity = std::clamp(job.Opacity, 0, 256);
    const bool window_ok = job.Pixels && job.Width > 0 && job.Height > 0 &&
                           job.Width <= (1 << 24) && job.Stride >= job.Width * 4;
    const bool draw = window_ok && opacity >= 1 && (measure == 0 || measure == 2);
    if (!draw && measure == 0) return;
    if (!f.Valid()) {
        if (measure) {
            job.Left = job.Right = ClampCoord(job.Left);
            job.Top = job.Bottom = ClampCoord(job.Top);
        }
        return;
    }

    // Under the cache's lock, as the lines above.
    static std::vector<uint32_t> codes;
    static Layout layout;
    Decode(job.Text, codes);
    LayOut(f, job, codes, layout);

    Target t{job.Pixels, job.Stride, 0, 0, job.Width, job.Height};
    if (job.Flags & QTJ_Clip) {
        const auto round = [](double v) { return static_cast<int>(std::lround(ClampCoord(v))); };
        t.clip_left = std::max(t.clip_left, round(job.Left));
        t.clip_top = std::max(t.clip_top, round(job.Top));
        t.clip_right = std::min(t.clip_right, round(job.Right));
        t.clip_bottom = std::min(t.clip_bottom, round(job.Bottom));
    }
    const uint32_t color = job.Color;
    const uint32_t halo_color = (f.look.Filter == FilterGlow || f.look.Filter == FilterOutGlow)
                                    ? color
                                    : color & 0xFF000000u;

    double ink_left = kCoordLimit, ink_top = kCoordLimit, ink_right = -kCoordLimit,
           ink_bottom = -kCoordLimit;
    if (draw || measure == 3) {
        for (const Placed& p : layout.glyphs) {
            const double fx = std::floor(std::clamp(p.x, -kCoordLimit, kCoordLimit));
            int ix = static_cast<int>(fx);
            int phase = static_cast<int>(std::lround((p.x - fx) * kPhases));
            if (phase == kPhases) {
                ++ix;
                phase = 0;
            }
            const Glyph& g = LookUpGlyph(s, f, p.glyph, phase);
            if (draw) {
                Blit(t, g.halo, ix, p.baseline, halo_color, opacity);
                Blit(t, g.body, ix, p.baseline, color, opacity);
            }
            if (measure == 3 && g.body.width > 0) {
                ink_left = std::min(ink_left, double(ix + g.body.left));
                ink_right = std::max(ink_right, double(ix + g.body.left + g.body.width));
                ink_top = std::min(ink_top, double(p.baseline - g.body.top));
                ink_bottom = std::max(ink_bottom, double(p.baseline - g.body.top + g.body.height));
            }
        }
    }
    if (measure == 3) {
        if (ink_left > ink_right) { // nothing inked
            ink_left = ink_right = layout.box_left;
            ink_top = ink_bottom = layout.box_top;
        }
        job.Left = ink_left;
        job.Top = ink_top;
        job.Right = ink_right;
        job.Bottom = ink_bottom;
    } else if (measure) {
        job.Left = layout.box_left;
        job.Top = layout.box_top;
        job.Right = layout.box_right;
        job.Bottom = layout.box_bottom;
    }
}

// --- the font object's table ---------------------------------------------------------------

void TANDEM_CALL OpRelease(TFontCacheFont* self) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    Font* f = Impl(self);
    if (!f || f->refs <= 0) return;
    if (--f->refs == 0) {
        f->idle_since = ++s.clock;
        TrimIdle(s);
    }
}

int32_t TANDEM_CALL OpAddRef(TFontCacheFont* self) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    Font* f = Impl(self);
    return f ? ++f->refs : 0;
}

int32_t TANDEM_CALL OpIsValid(TFontCacheFont* self) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    Font* f = Impl(self);
    return f && f->Valid() ? 1 : 0;
}

void TANDEM_CALL OpRunTextJob(TFontCacheFont* self, TQuickTextJob* job) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    Font* f = Impl(self);
    if (f && job) RunJob(s, *f, *job);
}

void TANDEM_CALL OpGetMetrics(TFontCacheFont* self, float* metrics) {
    if (!metrics) return;
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    Font* f = Impl(self);
    for (int i = 0; i < 7; ++i)
        metrics[i] = f ? f->metrics[i] : 0.0f;
}

const TFontCacheFontOps kFontOps = {OpRelease, OpAddRef, OpIsValid, OpRunTextJob, OpGetMetrics};

} // namespace

TQuickFontRequest SanitizeRequest(const TQuickFontRequest* request) {
    TQuickFontRequest r{};
    r.Height = 16;
    r.Aspect = 1;
    r.Sharpness = 1;
    r.Filter = FilterDefault;
    r.Hinting = HintDefault;
    if (!request) return r;
    r.Height = std::clamp(std::abs(Finite(request->Height, 16.0f)), 1.0f, 1000.0f);
    r.Aspect = std::clamp(Finite(request->Aspect, 1.0f), 0.1f, 10.0f);
    r.Weight = std::clamp(Finite(request->Weight, 0.0f), -10.0f, 10.0f);
    r.WeightAspect = std::clamp(Finite(request->WeightAspect, 0.0f), 0.0f, 4.0f);
    r.Italic = std::clamp(Finite(request->Italic, 0.0f), -4.0f, 4.0f);
    r.Sharpness = std::clamp(Finite(request->Sharpness, 1.0f), 0.1f, 8.0f);
    r.Filter = request->Filter < FilterCount ? request->Filter : uint16_t(FilterDefault);
    r.Hinting = request->Hinting < HintCount ? request->Hinting : uint16_t(HintDefault);
    r.Options = request->Options;
    return r;
}

void StartCache() {
    TheState();
}

TFontCacheFont* AcquireFont(const char* path, const TQuickFontRequest* request) {
    const TQuickFontRequest look = SanitizeRequest(request);
    std::string file;
    if (path) file.assign(path, ::strnlen(path, 4096));
    std::string key = file;
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(&look), sizeof look);

    State& s = TheState();
    std::lock_guard lock(s.mutex);
    if (auto it = s.fonts.find(key); it != s.fonts.end()) {
        ++it->second->refs;
        return &it->second->object.abi;
    }
    auto* f = new Font;
    f->object.abi.Ops = &kFontOps;
    f->object.impl = f;
    f->key = key;
    f->look = look;
    f->refs = 1;
    SetUpFont(*f, file);
    s.fonts.emplace(key, f);
    return &f->object.abi;
}

void CleanUp() {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    std::vector<Font*> idle;
    for (auto& [key, font] : s.fonts)
        if (font->refs == 0) idle.push_back(font);
    for (Font* f : idle)
        DeleteFont(s, f);
    ForgetUnusedFaces();
}

void GetStats(TFontCacheStats* stats) {
    if (!stats) return;
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    TFontCacheStats out{};
    std::size_t glyphs = 0, bytes = 0;
    for (auto& [key, font] : s.fonts) {
        glyphs += font->glyphs.size();
        for (auto& [k, g] : font->glyphs)
            bytes += g.body.coverage.size() + g.halo.coverage.size();
    }
    const int faces = LiveFaceCount();
    const auto clip = [](auto v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); };
    out.Fonts = clip(static_cast<int64_t>(s.fonts.size()));
    out.Faces = faces;
    out.Glyphs = clip(static_cast<int64_t>(glyphs));
    out.GlyphBytes = clip(static_cast<int64_t>(bytes));
    out.Hits = clip(s.hits);
    out.Misses = clip(s.misses);
    *stats = out;
}

void DropGlyphs(TFontCacheFont* font) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    if (Font* f = Impl(font)) f->glyphs.clear();
}

std::string LoadedFile(TFontCacheFont* font) {
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    Font* f = Impl(font);
    return f ? f->file : std::string();
}

} // namespace fontcache

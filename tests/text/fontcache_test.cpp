// The font cache library driven as the GUI drives it: loaded from its file, through its
// exports and the slots of its font and timer objects. Widths are checked against
// FreeType's own advances, read independently here.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "libs/fontcache/font_locate.h"
#include "libs/fontcache/fontcache_abi.h"
#include "tests/text/golden_image.h"

using tandem::testing::MatchesGolden;
using tandem::testing::Pixels;

namespace {

struct Library {
    void* handle = nullptr;
    FontCache_AcquireFontFn acquire = nullptr;
    FontCache_CleanUpFn clean_up = nullptr;
    FontCache_GetStatsFn stats = nullptr;
    AcquireSharedThreadBankFn thread_bank = nullptr;
    AcquireSharedAnimTimerFn anim_timer = nullptr;

    static Library& Get() {
        static Library lib = [] {
            Library l;
            l.handle = ::dlopen(TANDEM_FONTCACHE_PATH, RTLD_NOW | RTLD_LOCAL);
            if (!l.handle) return l;
            l.acquire = reinterpret_cast<FontCache_AcquireFontFn>(
                ::dlsym(l.handle, FONTCACHE_ACQUIRE_FONT));
            l.clean_up =
                reinterpret_cast<FontCache_CleanUpFn>(::dlsym(l.handle, FONTCACHE_CLEAN_UP));
            l.stats =
                reinterpret_cast<FontCache_GetStatsFn>(::dlsym(l.handle, FONTCACHE_GET_STATS));
            l.thread_bank = reinterpret_cast<AcquireSharedThreadBankFn>(
                ::dlsym(l.handle, FONTCACHE_ACQUIRE_THREAD_BANK));
            l.anim_timer = reinterpret_cast<AcquireSharedAnimTimerFn>(
                ::dlsym(l.handle, FONTCACHE_ACQUIRE_ANIM_TIMER));
            return l;
        }();
        return lib;
    }
};

TQuickFontRequest Request(float height, float aspect = 1, float weight = 0) {
    TQuickFontRequest r{};
    r.Height = height;
    r.Aspect = aspect;
    r.Weight = weight;
    r.Sharpness = 1;
    r.Filter = 1;
    r.Hinting = 1;
    return r;
}

// A font object held for one test.
class Font {
public:
    Font(const std::string& path, const TQuickFontRequest& request)
        : font_(Library::Get().acquire(path.c_str(), &request)) {}
    ~Font() {
        if (font_) font_->Ops->Release(font_);
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    TFontCacheFont* get() const { return font_; }
    bool valid() const { return font_ && font_->Ops->IsValid(font_); }

    // `text` must outlive the job.
    TQuickTextJob Job(const char16_t* text, uint32_t flags, double l = 0, double t = 0,
                      double r = 1048576, double b = 1048576) const {
        TQuickTextJob job{};
        job.Left = l;
        job.Top = t;
        job.Right = r;
        job.Bottom = b;
        job.Text = reinterpret_cast<const uint16_t*>(text);
        job.Color = 0xFF000000;
        job.Opacity = 256;
        job.Flags = flags;
        job.YSpacing = 1;
        job.MaxXSpacing = 8;
        return job;
    }
    // The text box of a measuring job from (0, 0).
    TQuickTextJob Measure(const std::u16string& text, double x_spacing = 0) const {
        TQuickTextJob job = Job(text.c_str(), QTJ_Measure | QTJ_Measuring);
        job.XSpacing = x_spacing;
        font_->Ops->RunTextJob(font_, &job);
        return job;
    }
    void Draw(Pixels& px, const std::u16string& text, uint32_t color, uint32_t flags, double l,
              double t, double r, double b, int opacity = 256) const {
        TQuickTextJob job = Job(text.c_str(), flags, l, t, r, b);
        job.Pixels = px.data();
        job.Stride = px.stride();
        job.Width = px.width;
        job.Height = px.height;
        job.Color = color;
        job.Opacity = opacity;
        font_->Ops->RunTextJob(font_, &job);
    }

private:
    TFontCacheFont* font_;
};

const std::string kMissingFolder = "/nonexistent/fonts/";
std::string GlyphFont() {
    return kMissingFolder + "CVGlyphsEx.cvfont";
}
std::string CursorFont() {
    return kMissingFolder + "CVCursors.cvfont";
}

int InkedPixels(const Pixels& px, uint32_t background) {
    int n = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            n += px.At(x, y) != background;
    return n;
}

TEST(FontCacheExports, ResolveAndHandOutSharedObjects) {
    Library& lib = Library::Get();
    ASSERT_NE(lib.handle, nullptr) << ::dlerror();
    ASSERT_TRUE(lib.acquire && lib.clean_up && lib.stats && lib.thread_bank && lib.anim_timer);
    EXPECT_EQ(lib.thread_bank(), nullptr);
    TAnimTimer* timer = lib.anim_timer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(lib.anim_timer(), timer);

    // The same file and look share one object; each acquire is a reference of its own.
    const TQuickFontRequest r = Request(11);
    Font a("OpenSans-Regular.ttf", r), b("OpenSans-Regular.ttf", r);
    EXPECT_EQ(a.get(), b.get());
    Font c("OpenSans-Regular.ttf", Request(12));
    EXPECT_NE(a.get(), c.get());
    EXPECT_TRUE(a.valid());
}

// Which file a name finds: a Windows face (by file name or, as a face name without an
// installed-fonts record reaches the library, by face name) its fixed stand-in, any other name
// the file of that name. Exact file names, whatever else is installed.
struct Lookup {
    std::string requested;
    const char* file; // the base name found
};
const Lookup kLookups[] = {
    {kMissingFolder + "arial.ttf", "LiberationSans-Regular.ttf"},
    {kMissingFolder + "arialbd.ttf", "LiberationSans-Bold.ttf"},
    {kMissingFolder + "Arial.ttf", "LiberationSans-Regular.ttf"},
    {kMissingFolder + "ARIALBI.TTF", "LiberationSans-BoldItalic.ttf"},
    {kMissingFolder + "segoeui.ttf", "OpenSans-Regular.ttf"},
    {kMissingFolder + "Segoe UI.ttf", "OpenSans-Regular.ttf"},
    {kMissingFolder + "segoeuib.ttf", "OpenSans-Bold.ttf"},
    {kMissingFolder + "segoeuisl.ttf", "OpenSans-Light.ttf"},
    {kMissingFolder + "seguisb.ttf", "OpenSans-Semibold.ttf"},
    {kMissingFolder + "tahoma.ttf", "DejaVuSans.ttf"},
    {kMissingFolder + "tahomabd.ttf", "DejaVuSans-Bold.ttf"},
    {kMissingFolder + "Verdana.ttf", "DejaVuSans.ttf"},
    {kMissingFolder + "MS Sans Serif.ttf", "LiberationSans-Regular.ttf"},
    {kMissingFolder + "lucon.ttf", "DejaVuSansMono.ttf"},
    {kMissingFolder + "Lucida Console.ttf", "DejaVuSansMono.ttf"},
    {kMissingFolder + "consola.ttf", "DejaVuSansMono.ttf"},
    {kMissingFolder + "Consolas.ttf", "DejaVuSansMono.ttf"},
    {kMissingFolder + "cour.ttf", "LiberationMono-Regular.ttf"},
    {kMissingFolder + "Courier New.ttf", "LiberationMono-Regular.ttf"},
    {kMissingFolder + "times.ttf", "LiberationSerif-Regular.ttf"},
    {"C:\\Windows\\Fonts\\Times New Roman.ttf", "LiberationSerif-Regular.ttf"},
    {"OpenSans-Regular.ttf", "OpenSans-Regular.ttf"},
    {"C:\\Windows\\Fonts\\OpenSans-CondLight.ttf", "OpenSans-CondLight.ttf"},
    {GlyphFont(), "CVGlyphsEx.cvfont"},
    {CursorFont(), "CVCursors.cvfont"},
};

void ExpectLookups() {
    for (const Lookup& c : kLookups) {
        SCOPED_TRACE(c.requested);
        const std::string file = fontcache::LocateFontFile(c.requested, true);
        EXPECT_EQ(file.substr(file.find_last_of('/') + 1), c.file) << file;
    }
    // Glyph fonts get no stand-in: a letter face would draw letters where marks belong.
    EXPECT_EQ(fontcache::LocateFontFile(kMissingFolder + "NoSuchGlyphs.cvfont", false), "");
    // A name outside the table: fontconfig's choice, some face.
    EXPECT_NE(fontcache::LocateFontFile(kMissingFolder + "NoSuchFace.ttf", true), "");
}

TEST(FontCacheFonts, WindowsFacesFindTheirFixedStandIns) {
    ExpectLookups();
}

// The same with decoys in a private folder that fontconfig lists first: faces whose family is
// "Lucida Console", "Segoe UI" or "Arial", and another face in a file named like a stand-in.
TEST(FontCacheFonts, DecoyFacesChangeNoStandIn) {
    char dir[] = "/tmp/tandem-decoy-fonts-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string conf = std::string(dir) + "/fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                        << "  <dir>" << TANDEM_DECOY_FONT_DIR << "</dir>\n"
                        << "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                        << "  <cachedir>" << dir << "/cache</cachedir>\n</fontconfig>\n";
    ASSERT_TRUE(fontcache::UseFontConfigFile(conf));
    // The decoys are there: the lookup finds one by its own name.
    const std::string decoy = fontcache::LocateFontFile("LucidaConsoleDecoy.ttf", false);
    EXPECT_EQ(decoy, std::string(TANDEM_DECOY_FONT_DIR) + "/LucidaConsoleDecoy.ttf");
    ExpectLookups();
    EXPECT_TRUE(fontcache::UseFontConfigFile(""));
    EXPECT_FALSE(fontcache::UseFontConfigFile(std::string(dir) + "/missing.conf"));
    std::filesystem::remove_all(dir);
}

// Widths are the sum of FreeType's unhinted advances at the em size, stretched by the aspect,
// plus the letter spacing between characters.
TEST(FontCacheText, WidthsAreFreeTypeAdvanceSums) {
    const std::string file = fontcache::LocateFontFile("OpenSans-Regular.ttf", true);
    FT_Library ft;
    ASSERT_EQ(FT_Init_FreeType(&ft), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(ft, file.c_str(), 0, &face), 0);
    const struct {
        std::u16string text;
        float height, aspect;
        double spacing;
    } cases[] = {
        {u"FREQ", 9, 1, 0},  {u"1.25 kHz", 11, 0.92f, 0},    {u"Low pass", 13, 1, 0.5},
        {u"W", 18, 1.3f, 0}, {u"Gain -12.0 dB", 22, 1, 2.0}, {u"\u00c4\u00f6\u00df", 16, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " aspect " << c.aspect);
        FT_Set_Char_Size(face, 0, std::lround(c.height * 64), 72, 72);
        double expect = 0;
        for (char16_t ch : c.text) {
            FT_Fixed adv = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, ch), FT_LOAD_NO_HINTING, &adv);
            expect += adv / 65536.0 * c.aspect;
        }
        expect += c.spacing * c.height / 12.0 * (c.text.size() - 1);
        Font font("OpenSans-Regular.ttf", Request(c.height, c.aspect));
        const TQuickTextJob job = font.Measure(c.text, c.spacing);
        EXPECT_NEAR(job.Right - job.Left, expect, 1e-3);
        EXPECT_EQ(job.Left, 0);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
}

TEST(FontCacheText, AlignmentPlacesTheBoxInTheRectangle) {
    Font font("OpenSans-Regular.ttf", Request(11));
    const TQuickTextJob m = font.Measure(u"Notch");
    const double w = m.Right - m.Left, h = m.Bottom - m.Top;
    ASSERT_GT(w, 10);
    ASSERT_GT(h, 11);
    const struct {
        uint32_t flags;
        double left, top;
    } cases[] = {
        {0, 10, 20},
        {QTJ_AlignRight, 110 - w, 20},
        {QTJ_AlignCenter, 60 - w / 2, 20},
        {QTJ_VAlignBottom, 10, 60 - h},
        {QTJ_VAlignCenter | QTJ_AlignCenter, 60 - w / 2, 40 - h / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        TQuickTextJob job = font.Job(u"Notch", c.flags | QTJ_Measure, 10, 20, 110, 60);
        font.get()->Ops->RunTextJob(font.get(), &job);
        EXPECT_NEAR(job.Left, c.left, 1e-9);
        EXPECT_NEAR(job.Top, c.top, 1e-9);
        EXPECT_NEAR(job.Right - job.Left, w, 1e-9);
        EXPECT_NEAR(job.Bottom - job.Top, h, 1e-9);
    }
    // Two lines: the second one a line distance lower.
    const TQuickTextJob two = font.Measure(u"Notch\nPeaking");
    EXPECT_NEAR(two.Bottom - two.Top, 2 * h, 1e-6);
}

TEST(FontCacheText, DrawsOnlyInsideWindowAndClip) {
    Font font("OpenSans-Regular.ttf", Request(16));
    const uint32_t bg = 0xFF202020;
    {
        Pixels px(80, 30, bg);
        font.Draw(px, u"Peaking", 0xFFFFFFFF, 0, 2, 2, 78, 28);
        EXPECT_GT(InkedPixels(px, bg), 40);
    }
    {
        // Clipped to x 2..30: nothing right of it, text cut.
        Pixels px(80, 30, bg);
        font.Draw(px, u"Peaking", 0xFFFFFFFF, QTJ_Clip, 2, 2, 30, 28);
        for (int y = 0; y < px.height; ++y)
            for (int x = 30; x < px.width; ++x)
                ASSERT_EQ(px.At(x, y), bg) << x << "," << y;
        EXPECT_GT(InkedPixels(px, bg), 10);
    }
    {
        // Text far outside the window and at negative positions: nothing written outside.
        std::vector<uint8_t> guard(4 * 20 * 12 + 64, 0xAB);
        TQuickTextJob job = font.Job(u"Peaking Peaking", 0, -30, -8, 60, 20);
        job.Pixels = guard.data() + 32;
        job.Stride = 4 * 20;
        job.Width = 20;
        job.Height = 12;
        job.Color = 0xFFFFFFFF;
        font.get()->Ops->RunTextJob(font.get(), &job);
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(guard[i], 0xAB);
        for (std::size_t i = guard.size() - 32; i < guard.size(); ++i)
            ASSERT_EQ(guard[i], 0xAB);
    }
    {
        // Opacity 0, a null window and a stride too small for the width draw nothing.
        Pixels px(80, 30, bg);
        font.Draw(px, u"Peaking", 0xFFFFFFFF, 0, 2, 2, 78, 28, 0);
        TQuickTextJob job = font.Job(u"Peaking", 0, 2, 2, 78, 28);
        job.Pixels = px.data();
        job.Stride = 4 * 79;
        job.Width = 80;
        job.Height = 30;
        font.get()->Ops->RunTextJob(font.get(), &job);
        EXPECT_EQ(InkedPixels(px, bg), 0);
    }
}

TEST(FontCacheText, OpacityScalesPremultipliedCoverage) {
    Font font("OpenSans-Regular.ttf", Request(20, 1, 2));
    Pixels full(40, 30, 0), half(40, 30, 0);
    font.Draw(full, u"H", 0xFFFF8040, 0, 4, 2, 40, 30);
    font.Draw(half, u"H", 0xFFFF8040, 0, 4, 2, 40, 30, 128);
    int compared = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t f = full.At(x, y), h = half.At(x, y);
            ASSERT_LE((f >> 16) & 255, f >> 24); // premultiplied: no channel above alpha
            if ((f >> 24) == 255) {
                EXPECT_EQ(f, 0xFFFF8040u);
                EXPECT_NEAR(double(h >> 24), 128, 1);
                ++compared;
            }
        }
    EXPECT_GT(compared, 20);
}

TEST(FontCacheText, BadInputHasDefinedResults) {
    Font font("OpenSans-Regular.ttf", Request(11));
    const double line = font.Measure(u"x").Bottom;
    // Empty text: no width, one line high. Unpaired surrogates measure as U+FFFD.
    EXPECT_EQ(font.Measure(u"").Right, 0);
    EXPECT_NEAR(font.Measure(u"").Bottom, line, 1e-9);
    const std::u16string lone_high = {u'a', char16_t(0xD800), u'b'};
    const std::u16string lone_low = {u'a', char16_t(0xDC00), u'b'};
    const std::u16string at_end = {u'a', char16_t(0xDBFF)};
    const double replacement = font.Measure(u"a\uFFFDb").Right;
    EXPECT_NEAR(font.Measure(lone_high).Right, replacement, 1e-9);
    EXPECT_NEAR(font.Measure(lone_low).Right, replacement, 1e-9);
    EXPECT_NEAR(font.Measure(at_end).Right, font.Measure(u"a\uFFFD").Right, 1e-9);
    // A paired surrogate is one character (one advance).
    EXPECT_GT(font.Measure(u"\U0001F600").Right, 0);

    // A very long text measures as the sum of its parts.
    const std::u16string longer(100000, u'x');
    EXPECT_NEAR(font.Measure(longer).Right, 100000 * font.Measure(u"x").Right, 1e-3);

    // A null text is an empty one; a null job does nothing.
    TQuickTextJob job = font.Job(u"", QTJ_Measure);
    job.Text = nullptr;
    font.get()->Ops->RunTextJob(font.get(), &job);
    EXPECT_EQ(job.Right, 0);
    font.get()->Ops->RunTextJob(font.get(), nullptr);

    // Not-a-number and huge rectangles are clamped before use.
    TQuickTextJob odd = font.Job(u"abc", QTJ_Measure, NAN, INFINITY, -INFINITY, 1e300);
    font.get()->Ops->RunTextJob(font.get(), &odd);
    EXPECT_TRUE(std::isfinite(odd.Left) && std::isfinite(odd.Top));
    EXPECT_TRUE(std::isfinite(odd.Right) && std::isfinite(odd.Bottom));
}

TEST(FontCacheText, RequestSizesAreClamped) {
    const struct {
        float height;
        float expect;
    } cases[] = {{0, 1}, {-5, 5}, {0.2f, 1}, {5000, 1000}, {NAN, 16}, {INFINITY, 16}, {11, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        Font font("OpenSans-Regular.ttf", Request(c.height));
        float m[7] = {};
        font.get()->Ops->GetMetrics(font.get(), m);
        EXPECT_FLOAT_EQ(m[5], c.expect);
        EXPECT_GT(m[3], 0);
        EXPECT_GT(font.Measure(u"Hz").Right, 0);
    }
    // Null path and null request: an object that answers, defaults in place.
    TFontCacheFont* none = Library::Get().acquire(nullptr, nullptr);
    ASSERT_NE(none, nullptr);
    none->Ops->Release(none);
}

TEST(FontCacheText, MissingFaceDrawsAndMeasuresNothing) {
    TQuickFontRequest r = Request(16);
    r.Options = QFR_SymbolFont;
    Font font(kMissingFolder + "NoSuchGlyphs.cvfont", r);
    ASSERT_NE(font.get(), nullptr);
    EXPECT_FALSE(font.valid());
    float m[7] = {1, 1, 1, 1, 1, 1, 1};
    font.get()->Ops->GetMetrics(font.get(), m);
    for (float v : m)
        EXPECT_EQ(v, 0);
    TQuickTextJob job = font.Job(u"abc", QTJ_Measure, 5, 6, 100, 100);
    font.get()->Ops->RunTextJob(font.get(), &job);
    EXPECT_EQ(job.Left, 5);
    EXPECT_EQ(job.Right, 5);
    EXPECT_EQ(job.Bottom, 6);
}

TEST(FontCacheCache, WarmDrawsRasteriseNothing) {
    Library& lib = Library::Get();
    Font font("OpenSans-Regular.ttf", Request(14.5f));
    Pixels px(120, 30, 0xFF000000);
    font.Draw(px, u"High shelf", 0xFFFFFFFF, 0, 0, 0, 120, 30);
    TFontCacheStats before{}, after{};
    lib.stats(&before);
    font.Draw(px, u"High shelf", 0xFFFFFFFF, 0, 0, 0, 120, 30);
    lib.stats(&after);
    EXPECT_EQ(after.Misses, before.Misses);
    EXPECT_GT(after.Hits, before.Hits);
}

// The glyph fonts: the menu's check mark and the logo, and the arrow cursor, on the editor's
// panel colour. They show a check mark, the framed filter curve and an arrow pointing up-left.
TEST(FontCacheGlyphFonts, DrawTheirSymbols) {
    TQuickFontRequest r = Request(46);
    r.Options = QFR_SymbolFont;
    r.Filter = 2;
    r.Hinting = 3;
    Font glyphs(GlyphFont(), r);
    ASSERT_TRUE(glyphs.valid());
    Pixels logo(59, 73, 0xFF444D53);
    glyphs.Draw(logo, u"\uF50C", 0xFFD1E550, QTJ_AlignCenter | QTJ_VAlignCenter, 0, 0, 59, 73);
    EXPECT_TRUE(MatchesGolden("glyph_logo", logo, 8));

    TQuickFontRequest small = r;
    small.Height = 16;
    Font marks(GlyphFont(), small);
    Pixels row(16 * 12, 20, 0xFFF0F0F0);
    std::u16string all;
    for (int i = 0; i < 12; ++i)
        all.push_back(char16_t(u'a' + i));
    marks.Draw(row, all, 0xFF202020, QTJ_VAlignCenter, 0, 0, 16 * 12, 20);
    EXPECT_TRUE(MatchesGolden("glyph_marks", row, 8));

    TQuickFontRequest cr = Request(16, 1, 1.25f);
    cr.Options = QFR_SymbolFont;
    cr.WeightAspect = 1;
    cr.Filter = 0;
    cr.Hinting = 3;
    Font cursors(CursorFont(), cr);
    ASSERT_TRUE(cursors.valid());
    Pixels arrow(32, 32, 0xFFFFFFFF);
    cursors.Draw(arrow, u"a", 0xFF000000, 0, 0, 0, 32, 32);
    EXPECT_TRUE(MatchesGolden("cursor_arrow", arrow, 8));
}

} // namespace

namespace {

// Every filter and hinting mode, including values outside the enumerations: ink inside the
// window and nothing written around it. Shadows put darker pixels below and right of the ink.
TEST(FontCacheLooks, EveryFilterAndHintingDrawsInsideTheWindow) {
    for (uint16_t filter : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFF}) {
        for (uint16_t hinting : {0, 1, 2, 3, 4, 77}) {
            SCOPED_TRACE(testing::Message() << "filter " << filter << " hinting " << hinting);
            TQuickFontRequest r = Request(14, 1, 0.5f);
            r.Filter = filter;
            r.Hinting = hinting;
            r.Italic = 0.5f;
            Font font("OpenSans-Regular.ttf", r);
            std::vector<uint8_t> guard(4 * 40 * 20 + 64, 0x80);
            TQuickTextJob job = font.Job(u"Wg", QTJ_AlignCenter | QTJ_VAlignCenter, 0, 0, 40, 20);
            job.Pixels = guard.data() + 32;
            job.Stride = 4 * 40;
            job.Width = 40;
            job.Height = 20;
            job.Color = 0xFFFFFFFF;
            font.get()->Ops->RunTextJob(font.get(), &job);
            int changed = 0;
            for (std::size_t i = 32; i < guard.size() - 32; ++i)
                changed += guard[i] != 0x80;
            EXPECT_GT(changed, 20);
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ(guard[i], 0x80);
            for (std::size_t i = guard.size() - 32; i < guard.size(); ++i)
                ASSERT_EQ(guard[i], 0x80);
        }
    }
    TQuickFontRequest shadow = Request(20);
    shadow.Filter = 7; // strong shadow
    Font font("OpenSans-Regular.ttf", shadow);
    Pixels px(30, 30, 0xFF808080);
    font.Draw(px, u"l", 0xFFFFFFFF, 0, 10, 2, 30, 30);
    int darker = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            darker += (px.At(x, y) & 0xFF) < 0x80;
    EXPECT_GT(darker, 5);
}

TEST(FontCacheText, InkBoundsLieInsideTheTextBox) {
    Font font("OpenSans-Regular.ttf", Request(16));
    const TQuickTextJob box = font.Measure(u"Hx");
    TQuickTextJob ink = font.Job(u"Hx", QTJ_MeasureMask);
    font.get()->Ops->RunTextJob(font.get(), &ink);
    EXPECT_GT(ink.Right - ink.Left, 8);
    EXPECT_GT(ink.Bottom - ink.Top, 8);
    EXPECT_GE(ink.Left, box.Left - 1);
    EXPECT_LE(ink.Right, box.Right + 1);
    EXPECT_GE(ink.Top, box.Top);
    EXPECT_LE(ink.Bottom, box.Bottom);
    // Nothing inked: an empty box at the text's corner.
    TQuickTextJob none = font.Job(u"   ", QTJ_MeasureMask, 5, 7, 100, 100);
    font.get()->Ops->RunTextJob(font.get(), &none);
    EXPECT_EQ(none.Left, none.Right);
    EXPECT_EQ(none.Top, none.Bottom);
}

} // namespace

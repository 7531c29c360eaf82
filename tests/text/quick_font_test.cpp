// Quick fonts over the real font cache library (loaded from the binary folder) and over
// fakes of it where the library's answers are the point: null objects, missing library, a
// chosen metric.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/forms.h"
#include "framework/graphics.h"
#include "graphics/dib.h"
#include "settings/disp_metrics.h"
#include "tests/support/rounding_modes.h"
#include "tests/support/temp_registry.h"
#include "tests/text/golden_image.h"
#include "text/cursor_glyphs.h"
#include "text/dib_text.h"
#include "text/font_cache_binding.h"
#include "text/quick_font.h"

namespace tandem {
namespace {

using testing::MatchesGolden;
using testing::Pixels;

TTextSurface SurfaceOf(Pixels& px) {
    TTextSurface s;
    s.Bits = px.data();
    s.Width = px.width;
    s.Height = px.height;
    s.Stride = px.stride();
    s.ClipRight = px.width;
    s.ClipBottom = px.height;
    return s;
}

int Inked(const Pixels& px, std::uint32_t bg) {
    int n = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            n += px.At(x, y) != bg;
    return n;
}

// The real library, with the styles registered, for every test of this suite.
class QuickFontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("TANDEM_FONTS_DIR", "/nonexistent/windows-fonts", 1);
        SetFontFolders({"/nonexistent/windows-fonts", "/nonexistent/shared/Artwork/Fonts"});
        // Found by the shared library locator beside the test program, with no shared
        // folders in an empty registry.
        ::setenv("TANDEM_REGISTRY_DIR", "/nonexistent/registry", 1);
        ASSERT_TRUE(LoadFontCacheLibrary());
        RegisterQuickFontStyles();
    }
    static void TearDownTestSuite() {
        FreeQuickFontStyles();
        UnloadFontCacheLibrary();
    }
};

TEST_F(QuickFontTest, SettersClampAndFireOnlyOnChange) {
    TQuickFont f;
    int changes = 0;
    f.OnChange = [&](TQuickFont&) { ++changes; };
    const struct {
        float set;
        bool size;
        float height;
    } cases[] = {{9, true, 12}, {-5, false, 5},      {0.2f, false, 1}, {5000, false, 1000},
                 {0, false, 1}, {-3000, true, 1000}, {NAN, false, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        c.size ? f.SetSize(c.set) : f.SetHeight(c.set);
        EXPECT_FLOAT_EQ(f.Height(), c.height);
    }
    f.SetWeightAspect(-1);
    EXPECT_EQ(f.WeightAspect(), 0);
    f.CacheFont();
    ASSERT_FALSE(f.Dirty());
    changes = 0;
    f.SetHeight(f.Height());
    f.SetAspect(f.Aspect());
    f.SetXSpacing(f.XSpacing());
    EXPECT_EQ(changes, 0);
    f.SetColor(0x123456);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(f.Dirty()); // colour needs no new cache font
    f.SetWeight(0.5f);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(f.Dirty());
}

TEST_F(QuickFontTest, StylesRegisterInOrderAndCopyByName) {
    const std::vector<std::string> expect = {
        "P_SmallBold",     "P_Small",      "P_Tiny",       "P_Tiny2",     "P_Normal",
        "P_NormalLight",   "P_NormalBold", "P_Large",      "P_LargeBold", "P_TitleBar",
        "P_LargeTitleBar", "P_DigitWheel", "P_Monospaced", "P_CVGlyphs",  "P_WebSymbols"};
    EXPECT_EQ(QuickFontStyleNames(), expect);

    TQuickFont f;
    f.SetName("p_normal");
    EXPECT_EQ(f.Name(), "P_Normal");
    EXPECT_FLOAT_EQ(f.Height(), 11);
    EXPECT_FLOAT_EQ(f.Aspect(), 0.92f);
    EXPECT_FLOAT_EQ(f.Weight(), -0.075f);
    EXPECT_EQ(f.FileName(), u"/nonexistent/windows-fonts/OpenSans-Regular.ttf");

    const TQuickFont* tiny2 = FindQuickFontStyle("P_TINY2");
    ASSERT_NE(tiny2, nullptr);
    EXPECT_FLOAT_EQ(tiny2->Aspect(), 0.9f);
    EXPECT_FLOAT_EQ(tiny2->Sharpness(), 1.5f);
    EXPECT_FLOAT_EQ(tiny2->Weight(), 0.7f);
    const TQuickFont* large = FindQuickFontStyle("P_Large");
    EXPECT_FLOAT_EQ(large->Height(), 13);
    EXPECT_FLOAT_EQ(large->Aspect(), 0.92f);
    const TQuickFont* glyphs = FindQuickFontStyle("P_CVGlyphs");
    EXPECT_EQ(glyphs->Options(), 0x20u);
    EXPECT_EQ(glyphs->FileName(), u"/nonexistent/windows-fonts/CVGlyphsEx.cvfont");
    EXPECT_EQ(FindQuickFontStyle("P_NoSuchStyle"), nullptr);
}

TEST_F(QuickFontTest, FaceNamesResolveThroughTheInstalledFontTable) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"Arial (TrueType)", "arial.ttf"},
        {"Arial Bold (TrueType)", "arialbd.ttf"},
        {"Arial Bold Italic (TrueType)", "arialbi.ttf"},
        {"Cambria & Cambria Math (TrueType)", "cambria.ttc"},
        {"Courier 10,12,15", "coure.fon"},     // no marker: skipped
        {"Marlett (TrueType)", "marlett.fon"}, // not an outline file: skipped
        {"Segoe UI Light (OpenType)", "SEGOEUIL.OTF"},
        {"Tahoma (TrueType)", "tahoma.ttf"},
        {"Tahoma Bold (TrueType)", "tahomabd.ttf"},
    };
    const auto table = BuildSystemFontTable(values);
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(table[2].Face, "Arial");
    EXPECT_EQ(table[2].Style, 3);
    EXPECT_EQ(table[3].Face, "Cambria");
    EXPECT_EQ(table[4].Face, "Cambria Math");
    EXPECT_EQ(table[5].Face, "Segoe UI Light");
    SetSystemFontTable(table);

    const struct {
        const char* face;
        int style;
        int result;
        const char* file;
    } cases[] = {
        {"arial", 0, 1, "arial.ttf"},          {"Arial", 3, 1, "arialbi.ttf"},
        {"Arial", 2, 2, "arialbd.ttf"}, // as many style bits as wanted
        {"Tahoma", 3, 2, "tahoma.ttf"}, // nearest is a bit away: the plain face wins
        {"Cambria Math", 1, 2, "cambria.ttc"}, {"Helvetica", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        std::string file;
        EXPECT_EQ(LookUpSystemFont(c.face, c.style, file), c.result);
        EXPECT_EQ(file, c.file);
    }

    TQuickFont f;
    f.SetName("Arial");
    EXPECT_EQ(f.Name(), "Arial");
    EXPECT_EQ(f.FileName(), u"/nonexistent/windows-fonts/arial.ttf");
    // The file is not there; the cache library stands in a metric-compatible face.
    double w = 0, h = 0;
    f.TextExtent(u"FREQ", 0, 0, w, h);
    EXPECT_GT(w, 20);
    f.SetName("CVGlyphsEx.cvfont");
    EXPECT_EQ(f.FileName(), u"/nonexistent/windows-fonts/CVGlyphsEx.cvfont");
    f.SetName("NoSuchFace");
    EXPECT_EQ(f.FileName(), u"/nonexistent/windows-fonts/NoSuchFace.ttf");
    f.SetName("");
    EXPECT_EQ(f.FileName(), u"/nonexistent/windows-fonts/arial.ttf");
    f.SetName(std::string(5000, 'x'));
    f.TextExtent(u"abc", 0, 0, w, h); // found nowhere: a stand-in face, no crash
    SetSystemFontTable({});
}

TEST_F(QuickFontTest, TheTableComesFromTheInstalledFontsKey) {
    std::string file;
    {
        const test::TempRegistry registry("tandem-fonts-registry");
        std::ofstream(registry.Dir() / "HKLM.reg")
            << "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\n"
               "\"Tahoma (TrueType)\"=\"tahoma.ttf\"\n"
               "\"Tahoma Bold (TrueType)\"=\"tahomabd.ttf\"\n"
               "\"Courier 10,12,15\"=\"coure.fon\"\n";
        LoadSystemFontTable();
        EXPECT_EQ(LookUpSystemFont("Tahoma", 1, file), 1);
        EXPECT_EQ(file, "tahomabd.ttf");
        EXPECT_EQ(LookUpSystemFont("Courier", 0, file), 0);
    }
    LoadSystemFontTable(); // no key: an empty table
    EXPECT_EQ(LookUpSystemFont("Tahoma", 0, file), 0);
}

TEST_F(QuickFontTest, PlatformFontsMapToStyles) {
    TQuickFont f;
    TPlatformFontInfo ms{"MS Sans Serif", 8, -11, true, false, 0x202020};
    f.FromPlatformFont(ms);
    EXPECT_EQ(f.Name(), "P_Normal");
    EXPECT_FLOAT_EQ(f.Weight(), -0.075f); // the bold weight is overwritten by the style
    EXPECT_EQ(f.Color(), 0x202020);

    TPlatformFontInfo tahoma{"Tahoma", 7, 9, true, false, 0};
    f.FromPlatformFont(tahoma);
    EXPECT_EQ(f.Name(), "P_SmallBold");

    TPlatformFontInfo segoe{"Segoe UI", 9, 12, false, true, 0};
    f.FromPlatformFont(segoe);
    EXPECT_FLOAT_EQ(f.Height(), 13);
    EXPECT_FLOAT_EQ(f.Italic(), 0.5f);
    EXPECT_FLOAT_EQ(f.Aspect(), 0.96f);
    EXPECT_EQ(f.FileName(), u"/nonexistent/windows-fonts/segoeui.ttf");

    f.SetColor(-1);
    f.SyncFromPlatformFont(&ms);
    EXPECT_EQ(f.Color(), 0x202020);
    f.SyncFromPlatformFont(static_cast<const TPlatformFontInfo*>(nullptr));

    // The framework's own font: 8 pt Tahoma, 11 pixels high, is the normal style.
    TFont platform;
    platform.SetName(u"Tahoma");
    platform.SetHeight(-11);
    platform.SetColor(0x00112233);
    TQuickFont g;
    g.FromPlatformFont(platform);
    EXPECT_EQ(g.Name(), "P_Normal");
    EXPECT_EQ(g.Color(), 0x00112233);
}

TEST_F(QuickFontTest, FormResourcesStoreTheLookOnlyForNonStyles) {
    TQuickFont f;
    f.SetName("P_Normal");
    EXPECT_EQ(f.StoredProperties(), (std::vector<std::string>{"Name"}));
    f.SetColor(0x112233);
    EXPECT_EQ(f.StoredProperties(), (std::vector<std::string>{"Name", "Color"}));
    f.SetName("Arial");
    f.SetColor(-1);
    const std::vector<std::string> plain = {"Name",         "Height",      "Aspect",    "Weight",
                                            "WeightAspect", "Italic",      "Sharpness", "XSpacing",
                                            "YSpacing",     "MaxXSpacing", "YOffset"};
    EXPECT_EQ(f.StoredProperties(), plain);
    f.SetFilter(QFF_Sharper);
    const auto with_filter = f.StoredProperties();
    EXPECT_EQ(with_filter[7], "Filter");
    EXPECT_EQ(with_filter.size(), plain.size() + 1);
}

TEST_F(QuickFontTest, MeasuringAndDrawingHonourOffsetAndClip) {
    TQuickFont f;
    f.SetName("P_Normal");
    double w = 0, h = 0;
    f.TextExtent(u"Band pass", 0, 0, w, h);
    int wi = 0, hi = 0;
    f.TextExtentInt(u"Band pass", 0, wi, hi);
    EXPECT_EQ(wi, static_cast<int>(std::ceil(w)));
    EXPECT_EQ(hi, static_cast<int>(std::lround(h)));
    double w2 = 0;
    f.TextExtent(u"Band pass", QTJ_AlignRight | QTJ_VAlignBottom, 0, w2, h); // alignment cleared
    EXPECT_DOUBLE_EQ(w2, w);
    // An exact width stays as it is: a glyph font mark is one em, 23 pixels at height 23.
    TQuickFont glyphs;
    glyphs.SetName("P_CVGlyphs");
    glyphs.SetHeight(23);
    glyphs.TextExtent(u"a", 0, 0, w2, h);
    ASSERT_EQ(w2, 23);
    glyphs.TextExtentInt(u"a", 0, wi, hi);
    EXPECT_EQ(wi, 23);

    Pixels px(100, 30, 0xFF000000);
    TTextSurface s = SurfaceOf(px);
    f.SetYOffset(3);
    TTextRect r{10, 5, 90, 25};
    DrawText(s, f, u"Band pass", 256, 0xFFFFFFFF, QTJ_MeasureDraw, r);
    EXPECT_NEAR(r.Left, 10, 1e-9);
    EXPECT_NEAR(r.Top, 2, 1e-9); // drawn 3 higher, and measure mode 2 reports it so
    EXPECT_NEAR(r.Right - r.Left, w, 1e-9);
    EXPECT_GT(Inked(px, 0xFF000000), 50);
    r = {10, 5, 90, 25};
    DrawText(s, f, u"Band pass", 256, 0xFFFFFFFF, QTJ_Measure, r);
    EXPECT_NEAR(r.Top, 5, 1e-9);

    // A clip rectangle that leaves nothing: nothing drawn, the measured rectangle zeroed.
    Pixels clean(100, 30, 0xFF000000);
    TTextSurface cs = SurfaceOf(clean);
    r = {40, 10, 40, 25};
    DrawText(cs, f, u"Band pass", 256, 0xFFFFFFFF, QTJ_Clip | QTJ_MeasureDraw, r);
    EXPECT_EQ(r.Right, 0);
    EXPECT_EQ(Inked(clean, 0xFF000000), 0);
    // Opacity 0 draws nothing; the surface's own clip bounds the drawing.
    DrawTextAt(cs, f, u"Band pass", 0, 0xFFFFFFFF, 0, 0, 0);
    cs.ClipLeft = 50;
    cs.ClipRight = 5000; // beyond the bitmap: bounded by it
    DrawTextAt(cs, f, u"Band pass Band pass", 256, 0xFFFFFFFF, 0, 0, 5);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(clean.At(x, y), 0xFF000000u);
    EXPECT_GT(Inked(clean, 0xFF000000), 20);
}

// A fake library that answers a chosen metric and measures every text as a chosen box.
float g_metric = 10;
double g_box_right = 0, g_box_bottom = 0;
void TANDEM_CALL FakeRelease(TFontCacheFont*) {}
void TANDEM_CALL FakeMetrics(TFontCacheFont*, float* m) {
    for (int i = 0; i < 7; ++i)
        m[i] = i == 3 ? g_metric : 0;
}
void TANDEM_CALL FakeTextJob(TFontCacheFont*, TQuickTextJob* job) {
    job->Left = job->Top = 0;
    job->Right = g_box_right;
    job->Bottom = g_box_bottom;
}
const TFontCacheFontOps kFakeOps = {FakeRelease, nullptr, nullptr, FakeTextJob, FakeMetrics};
const TFontCacheFontOps kNoTextOps = {FakeRelease, nullptr, nullptr, nullptr, FakeMetrics};
TFontCacheFont g_no_text{&kNoTextOps};
TFontCacheFont g_fake{&kFakeOps};
TFontCacheFont g_no_table{nullptr};

// Row heights and integer extents from the metric and the box the fake library answers, the
// same in each rounding mode a host may leave set.
TEST(QuickFontFake, RowHeightsAndIntegerExtentsRoundAlikeInEveryMode) {
    TFontCacheApi api;
    api.AcquireFont = [](const char*, const TQuickFontRequest*) TANDEM_CALL { return &g_fake; };
    SetFontCacheApi(api);
    const struct {
        float metric;
        int expect;
    } rows[] = {{10, 31}, {8, 25}, {12.1f, 39}, {0, 1}, {4.5f, 15}, {5.5f, 17}};
    // Widths are the ceiling of the box's right edge, heights its rounded bottom.
    const struct {
        double right, bottom;
        int width, height;
    } extents[] = {
        {11, 12.5, 11, 12}, {11.2, 13.5, 12, 14},         {10.5, 13.4999, 11, 13},
        {0, 0, 0, 0},       {11.000001, 14.5001, 12, 15}, {1e12, 1e12, 2147483647, 2147483647},
    };
    for (const auto& mode : test::kRoundingModes) {
        const test::ScopedRoundingMode scoped(mode.mode);
        for (const auto& c : rows) {
            SCOPED_TRACE(::testing::Message() << mode.name << ": metric " << c.metric);
            g_metric = c.metric;
            TQuickFont f;
            EXPECT_EQ(f.RowHeight(1.25), c.expect);
        }
        for (const auto& c : extents) {
            SCOPED_TRACE(::testing::Message()
                         << mode.name << ": box " << c.right << " x " << c.bottom);
            g_box_right = c.right;
            g_box_bottom = c.bottom;
            TQuickFont f;
            int w = -1, h = -1;
            f.TextExtentInt(u"x", 0, w, h);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }
    // A font object without a text slot measures nothing.
    api.AcquireFont = [](const char*, const TQuickFontRequest*) TANDEM_CALL { return &g_no_text; };
    SetFontCacheApi(api);
    TQuickFont f;
    double w = 1, h = 1;
    f.TextExtent(u"abc", 0, 0, w, h);
    EXPECT_EQ(w, 0);
    SetFontCacheApi({});
}

TEST(QuickFontFake, NullObjectsAndAMissingLibraryDoNothing) {
    const struct {
        const char* what;
        FontCache_AcquireFontFn acquire;
    } cases[] = {
        {"no library", nullptr},
        {"null font object",
         [](const char*, const TQuickFontRequest*)
             TANDEM_CALL -> TFontCacheFont* { return nullptr; }},
        {"object without table",
         [](const char*, const TQuickFontRequest*) TANDEM_CALL { return &g_no_table; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFontCacheApi api;
        api.AcquireFont = c.acquire;
        SetFontCacheApi(api);
        TQuickFont f;
        EXPECT_EQ(f.CacheFont(), nullptr);
        double w = 1, h = 1;
        f.TextExtent(u"abc", 0, 0, w, h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(f.MetricSize(), 0);
        Pixels px(20, 20, 0xFF000000);
        TTextSurface s = SurfaceOf(px);
        TTextRect r{1, 2, 18, 18};
        DrawText(s, f, u"abc", 256, 0xFFFFFFFF, QTJ_MeasureDraw, r);
        EXPECT_EQ(r.Right, 1);
        EXPECT_EQ(Inked(px, 0xFF000000), 0);
    }
    SetFontCacheApi({});
}

TEST(QuickFontFake, AMissingLibraryIsReportedOnce) {
    int shown = 0;
    std::u16string text, caption;
    SetMessageBoxHandler([&](const std::u16string& t, const std::u16string& c) {
        ++shown;
        text = t;
        caption = c;
    });
    UnloadFontCacheLibrary();
    EXPECT_FALSE(LoadFontCacheLibrary("/nonexistent/VirivUrovEveri.so"));
    UnloadFontCacheLibrary();
    EXPECT_FALSE(LoadFontCacheLibrary("/nonexistent/VirivUrovEveri.so"));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(text, u"VirivUrovEveri DLL not found!");
    EXPECT_EQ(caption, u"Failed to load VirivUrovEveri");
    EXPECT_EQ(FontCacheApi().AcquireFont, nullptr);
    UnloadFontCacheLibrary();
    SetMessageBoxHandler(nullptr);
}

// Golden images: every named style's sample at 96, 144 and 192 dpi, light text on the
// editor's panel colour, one row per style. Channel tolerance 24 covers hinting and
// rasteriser differences between FreeType releases; a wrong face, size or weight changes
// far more.
TEST_F(QuickFontTest, NamedStylesAtThreeDensities) {
    const std::u16string sample = u"Plain Filter 1.25 kHz";
    const std::u16string glyph_sample = u"abcdefghijkl\uF50C";
    for (int ppi : {96, 144, 192}) {
        SCOPED_TRACE(ppi);
        TDispMetrics m;
        SetDensity96(m, ppi);
        const auto names = QuickFontStyleNames();
        const int row = m.Scaled(22);
        Pixels px(m.Scaled(260), row * static_cast<int>(names.size()), 0xFF44504E);
        TTextSurface s = SurfaceOf(px);
        int y = 0;
        for (const std::string& name : names) {
            TQuickFont f;
            f.SetName(name);
            f.SetHeight(f.Height() * m.Scale);
            const bool symbols = name == "P_CVGlyphs" || name == "P_WebSymbols";
            TTextRect r{double(m.Scaled(4)), double(y), double(px.width), double(y + row)};
            DrawText(s, f, symbols ? glyph_sample : sample, 256, BitmapColor(0xE5B2D9),
                     QTJ_VAlignCenter, r);
            y += row;
        }
        EXPECT_TRUE(MatchesGolden("styles_" + std::to_string(ppi), px, 24));
    }
}

// Cursors rendered here: the arrow glyph in black, straight alpha, the mask set exactly where
// nothing is drawn, the hotspot kept inside the picture.
TEST_F(QuickFontTest, CursorsRenderFromTheCursorFont) {
    EXPECT_EQ(CursorGlyphHeight(32, 32), 16);
    EXPECT_EQ(CursorGlyphHeight(20, 48), 16);
    EXPECT_EQ(CursorGlyphHeight(256, 256), 64);
    std::vector<TCursorImage> installed;
    SetCursorInstaller([&](int, const TCursorImage& image) {
        installed.push_back(image);
        return true;
    });
    ASSERT_TRUE(CursorFromFont(u"a", 1, 1, 1));
    ASSERT_TRUE(CursorFromFont(u"c", 2, 500, -3, 48));
    SetCursorInstaller(nullptr);
    ASSERT_EQ(installed.size(), 2u);
    const TCursorImage& arrow = installed[0];
    EXPECT_EQ(arrow.Width, 32);
    int opaque = 0, partial = 0;
    for (int y = 0; y < arrow.Height; ++y)
        for (int x = 0; x < arrow.Width; ++x) {
            const std::uint8_t* p = &arrow.Bgra[(y * arrow.Width + x) * 4];
            const bool masked = arrow.Mask[y * 4 + x / 8] & (0x80 >> (x % 8));
            ASSERT_EQ(masked, p[3] == 0) << x << "," << y;
            ASSERT_EQ(p[0], 0); // black stays black when straightened
            opaque += p[3] == 255;
            partial += p[3] > 0 && p[3] < 255;
        }
    EXPECT_GT(opaque, 40);
    EXPECT_GT(partial, 5);
    EXPECT_EQ(installed[1].Width, 48);
    EXPECT_EQ(installed[1].HotspotX, 47);
    EXPECT_EQ(installed[1].HotspotY, 0);

    // Without an installer the cursor lands in the screen's list.
    ASSERT_TRUE(CursorFromFont(u"b", 77, 7, 1));
    EXPECT_NE(Screen().Cursors(77), 0);

    std::uint8_t px[] = {64, 32, 128, 128, 10, 10, 10, 0, 200, 100, 50, 255};
    UnpremultiplyPixels(px, 3);
    EXPECT_EQ(px[0], 127);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[4], 10); // alpha 0 left alone
    EXPECT_EQ(px[8], 200);
}

} // namespace
} // namespace tandem

namespace tandem {
namespace {

// On a bitmap: the text goes through its clip and origin, exactly as onto a plain surface
// shifted by the origin; a bitmap of another depth gets nothing drawn but still measures.
TEST_F(QuickFontTest, BitmapsDrawThroughTheirClipAndOrigin) {
    TQuickFont f;
    f.SetName("P_NormalBold");
    TDIB dib(120, 30);
    dib.FillRect({0, 0, 120, 30}, 0xFF102030);
    dib.MoveOrigin(5, 3);
    dib.SetClip({0, 0, 60, 20});
    TTextRect r{2, 1, 200, 40};
    DrawText(dib, f, u"Peaking 3 dB", 256, 0xFFFFFFFF, QTJ_MeasureDraw, r);
    EXPECT_NEAR(r.Left, 2, 1e-9);
    Pixels plain(120, 30, 0xFF102030);
    TTextSurface s = SurfaceOf(plain);
    s.ClipLeft = 5;
    s.ClipTop = 3;
    s.ClipRight = 65;
    s.ClipBottom = 23;
    TTextRect q{7, 4, 205, 43};
    DrawText(s, f, u"Peaking 3 dB", 256, 0xFFFFFFFF, 0, q);
    dib.MoveOrigin(-5, -3);
    int inked = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) {
            ASSERT_EQ(dib.GetPixel(x, y), plain.At(x, y)) << x << "," << y;
            inked += plain.At(x, y) != 0xFF102030;
            if (x >= 65 || y >= 23) {
                ASSERT_EQ(plain.At(x, y), 0xFF102030u);
            }
        }
    EXPECT_GT(inked, 50);

    TDIB grey(40, 20, 8);
    TRect measured{0, 0, 40, 20};
    DrawTextInRect(grey, f, u"Q", 256, 0xFFFFFFFF, QTJ_Measure, measured);
    EXPECT_GT(measured.Right, 3);
}

} // namespace
} // namespace tandem

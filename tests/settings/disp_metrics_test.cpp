/*
 * Checks how a display density turns into the sizes the GUI draws with, from plain arithmetic up
 * to stored settings. The first tests call SetDensity and ApplyPPI directly and compare the
 * resulting metrics; the later ones write values into a temporary registry, load them and read the
 * outcome through getters. Much of the result lives in process-wide state, such as PPIFlags,
 * MainMetrics, the catalogue, the hooks and the environment, so a test that changes it has to put
 * back what later tests rely on.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/catalogue.h"
#include "platform/headless/headless.h"
#include "platform/registry.h"
#include "settings/disp_metrics.h"
#include "settings/shared_settings.h"
#include "tests/support/rounding_modes.h"
#include "tests/support/temp_registry.h"

namespace tandem {
namespace {

// Every table of this suite holds in each rounding mode a host may leave set: the metrics round
// to nearest, ties to even, whatever the mode.
TEST(DispMetrics, DensitiesQuantiseAndDeriveLineSizes) {
    // Up to 2.0 the scale moves in quarters: 130 / 96 × 4 = 5.4 rounds to 5 quarters, which is
    // 120. Above that the steps are coarser: 264 is exactly 2.75 × 96 and still becomes 288. The
    // scale stays within 1.0 to 4.0, so zero and negative densities give 96.
    const struct {
        int ppi, flags;
        int expect_ppi;
        // With flags 1 the line scale equals the scale. With flags 0 it is half of that but at
        // least 1, so 384 gives 2.0 and 192 gives 1.0.
        float scale, line;
        // These integers drop the fraction: a scale of 1.75 gives line size 1 and scale_int 1. The
        // thin line is half the line size, at least 1, so 3 gives 1 and 4 gives 2.
        int line_size, thin, scale_int;
    } cases[] = {
        {96, 1, 96, 1.0f, 1.0f, 1, 1, 1},          {120, 1, 120, 1.25f, 1.25f, 1, 1, 1},
        {130, 1, 120, 1.25f, 1.25f, 1, 1, 1},      {144, 1, 144, 1.5f, 1.5f, 1, 1, 1},
        {140, 1, 144, 1.5f, 1.5f, 1, 1, 1},        {108, 1, 96, 1.0f, 1.0f, 1, 1, 1}, // 4.5: even
        {168, 1, 168, 1.75f, 1.75f, 1, 1, 1},      {192, 1, 192, 2.0f, 2.0f, 2, 1, 2},
        {192, 0, 192, 2.0f, 1.0f, 1, 1, 2},        {300, 1, 288, 3.0f, 3.0f, 3, 1, 3},
        {384, 1, 384, 4.0f, 4.0f, 4, 2, 4},        {500, 1, 384, 4.0f, 4.0f, 4, 2, 4},
        {0, 1, 96, 1.0f, 1.0f, 1, 1, 1},           {-2147483647 - 1, 1, 96, 1.0f, 1.0f, 1, 1, 1},
        {2147483647, 0, 384, 4.0f, 2.0f, 2, 1, 4}, {264, 0, 288, 3.0f, 1.5f, 1, 1, 3},
    };
    for (const auto& mode : test::kRoundingModes) {
        const test::ScopedRoundingMode scoped(mode.mode);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << mode.name << ": ppi " << c.ppi << " flags " << c.flags);
            // SetDensity takes the flags from this global, so they must be in place before the
            // call.
            PPIFlags = c.flags;
            TDispMetrics m;
            SetDensity(m, c.ppi, 96);
            EXPECT_EQ(m.PPI, c.expect_ppi);
            EXPECT_FLOAT_EQ(m.Scale, c.scale);
            EXPECT_FLOAT_EQ(m.InvScale, 1 / c.scale);
            EXPECT_FLOAT_EQ(m.LineScale, c.line);
            EXPECT_EQ(m.LineSize, c.line_size);
            EXPECT_EQ(m.ThinLineSize, c.thin);
            EXPECT_FLOAT_EQ(m.HalfLine, std::max(c.line * 0.5f, 1.0f));
            EXPECT_EQ(m.ScaleInt, c.scale_int);
        }
    }
    // The last row left 0 here; 1 is the default that the settings tests expect too.
    PPIFlags = 1;
}

TEST(DispMetrics, ConversionsRoundDownAndTrueDensityIsClamped) {
    for (const auto& mode : test::kRoundingModes) {
        SCOPED_TRACE(mode.name);
        const test::ScopedRoundingMode scoped(mode.mode);
        TDispMetrics m;
        // The two densities differ on purpose: 144 gives Scaled a factor of 1.5, while 120 gives
        // TrueScaled a factor of 1.25.
        SetDensity(m, 144, 120);
        EXPECT_EQ(m.Scaled(10), 15);
        EXPECT_EQ(m.Scaled(3), 4); // 4.5 - 0.49999997 rounds to 4
        EXPECT_FLOAT_EQ(m.ScaledF(3), 4.5f);
        EXPECT_FLOAT_EQ(m.Unscaled(15), 10);
        EXPECT_EQ(m.TrueScaled(10), 12);
        // A global that SetDensity updates along with the metrics: 2 × 1.25 = 2.5 goes down to 2,
        // and at a true density of 384 it is 2 × 4 = 8.
        EXPECT_EQ(TwoTruePixels, 2);
        SetDensity(m, 192, 192);
        EXPECT_EQ(m.Scaled(7), 14);
        EXPECT_EQ(m.Scaled(419), 838);
        // Out of range physical densities would make every true-scaled size overflow.
        SetDensity(m, 96, 1000000);
        EXPECT_EQ(m.TruePPI, 384);
        EXPECT_EQ(TwoTruePixels, 8);
        EXPECT_EQ(m.TrueScaled(1e12), 2147483647); // saturates
        SetDensity(m, 96, -5);
        EXPECT_EQ(m.TruePPI, 96);
        EXPECT_EQ(RoundDown(2.5), 2);
        // Ties to even would make this 2. Taking just under a half off first leaves a little over
        // 1, which rounds to 1; the same step sends -0.25 to -1, as a floor would.
        EXPECT_EQ(RoundDown(1.5), 1);
        EXPECT_EQ(RoundDown(-0.25), -1);
        // Converting NaN to an integer is undefined in C++, so it needs an answer of its own.
        EXPECT_EQ(RoundDown(NAN), 0);
    }
}

TEST(DispMetrics, ApplyPPIFallsBackAndClipsToTheDesktop) {
    TDisplayInfo display;
    display.ScreenPPI = 120;
    display.DesktopHeight = 1080; // limit 202
    display.MeasuredTruePPI = 0;
    // Zeros mean that no density was chosen, so the sizes derive from the screen's 120.
    ApplyPPI(0, 0, 0, 0, 0, display);
    EXPECT_EQ(MainMetrics.PPI, 120);
    EXPECT_EQ(PopupMetrics.PPI, 120);
    EXPECT_EQ(MainMetrics.TruePPI, 120); // the main density stands in for the true one
    EXPECT_EQ(RoundedMetrics.PPI, 96);   // (120 + 48) div 96 × 96
    EXPECT_TRUE(PendingScalingNotice().empty());

    ApplyPPI(288, 144, 0, 0, 150, display);
    EXPECT_EQ(MainMetrics.PPI, 192); // clipped to 202, then quantised to 2.0
    EXPECT_EQ(PopupMetrics.PPI, 144);
    // Left at 0, the toolbar takes the clipped main density, not the screen's 120.
    EXPECT_EQ(ToolbarMetrics.PPI, 192);
    EXPECT_EQ(RoundedMetrics.PPI, 192); // (150 + 48) div 96 × 96
    EXPECT_EQ(PendingScalingNotice(),
              u"The GUI scaling factor has been clipped for safety on this desktop.");

    display.MeasuredTruePPI = 110;
    // Adding 48 to the largest int would overflow, so the last density has to be bounded before
    // the sum; it ends at 384, the top of the range.
    ApplyPPI(96, 0, 0, 0, 2147483647, display);
    // The measured density is kept as it is: 110 is not moved to a quarter step.
    EXPECT_EQ(MainMetrics.TruePPI, 110);
    EXPECT_EQ(RoundedMetrics.PPI, 384);

    // The notice is stored in the catalogue's language, like the other texts.
    Catalogue().Bind(TANDEM_CATALOGUE_DIR, "de");
    Catalogue().Domain("Default");
    ApplyPPI(288, 0, 0, 0, 0, display);
    EXPECT_EQ(PendingScalingNotice(), u"Der Skalierungsfaktor der Oberfl\u00e4che wurde auf diesem "
                                      u"Bildschirm sicherheitshalber begrenzt.");
    // The catalogue is shared by the whole process, so English is bound again for the tests that
    // follow.
    Catalogue().Bind(TANDEM_CATALOGUE_DIR, "en");
    Catalogue().Domain("Default");
}

// Settings through the registry's text store in a folder of the test's own.
class SharedSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("TANDEM_SCREEN_PPI", "96", 1);
        ::unsetenv("TANDEM_DESKTOP_HEIGHT");
        ::setenv("TANDEM_TRUE_PPI", "0", 1); // no physical density known
    }
    // A failed ASSERT_TRUE returns from this helper alone; the calling test goes on without the
    // value.
    static void Set(const char* name, std::uint32_t value) {
        RegValue v;
        v.type = RegValue::Type::DWord;
        v.number = value;
        ASSERT_TRUE(RegWrite(RegHive::CurrentUser, kKey, name, v));
    }
    static void SetText(const char* name, const std::u16string& text) {
        RegValue v;
        v.type = RegValue::Type::String;
        v.text = text;
        ASSERT_TRUE(RegWrite(RegHive::CurrentUser, kKey, name, v));
    }
    static constexpr const char* kKey = "Software\\Corvane\\Shared\\General";
    test::TempRegistry registry_{"tandem-settings"};
};

TEST(DisplayInfo, FromTheWindowSystemWithOverrides) {
    ::unsetenv("TANDEM_SCREEN_PPI");
    ::unsetenv("TANDEM_TRUE_PPI");
    const TDisplayInfo headless = QueryDisplayInfo();
    EXPECT_EQ(headless.ScreenPPI, 96);
    EXPECT_GT(headless.DesktopHeight, 0);
    EXPECT_EQ(headless.MeasuredTruePPI, 96); // raw 96 + 96 is not above 193
    ::setenv("TANDEM_SCREEN_PPI", "144", 1);
    ::setenv("TANDEM_TRUE_PPI", "junk", 1); // not a number: the measured value stays
    // The environment is read at the call, so overrides set after the first query still count.
    const TDisplayInfo over = QueryDisplayInfo();
    EXPECT_EQ(over.ScreenPPI, 144);
    EXPECT_EQ(over.MeasuredTruePPI, 96);
    ::unsetenv("TANDEM_SCREEN_PPI");
    ::unsetenv("TANDEM_TRUE_PPI");
}

TEST_F(SharedSettingsTest, MissingKeyGivesDefaults) {
    const TSharedSettings s = ReadSharedSettings();
    const TSharedSettings d;
    EXPECT_EQ(s.FancyAnimations, d.FancyAnimations);
    EXPECT_EQ(s.SmoothingFactor, 128);
    EXPECT_EQ(s.PPIFlags, 1);
    EXPECT_EQ(s.MenuTransparency, 1);
    InitDisplaySettings();
    EXPECT_EQ(MainMetrics.PPI, 96);
    EXPECT_EQ(MenuTranslucencyMode(), 1);
}

TEST_F(SharedSettingsTest, ValuesApplyAndBadOnesAreContained) {
    Set("Main PPI", 144);
    Set("Popups PPI", 130);
    Set("Cursors PPI", 100000);  // would make cursor bitmaps of any size
    Set("True PPI", 0xFFFFFF00); // negative as a 32-bit integer: measured
    Set("PPI flags", 0);
    Set("Fancy animations", 0);
    SetText("Smoothing factor", u"fast"); // wrong type: the default stays
    LoadSharedSettings();
    EXPECT_EQ(MainMetrics.PPI, 144);
    // Stored densities are quantised like those passed in directly: 130 becomes 120.
    EXPECT_EQ(PopupMetrics.PPI, 120);
    EXPECT_FLOAT_EQ(MainMetrics.LineScale, 1.0f); // half of 1.5, at least 1
    // The negative value counts as unset and the fixture's measured density is 0, so the main 144
    // takes its place.
    EXPECT_EQ(MainMetrics.TruePPI, 144);
    EXPECT_EQ(CursorsPPI(), 384);
    // 32 × 384 / 96 = 128: the stored 100000 was cut to 384 first.
    EXPECT_EQ(CursorSize(32), 128);
    EXPECT_EQ(SmoothingFactor(), 128);
    EXPECT_EQ(FancyAnimations(), 0);
    EXPECT_EQ(MenuTranslucencyMode(), 0);

    Set("True PPI", 5000);
    Set("Cursors PPI", 50); // below 96: the system's cursor size
    LoadSharedSettings();
    EXPECT_EQ(MainMetrics.TruePPI, 384);
    EXPECT_EQ(CursorsPPI(), 0);
    EXPECT_EQ(CursorSize(32), 32);
    // Loading copied the stored flags, 0, into the global; later tests expect 1.
    PPIFlags = 1;
}

TEST_F(SharedSettingsTest, InputDeviceChangesReregisterCursorsUnlessAsked) {
    int cursors = 0, looks = 0;
    SettingsHooks().RegisterCursorGlyphs = [&] { ++cursors; };
    SettingsHooks().ApplyPopupMenuLook = [&] { ++looks; };
    const int before = InputDeviceType();
    SetInputDeviceType(before, 0); // unchanged: only the menu look
    EXPECT_EQ(cursors, 0);
    EXPECT_EQ(looks, 1);
    SetInputDeviceType(before + 1, 1); // changed, but flag bit 0 holds the cursors back
    EXPECT_EQ(cursors, 0);
    // Going back counts as a change, which shows that the call above stored the new type although
    // it held the cursors back.
    SetInputDeviceType(before, 0);
    EXPECT_EQ(cursors, 1);
    EXPECT_EQ(looks, 3);
    // Densities re-apply the look and free the pooled bitmaps, whose sizes follow the scale.
    int freed = 0;
    SettingsHooks().FreeTempDIBs = [&] { ++freed; };
    ApplyPPI(144, 0, 0, 0, 0, TDisplayInfo{});
    EXPECT_EQ(looks, 4);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(cursors, 1);
    // The hooks capture this test's local counters by reference, so they must be gone before it
    // returns.
    SettingsHooks() = {};
}

TEST_F(SharedSettingsTest, MenusAreTranslucentOnlyWhileTheDisplayBlends) {
    InitDisplaySettings();
    ASSERT_EQ(MenuTranslucencyMode(), 1);
    // No settings are loaded again between these checks: the mode takes the display's state into
    // account when it is asked for.
    HeadlessSetCompositing(false); // no compositing manager: translucency would show black
    EXPECT_EQ(MenuTranslucencyMode(), 0);
    HeadlessSetCompositing(true);
    EXPECT_EQ(MenuTranslucencyMode(), 1);
}

} // namespace
} // namespace tandem

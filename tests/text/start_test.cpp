// The GUI library's start and stop of display settings and text, in a process of its own.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "framework/forms.h"
#include "platform/registry.h"
#include "services/quick_timers.h"
#include "settings/disp_metrics.h"
#include "settings/shared_settings.h"
#include "text/cursor_glyphs.h"
#include "text/quick_font.h"
#include "util/utf.h"

namespace tandem {
namespace {

TEST(DisplayAndText, StartRegistersStylesCursorsAndTheFrameInterval) {
    ::setenv("TANDEM_REGISTRY_DIR", "/nonexistent/registry", 1);
    ::setenv("TANDEM_SCREEN_PPI", "144", 1);
    StartDisplayAndText();
    EXPECT_EQ(MainMetrics.PPI, 144);
    EXPECT_EQ(QuickFontStyleNames().size(), 15u);
    for (int c = gcArrow; c <= gcSizeNS; ++c)
        EXPECT_NE(Screen().Cursors(c), 0) << c;
    EXPECT_EQ(AnimInterval(), 16); // the headless display runs at 60 Hz
    TQuickFont f;
    f.SetName("P_Normal");
    double w = 0, h = 0;
    f.TextExtent(u"Gain", 0, 0, w, h);
    EXPECT_GT(w, 10);

    // A change of input device registers the cursors again, through the settings' hook.
    const HCURSOR before = Screen().Cursors(gcArrow);
    SetInputDeviceType(1, 0);
    EXPECT_NE(Screen().Cursors(gcArrow), before);

    StopDisplayAndText();
    EXPECT_TRUE(QuickFontStyleNames().empty());
    f.SetHeight(20); // dirty: without the library nothing is acquired, nothing measured
    f.TextExtent(u"Gain", 0, 0, w, h);
    EXPECT_EQ(w, 0);
}

// The cursor glyphs cost a font and a library search: drawn once, when a window first asks
// the screen for a cursor, and again on the next request after a change of input device.
TEST(DisplayAndText, CursorGlyphsAreDrawnWhenTheScreenIsFirstAskedForACursor) {
    ::setenv("TANDEM_REGISTRY_DIR", "/nonexistent/registry", 1);
    int drawn = 0;
    SetCursorInstaller([&](int, const TCursorImage& image) {
        ++drawn;
        return image.Width > 0;
    });
    StartDisplayAndText();
    EXPECT_EQ(drawn, 0);
    Screen().Cursors(gcArrow);
    EXPECT_EQ(drawn, 5);
    Screen().Cursors(gcCross);
    EXPECT_EQ(drawn, 5);
    SetInputDeviceType(1, 0);
    EXPECT_EQ(drawn, 5);
    Screen().Cursors(gcArrow);
    EXPECT_EQ(drawn, 10);
    // Stopped: nothing is drawn with a library that is gone.
    SetInputDeviceType(0, 0);
    StopDisplayAndText();
    Screen().Cursors(gcArrow);
    EXPECT_EQ(drawn, 10);
    SetCursorInstaller(nullptr);
}

// Two folders: the system's fonts folder, and the shared folder's Artwork/Fonts, where a face
// installed with the shared libraries is found by its name.
TEST(DisplayAndText, FontFoldersFollowTheSharedFolder) {
    char dir[] = "/tmp/tandem-text-start-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string shared = std::string(dir) + "/shared";
    std::filesystem::create_directories(shared + "/Artwork/Fonts");
    std::ofstream(shared + "/Artwork/Fonts/SharedFace.ttf") << "a face";
    ::setenv("TANDEM_REGISTRY_DIR", dir, 1);
    ::setenv("TANDEM_FONTS_DIR", "/fonts", 1);
    StartTextModule();
    EXPECT_EQ(FontFolders(), (std::vector<std::string>{"/fonts/"}));
    StopTextModule();
    RegValue value;
    value.text = Utf8ToUtf16(shared);
    ASSERT_TRUE(
        RegWrite(RegHive::CurrentUser, "Software\\Corvane\\Shared\\Paths", "Shared DLLs", value));
    StartTextModule();
    EXPECT_EQ(FontFolders(), (std::vector<std::string>{"/fonts/", shared + "/Artwork/Fonts/"}));
    TQuickFont f;
    f.SetName("SharedFace");
    EXPECT_EQ(f.FileName(), Utf8ToUtf16(shared + "/Artwork/Fonts/SharedFace.ttf"));
    StopTextModule();
    std::filesystem::remove_all(dir);
    ::unsetenv("TANDEM_FONTS_DIR");
}

} // namespace
} // namespace tandem

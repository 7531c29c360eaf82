// The GUI library's start and stop of display settings and text, in a process of its own.
#include <cstdlib>
#include <filesystem>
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

TEST(DisplayAndText, FontFoldersFollowTheSharedFolder) {
    const std::string dir = "/tmp/tandem-text-start-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    ::setenv("TANDEM_REGISTRY_DIR", dir.c_str(), 1);
    ::setenv("TANDEM_FONTS_DIR", "/fonts", 1);
    StartTextModule();
    EXPECT_EQ(FontFolders(), (std::vector<std::string>{"/fonts/"}));
    StopTextModule();
    RegValue shared;
    shared.text = u"/opt/corvane/shared";
    ASSERT_TRUE(
        RegWrite(RegHive::CurrentUser, "Software\\Corvane\\Shared\\Paths", "Shared DLLs", shared));
    StartTextModule();
    EXPECT_EQ(FontFolders(), (std::vector<std::string>{"/fonts/", "/opt/corvane/shared/Artwork/",
                                                       "/opt/corvane/shared/Fonts/"}));
    StopTextModule();
    std::filesystem::remove_all(dir);
    ::unsetenv("TANDEM_FONTS_DIR");
}

} // namespace
} // namespace tandem

// The plug-in's GUI session in one process: nothing made before the first editor, the GUI
// library and the hidden windows with it, and after the shutdown nothing left.
#include "plugin/gui_host.h"

#include "framework/application.h"
#include "framework/menus.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "text/quick_font.h"

#include <gtest/gtest.h>

namespace tandem {
namespace {

TEST(GuiSession, StartsWithTheFirstEditorAndLeavesNothingAfterTheShutdown) {
    ::setenv("TANDEM_HEADLESS", "1", 1);
    EXPECT_STREQ(ChooseGuiBackend(), "headless");
    EXPECT_EQ(Application().Handle, 0) << "nothing is made at load";
    EXPECT_TRUE(QuickFontStyleNames().empty());

    // A host's window that a headless backend cannot know is taken on trust.
    constexpr WindowHandle kHostWindow = 0x5EED;
    PrepareForEditor(kHostWindow);
    const HWND application = Application().Handle;
    const HWND popupList = PopupListWindow();
    EXPECT_TRUE(IsWindow(application));
    EXPECT_TRUE(IsWindow(popupList));
    EXPECT_FALSE(QuickFontStyleNames().empty()) << "the named styles of the text module";
    Rect host;
    EXPECT_TRUE(GetWindowRect(kHostWindow, &host));
    PumpGui();

    ShutDownGui();
    EXPECT_FALSE(IsWindow(application));
    EXPECT_FALSE(IsWindow(popupList));
    EXPECT_EQ(Application().Handle, 0);
    EXPECT_TRUE(QuickFontStyleNames().empty()) << "the styles went before the font library";
    EXPECT_FALSE(GetWindowRect(kHostWindow, &host)) << "the foreign nodes went too";
    ShutDownGui(); // once only
    PumpGui();     // and the pump is still safe to call
}

} // namespace
} // namespace tandem

// When the font lookup loads and starts fontconfig, in a process of its own: not for the faces
// the styles use, the stand-ins and the files in the user's font folders, which are found by
// name; only for a name none of those holds.
#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "libs/fontcache/font_locate.h"
#include "libs/fontcache/fontcache_abi.h"
#include "text/quick_font.h"
#include "util/utf.h"

namespace {

namespace fs = std::filesystem;

std::string BaseOf(const std::string& path) {
    return fs::path(path).filename().string();
}

// Whether fontconfig's library is in the process (without loading it).
bool FontConfigLoaded() {
    void* library = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (library) ::dlclose(library);
    return library != nullptr;
}

TEST(FontLookupStart, FontconfigStartsOnlyForANameNoKnownFolderHolds) {
    // User font folders with a face each, set before the lookup first runs.
    const fs::path dir =
        fs::temp_directory_path() / ("tandem-lookup-" + std::to_string(::getpid()));
    const fs::path data_fonts = dir / "data" / "fonts";
    const fs::path home_fonts = dir / "home" / ".fonts";
    fs::create_directories(data_fonts);
    fs::create_directories(home_fonts);
    const fs::path face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(fs::exists(face));
    fs::copy_file(face, data_fonts / "UserFaceData.ttf");
    fs::copy_file(face, home_fonts / "UserFaceHome.ttf");
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("HOME", (dir / "home").c_str(), 1);

    // Every style's file as the text module hands it to the library, the symbol font last.
    tandem::RegisterQuickFontStyles();
    std::string web_symbols;
    for (const std::string& name : tandem::QuickFontStyleNames()) {
        const tandem::TQuickFont* style = tandem::FindQuickFontStyle(name);
        ASSERT_NE(style, nullptr);
        const std::string file = tandem::Utf16ToUtf8(style->FileName());
        if (name == "P_WebSymbols") {
            web_symbols = file;
            continue;
        }
        const bool substitute = (style->Options() & (QFR_SymbolFont | QFR_NoFallback)) == 0;
        EXPECT_NE(fontcache::LocateFontFile(file, substitute), "") << name << ": " << file;
    }
    struct Case {
        std::string requested;
        std::string found;
    };
    const Case cases[] = {
        {"C:\\Windows\\Fonts\\segoeui.ttf",
         "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"},
        {"/missing/Courier New.ttf",
         "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"},
        {"/missing/DejaVuSansMono-Bold.ttf",
         "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"},
        {"/missing/UserFaceData.ttf", (data_fonts / "UserFaceData.ttf").string()},
        {"UserFaceHome.ttf", (home_fonts / "UserFaceHome.ttf").string()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fontcache::LocateFontFile(c.requested, true), c.found) << c.requested;
    EXPECT_EQ(fontcache::FontConfigStarts(), 0);
    EXPECT_FALSE(FontConfigLoaded());

    // A symbol font that is nowhere: fontconfig is asked, finds no file of that name, and no
    // letter face stands in.
    ASSERT_EQ(BaseOf(web_symbols), "WebSymbols-Regular.otf");
    EXPECT_EQ(fontcache::LocateFontFile(web_symbols, false), "");
    EXPECT_EQ(fontcache::FontConfigStarts(), 1);
    EXPECT_TRUE(FontConfigLoaded());
    // A face outside the table: fontconfig's choice, started once for both.
    const std::string chosen = fontcache::LocateFontFile("/missing/NoSuchFace.ttf", true);
    EXPECT_TRUE(fs::exists(chosen)) << chosen;
    EXPECT_EQ(fontcache::FontConfigStarts(), 1);

    tandem::FreeQuickFontStyles();
    fs::remove_all(dir);
}

} // namespace

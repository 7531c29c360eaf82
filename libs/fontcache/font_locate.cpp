#include "libs/fontcache/font_locate.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

namespace fontcache {
namespace {

// Each Windows face the styles, the platform fonts and the editor can ask for, by its file
// stem and by its face name, with the file that stands in for it. The stand-ins come from the
// project's font packages: metric-compatible Liberation faces for Arial, Times New Roman and
// Courier New; Open Sans, the humanist face of the styles, for Segoe UI and its weights;
// DejaVu Sans for the wide screen faces and DejaVu Sans Mono for the monospaced ones. Italic
// files without an italic stand-in get the upright one (the font's own slant applies).
struct StandIn {
    const char* name; // lower case
    const char* file;
};
constexpr StandIn kStandIns[] = {
    {"segoeui", "OpenSans-Regular.ttf"},
    {"segoe ui", "OpenSans-Regular.ttf"},
    {"segoeuib", "OpenSans-Bold.ttf"},
    {"segoe ui bold", "OpenSans-Bold.ttf"},
    {"segoeuii", "OpenSans-Italic.ttf"},
    {"segoe ui italic", "OpenSans-Italic.ttf"},
    {"segoeuiz", "OpenSans-BoldItalic.ttf"},
    {"segoe ui bold italic", "OpenSans-BoldItalic.ttf"},
    {"segoeuil", "OpenSans-Light.ttf"},
    {"segoe ui light", "OpenSans-Light.ttf"},
    {"segoeuisl", "OpenSans-Light.ttf"},
    {"segoe ui semilight", "OpenSans-Light.ttf"},
    {"seguisb", "OpenSans-Semibold.ttf"},
    {"segoe ui semibold", "OpenSans-Semibold.ttf"},
    {"seguibl", "OpenSans-ExtraBold.ttf"},
    {"segoe ui black", "OpenSans-ExtraBold.ttf"},
    {"calibri", "OpenSans-Regular.ttf"},
    {"calibrib", "OpenSans-Bold.ttf"},
    {"tahoma", "DejaVuSans.ttf"},
    {"tahomabd", "DejaVuSans-Bold.ttf"},
    {"verdana", "DejaVuSans.ttf"},
    {"verdanab", "DejaVuSans-Bold.ttf"},
    {"verdanai", "DejaVuSans.ttf"},
    {"verdanaz", "DejaVuSans-Bold.ttf"},
    {"arial", "LiberationSans-Regular.ttf"},
    {"arialbd", "LiberationSans-Bold.ttf"},
    {"ariali", "LiberationSans-Italic.ttf"},
    {"arialbi", "LiberationSans-BoldItalic.ttf"},
    {"ms sans serif", "LiberationSans-Regular.ttf"},
    {"microsoft sans serif", "LiberationSans-Regular.ttf"},
    {"micross", "LiberationSans-Regular.ttf"},
    {"times new roman", "LiberationSerif-Regular.ttf"},
    {"times", "LiberationSerif-Regular.ttf"},
    {"timesbd", "LiberationSerif-Bold.ttf"},
    {"timesi", "LiberationSerif-Italic.ttf"},
    {"timesbi", "LiberationSerif-BoldItalic.ttf"},
    {"courier new", "LiberationMono-Regular.ttf"},
    {"cour", "LiberationMono-Regular.ttf"},
    {"courbd", "LiberationMono-Bold.ttf"},
    {"couri", "LiberationMono-Italic.ttf"},
    {"courbi", "LiberationMono-BoldItalic.ttf"},
    {"lucida console", "DejaVuSansMono.ttf"},
    {"lucon", "DejaVuSansMono.ttf"},
    {"consolas", "DejaVuSansMono.ttf"},
    {"consola", "DejaVuSansMono.ttf"},
    {"consolab", "DejaVuSansMono-Bold.ttf"},
    {"consolai", "DejaVuSansMono.ttf"},
    {"consolaz", "DejaVuSansMono-Bold.ttf"},
};

// Where the font packages of the bootstrap put their files. Searched by exact name before the
// installed fonts, so that a file of the same name elsewhere (another release in a user's
// font folder) cannot take a stand-in's place.
constexpr const char* kPackageFolders[] = {
    "/usr/share/fonts/truetype/open-sans/",
    "/usr/share/fonts/truetype/liberation2/",
    "/usr/share/fonts/truetype/dejavu/",
};

bool IsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Callers may hand over either separator.
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string& base) {
    const auto dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::string LibraryFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&LocateFontFile), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The library's own debug output, as the GUI's: stderr when TANDEM_DEBUG is set.
void DebugLine(const std::string& line) {
    static const bool enabled = std::getenv("TANDEM_DEBUG") != nullptr;
    if (enabled) std::fprintf(stderr, "[VirivUrovEveri] %s\n", line.c_str());
}

struct InstalledFont {
    std::string file;
    std::string baseLower;
    std::string stemLower;
    std::string postscriptLower;
};

// A fontconfig configuration of our own rather than fontconfig's process default: the host
// may use fontconfig too, and this one is freed without touching theirs. With it the list of
// installed font files, taken once.
class Fonts {
public:
    explicit Fonts(FcConfig* config) : config_(config) { List(); }
    ~Fonts() {
        if (config_) FcConfigDestroy(config_);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    FcConfig* Config() const { return config_; }
    const std::vector<InstalledFont>& Installed() const { return installed_; }

private:
    void List() {
        if (!config_) return;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_POSTSCRIPT_NAME, nullptr);
        FcFontSet* set = FcFontList(config_, pattern, objects);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
                InstalledFont font;
                font.file = reinterpret_cast<const char*>(file);
                font.baseLower = Lower(BaseName(font.file));
                font.stemLower = StemOf(font.baseLower);
                FcChar8* ps = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &ps) == FcResultMatch)
                    font.postscriptLower = Lower(reinterpret_cast<const char*>(ps));
                installed_.push_back(std::move(font));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        // A stable choice when a name is installed twice.
        std::sort(installed_.begin(), installed_.end(),
                  [](const InstalledFont& a, const InstalledFont& b) { return a.file < b.file; });
    }

    FcConfig* config_;
    std::vector<InstalledFont> installed_;
};

std::mutex g_mutex; // guards g_fonts and every fontconfig call
std::unique_ptr<Fonts> g_fonts;

Fonts& TheFonts() {
    if (!g_fonts) g_fonts = std::make_unique<Fonts>(FcInitLoadConfigAndFonts());
    return *g_fonts;
}

// The family and style a file name stands for outside the table: "OpenSans-CondLight" is
// the family "OpenSans" (fontconfig compares families without blanks) in style "CondLight".
struct FamilyGuess {
    std::string family;
    std::string style;
    bool bold = false;
    bool italic = false;
};

FamilyGuess GuessFamily(const std::string& stem) {
    FamilyGuess guess;
    const auto dash = stem.find('-');
    guess.family = stem.substr(0, dash);
    if (dash != std::string::npos) {
        guess.style = stem.substr(dash + 1);
        const std::string style = Lower(guess.style);
        guess.bold = style.find("bold") != std::string::npos;
        guess.italic = style.find("italic") != std::string::npos;
        if (style == "regular") guess.style.clear();
    }
    return guess;
}

std::string MatchFamily(FcConfig* config, const FamilyGuess& guess) {
    if (!config || guess.family.empty()) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(guess.family.c_str()));
    if (!guess.style.empty())
        FcPatternAddString(pattern, FC_STYLE,
                           reinterpret_cast<const FcChar8*>(guess.style.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, guess.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, guess.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return IsFile(file) ? file : std::string();
}

// A file of this name beside the library or in its "fonts" folder.
std::string OwnFile(const std::string& base) {
    static const std::string own = LibraryFolder();
    if (own.empty()) return {};
    for (const std::string& candidate : {own + base, own + "fonts/" + base})
        if (IsFile(candidate)) return candidate;
    return {};
}

// A file of exactly this name: beside the library, in the package folders, then among the
// installed fonts (any case there). Called with g_mutex held.
std::string FindByName(Fonts& fonts, const std::string& base) {
    if (std::string file = OwnFile(base); !file.empty()) return file;
    for (const char* folder : kPackageFolders)
        if (std::string candidate = folder + base; IsFile(candidate)) return candidate;
    const std::string lower = Lower(base);
    for (const auto& font : fonts.Installed())
        if (font.baseLower == lower) return font.file;
    return {};
}

} // namespace

const char* StandInFile(const std::string& name) {
    const std::string stem = Lower(StemOf(BaseName(name)));
    for (const StandIn& s : kStandIns)
        if (stem == s.name) return s.file;
    return nullptr;
}

bool UseFontConfigFile(const std::string& file) {
    FcConfig* config = nullptr;
    if (file.empty()) {
        config = FcInitLoadConfigAndFonts();
    } else if (IsFile(file)) {
        config = FcConfigCreate();
        if (config && (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()),
                                             FcTrue) ||
                       !FcConfigBuildFonts(config))) {
            FcConfigDestroy(config);
            config = nullptr;
        }
    }
    if (!config) return false;
    std::lock_guard lock(g_mutex);
    g_fonts = std::make_unique<Fonts>(config);
    return true;
}

std::string LocateFontFile(const std::string& requested, bool substitute) {
    if (IsFile(requested)) return requested;
    const std::string base = BaseName(requested);
    if (base.empty() || base.size() > 255) return {};

    if (std::string file = OwnFile(base); !file.empty()) return file;
    std::lock_guard lock(g_mutex);
    Fonts& fonts = TheFonts();
    if (const char* stand_in = StandInFile(base)) {
        if (std::string file = FindByName(fonts, stand_in); !file.empty()) return file;
        DebugLine("the stand-in " + std::string(stand_in) + " for " + base + " is not installed");
    }
    if (std::string file = FindByName(fonts, base); !file.empty()) return file;
    const std::string stem = Lower(StemOf(base));
    for (const auto& font : fonts.Installed())
        if (font.stemLower == stem) return font.file;
    if (!substitute) return {};
    for (const auto& font : fonts.Installed())
        if (!font.postscriptLower.empty() && font.postscriptLower == stem) return font.file;
    std::string file = MatchFamily(fonts.Config(), GuessFamily(StemOf(base)));
    DebugLine(base + " has no stand-in; fontconfig chose " + (file.empty() ? "nothing" : file));
    return file;
}

} // namespace fontcache

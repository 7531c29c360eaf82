#include "libs/fontcache/font_locate.h"
#include "libs/fontcache/font_names.h"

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

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

// The folders a file is looked for by its exact name before fontconfig starts: the package
// folders, then the user's own font folders. Starting fontconfig means reading its whole
// configuration and the list of every installed face, which costs more than the rest of the
// library's start; a name the styles and the editor use is found here without it.
const std::vector<std::string>& KnownFolders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> out(std::begin(kPackageFolders), std::end(kPackageFolders));
        const char* home = std::getenv("HOME");
        const char* data = std::getenv("XDG_DATA_HOME");
        if (data && *data == '/')
            out.push_back(WithSlash(data) + "fonts/");
        else if (home && *home == '/')
            out.push_back(WithSlash(home) + ".local/share/fonts/");
        if (home && *home == '/') out.push_back(WithSlash(home) + ".fonts/");
        return out;
    }();
    return folders;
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

// fontconfig, loaded when the lookup first needs it rather than with this library: a name
// the folders hold never needs it, and loading it (and its XML parser) is part of every
// host's start otherwise. Never unloaded: it keeps process-wide state.
// clang-format off
#define TANDEM_FONTCONFIG_FUNCTIONS(X) \
    X(FcConfigBuildFonts) \
    X(FcConfigCreate) \
    X(FcConfigDestroy) \
    X(FcConfigParseAndLoad) \
    X(FcConfigSubstitute) \
    X(FcDefaultSubstitute) \
    X(FcFontList) \
    X(FcFontMatch) \
    X(FcFontSetDestroy) \
    X(FcInitLoadConfigAndFonts) \
    X(FcObjectSetBuild) \
    X(FcObjectSetDestroy) \
    X(FcPatternAddBool) \
    X(FcPatternAddInteger) \
    X(FcPatternAddString) \
    X(FcPatternCreate) \
    X(FcPatternDestroy) \
    X(FcPatternGetString)
// clang-format on

struct FontConfigApi {
#define TANDEM_FONTCONFIG_MEMBER(name) decltype(&::name) name = nullptr;
    TANDEM_FONTCONFIG_FUNCTIONS(TANDEM_FONTCONFIG_MEMBER)
#undef TANDEM_FONTCONFIG_MEMBER
    bool loaded = false;
};

// Said once on stderr when missing: without it only the folders are searched.
const FontConfigApi& Fc() {
    static const FontConfigApi api = [] {
        FontConfigApi a;
        void* library = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
        bool complete = library != nullptr;
#define TANDEM_FONTCONFIG_RESOLVE(name)                                                            \
    a.name = library ? reinterpret_cast<decltype(a.name)>(::dlsym(library, #name)) : nullptr;      \
    complete = complete && a.name != nullptr;
        TANDEM_FONTCONFIG_FUNCTIONS(TANDEM_FONTCONFIG_RESOLVE)
#undef TANDEM_FONTCONFIG_RESOLVE
        if (!complete) {
            std::fprintf(stderr,
                         "[VirivUrovEveri] fontconfig could not be loaded; fonts are looked for "
                         "in the font folders only\n");
            return FontConfigApi{};
        }
        a.loaded = true;
        return a;
    }();
    return api;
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
        if (config_) Fc().FcConfigDestroy(config_);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    FcConfig* Config() const { return config_; }
    const std::vector<InstalledFont>& Installed() const { return installed_; }

private:
    void List() {
        if (!config_) return;
        FcPattern* pattern = Fc().FcPatternCreate();
        FcObjectSet* objects = Fc().FcObjectSetBuild(FC_FILE, FC_POSTSCRIPT_NAME, nullptr);
        FcFontSet* set = Fc().FcFontList(config_, pattern, objects);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                if (Fc().FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                    continue;
                InstalledFont font;
                font.file = reinterpret_cast<const char*>(file);
                font.baseLower = Lower(BaseName(font.file));
                font.stemLower = StemOf(font.baseLower);
                FcChar8* ps = nullptr;
                if (Fc().FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &ps) ==
                    FcResultMatch)
                    font.postscriptLower = Lower(reinterpret_cast<const char*>(ps));
                installed_.push_back(std::move(font));
            }
            Fc().FcFontSetDestroy(set);
        }
        Fc().FcObjectSetDestroy(objects);
        Fc().FcPatternDestroy(pattern);
        // A stable choice when a name is installed twice.
        std::sort(installed_.begin(), installed_.end(),
                  [](const InstalledFont& a, const InstalledFont& b) { return a.file < b.file; });
    }

    FcConfig* config_;
    std::vector<InstalledFont> installed_;
};

std::mutex g_mutex; // guards g_fonts, g_starts and every fontconfig call
std::unique_ptr<Fonts> g_fonts;
int g_starts = 0;

// Starts fontconfig on first use; `why` names the file that needed it, for the debug output.
Fonts& TheFonts(const std::string& why) {
    if (!g_fonts) {
        ++g_starts;
        DebugLine("starting fontconfig for " + why);
        g_fonts = std::make_unique<Fonts>(Fc().loaded ? Fc().FcInitLoadConfigAndFonts() : nullptr);
    }
    return *g_fonts;
}

std::string MatchFamily(FcConfig* config, const FamilyGuess& guess) {
    if (!config || guess.family.empty()) return {};
    FcPattern* pattern = Fc().FcPatternCreate();
    Fc().FcPatternAddString(pattern, FC_FAMILY,
                            reinterpret_cast<const FcChar8*>(guess.family.c_str()));
    if (!guess.style.empty())
        Fc().FcPatternAddString(pattern, FC_STYLE,
                                reinterpret_cast<const FcChar8*>(guess.style.c_str()));
    Fc().FcPatternAddInteger(pattern, FC_WEIGHT, guess.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    Fc().FcPatternAddInteger(pattern, FC_SLANT, guess.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    Fc().FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    Fc().FcConfigSubstitute(config, pattern, FcMatchPattern);
    Fc().FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = Fc().FcFontMatch(config, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        if (Fc().FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        Fc().FcPatternDestroy(match);
    }
    Fc().FcPatternDestroy(pattern);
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

// A file of exactly this name beside the library or in the known folders.
std::string FindKnown(const std::string& base) {
    if (std::string file = OwnFile(base); !file.empty()) return file;
    for (const std::string& folder : KnownFolders())
        if (std::string candidate = folder + base; IsFile(candidate)) return candidate;
    return {};
}

// A file of exactly this name: beside the library, in the known folders, then among the
// installed fonts (any case there). Called with g_mutex held.
std::string FindByName(Fonts& fonts, const std::string& base) {
    if (std::string file = FindKnown(base); !file.empty()) return file;
    const std::string lower = Lower(base);
    for (const auto& font : fonts.Installed())
        if (font.baseLower == lower) return font.file;
    return {};
}

} // namespace

int FontConfigStarts() {
    std::lock_guard lock(g_mutex);
    return g_starts;
}

bool UseFontConfigFile(const std::string& file) {
    if (!Fc().loaded) return false;
    FcConfig* config = nullptr;
    if (file.empty()) {
        config = Fc().FcInitLoadConfigAndFonts();
    } else if (IsFile(file)) {
        config = Fc().FcConfigCreate();
        if (config && (!Fc().FcConfigParseAndLoad(
                           config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
                       !Fc().FcConfigBuildFonts(config))) {
            Fc().FcConfigDestroy(config);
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
    const char* stand_in = StandInFile(base);
    // The stand-in, or the file itself, where the bootstrap or the user put it.
    if (std::string file = FindKnown(stand_in ? stand_in : base); !file.empty()) return file;
    std::lock_guard lock(g_mutex);
    Fonts& fonts = TheFonts(base);
    if (stand_in) {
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

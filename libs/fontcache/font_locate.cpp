#include "libs/fontcache/font_locate.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

namespace fontcache {
namespace {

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

struct InstalledFont {
    std::string file;
    std::string base_lower;
    std::string stem_lower;
    std::string postscript_lower;
};

std::mutex g_fc_mutex;

// A configuration of our own rather than fontconfig's process default: the host may use
// fontconfig too, and this one is freed when the library unloads without touching theirs.
struct Config {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Config() {
        if (config) FcConfigDestroy(config);
    }
};

FcConfig* TheConfig() {
    static Config config;
    return config.config;
}

// fontconfig keeps its own caches; the list is taken once per process.
const std::vector<InstalledFont>& InstalledFonts() {
    static std::vector<InstalledFont> fonts = [] {
        std::vector<InstalledFont> out;
        FcConfig* config = TheConfig();
        if (!config) return out;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_POSTSCRIPT_NAME, nullptr);
        FcFontSet* set = FcFontList(config, pattern, objects);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
                InstalledFont font;
                font.file = reinterpret_cast<const char*>(file);
                font.base_lower = Lower(BaseName(font.file));
                font.stem_lower = StemOf(font.base_lower);
                FcChar8* ps = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_POSTSCRIPT_NAME, 0, &ps) == FcResultMatch)
                    font.postscript_lower = Lower(reinterpret_cast<const char*>(ps));
                out.push_back(std::move(font));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        // Stable choice when a name is installed twice.
        std::sort(out.begin(), out.end(),
                  [](const InstalledFont& a, const InstalledFont& b) { return a.file < b.file; });
        return out;
    }();
    return fonts;
}

std::string MatchFamily(const FamilyGuess& guess) {
    FcConfig* config = TheConfig();
    if (!config) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(guess.family.c_str()));
    if (!guess.generic.empty())
        FcPatternAddString(pattern, FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(guess.generic.c_str()));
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

} // namespace

std::string LocateFontFile(const std::string& requested, bool substitute) {
    if (IsFile(requested)) return requested;
    const std::string base = BaseName(requested);
    if (base.empty() || base.size() > 255) return {};

    static const std::string own = LibraryFolder();
    if (!own.empty()) {
        for (const std::string& candidate : {own + base, own + "fonts/" + base})
            if (IsFile(candidate)) return candidate;
    }

    std::lock_guard lock(g_fc_mutex);
    const std::string base_lower = Lower(base);
    const std::string stem_lower = StemOf(base_lower);
    const auto& fonts = InstalledFonts();
    for (const auto& font : fonts)
        if (font.base_lower == base_lower) return font.file;
    for (const auto& font : fonts)
        if (font.stem_lower == stem_lower) return font.file;
    if (!substitute) return {};
    for (const auto& font : fonts)
        if (!font.postscript_lower.empty() && font.postscript_lower == stem_lower) return font.file;
    const FamilyGuess guess = GuessFamily(StemOf(base));
    if (guess.family.empty()) return {};
    return MatchFamily(guess);
}

} // namespace fontcache

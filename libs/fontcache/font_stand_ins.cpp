// The stand-in table of the font lookup and its file names: the same on every platform.
#include "libs/fontcache/font_locate.h"
#include "libs/fontcache/font_names.h"

#include <cctype>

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

} // namespace

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string& base) {
    const auto dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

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

const char* StandInFile(const std::string& name) {
    const std::string stem = Lower(StemOf(BaseName(name)));
    for (const StandIn& s : kStandIns)
        if (stem == s.name) return s.file;
    return nullptr;
}

} // namespace fontcache

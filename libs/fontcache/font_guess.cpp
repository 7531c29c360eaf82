// The family a Windows font file name stands for; the same on every platform.
#include "libs/fontcache/font_locate.h"

#include <cctype>

namespace fontcache {
namespace {

std::string Lower(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

FamilyGuess GuessFamily(const std::string& stem) {
    // File names of the faces the GUI's styles and the platform fonts use.
    static const struct {
        const char* stem;
        const char* family;
        bool bold, italic;
    } known[] = {
        {"arial", "Arial", false, false},          {"arialbd", "Arial", true, false},
        {"ariali", "Arial", false, true},          {"arialbi", "Arial", true, true},
        {"tahoma", "Tahoma", false, false},        {"tahomabd", "Tahoma", true, false},
        {"segoeui", "Segoe UI", false, false},     {"segoeuib", "Segoe UI", true, false},
        {"segoeuisl", "Segoe UI", false, false},   {"consola", "Consolas", false, false},
        {"lucon", "Lucida Console", false, false}, {"times", "Times New Roman", false, false},
        {"cour", "Courier New", false, false},     {"verdana", "Verdana", false, false},
        {"calibri", "Calibri", false, false},
    };
    const std::string lower = Lower(stem);
    for (const auto& k : known) {
        if (lower != k.stem) continue;
        const bool mono = lower == "consola" || lower == "lucon" || lower == "cour";
        return {k.family, k.bold, k.italic, {}, mono ? "monospace" : ""};
    }
    // "OpenSans-CondLight": family before the dash, style after it; fontconfig compares
    // families without blanks, so "OpenSans" finds "Open Sans".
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

} // namespace fontcache

// The file names of the font lookup, the same on every platform: base names and stems of
// either separator's paths, and the family and style a file name stands for.
#pragma once

#include <string>
#include <string_view>

namespace fontcache {

std::string Lower(std::string_view text);
// Callers may hand over either separator.
std::string BaseName(const std::string& path);
std::string StemOf(const std::string& base);

// The family and style a file name stands for: "OpenSans-CondLight" is the family "OpenSans"
// (families compare without blanks) in style "CondLight"; "Regular" is no style.
struct FamilyGuess {
    std::string family;
    std::string style;
    bool bold = false;
    bool italic = false;
};
FamilyGuess GuessFamily(const std::string& stem);

} // namespace fontcache

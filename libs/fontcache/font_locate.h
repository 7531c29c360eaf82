// Finding a font file for a name the GUI code asks for. The callers pass Windows-style
// paths ("<fonts folder>/arial.ttf", "OpenSans-Regular.ttf"); on a system that has no such
// file the installed fonts stand in, through fontconfig.
#pragma once

#include <string>

namespace fontcache {

// The file to load for `requested`: the file itself when it exists; else a file of the same
// name beside this library (or in its "fonts" folder) or among the installed fonts; else,
// when `substitute` is set, the installed face fontconfig names for the family the file name
// stands for ("arial" -> Arial -> Liberation Sans). Empty when nothing fits.
std::string LocateFontFile(const std::string& requested, bool substitute);

// The family and style a Windows font file name stands for ("arialbd" -> "Arial", bold).
struct FamilyGuess {
    std::string family;
    bool bold = false;
    bool italic = false;
    std::string style;   // fontconfig style name when the file name carries one ("CondLight")
    std::string generic; // the kind to fall back on ("monospace"), empty for any face
};
FamilyGuess GuessFamily(const std::string& stem);

} // namespace fontcache

// Finding a font file for a name the GUI code asks for. The callers pass Windows-style
// paths ("<fonts folder>/arial.ttf", "OpenSans-Regular.ttf", "<fonts folder>/Segoe UI.ttf").
// A Windows face that is not there is drawn with a fixed stand-in, so that the face a user
// sees does not depend on whatever else the machine has installed.
#pragma once

#include <string>

namespace fontcache {

// The file to load for `requested`, in this order:
// 1. the file itself, when it exists;
// 2. a file of the same name beside this library or in its "fonts" folder (the glyph fonts);
// 3. for a Windows face of the stand-in table (by file name, "lucon.ttf", or face name,
//    "Lucida Console.ttf"), the table's file, found by its exact name;
// 4. a file of the same name among the installed fonts;
// 5. when `substitute` is set, the face fontconfig matches for the family the name stands for
//    ("OpenSans-CondLight" -> Open Sans, style CondLight), with a line in the debug output.
// Empty when nothing fits. Files are found by name in the folders the project's font
// packages install into, then in the user's font folders, before anything fontconfig lists;
// fontconfig starts only for a name none of those folders holds.
std::string LocateFontFile(const std::string& requested, bool substitute);

// The stand-in file name the table gives a Windows face file or face name (any case, with or
// without folder and extension), or null when the table has none.
const char* StandInFile(const std::string& name);

// Makes the lookup use the fontconfig configuration in `file` (empty: the system's) from now
// on; false when it cannot be loaded, and the previous one stays. Tests point the lookup at a
// fixture with it.
bool UseFontConfigFile(const std::string& file);

// How often the lookup has started fontconfig in this process (0 or 1; a configuration given
// to UseFontConfigFile is no start). Linux only.
int FontConfigStarts();

} // namespace fontcache

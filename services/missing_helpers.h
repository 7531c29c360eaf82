// What the GUI draws without because a helper library could not be loaded, or is damaged.
// The library bindings note each loss once (it goes to the debug log then); an editor that is
// shown tells its host, where the user looks (the host's status line). GUI thread only.
#pragma once

#include <string>
#include <vector>

namespace tandem {

struct MissingHelper {
    std::string what;   // "the vector renderer", "its fonts"
    std::string reason; // the file and what is wrong with it
};

// Notes a loss; a second note of the same `what` is ignored until it is forgotten.
void NoteMissingHelper(const std::string& what, const std::string& reason);
// The helper is back (loaded again, or unloaded to be tried afresh).
void ForgetMissingHelper(const std::string& what);
std::vector<MissingHelper> MissingHelpers();

// The losses in one text, "" for none: "the vector renderer (dsp_ippv2.so: truncated: ...),
// without its fonts (...)", to follow "drawing without ".
std::string MissingHelpersText(const std::vector<MissingHelper>& helpers);

} // namespace tandem

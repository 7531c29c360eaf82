#include "services/missing_helpers.h"

#include "platform/debug_log.h"

#include <algorithm>

namespace tandem {

namespace {

// Made on first use, since the bindings note losses from other files' load-time code. Their
// unload-time code may forget a loss after the list has gone with the library's static
// objects: the flag, constant-initialised and never destroyed, tells.
bool gListGone = false;
struct List {
    std::vector<MissingHelper> losses;
    ~List() { gListGone = true; }
};
std::vector<MissingHelper>& Losses() {
    static List list;
    return list.losses;
}

} // namespace

void NoteMissingHelper(const std::string& what, const std::string& reason) {
    if (gListGone) return;
    std::vector<MissingHelper>& losses = Losses();
    if (std::any_of(losses.begin(), losses.end(),
                    [&](const MissingHelper& h) { return h.what == what; }))
        return;
    losses.push_back({what, reason});
    DebugLog("drawing without " + MissingHelpersText({losses.back()}));
}

void ForgetMissingHelper(const std::string& what) {
    if (gListGone) return;
    std::erase_if(Losses(), [&](const MissingHelper& h) { return h.what == what; });
}

std::vector<MissingHelper> MissingHelpers() {
    return gListGone ? std::vector<MissingHelper>() : Losses();
}

std::string MissingHelpersText(const std::vector<MissingHelper>& helpers) {
    std::string text;
    for (const MissingHelper& h : helpers) {
        if (!text.empty()) text += ", without ";
        text += h.what;
        if (!h.reason.empty()) text += " (" + h.reason + ")";
    }
    return text;
}

} // namespace tandem

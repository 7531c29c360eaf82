#include "services/missing_helpers.h"

#include "platform/debug_log.h"

#include <algorithm>

namespace tandem {

namespace {

// Function-local: the bindings note losses from other files' load-time code.
std::vector<MissingHelper>& Losses() {
    static std::vector<MissingHelper> losses;
    return losses;
}

} // namespace

void NoteMissingHelper(const std::string& what, const std::string& reason) {
    std::vector<MissingHelper>& losses = Losses();
    if (std::any_of(losses.begin(), losses.end(),
                    [&](const MissingHelper& h) { return h.what == what; }))
        return;
    losses.push_back({what, reason});
    DebugLog("drawing without " + MissingHelpersText({losses.back()}));
}

void ForgetMissingHelper(const std::string& what) {
    std::erase_if(Losses(), [&](const MissingHelper& h) { return h.what == what; });
}

const std::vector<MissingHelper>& MissingHelpers() {
    return Losses();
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

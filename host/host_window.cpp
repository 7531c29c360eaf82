// What the host windows of both platforms share: the key descriptions and the live option.
#include "host/host_window.h"

#include <cstdlib>

namespace tandem::host {

double LiveSeconds(const Arguments& args) {
    const std::string text = args.Value("--seconds", "0");
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 86400))
        throw UsageError("--seconds takes 0..86400, not '" + text + "'");
    return seconds;
}

std::string HostWindowKey::Describe() const {
    std::string s;
    if (ctrl) s += "ctrl+";
    if (alt) s += "alt+";
    if (shift) s += "shift+";
    s += name;
    if (fromPlugin) s += " (from the plug-in)";
    return s;
}

} // namespace tandem::host

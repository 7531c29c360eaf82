// tandem-host editor on a platform whose window backend is not written yet: listed, with no
// handler.
#include "host/commands.h"
#include "host/editor_screenshot.h"

namespace tandem::host {

void PrepareHeadlessEditor(int) {}

bool DrawEditorWindow(const PluginModule&, const std::string&, const std::string&, int, bool,
                      std::string* error) {
    if (error) *error = "the editor cannot be drawn on this platform yet";
    return false;
}

extern const Command kEditorCommand = {
    .name = "editor",
    .summary = "(not available on this platform yet)",
};

} // namespace tandem::host

#include "platform/message_box.h"

#include "platform/backend.h"

#include <cstdio>
#include <cstdlib>

namespace tandem {

int Backend::ShowMessageBox(const std::string& text, const std::string& caption, UINT) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IDOK;
}

int MessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
    // Unattended runs (tests, batch renders) must not wait for a click nobody makes.
    if (std::getenv("TANDEM_NO_DIALOGS"))
        return CurrentBackend().Backend::ShowMessageBox(text, caption, type);
    return CurrentBackend().ShowMessageBox(text, caption, type);
}

} // namespace tandem

#include "platform/message_box.h"

#include "platform/backend.h"

#include <cstdio>

namespace tandem {

int Backend::ShowMessageBox(const std::string& text, const std::string& caption, UINT) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IDOK;
}

int MessageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
    return CurrentBackend().ShowMessageBox(text, caption, type);
}

} // namespace tandem

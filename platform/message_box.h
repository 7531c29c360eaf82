// A modal message box, as the window system shows one: a dialog with the text and an OK
// button on a display, the text on stderr where there is none (headless) or where
// TANDEM_NO_DIALOGS is set (unattended runs).
#pragma once

#include "platform/window.h"

#include <string>

namespace tandem {

inline constexpr UINT MB_OK = 0x0, MB_ICONERROR = 0x10;
inline constexpr int IDOK = 1;

// Blocks until the user closes the box; `text` and `caption` are UTF-8. Returns IDOK.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

} // namespace tandem

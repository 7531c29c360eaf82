#pragma once

#include <string>

namespace tandem {

// Shows a modal dialog on the display and waits for OK (a click, Return, Space or Escape, or
// the window manager's close); -1 when the display cannot be opened.
int X11MessageBox(const char* displayName, const std::string& text, const std::string& caption);

} // namespace tandem

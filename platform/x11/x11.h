// The X11 backend: Xlib windows for the top-level windows and popups (override-redirect),
// windows embedded into a foreign X11 window whose id is given as the parent handle, the
// real pointer, wheel and keyboard (key codes mapped to Windows virtual keys), focus,
// grabs for capture, cursors, exposure, XShape for shaped windows, monitors from XRandR
// or Xinerama, and images put with MIT-SHM when the server offers it.
#pragma once

#include "platform/window.h"

struct _XDisplay;

namespace tandem {

// XOpenDisplay (null: $DISPLAY), asked again for a moment while the server is too busy to
// accept the connection; null when there is no display.
_XDisplay* X11OpenDisplay(const char* name = nullptr);

// Opens the display (null: $DISPLAY) and makes X11 the backend. False, with nothing
// changed, when the display cannot be opened or windows exist already.
bool UseX11Backend(const char* display = nullptr);

// The X window id behind one of our native windows (0 when it has none).
unsigned long X11WindowId(HWND hwnd);

// Waits until the server has answered everything this backend asked, so that the events it
// generated before (input another client faked, say) are queued for the next poll.
void X11RoundTrip();

} // namespace tandem

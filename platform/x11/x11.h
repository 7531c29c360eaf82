// The X11 backend: Xlib windows for the top-level windows and popups (override-redirect),
// windows embedded into a foreign X11 window whose id is given as the parent handle, the
// real pointer, wheel and keyboard (key codes mapped to Windows virtual keys), focus,
// grabs for capture, cursors, exposure, XShape for shaped windows, monitors from XRandR
// or Xinerama, and images put with MIT-SHM when the server offers it.
#pragma once

#include "platform/window.h"

struct _XDisplay;

namespace tandem {

// How long a server has to answer before it counts as none.
constexpr int kX11ConnectDeadlineMs = 400;

// XOpenDisplay (null: $DISPLAY), asked again for a moment while the server is too busy to
// accept the connection; null when there is no display, or when the server does not answer
// the connection setup within `deadlineMs` (stopped, wedged; said in the debug log).
_XDisplay* X11OpenDisplay(const char* name = nullptr, int deadlineMs = kX11ConnectDeadlineMs);

// Opens the display (null: $DISPLAY) and makes X11 the backend. False, with nothing
// changed, when the display cannot be opened or windows exist already.
//
// The connection is the backend's own, with its own I/O error exit handler: when the server
// goes, the process lives on, the backend sends nothing more, and at the next poll the
// windows embedded in hosts' windows go as if their hosts had destroyed them. The process's
// X error and I/O error handlers pass everything of other connections on to those installed
// before; at the end they are put back, unless another was installed meanwhile.
bool UseX11Backend(const char* display = nullptr);

// Whether the backend's server went away and the backend has let go of it (see above).
bool X11ConnectionLost();

// The X window id behind one of our native windows (0 when it has none).
unsigned long X11WindowId(HWND hwnd);

// Waits until the server has answered everything this backend asked, so that the events it
// generated before (input another client faked, say) are queued for the next poll.
void X11RoundTrip();

} // namespace tandem

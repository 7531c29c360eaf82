// The win32 backend: system windows behind the window system's native places, the thread's
// system queue, system timers and posts, GDI blits and layered windows (win32/backend.cpp).
// The host's own message loop delivers everything; nothing needs pumping by hand.
#pragma once

#include "platform/window.h"

#include <cstdint>

namespace tandem {

// Makes win32 the backend, for the calling thread (the one that shows the windows). False,
// with nothing changed, when the system refuses or windows exist already.
bool UseWin32Backend();

// The system window behind one of our native windows (0 when it has none): the handle a host
// knows the window by.
std::uintptr_t Win32NativeWindow(HWND hwnd);

} // namespace tandem

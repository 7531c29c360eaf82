// The reference host's own top-level window, made with the display's plain calls as a host
// application makes its windows (Xlib on Linux, host_window_x11.cpp; the system's on Windows,
// host_window_win32.cpp): its id is what the host hands to a plug-in as the parent handle.
#pragma once

#include "host/command_line.h"
#include "platform/gdi.h"

#include <memory>
#include <string>
#include <vector>

namespace tandem::host {

// A key that reached the host window itself: one the plug-in passed on (`fromPlugin`), or
// one typed while the host's window had the keyboard.
struct HostWindowKey {
    std::string name; // the key symbol's name
    bool fromPlugin = false;
    bool shift = false, ctrl = false, alt = false;
    // "F5", "shift+a", with " (from the plug-in)" when it was passed on.
    std::string Describe() const;
};

// The --seconds option of the commands with a live host window: how long it stays open (0:
// until the user closes it), 0..86400.
double LiveSeconds(const Arguments& args);

// The option's line in those commands' reference.
inline const Option kLiveSecondsOption = {
    "--seconds", "S", "close the live window after S seconds (default 0: stay open)"};

class HostWindow {
public:
    // Null when no display can be opened.
    static std::unique_ptr<HostWindow> Open(int width, int height, const std::string& title);
    virtual ~HostWindow() = default;
    virtual unsigned long Id() const = 0;
    virtual int EventFd() const = 0;
    // Waits up to `ms` for something to arrive; true when it did.
    virtual bool Wait(int ms) = 0;
    // The window's new client size; the window moves where it must to lie whole on the
    // screen's work area, frame included, with `above` pixels over it free as well.
    virtual void Resize(int width, int height, int above = 0) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Shows `picture` at (x, y) of the window, again whenever the window is exposed; a later
    // picture at the same place replaces it.
    virtual void ShowPicture(const PixelImage& picture, int x, int y) = 0;
    // Handles what arrived; false once the user closed the window.
    virtual bool Poll() = 0;
    // Keys that reached the window itself since the last call (key presses only).
    virtual std::vector<HostWindowKey> TakeKeys() = 0;

    // The window's top-left corner on the screen.
    virtual Point ScreenOrigin() = 0;
    // What the screen shows in `area` (with a compositing manager: the composed picture),
    // opaque 0xFFRRGGBB pixels; empty when the display cannot be read.
    virtual PixelImage GrabScreen(const Rect& area) = 0;
    // The screen rectangles of the shown top-level windows without a window manager's frame
    // that are not the host's own (a plug-in's popups), bottom first.
    virtual std::vector<Rect> PopupWindows() = 0;
    // Input as a user gives it (the X server's test extension; the system's injected input on
    // Windows): the pointer to (x, y) on the screen and a click of `button` (1 left, 3
    // right), or a key press and release of the key symbol `key` ("Escape"). False when the
    // display cannot fake input.
    virtual bool FakeClick(int x, int y, int button) = 0;
    virtual bool FakeKey(const char* key) = 0;
};

} // namespace tandem::host

// The headless backend: every window lives in memory and is drawn into its surface; nothing
// reaches a screen. It is the default backend, the one every GUI test uses, and the one
// screenshots are drawn with. Input is injected through platform/input.h.
#pragma once

#include "platform/backend.h"
#include "platform/gdi.h"

#include <vector>

namespace tandem {

// Makes headless the backend (it is the default until another is chosen).
bool UseHeadlessBackend();

// The monitors the window system reports (default: one 1920 x 1080 monitor at 96 dpi with a
// 40-pixel panel at the bottom).
void HeadlessSetMonitors(const std::vector<MonitorRecord>& monitors);

// The touch hardware the system reports (default: none). Touch input is injected through
// InputTouch (input.h) either way; without a touch device nothing registers for it.
void HeadlessSetTouchDevice(const TouchDeviceInfo& device);

// A window that is not ours, as a host application's would be: it can be given as a parent
// handle (embedding), it has a place on the screen and is filled with `colorRef`.
HWND HeadlessCreateForeignWindow(const Rect& screenRect, std::uint32_t colorRef = 0x00FFFFFF);
// A handle of a window the headless backend cannot know (a host's, handed over while no
// display is reachable), taken as a host window at `screenRect`; false when the handle is
// 0 or already a window.
bool HeadlessAdoptForeignWindow(HWND handle, const Rect& screenRect);
// The host closes it: the windows embedded in it are destroyed.
bool HeadlessDestroyForeignWindow(HWND foreign);
// Messages the window system handed on to a foreign window (unconsumed keys), and for each
// the modifier keys its sender held (HEADLESS_SHIFT, _CONTROL, _ALT).
std::vector<MSG> HeadlessForeignMessages(HWND foreign);
inline constexpr std::uint32_t HEADLESS_SHIFT = 1, HEADLESS_CONTROL = 2, HEADLESS_ALT = 4;
std::vector<std::uint32_t> HeadlessForeignModifiers(HWND foreign);
// The host gives the keyboard to its window: ours lose it, and the pointer grab ends with
// it, as when the user activates another program.
void HeadlessFocusForeign(HWND foreign);

// Another client holds the pointer: grabs (SetCapture) are refused while `refuse` is set.
void HeadlessRefuseGrabs(bool refuse);
// The system ends our pointer grab under us (the host hid our parent, another client took
// the pointer).
void HeadlessBreakGrab();
// Whether a compositing manager runs (default: yes); without one, layered windows are
// composed opaque and cut to their pixels that are not fully transparent.
void HeadlessSetCompositing(bool on);

// The cursor over the pointer's native window, and whether it shows.
HCURSOR HeadlessShownCursor(bool* visible = nullptr);

// One image of a window with everything drawn inside it, embedded windows included.
PixelImage ComposeWindow(HWND hwnd);
// The screen area `area`: windows at their places, topmost last; blank parts `background`.
PixelImage ComposeScreen(const Rect& area, std::uint32_t background = 0xFF000000u);

} // namespace tandem

// Shared between the core files of the window system and its backends; not for users.
#pragma once

#include "platform/backend.h"
#include "platform/gdi.h"
#include "platform/window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandem::detail {

struct Surface {
    PixelImage image;
    void Resize(std::int32_t w, std::int32_t h);
};

struct Window {
    HWND handle = 0;
    std::string className;
    WNDPROC proc = nullptr;
    std::uint32_t classStyle = 0;
    HCURSOR classCursor = 0;
    std::int64_t background = -1;
    std::uint32_t style = 0, exStyle = 0;
    std::intptr_t id = 0, userData = 0;
    std::string title;
    HWND parent = 0; // ours or foreign; 0 = top-level
    HWND owner = 0;
    bool foreign = false;
    bool messageOnly = false;
    bool destroying = false;
    bool dead = false;
    bool native = false;        // has a backend window
    std::vector<HWND> children; // topmost first
    Rect rect;                  // parent client coordinates (screen for top-level)
    Rect client;                // relative to the window's top-left
    std::optional<Region> shape;
    Region update; // client coordinates
    bool erase = false;
    bool ncPaint = false;
    bool redrawOff = false;
    bool trackLeave = false;
    std::uint64_t paintSerial = 0; // changes with every invalidation or validation
    bool beganPaint = false;
    std::uint64_t thread = 0;
    Surface surface; // native and (headless) foreign windows only
};

Window* Find(HWND hwnd); // alive windows and foreign nodes
Window* FindAlive(HWND hwnd);
// The native (or foreign) window whose surface `w` draws into, and w's top-left in it.
Window* NativeOf(Window* w, Point* origin);
// What of the window (client area, or all of it) is visible, in the native surface's
// coordinates.
Region VisibleRegion(Window* w, bool clientOnly);
// The surface window's screen position of its (0, 0).
Point SurfaceScreenOrigin(Window* native);
void Presented(Window* native, const Rect& dirty);
// A foreign node the headless backend made up (a host window of tests and screenshots).
Window* RegisterForeign(HWND handle, const Rect& screenClient, bool withSurface);
void UnregisterForeign(HWND handle);
// Native and foreign windows, topmost first.
const std::vector<HWND>& TopLevels();

} // namespace tandem::detail

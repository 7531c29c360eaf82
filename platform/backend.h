// What every window-system backend must provide. The core (window_*.cpp) keeps the window
// tree, the queues, focus, capture and painting for all backends; a backend only carries
// the native windows (top-level windows, popups and windows embedded into a foreign
// parent), shows their surfaces, and feeds native input back through platform/input.h.
// Backends: headless (headless/headless.cpp, the default; windows live in memory), x11
// (x11/x11.cpp, its own target) and win32 (win32/backend.cpp over win32/native.cpp, the
// Windows build's).
#pragma once

#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/window.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandem {

struct MonitorRecord {
    Rect monitor;
    Rect work;
    std::uint32_t dpiX = 96, dpiY = 96;       // effective
    std::uint32_t rawDpiX = 96, rawDpiY = 96; // physical
    bool primary = false;
};

// The touch hardware as GetSystemMetrics reports it.
struct TouchDeviceInfo {
    int digitizer = 0;  // SM_DIGITIZER: NID_* bits (touch.h); 0 = no touch, no pen
    int maxTouches = 0; // SM_MAXIMUMTOUCHES
    bool tabletPC = false;
    bool slate = false; // a convertible in slate mode (SM_CONVERTIBLESLATEMODE answers 0)
    bool docked = false;
};

struct NativeParams {
    HWND foreignParent = 0; // 0 = a top-level window on the screen
    Rect rect;              // screen coordinates, or the foreign parent's client coordinates
    std::uint32_t style = 0, exStyle = 0;
    std::string title;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // Native windows, named by our handle.
    virtual bool CreateNative(HWND hwnd, const NativeParams& params) = 0;
    virtual void DestroyNative(HWND hwnd) = 0;
    virtual void ReparentNative(HWND hwnd, const NativeParams& params) = 0;
    virtual void ShowNative(HWND hwnd, bool show, bool activate) = 0;
    virtual void MoveNative(HWND hwnd, const Rect& rect) = 0;
    virtual void RaiseNative(HWND hwnd) = 0;
    virtual void SetNativeTitle(HWND hwnd, const std::string& title) = 0;
    virtual void SetNativeShape(HWND hwnd, const std::optional<Region>& shape) = 0;
    // Shows the part `dirty` (window coordinates) of the window's surface.
    virtual void Present(HWND hwnd, const PixelView& surface, const Rect& dirty) = 0;
    virtual void SetNativeFocus(HWND hwnd) = 0;
    // The smallest and largest size the user may give a top-level window (WM_GETMINMAXINFO).
    virtual void SetNativeSizeLimits(HWND hwnd, Point minSize, Point maxSize) = 0;
    // The user drags the caption (HTCAPTION) or a border (HTLEFT..HTBOTTOMRIGHT) of a
    // top-level window from `screen`: the system moves or sizes it from here on.
    virtual void BeginMoveResize(HWND hwnd, int hitTest, Point screen) = 0;
    // Grabs the pointer for the native window `hwnd` (and the keyboard with it when
    // `keyboard`), replacing a grab held before; false when the system refuses. Ungrabbing
    // (grab false; hwnd may then be 0) releases whatever grab is held.
    virtual bool GrabPointer(HWND hwnd, bool grab, bool keyboard) = 0;

    // Foreign windows: ones the host made; they can only be parents.
    virtual bool IsForeignWindow(HWND handle) = 0;
    virtual bool ForeignGeometry(HWND handle, Rect* screenClient) = 0;
    // Hands a message the system did not consume on to the foreign window (keys).
    virtual void ForwardToForeign(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    virtual HCURSOR CreateCursor(const PixelView& image, Point hotSpot) = 0;
    virtual void DestroyCursor(HCURSOR cursor) = 0;
    // Shows `cursor` (0 = none) over the native window `hwnd`.
    virtual void ApplyCursor(HWND hwnd, HCURSOR cursor, bool visible) = 0;
    virtual bool WarpPointer(Point screen) = 0;

    // Whether the key or button (virtual key) is down now; nullopt: the backend does not
    // know, the input reported so far tells.
    virtual std::optional<bool> AsyncKeyDown(std::uint32_t vk) = 0;

    virtual std::vector<MonitorRecord> Monitors() = 0;
    virtual TouchDeviceInfo TouchDevice() { return {}; }
    virtual int DisplayFrequency() = 0;
    // Per-pixel alpha of WS_EX_LAYERED windows is blended with what lies behind.
    virtual bool PerPixelTranslucency() = 0;

    // A modal box with `text` and an OK button; without a display, the text goes to stderr.
    virtual int ShowMessageBox(const std::string& text, const std::string& caption, UINT type);

    // Turns pending native events into input calls; never blocks.
    virtual void Poll() = 0;
    virtual int EventFd() = 0; // -1 when there is none
    // Waits up to `timeoutMs` (-1: no limit) for native events or a wake of the calling
    // thread's queue; nullopt when the backend has no wait of its own and the core waits on
    // its queue and EventFd. (win32: the thread's system queue, shared with the host, whose
    // messages are dispatched meanwhile as a modal loop does.)
    virtual std::optional<bool> Wait(int timeoutMs) {
        (void)timeoutMs;
        return std::nullopt;
    }
    // True when the system's own loop (the host's) delivers the window system's messages,
    // timers and paints; the host then need not pump it (IdleNotify does nothing).
    virtual bool DrivenBySystemLoop() const { return false; }
};

// What a backend driven by the system's loop runs when that loop brings the thread in: the
// library's own loop step (the plug-in's), ProcessPendingMessages when none is set.
void SetLoopStep(void (*step)());
void RunLoopStep();

// Replaces the backend; only while no window exists (answers false otherwise).
bool SetBackend(std::unique_ptr<Backend> backend);
Backend& CurrentBackend();
// The end of a library's window system: every window still there is destroyed (children
// and owned windows with it), the calling thread's timers and hooks, the classes and the
// foreign nodes go, and the backend is released (on X11 the connection closes and the
// host's error handler is back). Used again afterwards, the window system starts headless.
void ShutDownWindowSystem();

} // namespace tandem

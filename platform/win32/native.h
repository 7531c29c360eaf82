// The Windows side of the win32 backend (native.cpp, the one file of the window system that
// includes <windows.h>): system windows, the thread's system queue, GDI blits, layered
// windows, capture, cursors and monitors, in plain types. The backend (backend.cpp) sits on
// these and never sees the system's headers, whose macros and types carry the same names as
// the window system's own (SendMessage, CreateWindowEx, HWND, MSG).
//
// Every call comes from the thread that made the windows. What the system reports is queued
// as events, which the backend takes when it is ready for them (its Poll), never while the
// window system is in the middle of something.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tandem::win32 {

using NativeWindow = std::uintptr_t; // a system window handle's value; 0 = none
using NativeCursor = std::uintptr_t;

struct NativeRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct NativeEvent {
    enum Kind {
        MouseMove,
        Button, // button 1 left, 2 right, 3 middle, 4 X1, 5 X2
        Wheel,
        MouseLeft,
        Key,
        Focus,
        Activate,
        Moved,     // rect: the client area, in the parent's client coordinates (top-level: screen)
        Close,     // the user asked to close a top-level window
        Destroyed, // the system destroyed the window without our asking (its parent went)
        CaptureLost,
    };
    Kind kind = MouseMove;
    NativeWindow window = 0;
    std::int32_t x = 0, y = 0; // screen coordinates of the pointer
    int button = 0;
    bool down = false; // Button, Key; Focus and Activate: gained
    int delta = 0;     // Wheel, 120 a notch
    bool horizontal = false;
    std::uint32_t vk = 0, scan = 0; // Key: left and right modifiers told apart
    bool extended = false;
    char32_t text = 0; // Key: what it types, 0 none
    bool shift = false, ctrl = false, alt = false;
    std::uintptr_t extraInfo = 0; // mouse input the system made from pen or touch
    NativeRect rect;
};

class Sink {
public:
    virtual ~Sink() = default;
    // The host's own loop brought the thread here (a wake, a timer, input): run the window
    // system now. Not called while the backend is busy.
    virtual void Pump() = 0;
    // A wake posted to the hidden window left the system queue, taken by the host's loop or
    // by a modal wait of ours: the next post must send a wake of its own.
    virtual void WakeTaken() = 0;
    // The pixels a window shows (B, G, R, A, top-down); false when it has none yet.
    virtual bool SurfaceOf(NativeWindow window, const std::uint8_t** bits, std::int32_t* width,
                           std::int32_t* height, std::int32_t* stride) = 0;
};

// --- the thread ---------------------------------------------------------------------------
// Makes the calling thread's hidden window (wakes and timers arrive there) and registers the
// window class; false when the system refuses.
bool Start(Sink* sink);
// Destroys every window the layer still has, the hidden one and the class.
void Stop();
// Brings the thread into the window system from any thread: one message to the hidden
// window, which calls Sink::Pump when the host's loop dispatches it.
void WakeFromAnyThread(std::uintptr_t target);
std::uintptr_t WakeTarget();
// The next Sink::Pump comes after `ms` at the latest (-1: no timer needed).
void ArmTimer(int ms);
// The backend is inside a call, or the window system runs: events wait, no Pump.
void EnterBusy();
void LeaveBusy();
// Waits for system messages or a wake up to `ms` (-1: no limit) and dispatches what came,
// the host's windows' messages too, as a modal loop does; a quit message stays queued for
// the host. True when something came.
bool WaitAndDispatch(int ms);
bool QuitPending();
// The oldest event not taken yet; false when there is none.
bool TakeEvent(NativeEvent* out);

// --- windows ------------------------------------------------------------------------------
struct CreateParams {
    NativeWindow parent = 0; // a host's window: embedded as a child
    NativeRect rect;         // the client area: in the parent's client coordinates, or screen
    bool caption = false;    // a top-level window with the system's frame around it
    bool popup = false;      // top-level without a frame
    bool toolWindow = false, topmost = false, layered = false, noActivate = false;
    bool transparent = false;
    std::string title;
};
NativeWindow Create(const CreateParams& p);
void Destroy(NativeWindow w);
void Reparent(NativeWindow w, NativeWindow parent, const NativeRect& rect);
void Show(NativeWindow w, bool show, bool activate);
void Move(NativeWindow w, const NativeRect& clientRect);
void Raise(NativeWindow w);
void SetTitle(NativeWindow w, const std::string& title);
// Rectangles in window coordinates; an empty list with `whole` restores the full window.
void SetShape(NativeWindow w, bool whole, const std::vector<NativeRect>& rects);
// The part `dirty` (window coordinates) of the surface onto the window; a layered window
// takes its whole surface with per-pixel alpha.
void Present(NativeWindow w, const std::uint8_t* bits, std::int32_t width, std::int32_t height,
             std::int32_t stride, const NativeRect& dirty);
void SetFocus(NativeWindow w);
void SetSizeLimits(NativeWindow w, std::int32_t minW, std::int32_t minH, std::int32_t maxW,
                   std::int32_t maxH);
void BeginMoveResize(NativeWindow w, int hitTest, std::int32_t x, std::int32_t y);
// Capture of the pointer for `w` (0: released); with `keyboard`, the keys the thread's loop
// takes (the host's or a modal one of ours) go to `w` too, whatever window has the keyboard.
bool Capture(NativeWindow w, bool keyboard);

// --- the host's windows -------------------------------------------------------------------
bool IsForeign(NativeWindow w); // a window of the system that is none of ours
bool ClientOnScreen(NativeWindow w, NativeRect* out);
void SendToWindow(NativeWindow w, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);
void FocusWindow(NativeWindow w);

// --- pointer, keys, cursors ----------------------------------------------------------------
NativeCursor CreateCursorFromPixels(const std::uint8_t* bits, std::int32_t width,
                                    std::int32_t height, std::int32_t stride, std::int32_t hotX,
                                    std::int32_t hotY);
void DestroyCursor(NativeCursor c);
NativeCursor SystemCursor(std::intptr_t id); // the system's cursor of an IDC_ number
// The cursor shown while the pointer is over `w` (0: none at all).
void SetWindowCursor(NativeWindow w, NativeCursor c);
bool WarpPointer(std::int32_t x, std::int32_t y);
bool KeyDownNow(std::uint32_t vk);
// Layered windows show blended with what lies behind them.
bool ComposesAlpha();

// --- monitors -----------------------------------------------------------------------------
struct NativeMonitor {
    NativeRect monitor, work;
    std::uint32_t dpiX = 96, dpiY = 96, rawDpiX = 96, rawDpiY = 96;
    bool primary = false;
};
std::vector<NativeMonitor> Monitors();
int DisplayFrequency();

// --- boxes --------------------------------------------------------------------------------
int ShowMessageBox(const std::string& text, const std::string& caption, std::uint32_t type);

} // namespace tandem::win32

// The window system: window handles in a tree, messages with a per-thread queue, capture,
// focus, cursors, invalidation and paint, window regions, timers, hooks and monitors. The
// calls and their rules are those of the Windows API (same names, same message order, same
// numbers, see messages.h); a backend (headless, x11) provides the real windows behind the
// top-level ones. Drawing goes through device contexts (gdi.h).
//
// Index:
//   [SECTION] types               handles and records handed to window procedures
//   [SECTION] classes and windows RegisterClass, CreateWindowEx, DestroyWindow, tree, styles
//   [SECTION] placement           SetWindowPos, rectangles, point mapping, regions
//   [SECTION] messages            SendMessage, PostMessage, PeekMessage, the loop step
//   [SECTION] input state         capture, focus, activation, key state, cursor
//   [SECTION] paint               invalidation, update regions, BeginPaint (gdi.h draws)
//   [SECTION] timers and hooks
//   [SECTION] monitors and metrics
//
// Threads: windows belong to the thread that created them, and every call here except
// PostMessage, PostThreadMessage and the monitor queries must come from that thread. A
// message to a handle that is not (or no longer) a window is ignored: the call returns 0
// or false and nothing else happens.
#pragma once

#include "platform/geometry.h"
#include "platform/messages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tandem {

// [SECTION] types
using HWND = std::intptr_t; // 0 = none (the desktop as a parent)
using HCURSOR = std::intptr_t;
using HMONITOR = std::intptr_t;
using HHOOK = std::intptr_t;
using WindowHandle = std::intptr_t;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

inline constexpr HWND HWND_TOP = 0, HWND_BOTTOM = 1, HWND_TOPMOST = -1, HWND_NOTOPMOST = -2,
                      HWND_MESSAGE = -3;

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HWND hwndParent = 0;
    std::int32_t cy = 0, cx = 0, y = 0, x = 0;
    std::uint32_t style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    std::uint32_t dwExStyle = 0;
};

struct WINDOWPOS {
    HWND hwnd = 0;
    HWND hwndInsertAfter = 0;
    std::int32_t x = 0, y = 0, cx = 0, cy = 0;
    UINT flags = 0;
};

// WM_NCCALCSIZE: lParam points to this; rgrc[0] holds the proposed window rectangle (in
// the parent's client coordinates) and is replaced by the client rectangle.
struct NCCALCSIZE_PARAMS {
    Rect rgrc[3];
    WINDOWPOS* lppos = nullptr;
};

struct MINMAXINFO {
    Point ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint32_t time = 0;
    Point pt;
};

struct WNDCLASS {
    std::uint32_t style = 0;
    WNDPROC lpfnWndProc = nullptr;
    HCURSOR hCursor = 0;
    // Colour (0x00BBGGRR) the default erase fills with; -1 = no background.
    std::int64_t background = -1;
    std::string lpszClassName;
};

// [SECTION] classes and windows
bool RegisterClass(const WNDCLASS& wc);
bool UnregisterClass(const std::string& name);
bool GetClassInfo(const std::string& name, WNDCLASS* out);

// A `parent` with WS_CHILD in `style` makes a child window; without WS_CHILD it is the
// owner of a top-level window. HWND_MESSAGE gives a message-only window (never shown).
// `parent` may also be a foreign window of the backend (an X11 window id): the window is
// then embedded there. Sends WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, then WM_SIZE and
// WM_MOVE; 0 when the class is unknown, the parent is not a window, or WM_NCCREATE / WM_CREATE
// refused (the window is then destroyed again).
HWND CreateWindowEx(std::uint32_t exStyle, const std::string& className, const std::string& title,
                    std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, HWND parent, std::intptr_t id = 0,
                    void* createParams = nullptr);
// Hides, then sends WM_DESTROY to the window and then its children, WM_NCDESTROY to the
// children and then the window; releases capture, focus and timers held by any of them.
// Calling it again for the same handle (also from inside its WM_DESTROY) does nothing.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

std::intptr_t GetWindowLongPtr(HWND hwnd, int index);
std::intptr_t SetWindowLongPtr(HWND hwnd, int index, std::intptr_t value);
bool SetWindowText(HWND hwnd, const std::string& text);
std::string GetWindowText(HWND hwnd);
std::string GetClassName(HWND hwnd);

// The tree: children in z-order, the first child is the topmost.
HWND GetParent(HWND hwnd); // a child's parent, a top-level window's owner
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
std::vector<HWND> GetChildren(HWND hwnd); // direct children, topmost first
bool IsChild(HWND parent, HWND hwnd);     // any depth
// Moves `hwnd` under `newParent` (0 = top-level), keeping its position numbers; answers the
// old parent. Fails (0) for a destroyed window or parent, or a parent inside `hwnd` itself.
HWND SetParent(HWND hwnd, HWND newParent);

bool ShowWindow(HWND hwnd, int cmd); // answers whether it was visible before
bool IsWindowVisible(HWND hwnd);     // it and all its ancestors
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);

// [SECTION] placement
bool SetWindowPos(HWND hwnd, HWND insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx,
                  std::int32_t cy, UINT flags);
bool MoveWindow(HWND hwnd, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                bool repaint);
bool BringWindowToTop(HWND hwnd);
bool GetWindowRect(HWND hwnd, Rect* out); // screen coordinates
bool GetClientRect(HWND hwnd, Rect* out); // (0, 0, width, height) of the client area
// The window rectangle in its parent's client coordinates (screen for top-level windows).
bool GetWindowBounds(HWND hwnd, Rect* out);
bool ClientToScreen(HWND hwnd, Point* p);
bool ScreenToClient(HWND hwnd, Point* p);
// Maps points from one window's client coordinates to another's (0 = screen).
int MapWindowPoints(HWND from, HWND to, Point* points, int count);
HWND WindowFromPoint(Point screen);
HWND ChildWindowFromPoint(HWND parent, Point client);
// Shapes a window: only pixels inside `region` (window coordinates) are drawn and hit;
// nullopt restores the full rectangle.
bool SetWindowRgn(HWND hwnd, std::optional<Region> region, bool redraw);
bool GetWindowRgn(HWND hwnd, Region* out);

// [SECTION] messages
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam); // any thread
bool PostThreadMessage(std::uint64_t threadId, UINT msg, WPARAM wParam, LPARAM lParam);
std::uint64_t GetCurrentThreadId();
void PostQuitMessage(int exitCode);
// Posted and input messages in the order they came (consecutive pointer moves merged),
// then WM_QUIT once those are through, then WM_PAINT for windows with an update region
// (parents before children), then due timers. Gathers pending backend events first. hwnd
// filters to that window and its children (0 = all); min/max filter the message number
// (0, 0 = all). WM_PAINT is never removed by PeekMessage: painting validates. Taking an
// input message makes its key state the one GetKeyState answers.
bool PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
// Waits for the next message; false on WM_QUIT.
bool GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);
// Does nothing: WM_CHAR and WM_SYSCHAR are queued with their key when the input comes.
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Waits until a message may be there or `timeoutMs` passed (-1 = no limit).
bool WaitMessage(int timeoutMs = -1);
// One step of a loop that is not ours (the host's): dispatches everything pending and
// returns; false once WM_QUIT was seen.
bool ProcessPendingMessages();
// The descriptor that becomes readable when the backend has events (-1 when none); a host
// loop may wait on it and then call ProcessPendingMessages.
int BackendEventFd();
std::uint32_t GetMessageTime();
Point GetMessagePos();
// The extra information of the current input message: for mouse messages the system made
// from pen or touch input, MI_WP_SIGNATURE under SIGNATURE_MASK (bit 7 set for touch).
LPARAM GetMessageExtraInfo();
inline constexpr std::uintptr_t MI_WP_SIGNATURE = 0xFF515700, SIGNATURE_MASK = 0xFFFFFF00,
                                MI_TOUCH_FLAG = 0x80;
constexpr bool IsPenOrTouchSignature(std::uintptr_t extraInfo) {
    return (extraInfo & SIGNATURE_MASK) == MI_WP_SIGNATURE;
}

// [SECTION] input state
// All mouse input goes to `hwnd` until the capture is released, taken by another window, or
// lost: the window is hidden, disabled or destroyed, or the system ended the pointer grab
// (the host unmapped our parent, another client grabbed, the keyboard focus went to a
// window not ours). The window losing it receives WM_CAPTURECHANGED (lParam: the new
// holder or 0). Capture on a popup window (a top-level WS_POPUP) grabs the keyboard too:
// keys then reach our windows even when the host's window has the focus. Answers the
// previous capture window; on failure (no such window, or the system refused the grab) 0,
// with the capture left where it was.
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();
// Answers the previous focus window; 0 removes the focus. A foreign window (the host's)
// takes the keyboard away from all of ours.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
bool TrackMouseEvent(HWND hwnd, UINT flags); // TME_LEAVE: one WM_MOUSELEAVE when it leaves
// High bit set (negative) while the key or button is down; bit 0 toggles on each press.
// The state as of the input message being handled (the last one taken from the queue):
// left and right keys (VK_LSHIFT, VK_RCONTROL, ...) apart, each also setting its common key
// (VK_SHIFT, VK_CONTROL, VK_MENU).
std::int16_t GetKeyState(std::uint32_t vk);
// The state now, as the system knows it (X11 asks the server); high bit only.
std::int16_t GetAsyncKeyState(std::uint32_t vk);

enum : HCURSOR {
    IDC_ARROW = 32512,
    IDC_IBEAM = 32513,
    IDC_WAIT = 32514,
    IDC_CROSS = 32515,
    IDC_UPARROW = 32516,
    IDC_SIZENWSE = 32642,
    IDC_SIZENESW = 32643,
    IDC_SIZEWE = 32644,
    IDC_SIZENS = 32645,
    IDC_SIZEALL = 32646,
    IDC_NO = 32648,
    IDC_HAND = 32649
};
HCURSOR LoadCursor(HCURSOR id); // a shared system cursor
struct PixelView;
// A cursor from 32-bit pixels (alpha at or above 128 is drawn) with its hot spot.
HCURSOR CreateCursorFromPixels(const PixelView& image, std::int32_t hotX, std::int32_t hotY);
bool DestroyCursor(HCURSOR cursor);
HCURSOR SetCursor(HCURSOR cursor); // answers the previous one
HCURSOR GetCursor();
int ShowCursor(bool show); // display counter; the cursor shows while it is >= 0
bool GetCursorPos(Point* p);
// Moves the pointer (on X11 the server then reports the move as usual; headless, only the
// position changes).
bool SetCursorPos(std::int32_t x, std::int32_t y);
bool GetClipCursor(Rect* out);
std::uint32_t GetDoubleClickTime();

// [SECTION] paint
bool InvalidateRect(HWND hwnd, const Rect* rect, bool erase); // null = the whole client
bool InvalidateRgn(HWND hwnd, const Region* region, bool erase);
bool ValidateRect(HWND hwnd, const Rect* rect);
bool RedrawWindow(HWND hwnd, const Rect* rect, const Region* region, UINT flags);
bool UpdateWindow(HWND hwnd); // sends WM_PAINT now when there is something to paint
bool GetUpdateRect(HWND hwnd, Rect* out, bool erase);
int GetUpdateRgn(HWND hwnd, Region* out, bool erase); // 1 empty, 2 one rectangle, 3 complex
// Scrolls the client area inside `clip` (null: all of it) by (dx, dy): the area is
// invalidated and painted again, which gives the same pixels as moving them.
bool ScrollWindowEx(HWND hwnd, std::int32_t dx, std::int32_t dy, const Rect* clip);
// While redraw is off (WM_SETREDRAW with 0) a window collects invalidations but is not
// painted; WM_SETREDRAW with 1 lets it paint again.

// [SECTION] timers and hooks
using TIMERPROC = void (*)(HWND, UINT, std::uintptr_t, std::uint32_t);
// WM_TIMER with wParam = id arrives when the queue is otherwise empty; one at most is
// pending per timer. Without a window the answer is a new id. Ends with the window.
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t elapseMs,
                        TIMERPROC proc = nullptr);
bool KillTimer(HWND hwnd, std::uintptr_t id);

// Thread hooks: WH_CALLWNDPROC sees every sent message before its window procedure
// (lParam = CWPSTRUCT*); WH_MOUSE sees every mouse message taken from the queue (wParam =
// message, lParam = MOUSEHOOKSTRUCT*) and drops it by answering non-zero; WH_GETMESSAGE sees
// every message taken from the queue (lParam = MSG*, which it may change).
struct CWPSTRUCT {
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};
struct MOUSEHOOKSTRUCT {
    Point pt;
    HWND hwnd;
    UINT wHitTestCode;
    std::uintptr_t dwExtraInfo;
};
using HookProc = std::function<LRESULT(int code, WPARAM wParam, LPARAM lParam)>;
HHOOK SetWindowsHookEx(int idHook, HookProc proc);
bool UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// [SECTION] monitors and metrics
struct MONITORINFO {
    Rect rcMonitor; // screen coordinates
    Rect rcWork;    // without panels and task bars
    std::uint32_t dwFlags = 0;
};
inline constexpr std::uint32_t MONITORINFOF_PRIMARY = 1;
inline constexpr std::uint32_t MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1,
                               MONITOR_DEFAULTTONEAREST = 2;
enum MonitorDpiType { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2 };
std::vector<HMONITOR> EnumDisplayMonitors();
HMONITOR MonitorFromPoint(Point p, std::uint32_t flags);
HMONITOR MonitorFromRect(const Rect& r, std::uint32_t flags);
HMONITOR MonitorFromWindow(HWND hwnd, std::uint32_t flags);
bool GetMonitorInfo(HMONITOR monitor, MONITORINFO* out);
bool GetDpiForMonitor(HMONITOR monitor, MonitorDpiType type, std::uint32_t* x, std::uint32_t* y);
// Refresh rate of the display mode in Hz (0 when unknown).
int GetDisplayFrequency();

inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXFRAME = 32, SM_CYFRAME = 33,
                     SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXDRAG = 68, SM_CYDRAG = 69,
                     SM_XVIRTUALSCREEN = 76, SM_YVIRTUALSCREEN = 77, SM_CXVIRTUALSCREEN = 78,
                     SM_CYVIRTUALSCREEN = 79, SM_CMONITORS = 80, SM_TABLETPC = 86,
                     SM_DIGITIZER = 94, SM_MAXIMUMTOUCHES = 95, SM_CONVERTIBLESLATEMODE = 0x2003,
                     SM_SYSTEMDOCKED = 0x2004;
int GetSystemMetrics(int index);
// The primary monitor's work area.
Rect GetWorkArea();
// Windows here are never scaled by the system behind the program's back.
bool IsProcessDpiAware();
// Pixels per inch of the screen (the primary monitor's effective density).
int GetScreenPPI();
// Whether WS_EX_LAYERED windows show their per-pixel alpha blended with what is behind
// them (X11: a compositing manager runs). Without it they show opaque, cut to the pixels
// that are not fully transparent.
bool PerPixelTranslucencyAvailable();

} // namespace tandem

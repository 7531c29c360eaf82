// Touch and gestures: raw touch input for windows registered for it (WM_TOUCH), gestures
// for the others (WM_GESTURENOTIFY, then WM_GESTURE as the window configured them), the
// tablet's system-gesture query, and mouse messages made from the primary contact that
// carry the pen/touch signature (GetMessageExtraInfo). Same names, numbers and records as
// the Windows API; a backend reports contacts through InputTouch (input.h).
//
// What a contact becomes, per window it went down in:
// - registered (RegisterTouchWindow): one WM_TOUCH per input frame that changed one of the
//   window's contacts, holding all of them (the unchanged ones as moves where they are);
//   wParam = their count (low word), lParam = a handle that GetTouchInputInfo reads and
//   CloseTouchInputHandle frees (DefWindowProc closes it);
// - not registered: at the first contact WM_GESTURENOTIFY is sent (the window may call
//   SetGestureConfig), then WM_GESTURE messages for the gestures the configuration wants:
//   pan (one finger past the slop, or two moving together), zoom and rotate (two fingers),
//   two-finger tap, press-and-tap; lParam = a handle for GetGestureInfo, freed by
//   CloseGestureInfoHandle (DefWindowProc closes it). No GID_BEGIN / GID_END is sent, and
//   pans end without system inertia (GF_END only): the receiver glides on its own.
// - either way, mouse messages from the primary contact (the first finger down while no
//   other is), unless a gesture took it or a second finger came before it moved: a tap is
//   a left click (two quick taps a double click), a contact held still for
//   kPressAndHoldMs a right click (unless the window's answer to
//   WM_TABLET_QUERYSYSTEMGESTURESTATUS disables press-and-hold), a contact that moves past
//   the slop a left-button drag from where it went down. Their extra information is
//   MI_WP_SIGNATURE | MI_TOUCH_FLAG.
//
// Positions of records are screen coordinates in hundredths of a pixel; times are the
// inputs' own (milliseconds, the clock of the backend's events). GUI thread only.
#pragma once

#include "platform/window.h"

#include <cstdint>

namespace tandem {

// [SECTION] touch input records
using HTOUCHINPUT = std::intptr_t;

struct TOUCHINPUT {
    std::int32_t x = 0, y = 0; // hundredths of a pixel, screen
    std::intptr_t hSource = 0; // the device
    std::uint32_t dwID = 0;    // the contact, unique while it touches
    std::uint32_t dwFlags = 0; // TOUCHEVENTF_*
    std::uint32_t dwMask = 0;  // TOUCHINPUTMASKF_*: which optional fields are valid
    std::uint32_t dwTime = 0;  // milliseconds
    std::uintptr_t dwExtraInfo = 0;
    std::uint32_t cxContact = 0; // contact size in hundredths of a pixel
    std::uint32_t cyContact = 0;
};
static_assert(sizeof(void*) != 4 || sizeof(TOUCHINPUT) == 40, "the 32-bit record is 40 bytes");

inline constexpr std::uint32_t TOUCHEVENTF_MOVE = 0x1, TOUCHEVENTF_DOWN = 0x2, TOUCHEVENTF_UP = 0x4,
                               TOUCHEVENTF_INRANGE = 0x8, TOUCHEVENTF_PRIMARY = 0x10,
                               TOUCHEVENTF_NOCOALESCE = 0x20, TOUCHEVENTF_PEN = 0x40,
                               TOUCHEVENTF_PALM = 0x80;
inline constexpr std::uint32_t TOUCHINPUTMASKF_TIMEFROMSYSTEM = 0x1,
                               TOUCHINPUTMASKF_EXTRAINFO = 0x2, TOUCHINPUTMASKF_CONTACTAREA = 0x4;
inline constexpr std::uint32_t TWF_FINETOUCH = 0x1, TWF_WANTPALM = 0x2;

// Registration is per window (children are not included). False for a window that is not
// ours, or when the system has no touch input (TouchInputAvailable).
bool RegisterTouchWindow(HWND hwnd, std::uint32_t flags);
bool UnregisterTouchWindow(HWND hwnd);
bool IsTouchWindow(HWND hwnd, std::uint32_t* flags);
// Copies min(count, inputs of the message) records; false for an unknown or closed handle
// or a record size other than sizeof(TOUCHINPUT).
bool GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* inputs, int size);
bool CloseTouchInputHandle(HTOUCHINPUT handle);

// [SECTION] gestures
using HGESTUREINFO = std::intptr_t;

struct POINTS {
    std::int16_t x = 0, y = 0;
};

struct GESTUREINFO {
    UINT cbSize = sizeof(GESTUREINFO);
    std::uint32_t dwFlags = 0; // GF_*
    std::uint32_t dwID = 0;    // GID_*
    HWND hwndTarget = 0;
    POINTS ptsLocation; // screen: the contact (pan, press-and-tap), the middle of two
    std::uint32_t dwInstanceID = 0;
    std::uint32_t dwSequenceID = 0;
    // Zoom, two-finger tap and two-finger pan: the distance between the fingers in pixels;
    // rotate: GidRotateAngleToArgument of the angle since the gesture began; press-and-tap:
    // the offset of the tap from the held finger as POINTS in the low 32 bits.
    std::uint64_t ullArguments = 0;
    UINT cbExtraArgs = 0;
};

struct GESTURENOTIFYSTRUCT {
    UINT cbSize = sizeof(GESTURENOTIFYSTRUCT);
    std::uint32_t dwFlags = 0;
    HWND hwndTarget = 0;
    POINTS ptsLocation;
    std::uint32_t dwInstanceID = 0;
};

struct GESTURECONFIG {
    std::uint32_t dwID = 0; // GID_*, or 0 for all gestures
    std::uint32_t dwWant = 0;
    std::uint32_t dwBlock = 0;
};

inline constexpr std::uint32_t GID_BEGIN = 1, GID_END = 2, GID_ZOOM = 3, GID_PAN = 4,
                               GID_ROTATE = 5, GID_TWOFINGERTAP = 6, GID_PRESSANDTAP = 7;
inline constexpr std::uint32_t GF_BEGIN = 0x1, GF_INERTIA = 0x2, GF_END = 0x4;
inline constexpr std::uint32_t GC_ALLGESTURES = 0x1, GC_ZOOM = 0x1, GC_PAN = 0x1,
                               GC_PAN_WITH_SINGLE_FINGER_VERTICALLY = 0x2,
                               GC_PAN_WITH_SINGLE_FINGER_HORIZONTALLY = 0x4,
                               GC_PAN_WITH_GUTTER = 0x8, GC_PAN_WITH_INERTIA = 0x10,
                               GC_ROTATE = 0x1, GC_TWOFINGERTAP = 0x1, GC_PRESSANDTAP = 0x1;

// The angle in radians (positive: clockwise on the screen) to and from the rotate argument.
std::uint64_t GidRotateAngleToArgument(double angle);
double GidRotateAngleFromArgument(std::uint64_t argument);

// Entries for gestures not named keep what they were; an entry with dwID 0 sets every
// gesture. Without a call the system default holds: zoom, pan (single finger vertically,
// with gutter and inertia), two-finger tap and press-and-tap; no rotate.
bool SetGestureConfig(HWND hwnd, std::uint32_t reserved, UINT count, const GESTURECONFIG* configs,
                      UINT size);
// Fills the entries' dwWant (dwBlock: everything else) for their dwID.
bool GetGestureConfig(HWND hwnd, std::uint32_t reserved, std::uint32_t flags, UINT* count,
                      GESTURECONFIG* configs, UINT size);
bool GetGestureInfo(HGESTUREINFO handle, GESTUREINFO* info);
bool CloseGestureInfoHandle(HGESTUREINFO handle);

// [SECTION] tablet query
// Sent to the window a contact goes down in (lParam: the screen point); the answer's bits
// switch system gestures off there. Only TABLET_DISABLE_PRESSANDHOLD acts here.
inline constexpr UINT WM_TABLET_QUERYSYSTEMGESTURESTATUS = 0x02CC;
inline constexpr std::uint32_t TABLET_DISABLE_PRESSANDHOLD = 0x1,
                               TABLET_DISABLE_PENTAPFEEDBACK = 0x8,
                               TABLET_DISABLE_PENBARRELFEEDBACK = 0x10,
                               TABLET_DISABLE_TOUCHUIFORCEON = 0x100,
                               TABLET_DISABLE_TOUCHUIFORCEOFF = 0x200,
                               TABLET_DISABLE_TOUCHSWITCH = 0x8000, TABLET_DISABLE_FLICKS = 0x10000,
                               TABLET_DISABLE_SMOOTHSCROLLING = 0x80000,
                               TABLET_DISABLE_FLICKFALLBACKKEYS = 0x100000;

// [SECTION] the system's touch support
// Digitizer bits of GetSystemMetrics(SM_DIGITIZER).
inline constexpr int NID_INTEGRATED_TOUCH = 0x1, NID_EXTERNAL_TOUCH = 0x2, NID_INTEGRATED_PEN = 0x4,
                     NID_EXTERNAL_PEN = 0x8, NID_MULTI_INPUT = 0x40, NID_READY = 0x80;
// Whether the system has a touch device now.
bool TouchInputAvailable();
// The touch functions by name, as a system library offers them ("RegisterTouchWindow",
// "UnregisterTouchWindow", "IsTouchWindow", "GetTouchInputInfo", "CloseTouchInputHandle"):
// null for an unknown name and, since there is nothing to register for, for all of them
// while the system has no touch device.
void* GetTouchProcAddress(const char* name);

// How long a still contact must be held to become a right click, and how far a contact may
// move (pixels, either axis) and still count as still.
inline constexpr std::uint32_t kPressAndHoldMs = 1000;
inline constexpr int kTouchSlop = 8;

} // namespace tandem

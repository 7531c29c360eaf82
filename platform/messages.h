// Window messages, styles, key codes, hit-test codes and flags with the numbers of the
// Windows API, so that code written against those numbers (the menus' loop, the forms'
// hit testing, reflected notifications) reads and behaves the same on every backend.
//
// Include this before <windows.h> in a file that needs both: that header defines most of
// these names as macros with the same values.
#pragma once

#include <cstdint>

namespace tandem {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// [SECTION] messages
inline constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
                      WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007,
                      WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A, WM_SETREDRAW = 0x000B,
                      WM_SETTEXT = 0x000C, WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012,
                      WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C,
                      WM_CANCELMODE = 0x001F, WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021,
                      WM_GETMINMAXINFO = 0x0024, WM_WINDOWPOSCHANGING = 0x0046,
                      WM_WINDOWPOSCHANGED = 0x0047, WM_KEYF1 = 0x004D, WM_CONTEXTMENU = 0x007B,
                      WM_STYLECHANGED = 0x007D, WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082,
                      WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085,
                      WM_NCACTIVATE = 0x0086, WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1,
                      WM_NCLBUTTONUP = 0x00A2, WM_NCLBUTTONDBLCLK = 0x00A3,
                      WM_NCRBUTTONDOWN = 0x00A4, WM_NCRBUTTONUP = 0x00A5, WM_NCMBUTTONDOWN = 0x00A7,
                      WM_NCMBUTTONUP = 0x00A8, WM_NCXBUTTONDOWN = 0x00AB, WM_NCXBUTTONUP = 0x00AC;
// WM_KEYFIRST and WM_KEYLAST repeat the lowest and highest numbers of this block, so one range
// test covers the keyboard. Being duplicates, WM_KEYFIRST and WM_KEYDOWN cannot both be case
// labels of one switch. A system-key message is its plain twin plus 4: 0x0100 + 4 = 0x0104.
inline constexpr UINT WM_KEYFIRST = 0x0100, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101,
                      WM_CHAR = 0x0102, WM_DEADCHAR = 0x0103, WM_SYSKEYDOWN = 0x0104,
                      WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_SYSDEADCHAR = 0x0107,
                      WM_UNICHAR = 0x0109, WM_KEYLAST = 0x0109;
// These numbers lie between WM_KEYLAST (0x0109) and WM_MOUSEFIRST (0x0200), so neither range test
// picks them up.
inline constexpr UINT WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
                      WM_GESTURE = 0x0119, WM_GESTURENOTIFY = 0x011A, WM_ENTERIDLE = 0x0121;
// Each button has down, up and double-click in a row, but the wheel at 0x020A sits between the
// middle and X buttons, so a button cannot be computed by dividing by three throughout. The
// non-client button messages are these minus 0x0160: WM_LBUTTONDOWN 0x0201 - 0x0160 = 0x00A1,
// WM_NCLBUTTONDOWN.
inline constexpr UINT WM_MOUSEFIRST = 0x0200, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
                      WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
                      WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207,
                      WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A,
                      WM_XBUTTONDOWN = 0x020B, WM_XBUTTONUP = 0x020C, WM_XBUTTONDBLCLK = 0x020D,
                      WM_MOUSEHWHEEL = 0x020E, WM_MOUSELAST = 0x020E;
// WM_MOUSEHOVER and WM_MOUSELEAVE lie above WM_MOUSELAST (0x020E), so code that filters by the
// mouse range has to test for them by name.
inline constexpr UINT WM_PARENTNOTIFY = 0x0210, WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212,
                      WM_CAPTURECHANGED = 0x0215, WM_DROPFILES = 0x0233, WM_TOUCH = 0x0240,
                      WM_MOUSEHOVER = 0x02A1, WM_MOUSELEAVE = 0x02A3, WM_DPICHANGED = 0x02E0;
// Private ranges: window-class messages from WM_USER, application messages from WM_APP.
inline constexpr UINT WM_USER = 0x0400, WM_APP = 0x8000;

// [SECTION] window styles
inline constexpr std::uint32_t WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000,
                               WS_CHILD = 0x40000000, WS_MINIMIZE = 0x20000000,
                               WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                               WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                               WS_MAXIMIZE = 0x01000000, WS_CAPTION = 0x00C00000,
                               WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000,
                               WS_THICKFRAME = 0x00040000, WS_TABSTOP = 0x00010000,
                               WS_OVERLAPPEDWINDOW = 0x00CF0000;
// Extended styles live in a word of their own (GWL_EXSTYLE) and reuse the bits of the WS_ styles:
// WS_EX_LAYERED and WS_SYSMENU are both 0x80000. The compiler accepts a mix-up, as both are plain
// 32-bit integers.
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x8, WS_EX_ACCEPTFILES = 0x10,
                               WS_EX_TRANSPARENT = 0x20, WS_EX_TOOLWINDOW = 0x80,
                               WS_EX_WINDOWEDGE = 0x100, WS_EX_CONTROLPARENT = 0x10000,
                               WS_EX_APPWINDOW = 0x40000, WS_EX_LAYERED = 0x80000,
                               WS_EX_NOACTIVATE = 0x08000000;
// Class styles are a third set of bits, set on the window class and not on a window. Under Windows
// rules a window gets double-click messages only if its class has CS_DBLCLKS; otherwise the second
// press arrives as another button-down.
inline constexpr std::uint32_t CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8,
                               CS_SAVEBITS = 0x800, CS_DROPSHADOW = 0x20000;

// [SECTION] window operations
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                     SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8,
                     SW_RESTORE = 9;
// The wParam of WM_SIZE. The numbers differ from the SW_ commands: maximized is 2 here and 3 as
// SW_SHOWMAXIMIZED.
inline constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// Most of these bits switch something off, so a flag word of 0 asks for move, resize, restacking
// and activation all at once. SWP_NOSIZE | SWP_NOMOVE (0x3) leaves the rectangle alone, and the
// coordinates passed along are then ignored.
inline constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8,
                      SWP_NOACTIVATE = 0x10, SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40,
                      SWP_HIDEWINDOW = 0x80, SWP_NOCOPYBITS = 0x100, SWP_NOOWNERZORDER = 0x200,
                      SWP_NOSENDCHANGING = 0x400;
// GWL_ and GWLP_ indices share one negative number range without repeats. The GWLP_ values are
// pointer-sized, so reading one through a 32-bit type would cut it on a 64-bit system.
inline constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20, GWLP_WNDPROC = -4, GWLP_ID = -12,
                     GWLP_USERDATA = -21, GWLP_HWNDPARENT = -8;
// Relations for walking siblings, owner and first child one step at a time.
inline constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3,
                      GW_OWNER = 4, GW_CHILD = 5;
// Ancestor kinds, not interchangeable with the GW_ relations: 2 means GA_ROOT here but GW_HWNDNEXT
// there. GA_ROOT stops at the top of the parent chain, while GA_ROOTOWNER goes on through owners,
// as from a popup to the window that owns it.
inline constexpr UINT GA_PARENT = 1, GA_ROOT = 2, GA_ROOTOWNER = 3;
// Several flags are opposites (INVALIDATE and VALIDATE, NOCHILDREN and ALLCHILDREN, FRAME and
// NOFRAME) and are not meant to be combined. RDW_UPDATENOW has the painting done before the call
// returns instead of at a later WM_PAINT.
inline constexpr UINT RDW_INVALIDATE = 0x1, RDW_INTERNALPAINT = 0x2, RDW_ERASE = 0x4,
                      RDW_VALIDATE = 0x8, RDW_NOERASE = 0x20, RDW_NOCHILDREN = 0x40,
                      RDW_ALLCHILDREN = 0x80, RDW_UPDATENOW = 0x100, RDW_ERASENOW = 0x200,
                      RDW_FRAME = 0x400, RDW_NOFRAME = 0x800;
// PM_NOREMOVE is 0 and cannot be tested as a bit; test for PM_REMOVE instead.
inline constexpr UINT PM_NOREMOVE = 0x0, PM_REMOVE = 0x1;
// Answers to WM_MOUSEACTIVATE, hence LRESULT. The EAT forms also discard the click that caused the
// question.
inline constexpr LRESULT MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3,
                         MA_NOACTIVATEANDEAT = 4;
// Found in the low word of WM_ACTIVATE's wParam; the high word tells whether the window is
// minimized, so take LoWord before comparing.
inline constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// TME_CANCEL is combined with the request it withdraws: TME_CANCEL | TME_LEAVE = 0x80000002.
inline constexpr UINT TME_HOVER = 0x1, TME_LEAVE = 0x2, TME_CANCEL = 0x80000000;
inline constexpr int WH_GETMESSAGE = 3, WH_CALLWNDPROC = 4, WH_MOUSE = 7;
// Hook procedures act on this code; by Windows convention a negative code is passed on
// unprocessed.
inline constexpr int HC_ACTION = 0;

// [SECTION] mouse
inline constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8,
                        MK_MBUTTON = 0x10, MK_XBUTTON1 = 0x20, MK_XBUTTON2 = 0x40;
// Button numbers from the high word of an X-button message's wParam, not the MK_ state bits: the
// second X button is 2 here and 0x40 as MK_XBUTTON2.
inline constexpr std::uint16_t XBUTTON1 = 1, XBUTTON2 = 2;
// One wheel notch. Finer devices send parts of it, so sum the deltas before dividing: three of 40
// make one notch, while 40 / 120 alone gives 0.
inline constexpr int WHEEL_DELTA = 120;

// Non-client hit-test codes (answers of WM_NCHITTEST).
inline constexpr LRESULT HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1,
                         HTCAPTION = 2, HTSYSMENU = 3, HTGROWBOX = 4, HTMENU = 5, HTHSCROLL = 6,
                         HTVSCROLL = 7, HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10, HTRIGHT = 11,
                         HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15,
                         HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18, HTCLOSE = 20;

// [SECTION] virtual keys
inline constexpr std::uint32_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03,
                               VK_MBUTTON = 0x04, VK_XBUTTON1 = 0x05, VK_XBUTTON2 = 0x06,
                               VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
                               VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
                               VK_CAPITAL = 0x14, VK_KANA = 0x15, VK_JUNJA = 0x17, VK_FINAL = 0x18,
                               VK_KANJI = 0x19, VK_ESCAPE = 0x1B, VK_CONVERT = 0x1C,
                               VK_NONCONVERT = 0x1D, VK_ACCEPT = 0x1E, VK_MODECHANGE = 0x1F,
                               VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
                               VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                               VK_DOWN = 0x28, VK_SELECT = 0x29, VK_PRINT = 0x2A, VK_EXECUTE = 0x2B,
                               VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                               VK_HELP = 0x2F, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
                               VK_SLEEP = 0x5F, VK_NUMPAD0 = 0x60, VK_NUMPAD9 = 0x69,
                               VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
                               VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
                               VK_F1 = 0x70, VK_F24 = 0x87, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
                               VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2,
                               VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5,
                               VK_BROWSER_BACK = 0xA6, VK_BROWSER_FORWARD = 0xA7,
                               VK_BROWSER_REFRESH = 0xA8, VK_BROWSER_STOP = 0xA9,
                               VK_BROWSER_SEARCH = 0xAA, VK_BROWSER_FAVORITES = 0xAB,
                               VK_BROWSER_HOME = 0xAC, VK_VOLUME_MUTE = 0xAD, VK_VOLUME_DOWN = 0xAE,
                               VK_VOLUME_UP = 0xAF, VK_MEDIA_NEXT_TRACK = 0xB0,
                               VK_MEDIA_PREV_TRACK = 0xB1, VK_MEDIA_STOP = 0xB2,
                               VK_MEDIA_PLAY_PAUSE = 0xB3, VK_LAUNCH_MAIL = 0xB4,
                               VK_LAUNCH_MEDIA_SELECT = 0xB5, VK_LAUNCH_APP1 = 0xB6,
                               VK_LAUNCH_APP2 = 0xB7, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB,
                               VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
                               VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC,
                               VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_8 = 0xDF, VK_OEM_102 = 0xE2,
                               VK_PROCESSKEY = 0xE5, VK_ATTN = 0xF6, VK_CRSEL = 0xF7,
                               VK_EXSEL = 0xF8, VK_EREOF = 0xF9, VK_PLAY = 0xFA, VK_ZOOM = 0xFB,
                               VK_PA1 = 0xFD, VK_OEM_CLEAR = 0xFE;
// Letters and digits are their upper-case ASCII codes ('A' = 0x41, '0' = 0x30); F2..F23
// follow VK_F1, numeric-pad digits follow VK_NUMPAD0.

// Packing helpers of the message parameters.
constexpr std::uint16_t LoWord(std::uintptr_t v) {
    // The result is unsigned: a coordinate of -1 would come out as 65535, which is why GetXLParam
    // exists.
    return std::uint16_t(v & 0xFFFF);
}
constexpr std::uint16_t HiWord(std::uintptr_t v) {
    // Takes bits 16 to 31 only, so the upper half of a 64-bit value plays no part.
    return std::uint16_t((v >> 16) & 0xFFFF);
}
constexpr LPARAM MakeLParam(std::int32_t lo, std::int32_t hi) {
    // Shifts as unsigned, so a negative `hi` is well defined, then goes through int32 so that a
    // 64-bit LPARAM is sign-extended. MakeLParam(10, -2) gives 0xFFFE000A, which reads back as 10
    // and -2. Each half holds -32768 to 32767; beyond that it wraps.
    return LPARAM(std::int32_t((std::uint32_t(lo) & 0xFFFF) | (std::uint32_t(hi) << 16)));
}
constexpr std::int32_t GetXLParam(LPARAM l) {
    // The int16 cast restores the sign: 0xFFFB becomes -5, as occurs left of the primary monitor.
    return std::int16_t(l & 0xFFFF);
}
constexpr std::int32_t GetYLParam(LPARAM l) {
    // The mask drops the sign bits that shifting a negative LPARAM brings in.
    return std::int16_t((l >> 16) & 0xFFFF);
}
constexpr std::int32_t GetWheelDelta(WPARAM w) {
    // Positive is away from the user. For 0xFF880008 the high word 0xFF88 is -120, one notch back,
    // and the low word holds MK_CONTROL.
    return std::int16_t(HiWord(w));
}

} // namespace tandem

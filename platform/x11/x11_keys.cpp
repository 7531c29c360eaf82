#include "platform/x11/x11_keys.h"

#include "platform/messages.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace tandem {

namespace {

struct KeyEntry {
    KeySym sym;
    std::uint32_t vk;
    bool extended;
};

// Read top-down in both directions: a key symbol finds its first line, a virtual key the
// first line with its extended flag (then any line with it). Aliases stand after the line
// a key message should turn into, and the common modifier keys of key messages (VK_SHIFT,
// VK_CONTROL, VK_MENU) after the sided ones that input reports.
constexpr KeyEntry kKeys[] = {
    // Editing and control keys.
    {XK_BackSpace, VK_BACK, false},
    {XK_Tab, VK_TAB, false},
    {XK_ISO_Left_Tab, VK_TAB, false},
    {XK_Return, VK_RETURN, false},
    {XK_KP_Enter, VK_RETURN, true},
    {XK_Escape, VK_ESCAPE, false},
    {XK_space, VK_SPACE, false},
    {XK_Pause, VK_PAUSE, false},
    {XK_Break, VK_CANCEL, true},
    {XK_Cancel, VK_CANCEL, false},
    {XK_Clear, VK_CLEAR, false},
    {XK_Select, VK_SELECT, false},
    {XK_Execute, VK_EXECUTE, false},
    {XK_Print, VK_SNAPSHOT, true},
    {XK_Sys_Req, VK_SNAPSHOT, false},
    {XK_Help, VK_HELP, false},
    {XK_Menu, VK_APPS, true},
    // Modifiers and locks.
    {XK_Shift_L, VK_LSHIFT, false},
    {XK_Shift_R, VK_RSHIFT, false},
    {XK_Control_L, VK_LCONTROL, false},
    {XK_Control_R, VK_RCONTROL, true},
    {XK_Alt_L, VK_LMENU, false},
    {XK_Meta_L, VK_LMENU, false},
    {XK_Alt_R, VK_RMENU, true},
    {XK_Meta_R, VK_RMENU, true},
    {XK_ISO_Level3_Shift, VK_RMENU, true},
    {XK_Super_L, VK_LWIN, true},
    {XK_Super_R, VK_RWIN, true},
    {XK_Shift_L, VK_SHIFT, false},
    {XK_Control_L, VK_CONTROL, false},
    {XK_Control_R, VK_CONTROL, true},
    {XK_Alt_L, VK_MENU, false},
    {XK_Alt_R, VK_MENU, true},
    {XK_Caps_Lock, VK_CAPITAL, false},
    {XK_Num_Lock, VK_NUMLOCK, true},
    {XK_Scroll_Lock, VK_SCROLL, false},
    // Navigation: the block between the letters and the keypad is extended, the keypad's
    // own keys (with Num Lock off) are not.
    {XK_Left, VK_LEFT, true},
    {XK_Up, VK_UP, true},
    {XK_Right, VK_RIGHT, true},
    {XK_Down, VK_DOWN, true},
    {XK_Prior, VK_PRIOR, true},
    {XK_Next, VK_NEXT, true},
    {XK_Home, VK_HOME, true},
    {XK_End, VK_END, true},
    {XK_Insert, VK_INSERT, true},
    {XK_Delete, VK_DELETE, true},
    {XK_KP_Left, VK_LEFT, false},
    {XK_KP_Up, VK_UP, false},
    {XK_KP_Right, VK_RIGHT, false},
    {XK_KP_Down, VK_DOWN, false},
    {XK_KP_Prior, VK_PRIOR, false},
    {XK_KP_Next, VK_NEXT, false},
    {XK_KP_Home, VK_HOME, false},
    {XK_KP_End, VK_END, false},
    {XK_KP_Insert, VK_INSERT, false},
    {XK_KP_Delete, VK_DELETE, false},
    {XK_KP_Begin, VK_CLEAR, false},
    // Keypad operators (the digits are a range below).
    {XK_KP_Multiply, VK_MULTIPLY, false},
    {XK_KP_Add, VK_ADD, false},
    {XK_KP_Separator, VK_SEPARATOR, false},
    {XK_KP_Subtract, VK_SUBTRACT, false},
    {XK_KP_Decimal, VK_DECIMAL, false},
    {XK_KP_Divide, VK_DIVIDE, true},
    // The keys whose characters differ between layouts, named as on a US keyboard.
    {XK_semicolon, VK_OEM_1, false},
    {XK_equal, VK_OEM_PLUS, false},
    {XK_comma, VK_OEM_COMMA, false},
    {XK_minus, VK_OEM_MINUS, false},
    {XK_period, VK_OEM_PERIOD, false},
    {XK_slash, VK_OEM_2, false},
    {XK_grave, VK_OEM_3, false},
    {XK_bracketleft, VK_OEM_4, false},
    {XK_backslash, VK_OEM_5, false},
    {XK_bracketright, VK_OEM_6, false},
    {XK_apostrophe, VK_OEM_7, false},
    {XK_less, VK_OEM_102, false},
    // Input method keys.
    {XK_Kana_Lock, VK_KANA, false},
    {XK_Hiragana_Katakana, VK_KANA, false},
    {XK_Kanji, VK_KANJI, false},
    {XK_Henkan, VK_CONVERT, false},
    {XK_Muhenkan, VK_NONCONVERT, false},
    {XK_Mode_switch, VK_MODECHANGE, false},
    // Browser, media and launch keys.
    {XF86XK_Back, VK_BROWSER_BACK, true},
    {XF86XK_Forward, VK_BROWSER_FORWARD, true},
    {XF86XK_Reload, VK_BROWSER_REFRESH, true},
    {XF86XK_Refresh, VK_BROWSER_REFRESH, true},
    {XF86XK_Stop, VK_BROWSER_STOP, true},
    {XF86XK_Search, VK_BROWSER_SEARCH, true},
    {XF86XK_Favorites, VK_BROWSER_FAVORITES, true},
    {XF86XK_HomePage, VK_BROWSER_HOME, true},
    {XF86XK_AudioMute, VK_VOLUME_MUTE, true},
    {XF86XK_AudioLowerVolume, VK_VOLUME_DOWN, true},
    {XF86XK_AudioRaiseVolume, VK_VOLUME_UP, true},
    {XF86XK_AudioNext, VK_MEDIA_NEXT_TRACK, true},
    {XF86XK_AudioPrev, VK_MEDIA_PREV_TRACK, true},
    {XF86XK_AudioStop, VK_MEDIA_STOP, true},
    {XF86XK_AudioPlay, VK_MEDIA_PLAY_PAUSE, true},
    {XF86XK_Mail, VK_LAUNCH_MAIL, true},
    {XF86XK_AudioMedia, VK_LAUNCH_MEDIA_SELECT, true},
    {XF86XK_MyComputer, VK_LAUNCH_APP1, true},
    {XF86XK_Calculator, VK_LAUNCH_APP2, true},
    {XF86XK_Sleep, VK_SLEEP, true},
    // The terminal keys of the 3270 set (their symbols need a define of keysymdef.h).
    {0xfd0e, VK_ATTN, false},
    {0xfd1c, VK_CRSEL, false},
    {0xfd1b, VK_EXSEL, false},
    {0xfd06, VK_EREOF, false},
    {0xfd16, VK_PLAY, false},
    {0xfd0a, VK_PA1, false},
};

constexpr std::uint32_t kRightShiftScanCode = 0x36;

} // namespace

std::uint32_t X11VirtualKey(KeySym k, bool* extended) {
    *extended = false;
    if (k >= XK_a && k <= XK_z) return std::uint32_t('A' + (k - XK_a));
    if (k >= XK_A && k <= XK_Z) return std::uint32_t('A' + (k - XK_A));
    if (k >= XK_0 && k <= XK_9) return std::uint32_t('0' + (k - XK_0));
    if (k >= XK_F1 && k <= XK_F24) return std::uint32_t(VK_F1 + (k - XK_F1));
    if (k >= XK_KP_0 && k <= XK_KP_9) return std::uint32_t(VK_NUMPAD0 + (k - XK_KP_0));
    for (const KeyEntry& e : kKeys)
        if (e.sym == k) {
            *extended = e.extended;
            return e.vk;
        }
    return 0;
}

std::vector<KeySym> X11KeySymsOf(std::uint32_t vk, bool extended, std::uint32_t scanCode) {
    if (vk >= 'A' && vk <= 'Z') return {KeySym(XK_a + (vk - 'A'))};
    if (vk >= '0' && vk <= '9') return {KeySym(XK_0 + (vk - '0'))};
    if (vk >= VK_F1 && vk <= VK_F24) return {KeySym(XK_F1 + (vk - VK_F1))};
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return {KeySym(XK_KP_0 + (vk - VK_NUMPAD0))};
    std::vector<KeySym> out;
    // Key messages say VK_SHIFT for both Shift keys; the scan code tells them apart.
    if (vk == VK_SHIFT && scanCode == kRightShiftScanCode) out.push_back(XK_Shift_R);
    for (const KeyEntry& e : kKeys)
        if (e.vk == vk && e.extended == extended) out.push_back(e.sym);
    for (const KeyEntry& e : kKeys)
        if (e.vk == vk && e.extended != extended) out.push_back(e.sym);
    return out;
}

char32_t X11KeyText(KeySym k, bool ctrl) {
    if (ctrl) {
        if (k >= XK_a && k <= XK_z) return char32_t(1 + (k - XK_a));
        if (k >= XK_A && k <= XK_Z) return char32_t(1 + (k - XK_A));
    }
    if (k >= 0x20 && k <= 0x7E) return char32_t(k);
    if (k >= 0xA0 && k <= 0xFF) return char32_t(k);
    if ((k & 0xFF000000) == 0x01000000) return char32_t(k & 0x00FFFFFF);
    if (k >= XK_KP_0 && k <= XK_KP_9) return char32_t('0' + (k - XK_KP_0));
    switch (k) {
    case XK_BackSpace:
        return 8;
    case XK_Tab:
        return 9;
    case XK_Return:
    case XK_KP_Enter:
        return 13;
    case XK_Escape:
        return 27;
    case XK_KP_Multiply:
        return '*';
    case XK_KP_Add:
        return '+';
    case XK_KP_Subtract:
        return '-';
    case XK_KP_Decimal:
        return '.';
    case XK_KP_Divide:
        return '/';
    case XK_KP_Space:
        return ' ';
    default:
        return 0;
    }
}

} // namespace tandem

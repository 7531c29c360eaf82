// One suite for every backend: the same cases of input routing, capture, key state, the
// wheel, popups, layered windows and keys handed on to the host run headless (input injected
// as plain calls), on X11 (real input through XTest on the test command's X server, a
// compositing manager for the layered cases) and on Windows (real input through the system's
// SendInput, under Wine), and expect the same from all. A case whose steps a system cannot
// mean (another program refusing the pointer grab, say) is left out there, with a line.
#include "tests/platform/backends_test.h"

#include "gui/menus/menu_window.h"
#include "gui/menus/quick_popup.h"
#include "platform/backend.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "platform/window.h"
#include "services/quick_timers.h"
#include "tests/gui/controls/paint_support.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tandem {
namespace backends {

// The table is read both ways: the headless host turns a message's key code and extended flag back
// into a name, and the forwarding test sends the rows one by one. The pair of code and flag must
// stay unique, since the lookup stops at the first match. The flag alone parts VK_LEFT as "Left"
// (true) from "KP_Left" (false).
const ForwardRow kForwardRows[] = {
    {VK_BACK, false, "BackSpace"},
    {VK_TAB, false, "Tab"},
    {VK_RETURN, false, "Return"},
    {VK_RETURN, true, "KP_Enter"},
    {VK_ESCAPE, false, "Escape"},
    {VK_SPACE, false, "space"},
    {VK_PAUSE, false, "Pause"},
    {VK_CANCEL, true, "Break"},
    {VK_CANCEL, false, "Cancel"},
    {VK_SNAPSHOT, true, "Print"},
    {VK_HELP, false, "Help"},
    {VK_APPS, true, "Menu"},
    {VK_SHIFT, false, "Shift_L"},
    {VK_CONTROL, false, "Control_L"},
    {VK_CONTROL, true, "Control_R"},
    {VK_MENU, false, "Alt_L"},
    {VK_MENU, true, "Alt_R"},
    {VK_LWIN, true, "Super_L"},
    {VK_RWIN, true, "Super_R"},
    {VK_CAPITAL, false, "Caps_Lock"},
    {VK_NUMLOCK, true, "Num_Lock"},
    {VK_SCROLL, false, "Scroll_Lock"},
    {VK_LEFT, true, "Left"},
    {VK_UP, true, "Up"},
    {VK_RIGHT, true, "Right"},
    {VK_DOWN, true, "Down"},
    {VK_PRIOR, true, "Prior"},
    {VK_NEXT, true, "Next"},
    {VK_HOME, true, "Home"},
    {VK_END, true, "End"},
    {VK_INSERT, true, "Insert"},
    {VK_DELETE, true, "Delete"},
    {VK_LEFT, false, "KP_Left"},
    {VK_UP, false, "KP_Up"},
    {VK_RIGHT, false, "KP_Right"},
    {VK_DOWN, false, "KP_Down"},
    {VK_PRIOR, false, "KP_Prior"},
    {VK_NEXT, false, "KP_Next"},
    {VK_HOME, false, "KP_Home"},
    {VK_END, false, "KP_End"},
    {VK_INSERT, false, "KP_Insert"},
    {VK_DELETE, false, "KP_Delete"},
    {VK_CLEAR, false, "KP_Begin"},
    {VK_NUMPAD0, false, "KP_0"},
    {VK_NUMPAD0 + 5, false, "KP_5"},
    {VK_NUMPAD9, false, "KP_9"},
    {VK_MULTIPLY, false, "KP_Multiply"},
    {VK_ADD, false, "KP_Add"},
    {VK_SUBTRACT, false, "KP_Subtract"},
    {VK_DECIMAL, false, "KP_Decimal"},
    {VK_DIVIDE, true, "KP_Divide"},
    {VK_F1, false, "F1"},
    {VK_F1 + 4, false, "F5"},
    {VK_F1 + 9, false, "F10"},
    {VK_F1 + 11, false, "F12"},
    {VK_F24, false, "F24"},
    {'A', false, "a"},
    {'C', false, "c"},
    {'Z', false, "z"},
    {'0', false, "0"},
    {'9', false, "9"},
    {VK_OEM_1, false, "semicolon"},
    {VK_OEM_PLUS, false, "equal"},
    {VK_OEM_COMMA, false, "comma"},
    {VK_OEM_MINUS, false, "minus"},
    {VK_OEM_PERIOD, false, "period"},
    {VK_OEM_2, false, "slash"},
    {VK_OEM_3, false, "grave"},
    {VK_OEM_4, false, "bracketleft"},
    {VK_OEM_5, false, "backslash"},
    {VK_OEM_6, false, "bracketright"},
    {VK_OEM_7, false, "apostrophe"},
    {VK_OEM_102, false, "less"},
    {VK_CONVERT, false, "Henkan_Mode"},
    {VK_MODECHANGE, false, "Mode_switch"},
    {VK_BROWSER_BACK, true, "XF86Back"},
    {VK_BROWSER_FORWARD, true, "XF86Forward"},
    {VK_BROWSER_REFRESH, true, "XF86Reload"},
    {VK_BROWSER_STOP, true, "XF86Stop"},
    {VK_BROWSER_FAVORITES, true, "XF86Favorites"},
    {VK_BROWSER_SEARCH, true, "XF86Search"},
    {VK_BROWSER_HOME, true, "XF86HomePage"},
    {VK_VOLUME_MUTE, true, "XF86AudioMute"},
    {VK_VOLUME_DOWN, true, "XF86AudioLowerVolume"},
    {VK_VOLUME_UP, true, "XF86AudioRaiseVolume"},
    {VK_MEDIA_NEXT_TRACK, true, "XF86AudioNext"},
    {VK_MEDIA_PLAY_PAUSE, true, "XF86AudioPlay"},
    {VK_LAUNCH_MAIL, true, "XF86Mail"},
    {VK_LAUNCH_APP2, true, "XF86Calculator"},
    {VK_SLEEP, true, "XF86Sleep"},
};
const std::size_t kForwardRowCount = std::size(kForwardRows);

} // namespace backends

namespace {

using namespace backends;

// The point is in the client coordinates of the role's window and is turned into screen
// coordinates only when Run plays the step. With Role::Screen it is taken as a screen point as it
// stands.
Step MoveTo(Role r, int x, int y) {
    return {Step::Move, r, {x, y}};
}
// A button step has no place of its own: it acts where the last move left the pointer, so a MoveTo
// has to come before it.
Step Press(MouseButton b) {
    return {Step::Press, Role::Screen, {}, b};
}
Step Release(MouseButton b) {
    return {Step::Release, Role::Screen, {}, b};
}
// Counts whole notches, negative towards the user. The left button in the braces only fills the
// field before the count.
Step WheelBy(int notches, bool horizontal = false) {
    return {Step::Wheel, Role::Screen, {}, MouseButton::Left, notches, horizontal};
}
// The step keeps the address of the key, not a copy, and Run reads it later. Pass a KeySpec that
// outlives the steps; a temporary would be gone by then.
Step Down(const KeySpec& k) {
    return {Step::KeyDown, Role::Screen, {}, MouseButton::Left, 0, false, &k};
}
Step Up(const KeySpec& k) {
    return {Step::KeyUp, Role::Screen, {}, MouseButton::Left, 0, false, &k};
}
// For the steps that need no more than a kind and perhaps a window. Left at Role::Screen, the
// window resolves to 0 in Of.
Step Do(Step::Kind kind, Role r = Role::Screen) {
    return {kind, r};
}
std::vector<Step> Type(const KeySpec& k) {
    return {Down(k), Up(k)};
}

// Feeds input straight into the platform layer's input functions. As no display server keeps the
// pointer's place or the held modifiers, the driver remembers them itself and adds them to button,
// wheel and key calls.
class HeadlessDriver final : public Driver {
public:
    // Both switches belong to the backend and outlive this object. The layered test, for one,
    // leaves compositing off, so they are put back here for the next test.
    ~HeadlessDriver() override {
        HeadlessSetCompositing(true);
        HeadlessRefuseGrabs(false);
    }
    bool Start() override { return UseHeadlessBackend(); }
    // The read position belongs to one host's message list, so a new host starts again at its
    // first message.
    HWND MakeHost() override {
        host_ = HeadlessCreateForeignWindow(kHost, 0x808080);
        seen_ = 0;
        return host_;
    }
    void DestroyHost() override { HeadlessDestroyForeignWindow(host_); }
    // The place is kept because the button and wheel calls take a point too.
    void Move(Point p) override {
        pointer_ = p;
        InputMouseMove(p);
    }
    void Button(MouseButton b, bool down) override { InputMouseButton(b, down, pointer_); }
    void Wheel(int notches, bool horizontal) override {
        InputMouseWheel(notches * WHEEL_DELTA, horizontal, pointer_);
    }
    // The modifier flags are updated before the text is chosen, so the order of key steps decides
    // the character. With Ctrl held, letters become control codes: 'c' is 0x63 - 0x61 + 1 = 3,
    // which the log shows as "WM_CHAR 03". A release carries no text.
    void Key(const KeySpec& k, bool down) override {
        if (k.vk == VK_LSHIFT) shift_ = down;
        if (k.vk == VK_LCONTROL || k.vk == VK_RCONTROL) ctrl_ = down;
        char32_t text = shift_ ? k.shiftedText : k.text;
        if (ctrl_ && text >= U'a' && text <= U'z') text = text - U'a' + 1;
        if (ctrl_ && text >= U'A' && text <= U'Z') text = text - U'A' + 1;
        InputKey(k.vk, down, down ? text : 0, 0, k.extended);
    }
    void FocusHost() override { HeadlessFocusForeign(host_); }
    // Stands in for another program that holds the pointer: while it is on, a capture attempt is
    // refused.
    void GrabBy(bool grab) override { HeadlessRefuseGrabs(grab); }
    void TakeAway() override { HeadlessBreakGrab(); }
    void Settle() override { Pump(); }
    // Nothing to do: input goes in as plain calls, with no connection that could hold it back.
    void Flush() override {}
    std::vector<HostKey> HostKeys() override;
    // There is no real keyboard layout that could lack a key, so the forwarding test goes through
    // the whole table here.
    bool HasKey(const char*) override { return true; }
    // Composes a rectangle of one pixel, its right and bottom edges exclusive, and masks off the
    // top byte so that the result compares as 0xRRGGBB.
    std::uint32_t ScreenPixel(Point p) override {
        return ComposeScreen({p.x, p.y, p.x + 1, p.y + 1}).At(0, 0) & 0xFFFFFF;
    }
    bool Compositing(bool on) override {
        HeadlessSetCompositing(on);
        return true;
    }

private:
    HWND host_ = 0;
    // Index of the first host message that HostKeys has not looked at yet.
    std::size_t seen_ = 0;
    Point pointer_{};
    bool shift_ = false, ctrl_ = false;
};

// Returns only the keys that arrived since the last call, because seen_ lives on between calls.
// The messages and the modifiers are parallel lists: entry i of one belongs to entry i of the
// other.
std::vector<HostKey> HeadlessDriver::HostKeys() {
    const auto msgs = HeadlessForeignMessages(host_);
    const auto mods = HeadlessForeignModifiers(host_);
    std::vector<HostKey> out;
    for (; seen_ < msgs.size(); ++seen_) {
        const MSG& m = msgs[seen_];
        const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        // Other messages give no key, but the loop still steps seen_ past them, so they are not
        // looked at again.
        if (!down && m.message != WM_KEYUP && m.message != WM_SYSKEYUP) continue;
        // Bit 24 of a key message's lParam is the extended-key flag.
        const bool ext = std::uint32_t(m.lParam) & (1u << 24);
        // Stays "?" when the table has no row for the key, so an unexpected key shows up in a
        // comparison instead of vanishing.
        std::string sym = "?";
        for (const ForwardRow& r : kForwardRows)
            if (r.vk == m.wParam && r.extended == ext) {
                sym = r.sym;
                break;
            }
        out.push_back({down, sym, (mods[seen_] & HEADLESS_SHIFT) != 0,
                       (mods[seen_] & HEADLESS_CONTROL) != 0, (mods[seen_] & HEADLESS_ALT) != 0});
    }
    return out;
}

// ---- the windows and what they hear ------------------------------------------------------

std::vector<std::string> g_log;
// Handles differ from run to run and between backends. Logging windows by name lets one list of
// expected lines serve for all of them.
std::map<HWND, std::string> g_names;
// The window procedure is a free function, so it learns from here which window passes its keys on.
// It is 0 while no case is built, which matches no window.
HWND g_panel = 0;

// "-" means no window, "?" a window without a name here, such as one whose creation is still under
// way: Make can enter the name only once it has the handle.
std::string NameOf(HWND h) {
    if (!h) return "-";
    auto it = g_names.find(h);
    return it == g_names.end() ? "?" : it->second;
}

// At least two upper-case digits: 3 gives "03", the letter 'a' gives "61".
std::string Hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02X", v);
    return b;
}

// Names the held buttons and modifiers in the order of the table, without separators, so left and
// right together are always "LR". No known flag gives "-".
std::string Buttons(WPARAM k) {
    std::string s;
    const std::pair<WPARAM, const char*> bits[] = {
        {MK_LBUTTON, "L"},   {MK_RBUTTON, "R"}, {MK_MBUTTON, "M"}, {MK_XBUTTON1, "X1"},
        {MK_XBUTTON2, "X2"}, {MK_SHIFT, "S"},   {MK_CONTROL, "C"}};
    for (auto [bit, name] : bits)
        if (k & bit) s += name;
    return s.empty() ? "-" : s;
}

// Takes the state function as a parameter, so the same list can be asked of GetKeyState and
// GetAsyncKeyState. Both set the top bit of the 16-bit result while a key is down, hence the test
// for a negative value; the low toggle bit does not count.
std::string Keys(std::int16_t (*state)(std::uint32_t)) {
    const std::pair<std::uint32_t, const char*> keys[] = {
        {VK_SHIFT, "SHIFT"},       {VK_LSHIFT, "LSHIFT"},     {VK_RSHIFT, "RSHIFT"},
        {VK_CONTROL, "CONTROL"},   {VK_LCONTROL, "LCONTROL"}, {VK_RCONTROL, "RCONTROL"},
        {VK_MENU, "MENU"},         {VK_LBUTTON, "LBUTTON"},   {VK_RBUTTON, "RBUTTON"},
        {VK_XBUTTON1, "XBUTTON1"}, {VK_XBUTTON2, "XBUTTON2"}};
    std::string s;
    for (auto [vk, name] : keys)
        if (state(vk) < 0) s += (s.empty() ? "" : ",") + std::string(name);
    return s.empty() ? "-" : s;
}

// The first list is the state as of the message being handled, the second the state at this
// moment. They differ when input has run ahead of the messages.
std::string KeyStates() {
    return "sync=" + Keys(GetKeyState) + " async=" + Keys(GetAsyncKeyState);
}

// Writes one line for each message listed here and drops the rest. Since the cases compare the
// whole log, a message added to this switch must also be added to the expected lines of the cases
// that cause it. Moves and paints are left out, so no case needs to list them.
void Note(HWND h, UINT m, WPARAM w, LPARAM l) {
    const std::string who = NameOf(h) + " ";
    const std::string at = std::to_string(GetXLParam(l)) + "," + std::to_string(GetYLParam(l));
    switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_LBUTTONDBLCLK: {
        static const std::map<UINT, const char*> names = {
            {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},    {WM_LBUTTONUP, "WM_LBUTTONUP"},
            {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},    {WM_RBUTTONUP, "WM_RBUTTONUP"},
            {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},    {WM_MBUTTONUP, "WM_MBUTTONUP"},
            {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}};
        // at() throws for a message missing from the map, so a new case label above needs its
        // entry there as well.
        g_log.push_back(who + names.at(m) + " " + at + " " + Buttons(w));
        break;
    }
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
        // The high word tells which of the two buttons changed, the low word what is held after
        // the change. That is why a press reads "1 ... X1" and its release "1 ... -".
        g_log.push_back(who +
                        (m == WM_XBUTTONDOWN ? "WM_XBUTTONDOWN "
                         : m == WM_XBUTTONUP ? "WM_XBUTTONUP "
                                             : "WM_XBUTTONDBLCLK ") +
                        std::to_string(HiWord(w)) + " " + at + " " + Buttons(LoWord(w)) +
                        " sync=" + Keys(GetKeyState));
        break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // A wheel message carries screen coordinates, unlike the button messages, which are in
        // client coordinates. Point 30,40 of B is therefore logged as 250,160.
        g_log.push_back(who + (m == WM_MOUSEWHEEL ? "WM_MOUSEWHEEL " : "WM_MOUSEHWHEEL ") +
                        std::to_string(GetWheelDelta(w)) + " " + Buttons(LoWord(w)) + " " + at);
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
        g_log.push_back(who + (m == WM_KEYDOWN ? "WM_KEYDOWN " : "WM_KEYUP ") +
                        Hex(std::uint32_t(w)) + (l & (1 << 24) ? " ext " : " ") + KeyStates());
        break;
    case WM_CHAR:
        g_log.push_back(who + "WM_CHAR " + Hex(std::uint32_t(w)));
        break;
    case WM_CAPTURECHANGED:
        // lParam holds the window that gains the capture, or 0 when it is simply given up, which
        // NameOf writes as "-".
        g_log.push_back(who + "WM_CAPTURECHANGED " + NameOf(HWND(l)));
        break;
    default:
        break;
    }
}

// Logs before handling, so when the default handling sends a message on to the parent, the child's
// line comes first. The wheel cases rely on that order.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    Note(h, m, w, l);
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        // Larger than any window made of this class, so the fill covers the whole client area
        // without asking for its size.
        FillSolidRect(ps.hdc, {0, 0, 1000, 1000}, 0x00303030);
        EndPaint(h, &ps);
        return 0;
    }
    const LRESULT r = DefWindowProc(h, m, w, l);
    // The panel hands the keys it does not use on to the host's window, as an editor does.
    const bool key = m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
    // Only the panel does this; keys that go to A, B or the popup end there. SendMessage returns
    // after the host's window has been given the message, so keys reach it in the order they were
    // handled.
    if (h == g_panel && key) SendMessage(GetParent(h), m, w, l);
    return r;
}

// A translucent window: its left half red at half opacity, its right half transparent.
LRESULT LayeredProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m != WM_PAINT) return DefWindowProc(h, m, w, l);
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    // Starts out as all zeros, which is fully transparent, so the loop sets only the left 50
    // columns. Its size matches the 100 by 100 window of the layered test.
    PixelImage img(100, 100, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x)
            img.pixels[std::size_t(y) * 100 + x] = 0x80800000u; // premultiplied
    BlitPixels(ps.hdc, 0, 0, img.View(), {0, 0, 100, 100});
    EndPaint(h, &ps);
    return 0;
}

// The parameter is the backend's name. A test holds one driver throughout, while the windows are
// made anew for each case by Build and taken down by Clear, so a case may hide or destroy them
// without harming the next one.
class Backends : public ::testing::TestWithParam<const char*> {
protected:
    // Runs once, ahead of the first SetUp, so both window classes are registered before any driver
    // is started.
    static void SetUpTestSuite() {
        WNDCLASS wc;
        wc.lpszClassName = "BackendCase";
        wc.lpfnWndProc = Proc;
        // Lets a quick second press arrive as a double-click message, which Note can log.
        wc.style = CS_DBLCLKS;
        RegisterClass(wc);
        wc.lpszClassName = "BackendLayered";
        wc.lpfnWndProc = LayeredProc;
        RegisterClass(wc);
    }
    void SetUp() override {
        if (std::string(GetParam()) == "headless")
            driver_ = std::make_unique<HeadlessDriver>();
        else
            driver_ = MakeDisplayDriver(GetParam());
        // Resetting the driver marks the test as not set up: TearDown runs after a skip or failure
        // too and then has nothing to undo.
        if (!driver_ || !driver_->Start()) {
            driver_.reset();
            // With this variable set, a display that cannot be opened fails the test, so a run
            // meant to cover the display backends cannot pass by skipping them.
            if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no display could be opened";
            GTEST_SKIP() << "no display could be opened (set DISPLAY)";
        }
    }
    void TearDown() override {
        if (!driver_) return;
        // Must come before the driver goes, since Clear destroys the host's window through it.
        Clear();
        driver_.reset();
    }

    // Makes the windows from the parent down. The panel lies at 20,20 in the host, with A filling
    // its left 100 columns and B the next 100, so a point in B has an x larger by 100 when seen
    // from A. The popup has no parent and lies at 600,100 on the screen.
    void Build() {
        Clear();
        host_ = driver_->MakeHost();
        g_names[host_] = "Host";
        panel_ = Make("Panel", 0, WS_CHILD | WS_VISIBLE, {20, 20, 220, 170}, host_);
        g_panel = panel_;
        a_ = Make("A", 0, WS_CHILD | WS_VISIBLE, {0, 0, 100, 150}, panel_);
        b_ = Make("B", 0, WS_CHILD | WS_VISIBLE, {100, 0, 200, 150}, panel_);
        popup_ = Make("Popup", WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                      WS_POPUP | WS_VISIBLE, {600, 100, 700, 200}, 0);
        // Handles the messages that creation left behind before the log is emptied; the other way
        // round they would turn up in the case's own log.
        driver_->Settle();
        g_log.clear();
    }
    // Also copes with a half-built or never built state: handles that are 0 or already destroyed
    // are skipped. Destroying the panel takes A and B with it, and the host, as the parent, goes
    // last. Messages sent on the way still reach Note, so the log is emptied at the very end.
    void Clear() {
        for (HWND h : {popup_, panel_})
            if (IsWindow(h)) DestroyWindow(h);
        if (host_) driver_->DestroyHost();
        driver_->Settle();
        ReleaseCapture();
        host_ = panel_ = a_ = b_ = popup_ = g_panel = 0;
        g_names.clear();
        g_log.clear();
    }
    HWND Make(const char* name, std::uint32_t ex, std::uint32_t style, Rect r, HWND parent) {
        HWND h = CreateWindowEx(ex, "BackendCase", "", style, r.left, r.top, r.Width(), r.Height(),
                                parent);
        EXPECT_NE(h, 0) << name;
        g_names[h] = name;
        return h;
    }
    HWND Of(Role r) const {
        switch (r) {
        case Role::Host:
            return host_;
        case Role::Panel:
            return panel_;
        case Role::A:
            return a_;
        case Role::B:
            return b_;
        case Role::Popup:
            return popup_;
        default:
            return 0;
        }
    }
    // Input steps go to the driver one after another without the messages being handled in
    // between; only a window-system call, or the end of the list, settles. Key cases depend on
    // this, so a Settle after each step would change what they expect.
    void Run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            switch (s.kind) {
            case Step::Move: {
                Point p = s.at;
                // Translated only now, so the point follows the window's place at the time of the
                // step.
                if (s.role != Role::Screen) ClientToScreen(Of(s.role), &p);
                driver_->Move(p);
                break;
            }
            case Step::Press:
            case Step::Release:
                driver_->Button(s.button, s.kind == Step::Press);
                break;
            case Step::Wheel:
                driver_->Wheel(s.value, s.horizontal);
                break;
            case Step::KeyDown:
            case Step::KeyUp:
                driver_->Key(*s.key, s.kind == Step::KeyDown);
                break;
            case Step::FocusHost:
                driver_->FocusHost();
                break;
            case Step::GrabBy:
            case Step::UngrabBy:
                driver_->GrabBy(s.kind == Step::GrabBy);
                break;
            case Step::TakeAway:
                driver_->TakeAway();
                break;
            default:
                // The calls of the window system act on what came before them.
                driver_->Settle();
                Call(s);
                break;
            }
        }
        // The last input has no call after it that would settle, and the log must be complete
        // before it is compared.
        driver_->Settle();
    }
    void Call(const Step& s) {
        const HWND h = Of(s.role);
        switch (s.kind) {
        case Step::Capture:
            SetCapture(h);
            // SetCapture returns the previous holder and not whether it worked, so success is
            // found out by asking who holds the capture now.
            if (GetCapture() != h) g_log.push_back("capture " + NameOf(h) + " refused");
            break;
        case Step::Uncapture:
            ReleaseCapture();
            break;
        case Step::Hide:
            ShowWindow(h, SW_HIDE);
            break;
        case Step::Destroy:
            DestroyWindow(h);
            break;
        case Step::Focus:
            SetFocus(h);
            break;
        case Step::Probe:
            // Goes into the same log as the messages, so its place among them is checked along
            // with what it says.
            g_log.push_back("probe capture=" + NameOf(GetCapture()) +
                            " focus=" + NameOf(GetFocus()));
            break;
        case Step::ProbeKeys:
            g_log.push_back("probe " + KeyStates());
            break;
        default:
            break;
        }
    }

    // The expected lines are the entire log in order: an extra, missing or swapped message fails
    // the case.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expect;
    };
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // One unsupported step drops the whole case, since the steps after it build on its
            // effect. The printed line keeps the gap visible in the test's output.
            if (std::any_of(c.steps.begin(), c.steps.end(),
                            [&](const Step& s) { return !driver_->Supports(s.kind); })) {
                std::printf("not on %s: %s\n", GetParam(), c.name);
                continue;
            }
            Build();
            Run(c.steps);
            EXPECT_EQ(g_log, c.expect);
        }
    }

    std::unique_ptr<Driver> driver_;
    HWND host_ = 0, panel_ = 0, a_ = 0, b_ = 0, popup_ = 0;
};

// Lets a case mix single steps with the down-and-up pairs that Type returns. The steps are copied,
// but the keys they point to are not.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- the cases ---------------------------------------------------------------------------

TEST_P(Backends, CaptureHoldsUntilReleasedOrLostAndTheHolderHearsOfIt) {
    using S = Step;
    // The first case reads 130,40 for point 30,40 of B because the holder A counts from its own
    // corner, 100 to the left. The button letters are those held after the event: "LR" once the
    // right one joins, "L" when it is let go. In the second case the left release does not end the
    // capture; the probe still finds A.
    RunCases({
        {"the holder gets the mouse outside its window, in its own coordinates",
         {MoveTo(Role::A, 10, 10), Do(S::Capture, Role::A), MoveTo(Role::B, 30, 40),
          Press(MouseButton::Left), Release(MouseButton::Left), Do(S::Uncapture)},
         {"A WM_LBUTTONDOWN 130,40 L", "A WM_LBUTTONUP 130,40 -", "A WM_CAPTURECHANGED -"}},
        {"a right click during a left drag keeps the capture and the left release",
         {MoveTo(Role::A, 10, 10), Press(MouseButton::Left), Do(S::Capture, Role::A),
          Press(MouseButton::Right), Release(MouseButton::Right), MoveTo(Role::B, 30, 40),
          Release(MouseButton::Left), Do(S::Probe)},
         {"A WM_LBUTTONDOWN 10,10 L", "A WM_RBUTTONDOWN 10,10 LR", "A WM_RBUTTONUP 10,10 L",
          "A WM_LBUTTONUP 130,40 -", "probe capture=A focus=Panel"}},
        {"another window taking it tells the loser who took it",
         {Do(S::Capture, Role::A), Do(S::Capture, Role::B), Do(S::Uncapture)},
         {"A WM_CAPTURECHANGED B", "B WM_CAPTURECHANGED -"}},
        {"hiding the holder ends it",
         {Do(S::Capture, Role::A), Do(S::Hide, Role::A), Do(S::Probe)},
         {"A WM_CAPTURECHANGED -", "probe capture=- focus=-"}},
        {"destroying the holder ends it",
         {Do(S::Capture, Role::B), Do(S::Destroy, Role::B), Do(S::Probe)},
         {"B WM_CAPTURECHANGED -", "probe capture=- focus=-"}},
        {"a grab the system refuses records no capture",
         {Do(S::GrabBy), Do(S::Capture, Role::A), Do(S::UngrabBy), Do(S::Probe)},
         {"capture A refused", "probe capture=- focus=-"}},
        {"the host hiding our parent ends the grab under us",
         {MoveTo(Role::A, 10, 10), Do(S::Capture, Role::A), Do(S::TakeAway), Do(S::Probe)},
         {"A WM_CAPTURECHANGED -", "probe capture=- focus=-"}},
        {"the host taking the keyboard ends it",
         {Do(S::Focus, Role::Panel), Do(S::Capture, Role::A), Do(S::FocusHost), Do(S::Probe)},
         {"A WM_CAPTURECHANGED -", "probe capture=- focus=-"}},
    });
}

TEST_P(Backends, KeyStateIsThatOfTheMessageAndSidesAndButtonsAreToldApart) {
    using S = Step;
    // In the first case all four key events are sent before one message is handled. By then
    // nothing is held, so async is "-" throughout, while sync follows the messages and still gives
    // the letter as 41, a capital A. In the third case the probe settles while Ctrl is down, so
    // both lists show it. Key messages carry the plain code (10, 11); the side shows only in the
    // states.
    RunCases({
        {"Shift released before the key's message is handled still counts for it",
         Join({{Do(S::Focus, Role::A), Down(kLShift), Down(kKeyA), Up(kKeyA), Up(kLShift)}}),
         {"A WM_KEYDOWN 10 sync=SHIFT,LSHIFT async=-", "A WM_KEYDOWN 41 sync=SHIFT,LSHIFT async=-",
          "A WM_CHAR 41", "A WM_KEYUP 41 sync=SHIFT,LSHIFT async=-",
          "A WM_KEYUP 10 sync=- async=-"}},
        {"the right Ctrl is an extended key and sets VK_CONTROL",
         Join({{Do(S::Focus, Role::A), Down(kRControl), Down(kKeyC), Up(kKeyC), Up(kRControl)}}),
         {"A WM_KEYDOWN 11 ext sync=CONTROL,RCONTROL async=-",
          "A WM_KEYDOWN 43 sync=CONTROL,RCONTROL async=-", "A WM_CHAR 03",
          "A WM_KEYUP 43 sync=CONTROL,RCONTROL async=-", "A WM_KEYUP 11 ext sync=- async=-"}},
        {"GetAsyncKeyState tells what is held now",
         {Do(S::Focus, Role::A), Down(kLControl), Do(S::ProbeKeys), Up(kLControl),
          Do(S::ProbeKeys)},
         {"A WM_KEYDOWN 11 sync=CONTROL,LCONTROL async=CONTROL,LCONTROL",
          "probe sync=CONTROL,LCONTROL async=CONTROL,LCONTROL", "A WM_KEYUP 11 sync=- async=-",
          "probe sync=- async=-"}},
        {"X1 and X2 are two buttons",
         {MoveTo(Role::A, 10, 10), Press(MouseButton::X1), Release(MouseButton::X1),
          Press(MouseButton::X2), Release(MouseButton::X2)},
         {"A WM_XBUTTONDOWN 1 10,10 X1 sync=XBUTTON1", "A WM_XBUTTONUP 1 10,10 - sync=-",
          "A WM_XBUTTONDOWN 2 10,10 X2 sync=XBUTTON2", "A WM_XBUTTONUP 2 10,10 - sync=-"}},
    });
}

TEST_P(Backends, TheWheelGoesUnderThePointerOrToTheCaptureHolder) {
    using S = Step;
    // One notch is 120, negative towards the user. The panel's line follows because the default
    // handling passes an unused wheel message to the parent, and it repeats the same point as the
    // coordinates are the screen's. With A holding the capture the chain starts at A, though the
    // pointer is over B.
    RunCases({
        {"a notch towards the user over B, with Ctrl held, climbs to the parent",
         {MoveTo(Role::B, 30, 40), Down(kLControl), WheelBy(-1), Up(kLControl)},
         {"B WM_MOUSEWHEEL -120 C 250,160", "Panel WM_MOUSEWHEEL -120 C 250,160"}},
        {"the capture holder gets it wherever the pointer is",
         {Do(S::Capture, Role::A), MoveTo(Role::B, 30, 40), WheelBy(1)},
         {"A WM_MOUSEWHEEL 120 - 250,160", "Panel WM_MOUSEWHEEL 120 - 250,160"}},
        {"horizontal notches",
         {MoveTo(Role::B, 30, 40), WheelBy(-1, true), WheelBy(1, true)},
         {"B WM_MOUSEHWHEEL -120 - 250,160", "Panel WM_MOUSEHWHEEL -120 - 250,160",
          "B WM_MOUSEHWHEEL 120 - 250,160", "Panel WM_MOUSEHWHEEL 120 - 250,160"}},
    });
}

TEST_P(Backends, ARunningPopupGetsKeysAndOutsideClicksWhileTheHostHasTheKeyboard) {
    using S = Step;
    // Screen point 900,700 is 300,600 from the popup's corner at 600,100, far outside it, yet the
    // popup hears the click. In the second case the check lies in what is absent: after the
    // release no key line may follow from any of our windows.
    RunCases({
        {"keys and clicks anywhere reach the popup holding the capture",
         {Do(S::FocusHost), Do(S::Capture, Role::Popup), Down(kKeyA), Up(kKeyA),
          MoveTo(Role::Screen, 900, 700), Press(MouseButton::Left), Release(MouseButton::Left)},
         {"Popup WM_KEYDOWN 41 sync=- async=-", "Popup WM_CHAR 61",
          "Popup WM_KEYUP 41 sync=- async=-", "Popup WM_LBUTTONDOWN 300,600 L",
          "Popup WM_LBUTTONUP 300,600 -"}},
        {"released, the keyboard is the host's again",
         {Do(S::FocusHost), Do(S::Capture, Role::Popup), Do(S::Uncapture), Down(kKeyA), Up(kKeyA),
          Do(S::Probe)},
         {"Popup WM_CAPTURECHANGED -", "probe capture=- focus=-"}},
    });
}

TEST_P(Backends, KeysThePanelLeavesReachTheHostWithTheirModifiers) {
    // Like Case, but the expected lines describe what the host's window received and not what our
    // windows logged.
    struct Typed {
        const char* name;
        std::vector<Step> steps;
        // Down or up, the key's symbol, then S, C, A for the modifiers held before it.
        std::vector<std::string> expect;
    } cases[] = {
        {"a letter with Shift",
         Join({{Down(kLShift)}, Type(kKeyA), {Up(kLShift)}}),
         {"down Shift_L", "down a S", "up a S", "up Shift_L S"}},
        {"a letter with the right Ctrl",
         Join({{Down(kRControl)}, Type(kKeyC), {Up(kRControl)}}),
         {"down Control_R", "down c C", "up c C", "up Control_R C"}},
        {"navigation and the keypad's own keys stay apart",
         Join({Type(kLeft), Type(kPadLeft), Type(kReturn), Type(kPadEnter)}),
         {"down Left", "up Left", "down KP_Left", "up KP_Left", "down Return", "up Return",
          "down KP_Enter", "up KP_Enter"}},
        {"function, layout, editing and keypad keys",
         Join({Type(kF5), Type(kSemicolon), Type(kDelete), Type(kPadMultiply)}),
         {"down F5", "up F5", "down semicolon", "up semicolon", "down Delete", "up Delete",
          "down KP_Multiply", "up KP_Multiply"}},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        // The focus must be on the panel itself, as it is the only window whose procedure hands
        // keys on.
        Run(Join({{Do(Step::Focus, Role::Panel)}, c.steps}));
        std::vector<std::string> got;
        for (HostKey k : driver_->HostKeys()) {
            // The key's first symbol; a modifier's own bit as X has it: not yet set when it
            // goes down, still set when it comes up.
            const std::string sym = k.syms.substr(0, k.syms.find('|'));
            // rfind at position 0 is a prefix test, so it takes the left and the right key alike.
            // The flag is overwritten whatever the backend reported: "down Shift_L" never has an S
            // and "up Shift_L" does.
            if (sym.rfind("Shift", 0) == 0) k.shift = !k.down;
            if (sym.rfind("Control", 0) == 0) k.ctrl = !k.down;
            if (sym.rfind("Alt", 0) == 0) k.alt = !k.down;
            std::string line = std::string(k.down ? "down " : "up ") + sym;
            if (k.shift) line += " S";
            if (k.ctrl) line += " C";
            if (k.alt) line += " A";
            got.push_back(line);
        }
        EXPECT_EQ(got, c.expect);
    }
}

TEST_P(Backends, EveryVirtualKeyHandedOnArrivesAsItsKey) {
    Build();
    int checked = 0;
    for (const ForwardRow& r : kForwardRows) {
        SCOPED_TRACE(r.sym);
        if (!driver_->HasKey(r.sym)) continue; // this server's keyboard has no such key
        // Sent straight to the host, past the panel and any real input, so this checks the
        // translation of the key alone. The 1 in lParam is the repeat count.
        SendMessage(host_, WM_KEYDOWN, r.vk, LPARAM(1 | (r.extended ? 1 << 24 : 0)));
        const std::vector<HostKey> keys = driver_->HostKeys();
        // HostKeys hands out only what is new, so one message sent must give exactly one key. The
        // assertion also guards the reads of keys[0] below.
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_TRUE(keys[0].down);
        // Bars on both ends make the search match whole names: "|Left|" is not found in
        // "|KP_Left|".
        const std::string all = "|" + keys[0].syms + "|";
        EXPECT_NE(all.find("|" + std::string(r.sym) + "|"), std::string::npos) << keys[0].syms;
        // No modifier is held before the key, and this has to hold for the modifier rows too: a
        // Shift going down does not yet count as held.
        EXPECT_FALSE(keys[0].shift || keys[0].ctrl || keys[0].alt);
        ++checked;
    }
    // Keys may be skipped one by one above, so this keeps the test from passing when hardly any
    // were tried. The table has 90 rows, of which at least 61 must be checked.
    EXPECT_GT(checked, 60) << "the keyboard lacks most keys";
}

TEST_P(Backends, LayeredWindowsBlendWithACompositorAndShowOpaqueAndCutWithout) {
    // Half-opaque red over gray 0x80: red is 0x80 + 0x80 * 127 / 255, about 0xC0, and green and
    // blue are about 0x40. Without a compositor the premultiplied 0x800000 shows as it is, and the
    // transparent half leaves the host's gray.
    struct {
        bool compositing;
        std::uint32_t halfRed, clear; // 0xRRGGBB on the screen over the gray host window
    } cases[] = {
        {true, 0xC04040, kHostGray},
        {false, 0x800000, kHostGray},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compositing ? "with a compositing manager" : "without");
        // A system that composes as it does can show one of the two only.
        if (driver_->CompositingIsFixed() && c.compositing != PerPixelTranslucencyAvailable())
            continue;
        Build();
        if (!driver_->Compositing(c.compositing)) {
            ADD_FAILURE() << "could not " << (c.compositing ? "start" : "stop")
                          << " the compositing manager (is xcompmgr installed?)";
            continue;
        }
        // The window system looks again a moment later.
        const std::int64_t until = TickCount() + 3000;
        while (PerPixelTranslucencyAvailable() != c.compositing && TickCount() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The wait above ends after three seconds either way, so a state that never came is
        // reported here.
        EXPECT_EQ(PerPixelTranslucencyAvailable(), c.compositing);
        HWND layered =
            CreateWindowEx(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "BackendLayered", "",
                           WS_POPUP | WS_VISIBLE, 350, 280, 100, 100, 0);
        ASSERT_NE(layered, 0);
        // Compares the three colour channels one by one and allows a difference of 3, as blending
        // may round differently from system to system. The top byte is ignored.
        const auto near = [](std::uint32_t a, std::uint32_t b) {
            for (int sh = 0; sh < 24; sh += 8)
                if (std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)) > 3) return false;
            return true;
        };
        // The window covers 350 to 450 across and changes from red to clear at 400, so the two
        // points lie in the middle of its halves. The panel ends above and to the left of it, so
        // only the host's gray is beneath.
        const Point left{375, 330}, right{425, 330};
        // The compositing manager draws in its own time.
        const std::int64_t drawn = TickCount() + 3000;
        // Settles and samples until both pixels fit or the time is up, sleeping 20 ms between
        // tries; the comma expression makes the sleep part of the condition. The checks below
        // sample again, so a timeout is reported with the colours found.
        do {
            driver_->Settle();
        } while (!(near(driver_->ScreenPixel(left), c.halfRed) &&
                   near(driver_->ScreenPixel(right), c.clear)) &&
                 TickCount() < drawn &&
                 (std::this_thread::sleep_for(std::chrono::milliseconds(20)), true));
        EXPECT_PRED2(near, driver_->ScreenPixel(left), c.halfRed);
        EXPECT_PRED2(near, driver_->ScreenPixel(right), c.clear);
        // Clear does not know this window, so it has to go before the next case is built.
        DestroyWindow(layered);
    }
    driver_->Compositing(false);
}

// A quick menu over the host's window, which has the keyboard: the menu's root window takes
// the pointer and the keyboard, so the keys come to the menu, and a press outside closes the
// menu and reaches our window beneath unless the menu eats it. Turned by its modal loop, or
// stepped by the application's message steps as a host's idle calls do (Popup returning at
// once). Where another client holds the keyboard as the menu opens, the keys come to it
// through the focus once that client lets go, and the host has the focus again afterwards.
TEST_P(Backends, TheQuickMenuTakesTheKeysAndClosesOnAPressOutside) {
    testing::StartFonts();
    struct Case {
        const char* name;
        std::vector<const KeySpec*> keys;
        bool pressOnA;
        TQuickPopupOptions options;
        std::vector<std::string> clicked;
        bool aHeardThePress;
        bool stepped = false;
        enum { Nothing, Keyboard, Pointer } heldElsewhere = Nothing; // as the menu opens
    } cases[] = {
        {"Down, Down, Return",
         {&kDown, &kDown, &kReturn},
         false,
         poScrollOnMouseWheel,
         {"Beta"},
         false},
        {"Escape", {&kDown, &kEscape}, false, poScrollOnMouseWheel, {}, false},
        {"a press on the panel", {&kDown}, true, poScrollOnMouseWheel, {}, true},
        {"a press the menu eats", {&kDown}, true, poScrollOnMouseWheel | poEatClicks, {}, false},
        {"stepped: Down, Down, Return",
         {&kDown, &kDown, &kReturn},
         false,
         poScrollOnMouseWheel,
         {"Beta"},
         false,
         true},
        {"stepped: Escape", {&kDown, &kEscape}, false, poScrollOnMouseWheel, {}, false, true},
        {"stepped: a press on the panel", {&kDown}, true, poScrollOnMouseWheel, {}, true, true},
        {"stepped, the keyboard held elsewhere at the opening: Down, Down, Return",
         {&kDown, &kDown, &kReturn},
         false,
         poScrollOnMouseWheel,
         {"Beta"},
         false,
         true,
         Case::Keyboard},
        {"stepped, the keyboard held elsewhere at the opening: Escape",
         {&kDown, &kEscape},
         false,
         poScrollOnMouseWheel,
         {},
         false,
         true,
         Case::Keyboard},
        {"stepped, the pointer held elsewhere all along: Down, Down, Return",
         {&kDown, &kDown, &kReturn},
         false,
         poScrollOnMouseWheel,
         {"Beta"},
         false,
         true,
         Case::Pointer},
        {"stepped, the pointer held elsewhere all along: Escape",
         {&kDown, &kEscape},
         false,
         poScrollOnMouseWheel,
         {},
         false,
         true,
         Case::Pointer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where the system's loop dispatches our messages (win32), menus have their loop.
        if (c.stepped && CurrentBackend().DrivenBySystemLoop()) continue;
        Build();
        if (c.heldElsewhere != Case::Nothing) {
            // Only a system with a keyboard grab (X11) can refuse it.
            if (!driver_->GrabKeyboardBy(false)) continue;
            // Off our windows: keys would come to a window of ours under the pointer anyway.
            driver_->Move({kHost.left + 350, kHost.top + 250});
            if (c.heldElsewhere == Case::Keyboard)
                ASSERT_TRUE(driver_->GrabKeyboardBy(true));
            else
                driver_->GrabBy(true);
            driver_->Flush();
        }
        Run({Do(Step::FocusHost)});
        auto* menu = new TQuickPopupMenu(nullptr);
        menu->Options = c.options;
        std::vector<std::string> clicked;
        for (const char16_t* caption : {u"Alpha", u"Beta", u"Gamma"}) {
            TMenuItem* item = menu->CreateMenuItem(nullptr);
            item->Caption = caption;
            item->OnClick = [&clicked, caption](TObject*) {
                clicked.push_back(caption[0] == u'A'   ? "Alpha"
                                  : caption[0] == u'B' ? "Beta"
                                                       : "Gamma");
            };
            menu->Items()->Add(item);
        }
        // Over the host's window, clear of the panel.
        if (c.stepped) {
            SetQuickMenuLoop(TMenuLoop::Stepped);
            menu->Popup(kHost.left + 260, kHost.top + 40);
            SetQuickMenuLoop(TMenuLoop::Auto);
            ASSERT_TRUE(menu->Running()) << "Popup returned with the menu open";
        } else {
            ASSERT_TRUE(menu->BeginPopup(kHost.left + 260, kHost.top + 40, nullptr, nullptr));
        }
        const auto loopUntil = [&](const std::function<bool()>& done) {
            const std::int64_t until = TickCount() + 5000;
            while (!done() && TickCount() < until) {
                driver_->Flush();
                if (!c.stepped)
                    menu->LoopStep(5);
                else if (!Application().ProcessMessage())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        // The grab is in place once the root window holds the capture (never, while another
        // client holds the pointer).
        if (c.heldElsewhere == Case::Pointer) {
            const std::int64_t turns = TickCount() + 200;
            loopUntil([&] { return GetCapture() != 0 || TickCount() >= turns; });
            EXPECT_EQ(GetCapture(), 0);
        } else {
            loopUntil([&] { return GetCapture() == menu->Windows(0)->Handle(); });
            ASSERT_EQ(GetCapture(), menu->Windows(0)->Handle());
        }
        if (c.heldElsewhere == Case::Keyboard) driver_->GrabKeyboardBy(false);
        for (const KeySpec* k : c.keys) {
            TMenuItem* before = menu->Running() ? menu->TopWindow()->Selected() : nullptr;
            driver_->Key(*k, true);
            driver_->Key(*k, false);
            // Until the key took effect (the selection moved or the menu closed).
            loopUntil([&] { return !menu->Running() || menu->TopWindow()->Selected() != before; });
        }
        g_log.clear();
        if (c.pressOnA) {
            Point p{50, 75};
            ClientToScreen(a_, &p);
            driver_->Move(p);
            driver_->Button(MouseButton::Left, true);
            loopUntil([&] { return !menu->Running(); });
            driver_->Button(MouseButton::Left, false);
        }
        EXPECT_FALSE(menu->Running());
        if (c.heldElsewhere == Case::Pointer) driver_->GrabBy(false);
        if (c.stepped) loopUntil([&] { return !menu->Stepped(); });
        EXPECT_FALSE(menu->Stepped()) << "the run ended";
        menu->EndPopup();
        driver_->Settle();
        EXPECT_EQ(clicked, c.clicked);
        EXPECT_TRUE(driver_->HostHasFocus());
        bool heard = false;
        for (const std::string& line : g_log)
            heard = heard || line.rfind("A WM_LBUTTONDOWN", 0) == 0;
        EXPECT_EQ(heard, c.aHeardThePress);
        menu->Free();
        driver_->Settle();
    }
    // The fading row of the clicked item, the window that turns commands into clicks and the
    // timers' window go too: a backend is changed only while no window exists.
    DestroyFlyOuts();
    DestroyWindow(PopupListWindow());
    ShutDownTimerWindow();
}

// Runs the whole suite once for each name that BackendNames gives, with the name as the test's
// suffix. GoogleTest wants such suffixes unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, Backends, ::testing::ValuesIn(BackendNames()),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace tandem

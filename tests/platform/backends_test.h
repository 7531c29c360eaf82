// The both-backends suite's common ground: the scene, the keys the cases type, and the
// driver each backend implements to inject real input and look at what the host received
// (backends_test.cpp: the cases and the headless driver; backends_x11.cpp,
// backends_win32.cpp: the drivers of real displays).
#pragma once

#include "platform/input.h"
#include "platform/window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tandem::backends {

// ---- the scene ---------------------------------------------------------------------------
// A host window (not ours) at (100, 100), 400 x 300; our panel embedded in it at (20, 20),
// 200 x 150, split into the children A (left) and B (right); a popup (a menu's window) that
// never activates, at (600, 100), 100 x 100.
inline constexpr Rect kHost{100, 100, 500, 400};
inline constexpr std::uint32_t kHostGray = 0x808080;

// Keys the cases type: the virtual key input reports, the one key messages carry, the
// extended flag, the key symbol, and the characters it types without and with Shift.
struct KeySpec {
    const char* sym;
    std::uint32_t vk;
    std::uint32_t messageVk;
    bool extended;
    char32_t text = 0, shiftedText = 0;
};
inline const KeySpec kLShift{"Shift_L", VK_LSHIFT, VK_SHIFT, false};
inline const KeySpec kLControl{"Control_L", VK_LCONTROL, VK_CONTROL, false};
inline const KeySpec kRControl{"Control_R", VK_RCONTROL, VK_CONTROL, true};
inline const KeySpec kKeyA{"a", 'A', 'A', false, U'a', U'A'};
inline const KeySpec kKeyC{"c", 'C', 'C', false, U'c', U'C'};
inline const KeySpec kLeft{"Left", VK_LEFT, VK_LEFT, true};
inline const KeySpec kPadLeft{"KP_Left", VK_LEFT, VK_LEFT, false};
inline const KeySpec kReturn{"Return", VK_RETURN, VK_RETURN, false, U'\r', U'\r'};
inline const KeySpec kPadEnter{"KP_Enter", VK_RETURN, VK_RETURN, true, U'\r', U'\r'};
inline const KeySpec kF5{"F5", VK_F1 + 4, VK_F1 + 4, false};
inline const KeySpec kSemicolon{"semicolon", VK_OEM_1, VK_OEM_1, false, U';', U':'};
inline const KeySpec kDelete{"Delete", VK_DELETE, VK_DELETE, true};
inline const KeySpec kPadMultiply{"KP_Multiply", VK_MULTIPLY, VK_MULTIPLY, false, U'*', U'*'};
inline const KeySpec kDown{"Down", VK_DOWN, VK_DOWN, true};
inline const KeySpec kEscape{"Escape", VK_ESCAPE, VK_ESCAPE, false};

enum class Role { Screen, Host, Panel, A, B, Popup };

struct Step {
    enum Kind {
        Move,      // to `at` in the client area of `role` (None: the screen)
        Press,     // `button`
        Release,   // `button`
        Wheel,     // `value` notches, away from the user when positive; `horizontal`
        KeyDown,   // `key`
        KeyUp,     // `key`
        Capture,   // SetCapture(role); a refusal is logged
        Uncapture, // ReleaseCapture
        Hide,      // ShowWindow(role, SW_HIDE)
        Destroy,   // DestroyWindow(role)
        Focus,     // SetFocus(role)
        FocusHost, // the host gives its window the keyboard
        GrabBy,    // another client grabs the pointer
        UngrabBy,  // and lets it go
        TakeAway,  // the host hides our parent: the grab ends under us
        Probe,     // logs capture and focus
        ProbeKeys, // logs GetKeyState and GetAsyncKeyState
    } kind;
    Role role = Role::Screen;
    Point at{};
    MouseButton button = MouseButton::Left;
    int value = 0;
    bool horizontal = false;
    const KeySpec* key = nullptr;
};

// What the host window received of the keys our windows handed on.
struct HostKey {
    bool down;
    std::string syms; // every key symbol of the key, "|" between them
    bool shift, ctrl, alt;
};

class Driver {
public:
    virtual ~Driver() = default;
    virtual bool Start() = 0; // false: the backend cannot run here
    virtual HWND MakeHost() = 0;
    virtual void DestroyHost() = 0;
    virtual void Move(Point screen) = 0;
    virtual void Button(MouseButton b, bool down) = 0;
    virtual void Wheel(int notches, bool horizontal) = 0;
    virtual void Key(const KeySpec& k, bool down) = 0;
    virtual void FocusHost() = 0;
    virtual void GrabBy(bool grab) = 0;
    // Another client takes the keyboard (and lets it go again); false where the system has
    // no keyboard grab that could be refused.
    virtual bool GrabKeyboardBy(bool grab) {
        (void)grab;
        return false;
    }
    // Whether the host's window has the keyboard focus (true where the system cannot tell).
    virtual bool HostHasFocus() { return true; }
    virtual void TakeAway() = 0;
    // Until everything injected so far has been delivered and handled.
    virtual void Settle() = 0;
    // Until everything injected so far is queued, handling nothing (a loop of our own takes
    // it: a menu's).
    virtual void Flush() = 0;
    virtual std::vector<HostKey> HostKeys() = 0;
    virtual bool HasKey(const char* sym) = 0;
    virtual std::uint32_t ScreenPixel(Point p) = 0; // 0xRRGGBB
    // False when the case cannot set it up here (another compositing manager runs).
    virtual bool Compositing(bool on) = 0;

    // Whether layered windows blend is the system's alone (nothing to start or stop).
    virtual bool CompositingIsFixed() const { return false; }
    // False for steps this backend's system cannot mean (the cases with them are left out).
    virtual bool Supports(Step::Kind kind) const {
        (void)kind;
        return true;
    }

protected:
    static void Pump() {
        MSG m;
        for (int i = 0; i < 10000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++i)
            if (m.message != WM_QUIT) DispatchMessage(&m);
    }
};

// The key symbols the X11 driver reports, looked up by the headless one: the message's
// virtual key and extended flag name a row.
struct ForwardRow {
    std::uint32_t vk;
    bool extended;
    const char* sym;
};
// Every key of the Windows set that a keyboard has: editing, navigation, the keypad, the
// function keys, the keys whose characters follow the layout, modifiers, media and browser
// keys. Each (virtual key, extended) pair once.
extern const ForwardRow kForwardRows[];
extern const std::size_t kForwardRowCount;

// The driver of a real display ("x11", "win32"), null for an unknown name.
std::unique_ptr<Driver> MakeDisplayDriver(const std::string& name);
// The backends this build runs the cases on: headless and its display's.
std::vector<const char*> BackendNames();

} // namespace tandem::backends

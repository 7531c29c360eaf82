// Native input into the window system: what a backend reports, and what tests inject as
// plain calls on the headless backend. Positions are screen coordinates; `native` names the
// native window the event happened in (0: found by position). Each call queues the Windows
// messages the input stands for (routing, capture, hit testing, double clicks, WM_SETCURSOR
// and mouse activation included); they are delivered by the message loop.
#pragma once

#include "platform/window.h"

#include <cstdint>
#include <vector>

namespace tandem {

enum class MouseButton { Left = 1, Right = 2, Middle = 3, X1 = 4, X2 = 5 };

void InputMouseMove(Point screen, HWND native = 0);
void InputMouseButton(MouseButton button, bool down, Point screen, HWND native = 0);
// `delta` in WHEEL_DELTA units (120 = one notch away from the user).
void InputMouseWheel(int delta, bool horizontal, Point screen, HWND native = 0);
// The pointer left all of our windows.
void InputMouseLeftWindows();
// The extra information (GetMessageExtraInfo) of the mouse input from here on; 0 for a
// mouse, MI_WP_SIGNATURE (| MI_TOUCH_FLAG) for mouse input the system made from pen or
// touch.
void InputMouseExtraInfo(std::uintptr_t extraInfo);
// Touch: one frame of contacts, as the system reports them together (each contact at most
// once). A contact goes down, moves and goes up under one id; the window it went down in
// receives what becomes of it (touch.h). `time` is the frame's time stamp in milliseconds
// (0: now); times decide taps, double taps and press-and-hold.
enum class TouchPhase { Down, Move, Up };
struct TouchContactInput {
    std::uint32_t id = 0;
    TouchPhase phase = TouchPhase::Move;
    double x = 0, y = 0;            // screen pixels, with fraction
    double width = -1, height = -1; // contact size in pixels; negative: not reported
};
void InputTouch(const std::vector<TouchContactInput>& frame, std::uint32_t time = 0,
                HWND native = 0);

// A key with its Windows virtual key; `text` is the character it types (0: none).
void InputKey(std::uint32_t vk, bool down, char32_t text = 0, std::uint32_t scanCode = 0,
              bool extended = false);

// Whether a button press reported through InputMouseButton still waits in the calling
// thread's queue. Its handler may take the capture that decides where the following mouse
// input goes, so a backend reads no further mouse input while one does.
bool InputButtonDownQueued();

// The modifier keys as the system reports them with an event (keys pressed while none of
// our windows had the focus are learnt this way).
void InputModifiers(bool shift, bool ctrl, bool alt);

// Changes the system made to native windows.
void InputNativeFocus(HWND native, bool gained);
void InputNativeActivate(HWND native, bool active);
void InputNativeMoved(HWND native, const Rect& rect);   // new rectangle, as MoveNative takes it
void InputNativeExposed(HWND native, const Rect& rect); // window coordinates
void InputNativeClose(HWND native);                     // the user asked to close it
void InputNativeDestroyed(HWND native);                 // gone without our asking
// A foreign parent window has gone: the windows embedded in it are destroyed.
void InputForeignGone(HWND foreign);
// The system ended the pointer grab of the native window `native` (0: whichever we held)
// without our asking: the capture held in it is lost.
void InputGrabLost(HWND native);

} // namespace tandem

// XInput 2.2 touch for the X11 backend: the server's direct-touch devices become the
// system's touch device, our windows select touch events while one exists, and each touch
// event becomes one frame of touch input (input.h). The server sends no emulated pointer
// events for touches a window selected, so the window system makes the mouse input from
// the contacts itself (touch.h). Without the extension, or without a touch device, nothing
// is selected and no touch device is reported.
#pragma once

#include "platform/backend.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <functional>
#include <utility>

namespace tandem {

class X11Touch {
public:
    // Asks for XInput 2.2 and looks for touch devices; false when the server has neither.
    bool Init(Display* display, ::Window root);
    bool Available() const { return device_.digitizer != 0; }
    TouchDeviceInfo Device() const { return device_; }
    // A new window of ours takes touch events (only while a touch device exists).
    void Select(::Window window);
    // Whether `e` was an XInput event, which it then handled; `ours` names our window for
    // an X window (0: not ours).
    bool Handle(XEvent& e, const std::function<HWND(::Window)>& ours);
    // Once after a touch device came or went: windows made before then select again.
    bool TakeDevicesChanged() { return std::exchange(devicesChanged_, false); }

private:
    void QueryDevices();

    Display* display_ = nullptr;
    int opcode_ = -1;
    TouchDeviceInfo device_;
    bool devicesChanged_ = false;
};

// The touch input one XInput 2.2 device event stands for, in our window `native`: a touch
// begin, update or end becomes a contact going down, moving or going up at the event's
// root position, at the event's time, with the modifiers the event reports. False (and
// nothing happens) for any other event.
bool X11TranslateTouchEvent(const XIDeviceEvent& event, HWND native);

} // namespace tandem

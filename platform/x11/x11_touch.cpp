/*
 * Feeds XInput 2.2 touches into the window system's touch input. Init comes first: it finds the
 * extension's opcode and listens on the root window for device changes. Select then asks for
 * touches on one window, and Handle takes events from the event loop, either refreshing the device
 * record or passing a touch on. An opcode_ of -1 turns both Select and Handle off.
 */
#include "platform/x11/x11_touch.h"

#include "platform/debug_log.h"
#include "platform/input.h"
#include "platform/touch.h"

#include <algorithm>

namespace tandem {

bool X11TranslateTouchEvent(const XIDeviceEvent& e, HWND native) {
    TouchPhase phase;
    switch (e.evtype) {
    case XI_TouchBegin:
        phase = TouchPhase::Down;
        break;
    case XI_TouchUpdate:
        phase = TouchPhase::Move;
        break;
    case XI_TouchEnd:
        phase = TouchPhase::Up;
        break;
    default:
        return false;
    }
    const int mods = e.mods.effective;
    InputModifiers(mods & ShiftMask, mods & ControlMask, mods & Mod1Mask);
    TouchContactInput contact;
    // The detail of a touch event is the touch's id, the same from begin to end, which ties its
    // contacts together.
    contact.id = std::uint32_t(e.detail);
    contact.phase = phase;
    contact.x = e.root_x;
    contact.y = e.root_y;
    // Server time 0 would read as "now"; a touch at the very first millisecond is not one.
    InputTouch({contact}, std::uint32_t(std::max<Time>(e.time, 1)), native);
    return true;
}

// True means that the extension is usable, even if no touch device was found yet: one plugged in
// later is noticed through the hierarchy event.
bool X11Touch::Init(Display* display, ::Window root) {
    display_ = display;
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &error)) {
        opcode_ = -1;
        return false;
    }
    int major = 2, minor = 2;
    // The call takes the version we ask for and gives back the one the server supports, so 2.0 and
    // 2.1 are turned down here.
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 2)) {
        DebugLog("x11: no XInput 2.2, no touch");
        opcode_ = -1;
        return false;
    }
    // Devices that come and go (a touch screen plugged in) are looked for again.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
    XISelectEvents(display, root, &mask, 1);
    QueryDevices();
    return true;
}

void X11Touch::QueryDevices() {
    // Cleared first, so a removed device or a failed query doesn't leave the old one reported.
    device_ = {};
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    if (!devices) return;
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = devices[i];
        if (d.use != XISlavePointer || !d.enabled) continue;
        for (int c = 0; c < d.num_classes; ++c) {
            if (d.classes[c]->type != XITouchClass) continue;
            const auto* t = reinterpret_cast<const XITouchClassInfo*>(d.classes[c]);
            // A touch screen; a touch pad (dependent touch) moves the pointer as a mouse.
            if (t->mode != XIDirectTouch) continue;
            device_.digitizer = NID_INTEGRATED_TOUCH | NID_MULTI_INPUT | NID_READY;
            // With several touch screens the largest count wins: 5 and 10 give 10.
            device_.maxTouches = std::max(device_.maxTouches, int(t->num_touches));
        }
    }
    XIFreeDeviceInfo(devices);
}

void X11Touch::Select(::Window window) {
    if (opcode_ < 0 || !Available()) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    // The server accepts the three touch events only together; a mask with just some of them is an
    // error.
    XISetMask(bits, XI_TouchBegin);
    XISetMask(bits, XI_TouchUpdate);
    XISetMask(bits, XI_TouchEnd);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display_, window, &mask, 1);
}

bool X11Touch::Handle(XEvent& e, const std::function<HWND(::Window)>& ours) {
    if (opcode_ < 0 || e.type != GenericEvent || e.xcookie.extension != opcode_) return false;
    // Still an XInput event, so it counts as handled even when its data can't be fetched.
    if (!XGetEventData(display_, &e.xcookie)) return true;
    if (e.xcookie.evtype == XI_HierarchyChanged) {
        const bool had = Available();
        QueryDevices();
        // Set only when touch as a whole appears or disappears, not for a second screen, and kept
        // until TakeDevicesChanged reads it.
        devicesChanged_ = devicesChanged_ || had != Available();
    } else {
        // The cast relies on the masks selected above: besides hierarchy changes they hold only
        // touch events, which carry an XIDeviceEvent.
        const auto* d = static_cast<const XIDeviceEvent*>(e.xcookie.data);
        if (HWND h = ours(d->event)) X11TranslateTouchEvent(*d, h);
    }
    XFreeEventData(display_, &e.xcookie);
    return true;
}

} // namespace tandem

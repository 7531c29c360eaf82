// Parent windows on X11. Xlib is opened at run time, so that the validator builds and runs
// without it; only the editor check needs it, and only when the plug-in has an editor.
#include "host/validate/parent_windows.h"

#include <cstdlib>

#include <dlfcn.h>

namespace tandem::validate {
namespace {

// The few Xlib entry points used, with their documented signatures.
struct Display;
using XWindow = unsigned long;
using XInitThreadsFn = int (*)();
using XOpenDisplayFn = Display* (*)(const char*);
using XDefaultRootWindowFn = XWindow (*)(Display*);
using XCreateSimpleWindowFn = XWindow (*)(Display*, XWindow, int, int, unsigned, unsigned, unsigned,
                                          unsigned long, unsigned long);
using XWindowFn = int (*)(Display*, XWindow);
using XDisplayFn = int (*)(Display*);
using XSyncFn = int (*)(Display*, int);

// Holds one Xlib connection, used through function pointers that Open fills in. Open must succeed
// before Create is called, because Create uses those pointers and display_ unchecked;
// OpenParentWindows keeps to that order.
class X11Windows : public ParentWindows {
public:
    // Each failure returns with display_ still null, which is how the destructor knows there is no
    // connection to close.
    bool Open(std::string& why) {
        if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
            why = "no display (DISPLAY is not set)";
            return false;
        }
        // RTLD_NOW resolves the library's references at once, so a broken library is refused here
        // and not in a later call; RTLD_LOCAL keeps its symbols out of the lookups of other
        // libraries.
        library_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            why = "no X11 library (libX11.so.6)";
            return false;
        }
        const auto get = [&](const char* name) { return dlsym(library_, name); };
        initThreads_ = reinterpret_cast<XInitThreadsFn>(get("XInitThreads"));
        openDisplay_ = reinterpret_cast<XOpenDisplayFn>(get("XOpenDisplay"));
        root_ = reinterpret_cast<XDefaultRootWindowFn>(get("XDefaultRootWindow"));
        create_ = reinterpret_cast<XCreateSimpleWindowFn>(get("XCreateSimpleWindow"));
        map_ = reinterpret_cast<XWindowFn>(get("XMapWindow"));
        destroy_ = reinterpret_cast<XWindowFn>(get("XDestroyWindow"));
        close_ = reinterpret_cast<XDisplayFn>(get("XCloseDisplay"));
        sync_ = reinterpret_cast<XSyncFn>(get("XSync"));
        // One missing entry refuses the whole library, so later calls need no check of their
        // pointers.
        if (!initThreads_ || !openDisplay_ || !root_ || !create_ || !map_ || !destroy_ || !close_ ||
            !sync_) {
            why = "an incomplete X11 library";
            return false;
        }
        // The editor may talk to the server from the threads the check starts.
        initThreads_();
        // A null name makes Xlib read DISPLAY, which was checked above. XInitThreads has to
        // precede the other Xlib calls, so this one follows it.
        display_ = openDisplay_(nullptr);
        if (display_ == nullptr) {
            why = std::string("no connection to display ") + std::getenv("DISPLAY");
            return false;
        }
        return true;
    }

    // The windows go first, since destroying them needs the connection.
    ~X11Windows() override {
        if (display_ == nullptr) return;
        for (XWindow w : windows_)
            if (w != 0) destroy_(display_, w);
        close_(display_);
    }

    TandemWindow Create() override {
        const XWindow w = create_(display_, root_(display_), 0, 0, 640, 240, 0, 0, 0xC0C0C0);
        if (w == 0) return 0;
        // The slots form a ring: the ninth window (count_ 8, 8 % 8 = 0) takes the first one's
        // slot. A window dropped from the ring lasts until XCloseDisplay.
        windows_[count_++ % 8] = w;
        map_(display_, w);
        // Xlib buffers requests, so this waits until the server has handled the create and map.
        // Otherwise a second connection could be given a window that does not exist yet. The 0
        // keeps queued events.
        sync_(display_, 0);
        return static_cast<TandemWindow>(w);
    }

private:
    void* library_ = nullptr;
    Display* display_ = nullptr;
    XWindow windows_[8] = {};
    unsigned count_ = 0;
    XInitThreadsFn initThreads_ = nullptr;
    XOpenDisplayFn openDisplay_ = nullptr;
    XDefaultRootWindowFn root_ = nullptr;
    XCreateSimpleWindowFn create_ = nullptr;
    XWindowFn map_ = nullptr;
    XWindowFn destroy_ = nullptr;
    XDisplayFn close_ = nullptr;
    XSyncFn sync_ = nullptr;
};

} // namespace

std::unique_ptr<ParentWindows> OpenParentWindows(std::string& why) {
    auto windows = std::make_unique<X11Windows>();
    if (!windows->Open(why)) return nullptr;
    return windows;
}

} // namespace tandem::validate

// The reference host's own top-level window on the X server, made with plain Xlib as a
// host application makes its windows: its id is what the host hands to a plug-in as the
// parent handle.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tandem::host {

class HostWindow {
public:
    // Null when no display can be opened.
    static std::unique_ptr<HostWindow> Open(int width, int height, const std::string& title);
    virtual ~HostWindow() = default;
    virtual unsigned long Id() const = 0;
    virtual int EventFd() const = 0;
    // Handles what arrived; false once the user closed the window.
    virtual bool Poll() = 0;
    // Keys that reached the window itself (the plug-in passed them on), as key names.
    virtual std::vector<std::string> TakeKeys() = 0;
};

} // namespace tandem::host

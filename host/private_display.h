// An X server of the host's own for a picture taken where no display is set: Xvfb on a free
// display number, gone with the object (private_display_posix.cpp). Windows always has its
// desktop, so nothing is started there (private_display_win32.cpp).
#pragma once

#include <memory>
#include <string>

namespace tandem::host {

class PrivateDisplay {
public:
    virtual ~PrivateDisplay() = default;
};

// Null when a display is there already (DISPLAY is set, or on Windows); throws when one is
// needed and cannot be started. The display it starts is set as DISPLAY.
std::unique_ptr<PrivateDisplay> StartPrivateDisplayIfNone();

} // namespace tandem::host

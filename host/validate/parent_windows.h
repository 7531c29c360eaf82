// Windows of the platform's window system that the editor check shows the plug-in's editor
// in, as a host application's own windows would be.
#pragma once

#include "plugin/protocol.h"

#include <memory>
#include <string>

namespace tandem::validate {

class ParentWindows {
public:
    virtual ~ParentWindows() = default;
    // A new visible top-level window; 0 when none could be made.
    virtual TandemWindow Create() = 0;
};

// Null, with the reason in `why`, when this process cannot make windows (no display).
std::unique_ptr<ParentWindows> OpenParentWindows(std::string& why);

} // namespace tandem::validate

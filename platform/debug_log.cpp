/*
 * Writes tagged lines to stderr if TANDEM_DEBUG is set, even to nothing; the variable is read
 * once.
 */
#include "platform/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tandem {

bool DebugLogEnabled() {
    static const bool enabled = std::getenv("TANDEM_DEBUG") != nullptr;
    return enabled;
}

void DebugLog(std::string_view message) {
    if (!DebugLogEnabled()) return;
    static std::mutex lock; // keeps lines from two threads apart
    std::lock_guard guard(lock);
    // The length is passed because the view need not end in a zero.
    std::fprintf(stderr, "[tandem] %.*s\n", static_cast<int>(message.size()), message.data());
}

} // namespace tandem

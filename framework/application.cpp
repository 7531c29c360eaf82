#include "framework/application.h"

#include "platform/debug_log.h"
#include "util/utf.h"

#include <stdexcept>

namespace tandem {

TApplication& Application() {
    static TApplication app;
    return app;
}

void TApplication::SetHint(const std::u16string& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    if (OnHint) OnHint();
}

void TApplication::HandleException() {
    std::u16string message;
    try {
        throw;
    } catch (const std::exception& e) {
        message = Utf8ToUtf16(e.what());
    } catch (...) {
        message = u"Unknown exception";
    }
    HandleException(message, {});
}

void TApplication::HandleException(const std::u16string& message, const std::u16string& trace) {
    if (OnException) {
        // The handler talks to the host; an exception from there must not escape into a
        // foreign caller either.
        try {
            OnException(message, trace);
        } catch (...) {
            DebugLog("exception handler failed");
        }
        return;
    }
    DebugLog("unhandled exception: " + Utf16ToUtf8(message));
}

void TApplication::DoIdle() {
    if (OnIdle) OnIdle();
}

} // namespace tandem

// The process-wide application object: the GUI library's link to the host's process. It
// receives the exceptions that escape into it, carries the current hint and hint control,
// forwards idle time and answers the main-window query. Only the GUI thread uses it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace tandem {

class TControl;
using WindowHandle = std::intptr_t;

class TApplication {
public:
    // Receives every exception that reached the application object (message and stack trace
    // text, empty when none). Without a handler the message goes to the debug output.
    std::function<void(const std::u16string& message, const std::u16string& trace)> OnException;
    std::function<void()> OnHint; // raised when the hint text changes
    std::function<void()> OnIdle;
    std::function<WindowHandle()> OnGetMainWindow;

    WindowHandle Handle = 0; // the application's own window handle
    bool MainFormOnTaskBar = false;
    TControl* HintControl = nullptr;

    const std::u16string& Hint() const { return hint_; }
    void SetHint(const std::u16string& hint);

    // Reports the exception currently being handled (call from inside a catch block).
    void HandleException();
    void HandleException(const std::u16string& message, const std::u16string& trace);
    void DoIdle();
    WindowHandle MainWindow() const { return OnGetMainWindow ? OnGetMainWindow() : 0; }

private:
    std::u16string hint_;
};

TApplication& Application();

// Runs `body`, and reports any exception that escapes it to the application object: for
// every entry point through which a host or the window system calls into the library.
template <typename Body> void GuardedCall(Body&& body) {
    try {
        body();
    } catch (...) {
        Application().HandleException();
    }
}

} // namespace tandem

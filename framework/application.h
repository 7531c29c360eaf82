// The process-wide application object: the GUI library's link to the host's process. It
// receives the exceptions that escape into it, carries the current hint and hint control,
// forwards idle time and answers the main-window query. Only the GUI thread uses it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/window.h"

namespace tandem {

class TControl;

// What a running popup did with a turn of the application's message step.
enum class TPopupTurn {
    None,    // no popup runs, or one that its opener drives itself
    Waiting, // it runs and has nothing to do now, or a loop of its own pumps the queue
    Took,    // it took a message, or ended
};

class TApplication {
public:
    // Receives every exception that reached the application object (message and stack trace
    // text, empty when none). Without a handler the message goes to the debug output.
    std::function<void(const std::u16string& message, const std::u16string& trace)> OnException;
    std::function<void()> OnHint; // raised when the hint text changes
    std::function<void()> OnIdle;
    std::function<WindowHandle()> OnGetMainWindow;
    // Sees every message our loops take, before anything else; handled = true drops it.
    std::function<void(MSG& msg, bool& handled)> OnMessage;
    // A popup (a menu) that runs without a loop of its own takes the messages before anyone
    // else while it runs: every ProcessMessage is a turn of it then (and takes nothing while
    // the popup's own loop runs, from inside which a host may pump).
    TPopupTurn (*PopupTurn)() = nullptr;

    WindowHandle Handle = 0; // the application's own window handle
    // Makes Handle a hidden window of the framework when it is 0; answers it.
    WindowHandle HandleNeeded();
    bool MainFormOnTaskBar = false;
    TControl* HintControl = nullptr;

    const std::u16string& Hint() const { return hint_; }
    void SetHint(const std::u16string& hint);
    // Shows `hint` on the hint line (OnHint sees it as Hint()) and keeps the stored hint; the
    // next SetHint tells OnHint even when it stores the same text again.
    void ShowHint(const std::u16string& hint);

    // Reports the exception currently being handled (call from inside a catch block).
    void HandleException();
    void HandleException(const std::u16string& message, const std::u16string& trace);
    void DoIdle();
    WindowHandle MainWindow() const { return OnGetMainWindow ? OnGetMainWindow() : 0; }

    // The message loop of our own windows (the reference host, modal loops): one message
    // with the framework's key reflection, or idle time and a wait when there is none.
    void HandleMessage();
    // Everything queued now, then returns.
    void ProcessMessages();
    // Until Terminate (or WM_QUIT).
    void Run();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Offers a key message to the control of its window as the reflected CN_ notification
    // (CN_BASE + message) first; true when that control consumed it.
    bool IsKeyMsg(const MSG& msg);
    // Takes and handles one message (or gives the turn to a running popup); false when there
    // was none.
    bool ProcessMessage();

private:
    std::u16string hint_;
    bool hintShown_ = false; // the hint line shows a text ShowHint did not store
    bool terminated_ = false;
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

#include "framework/application.h"

#include "framework/controls.h"
#include "platform/debug_log.h"
#include "util/utf.h"

#include <stdexcept>

namespace tandem {

TApplication& Application() {
    static TApplication app;
    return app;
}

void TApplication::SetHint(const std::u16string& hint) {
    if (hint == hint_ && !hintShown_) return;
    hint_ = hint;
    hintShown_ = false;
    if (OnHint) OnHint();
}

void TApplication::ShowHint(const std::u16string& hint) {
    std::u16string stored = std::move(hint_);
    hint_ = hint;
    hintShown_ = true;
    if (OnHint) OnHint();
    hint_ = std::move(stored);
}

void TApplication::HandleException() {
    std::u16string message;
    try {
        // Rethrows the exception in flight to learn its type; with none in flight, the bare throw
        // would end in std::terminate.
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

WindowHandle TApplication::HandleNeeded() {
    // A handle whose window has since been destroyed fails IsWindow and is replaced.
    if (Handle && IsWindow(Handle)) return Handle;
    WNDCLASS wc;
    wc.lpszClassName = "TandemApplication";
    wc.lpfnWndProc = DefWindowProc;
    RegisterClass(wc);
    Handle = CreateWindowEx(WS_EX_TOOLWINDOW, "TandemApplication", "", WS_POPUP, 0, 0, 0, 0, 0);
    return Handle;
}

bool TApplication::IsKeyMsg(const MSG& msg) {
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    // The control of the window, or of the nearest of its parents that is one of ours.
    for (HWND h = msg.hwnd; h; h = GetAncestor(h, GA_PARENT)) {
        // The first control found decides alone: if it declines the key, its parents are not
        // asked.
        if (TWinControl* c = TWinControl::FindControl(h))
            return c->Perform(CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
    }
    return false;
}

bool TApplication::ProcessMessage() {
    if (PopupTurn) {
        TPopupTurn turn = TPopupTurn::Took; // an exception ended the popup's turn
        GuardedCall([&] { turn = PopupTurn(); });
        if (turn == TPopupTurn::Took) return true;
        if (turn == TPopupTurn::Waiting) return false;
    }
    MSG msg;
    if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    bool handled = false;
    if (OnMessage) GuardedCall([&] { OnMessage(msg, handled); });
    if (!handled) GuardedCall([&] { handled = IsKeyMsg(msg); });
    if (!handled) {
        TranslateMessage(&msg);
        GuardedCall([&] { DispatchMessage(&msg); });
    }
    return true;
}

void TApplication::HandleMessage() {
    if (ProcessMessage()) return;
    GuardedCall([&] { DoIdle(); });
    if (CheckSynchronize()) return;
    WaitMessage(100);
}

void TApplication::ProcessMessages() {
    // The cap ends the loop even when handlers keep posting messages. WM_QUIT counts as a
    // processed message and does not stop it.
    for (int i = 0; i < 100000 && ProcessMessage(); ++i) {
    }
}

void TApplication::Run() {
    terminated_ = false;
    while (!terminated_)
        HandleMessage();
}

} // namespace tandem

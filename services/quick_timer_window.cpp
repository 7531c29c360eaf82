// Tick delivery through the hidden message window "TTimerWindow": the timer thread posts
// the tick message to it, and the GUI thread that pumps its own messages delivers OnTimer.
#include "services/quick_timers.h"

#include <memory>
#include <mutex>
#include <vector>

#include "platform/messages.h"
#include "platform/window.h"

namespace tandem {
namespace {

constexpr const char* kTimerWindowClass = "TTimerWindow";

LRESULT TimerWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kTickMessage) {
        DeliverTimerTick(reinterpret_cast<TQuickTimer*>(wParam), static_cast<int>(lParam));
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class WindowChannel final : public TTickChannel {
public:
    explicit WindowChannel(HWND hwnd) : hwnd_(hwnd) {}
    HWND Window() const { return hwnd_; }

    void Post(TQuickTimer* timer, int merged) override {
        PostMessage(hwnd_, kTickMessage, reinterpret_cast<WPARAM>(timer), merged);
    }

    // Every waiting tick of `timer` is dropped; other messages found on the way, a quit
    // among them, go back in the order they were found.
    void Drop(TQuickTimer* timer) override {
        std::vector<MSG> keep;
        bool quit = false;
        int quit_code = 0;
        MSG msg;
        while (PeekMessage(&msg, hwnd_, kTickMessage, kTickMessage, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quit_code = static_cast<int>(msg.wParam);
            } else if (msg.wParam != reinterpret_cast<WPARAM>(timer)) {
                keep.push_back(msg);
            }
        }
        for (const MSG& m : keep)
            PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
        if (quit) PostQuitMessage(quit_code);
    }

private:
    HWND hwnd_;
};

} // namespace

namespace {
WindowChannel* g_window_channel = nullptr;
// A timer thread may still be posting through a channel it loaded just before the swap, so
// a replaced channel is kept until the timer window shuts down (its window is gone; posts to
// it fail harmlessly).
std::vector<std::unique_ptr<WindowChannel>>& RetiredChannels() {
    static std::vector<std::unique_ptr<WindowChannel>> retired;
    return retired;
}
} // namespace

// Called from Start on the GUI thread: the window exists from the first start of any timer
// until ShutDownTimerWindow.
void EnsureTimerWindow() {
    WindowChannel*& channel = g_window_channel;
    if (channel && IsWindow(channel->Window())) return;
    WNDCLASS existing;
    if (GetClassInfo(kTimerWindowClass, &existing) && existing.lpfnWndProc != TimerWindowProc)
        UnregisterClass(kTimerWindowClass);
    WNDCLASS wc;
    wc.lpfnWndProc = TimerWindowProc;
    wc.lpszClassName = kTimerWindowClass;
    RegisterClass(wc);
    const HWND hwnd = CreateWindowEx(0, kTimerWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE);
    if (!hwnd) return; // ticks stay on the built-in queue
    SetTickChannel(nullptr);
    if (channel) RetiredChannels().emplace_back(channel);
    channel = new WindowChannel(hwnd);
    SetTickChannel(channel);
}

void ShutDownTimerWindow() {
    WindowChannel*& channel = g_window_channel;
    if (!channel) return;
    SetTickChannel(nullptr);
    DestroyWindow(channel->Window());
    UnregisterClass(kTimerWindowClass);
    delete channel;
    channel = nullptr;
    RetiredChannels().clear();
}

} // namespace tandem

// The both-backends suite's Windows driver: real input through the system's SendInput, the
// host's window a system window, and the host's own message loop (not the window system's)
// delivering everything, as it does inside a real host.
#include "tests/platform/backends_test.h"

#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/win32/win32.h"

// After the window system's headers, whose names it defines as macros; its calls qualified.
#include "platform/win32/windows_api.h"

namespace tandem::backends {
namespace {

std::vector<HostKey>* g_hostKeys = nullptr;
constexpr ::LPARAM kMarker = 0x7A5D0C01;

std::string SymOf(::WPARAM vk, bool extended) {
    for (std::size_t i = 0; i < kForwardRowCount; ++i)
        if (kForwardRows[i].vk == vk && kForwardRows[i].extended == extended)
            return kForwardRows[i].sym;
    return "?";
}

::LRESULT CALLBACK HostProc(::HWND h, ::UINT m, ::WPARAM w, ::LPARAM l) {
    const bool down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    if ((down || m == WM_KEYUP || m == WM_SYSKEYUP) && g_hostKeys) {
        g_hostKeys->push_back({down, SymOf(w, (l >> 24) & 1), ::GetKeyState(VK_SHIFT) < 0,
                               ::GetKeyState(VK_CONTROL) < 0, ::GetKeyState(VK_MENU) < 0});
        return 0;
    }
    return ::DefWindowProcW(h, m, w, l);
}

void Send(const ::INPUT& in) {
    ::INPUT copy = in;
    ::SendInput(1, &copy, sizeof copy);
}

class Win32Driver final : public Driver {
public:
    ~Win32Driver() override {
        if (host_) ::DestroyWindow(host_);
        g_hostKeys = nullptr;
        UseHeadlessBackend(); // the win32 backend's windows and hidden window go
    }
    bool Start() override {
        ::WNDCLASSW wc{};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hbrBackground = ::CreateSolidBrush(RGB(0x80, 0x80, 0x80));
        wc.lpszClassName = L"BackendsHost";
        ::RegisterClassW(&wc);
        g_hostKeys = &keys_;
        return UseWin32Backend();
    }
    HWND MakeHost() override {
        host_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"BackendsHost", L"host",
                                  WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, kHost.left, kHost.top,
                                  kHost.Width(), kHost.Height(), nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
        ::SetForegroundWindow(host_);
        SettleFocus();
        keys_.clear();
        return HWND(reinterpret_cast<std::uintptr_t>(host_));
    }
    void DestroyHost() override {
        ::DestroyWindow(host_);
        host_ = nullptr;
        Settle();
    }
    void Move(Point p) override {
        // Where the pointer goes, exactly; then a move the system reports as input.
        ::SetCursorPos(p.x, p.y);
        ::INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_MOVE;
        Send(in);
    }
    void Button(MouseButton b, bool down) override {
        ::INPUT in{};
        in.type = INPUT_MOUSE;
        switch (b) {
        case MouseButton::Left:
            in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
            break;
        case MouseButton::Right:
            in.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
            break;
        case MouseButton::Middle:
            in.mi.dwFlags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
            break;
        default:
            in.mi.dwFlags = down ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP;
            in.mi.mouseData = b == MouseButton::X1 ? XBUTTON1 : XBUTTON2;
            break;
        }
        Send(in);
    }
    void Wheel(int notches, bool horizontal) override {
        ::INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = horizontal ? MOUSEEVENTF_HWHEEL : MOUSEEVENTF_WHEEL;
        in.mi.mouseData = ::DWORD(notches * WHEEL_DELTA);
        Send(in);
    }
    void Key(const KeySpec& k, bool down) override {
        ::INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = ::WORD(k.vk);
        in.ki.wScan = ::WORD(::MapVirtualKeyW(k.vk, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = (k.extended ? KEYEVENTF_EXTENDEDKEY : 0) | (down ? 0 : KEYEVENTF_KEYUP);
        Send(in);
    }
    void FocusHost() override {
        ::SetForegroundWindow(host_);
        ::SetFocus(host_);
        SettleFocus();
    }
    void GrabBy(bool) override {}
    void TakeAway() override { ::ShowWindow(host_, SW_HIDE); }
    // The host's loop until everything injected so far has been handled: a marker of our own
    // (a key no keyboard has, pressed and released) goes after it through the system's input queue,
    // which keeps input in order, and the loop runs until the marker came and the thread then
    // had nothing for two rounds.
    void Settle() override {
        // Keys go to the foreground window's thread: without a window of ours there, the
        // marker would not come, and quiet rounds alone tell.
        const ::HWND front = ::GetForegroundWindow();
        bool seen = !front || ::GetWindowThreadProcessId(front, nullptr) != ::GetCurrentThreadId();
        ::INPUT marker{};
        marker.type = INPUT_KEYBOARD;
        marker.ki.wVk = VK_NONAME;
        marker.ki.dwExtraInfo = kMarker;
        if (!seen) {
            Send(marker);
            marker.ki.dwFlags = KEYEVENTF_KEYUP;
            Send(marker);
        }
        const std::int64_t until = TickCount() + 2000;
        ::MSG m;
        for (int quiet = 0; quiet < 2 && TickCount() < until;) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 4, QS_ALLINPUT);
            bool any = false;
            for (int i = 0; i < 10000 && ::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
                any = true;
                if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) &&
                    ::GetMessageExtraInfo() == kMarker) {
                    seen = seen || m.message == WM_KEYUP;
                    continue;
                }
                if (m.message == WM_QUIT) continue;
                ::TranslateMessage(&m);
                ::DispatchMessageW(&m);
            }
            quiet = any || !seen ? 0 : quiet + 1;
        }
    }
    // Input through the system is queued as it is injected.
    void Flush() override {}
    std::vector<HostKey> HostKeys() override {
        Settle();
        return std::move(keys_);
    }
    bool HasKey(const char*) override { return true; }
    std::uint32_t ScreenPixel(Point p) override {
        ::HDC screen = ::GetDC(nullptr);
        const ::COLORREF c = ::GetPixel(screen, p.x, p.y);
        ::ReleaseDC(nullptr, screen);
        return (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) |
               GetBValue(c);
    }
    bool Compositing(bool on) override { return on == PerPixelTranslucencyAvailable(); }
    bool CompositingIsFixed() const override { return true; }
    // No other program can refuse the pointer to this thread's windows.
    bool Supports(Step::Kind kind) const override {
        return kind != Step::GrabBy && kind != Step::UngrabBy;
    }

private:
    // The display answers a change of the foreground window later, and Wine then takes the
    // keyboard's state from the display, where the keys injected through the system were
    // never pressed: input injected before that answer would lose its keys. So the loop runs
    // until the foreground window has stayed the host's for a while.
    void SettleFocus() {
        const std::int64_t until = TickCount() + 1000;
        for (int steady = 0; steady < 4 && TickCount() < until;) {
            Settle();
            ::Sleep(10);
            steady = ::GetForegroundWindow() == host_ ? steady + 1 : 0;
        }
    }

    ::HWND host_ = nullptr;
    std::vector<HostKey> keys_;
};

} // namespace

std::unique_ptr<Driver> MakeDisplayDriver(const std::string& name) {
    return name == "win32" ? std::make_unique<Win32Driver>() : nullptr;
}

std::vector<const char*> BackendNames() {
    return {"headless", "win32"};
}

} // namespace tandem::backends

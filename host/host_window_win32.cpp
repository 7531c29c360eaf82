// The reference host's own window on Windows, made with the system's calls as a host
// application makes its windows; its handle is what the host hands a plug-in as the parent.
// Poll is the host's message loop: it dispatches every message of the thread, the plug-in's
// windows' included, which is how a plug-in's GUI runs on Windows.
#include "host/host_window.h"

// After the window system's headers: <windows.h> defines many of their names as macros. Its
// functions are called qualified (::ShowWindow), since the window system has namesakes.
#include "platform/win32/wide.h"
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <cstdio>

namespace tandem::host {

namespace {

constexpr COLORREF kBackground = RGB(0x48, 0x40, 0x3C);

// Key names as the X11 host reports them (the X key symbols' names).
std::string KeyName(::WPARAM vk) {
    if (vk >= VK_F1 && vk <= VK_F24) return "F" + std::to_string(vk - VK_F1 + 1);
    if ((vk >= '0' && vk <= '9')) return std::string(1, char(vk));
    if (vk >= 'A' && vk <= 'Z') return std::string(1, char(vk - 'A' + 'a'));
    switch (vk) {
    case VK_ESCAPE:
        return "Escape";
    case VK_RETURN:
        return "Return";
    case VK_TAB:
        return "Tab";
    case VK_SPACE:
        return "space";
    case VK_BACK:
        return "BackSpace";
    case VK_DELETE:
        return "Delete";
    case VK_INSERT:
        return "Insert";
    case VK_HOME:
        return "Home";
    case VK_END:
        return "End";
    case VK_PRIOR:
        return "Prior";
    case VK_NEXT:
        return "Next";
    case VK_LEFT:
        return "Left";
    case VK_UP:
        return "Up";
    case VK_RIGHT:
        return "Right";
    case VK_DOWN:
        return "Down";
    case VK_SHIFT:
        return "Shift_L";
    case VK_CONTROL:
        return "Control_L";
    case VK_MENU:
        return "Alt_L";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "VK_%02X", unsigned(vk & 0xFF));
        return text;
    }
    }
}

class Win32HostWindow final : public HostWindow {
public:
    Win32HostWindow(int w, int h, const std::string& title) {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        wc.hbrBackground = ::CreateSolidBrush(kBackground);
        wc.lpszClassName = L"TandemHostWindow";
        ::RegisterClassExW(&wc);
        const DWORD style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
        RECT r = Outer(w, h, style);
        // A host's editor window holds children it must not paint over.
        hwnd_ = ::CreateWindowExW(0, wc.lpszClassName, win32::Wide(title).c_str(),
                                  style | WS_CLIPCHILDREN, 100, 100, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, instance, this);
        ::ShowWindow(hwnd_, SW_SHOW);
        ::UpdateWindow(hwnd_);
    }
    ~Win32HostWindow() override {
        if (hwnd_) ::DestroyWindow(hwnd_);
    }
    unsigned long Id() const override { return static_cast<unsigned long>(UINT_PTR(hwnd_)); }
    int EventFd() const override { return -1; }
    bool Wait(int ms) override {
        return ::MsgWaitForMultipleObjectsEx(0, nullptr, ms < 0 ? INFINITE : DWORD(ms), QS_ALLINPUT,
                                             MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
    }
    void Resize(int w, int h, int above) override {
        const RECT r = Outer(w, h, DWORD(::GetWindowLongPtrW(hwnd_, GWL_STYLE)));
        const int width = r.right - r.left, height = r.bottom - r.top;
        // Whole on the work area of the window's monitor, `above` pixels free over the client.
        ::RECT now{}, area{};
        ::GetWindowRect(hwnd_, &now);
        ::MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor))
            area = monitor.rcWork;
        else
            ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        const int top = std::max(0, above + int(r.top)); // r.top: the frame above, negative
        const int x = std::max(int(area.left), std::min(int(now.left), int(area.right) - width));
        const int y =
            std::max(int(area.top) + top, std::min(int(now.top), int(area.bottom) - height));
        ::SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void ShowPicture(const PixelImage& picture, int x, int y) override {
        Picture* slot = nullptr;
        for (Picture& p : pictures_)
            if (p.at.x == x && p.at.y == y) slot = &p;
        if (!slot) slot = &pictures_.emplace_back();
        slot->image = picture;
        slot->at = {x, y};
        ::RECT r{x, y, x + picture.width, y + picture.height};
        ::InvalidateRect(hwnd_, &r, FALSE);
        ::UpdateWindow(hwnd_);
    }
    // The host's message loop, one round: everything the thread has, dispatched.
    bool Poll() override {
        ::MSG m;
        for (int i = 0; i < 1000 && ::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (m.message == WM_QUIT) {
                open_ = false;
                break;
            }
            ::TranslateMessage(&m);
            dispatching_ = m.hwnd;
            ::DispatchMessageW(&m);
            dispatching_ = nullptr;
        }
        return open_;
    }
    std::vector<HostWindowKey> TakeKeys() override { return std::move(keys_); }

    void SetTitle(const std::string& title) override {
        ::SetWindowTextW(hwnd_, win32::Wide(title).c_str());
    }
    Point ScreenOrigin() override {
        ::POINT p{0, 0};
        ::ClientToScreen(hwnd_, &p);
        return {p.x, p.y};
    }
    PixelImage GrabScreen(const Rect& area) override {
        const int w = area.right - area.left, h = area.bottom - area.top;
        if (w <= 0 || h <= 0) return {};
        ::HDC screen = ::GetDC(nullptr);
        ::HDC memory = ::CreateCompatibleDC(screen);
        ::BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = -h;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        ::HBITMAP section = ::CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        PixelImage out;
        if (section) {
            const ::HGDIOBJ old = ::SelectObject(memory, section);
            ::BitBlt(memory, 0, 0, w, h, screen, area.left, area.top, SRCCOPY);
            ::GdiFlush();
            out = PixelImage(w, h);
            const auto* p = static_cast<const std::uint32_t*>(bits);
            for (std::size_t i = 0; i < out.pixels.size(); ++i)
                out.pixels[i] = 0xFF000000u | (p[i] & 0xFFFFFF);
            ::SelectObject(memory, old);
            ::DeleteObject(section);
        }
        ::DeleteDC(memory);
        ::ReleaseDC(nullptr, screen);
        return out;
    }
    // The plug-in's popups live in this process: its shown top-level windows other than the
    // host's, bottom first.
    struct Found {
        ::HWND host;
        std::vector<Rect> rects;
    };
    static ::BOOL CALLBACK AddPopup(::HWND w, ::LPARAM data) {
        auto* f = reinterpret_cast<Found*>(data);
        ::RECT r{};
        if (w != f->host && ::IsWindowVisible(w) && ::GetWindowRect(w, &r))
            f->rects.push_back({r.left, r.top, r.right, r.bottom});
        return TRUE;
    }
    std::vector<Rect> PopupWindows() override {
        Found found{hwnd_, {}};
        ::EnumThreadWindows(::GetCurrentThreadId(), AddPopup, reinterpret_cast<::LPARAM>(&found));
        // The system lists them topmost first.
        return {found.rects.rbegin(), found.rects.rend()};
    }
    bool FakeClick(int x, int y, int button) override {
        ::SetCursorPos(x, y);
        ::INPUT in[3] = {};
        in[0].type = in[1].type = in[2].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_MOVE;
        in[1].mi.dwFlags = button == 3 ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
        in[2].mi.dwFlags = button == 3 ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
        return ::SendInput(3, in, sizeof(::INPUT)) == 3;
    }
    bool FakeKey(const char* key) override {
        const ::WORD vk = VirtualKeyOf(key);
        if (!vk) return false;
        ::INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wVk = in[1].ki.wVk = vk;
        in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        return ::SendInput(2, in, sizeof(::INPUT)) == 2;
    }

private:
    // The virtual key of an X key symbol's name, for the keys a host fakes.
    static ::WORD VirtualKeyOf(const std::string& name) {
        for (::WORD vk = 1; vk < 256; ++vk)
            if (KeyName(vk) == name) return vk;
        return 0;
    }

    static RECT Outer(int w, int h, DWORD style) {
        RECT r{0, 0, w, h};
        ::AdjustWindowRectEx(&r, style, FALSE, 0);
        return r;
    }

    static ::LRESULT CALLBACK Proc(::HWND h, ::UINT msg, ::WPARAM w, ::LPARAM l) {
        if (msg == WM_NCCREATE)
            ::SetWindowLongPtrW(h, GWLP_USERDATA,
                                LONG_PTR(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
        auto* self = reinterpret_cast<Win32HostWindow*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
        if (!self) return ::DefWindowProcW(h, msg, w, l);
        switch (msg) {
        case WM_CLOSE:
            self->open_ = false;
            return 0;
        case WM_DESTROY:
            self->open_ = false;
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // A key the loop did not dispatch to this window was sent by the plug-in. The
            // modifiers held besides the key itself, as X reports them ("Alt_L", not
            // "alt+Alt_L").
            self->keys_.push_back({KeyName(w), self->dispatching_ != h,
                                   w != VK_SHIFT && ::GetKeyState(VK_SHIFT) < 0,
                                   w != VK_CONTROL && ::GetKeyState(VK_CONTROL) < 0,
                                   w != VK_MENU && ::GetKeyState(VK_MENU) < 0});
            // The system's keys (Alt+F4) do what they do in any window.
            return msg == WM_SYSKEYDOWN ? ::DefWindowProcW(h, msg, w, l) : 0;
        case WM_PAINT: {
            ::PAINTSTRUCT ps;
            ::HDC dc = ::BeginPaint(h, &ps);
            self->Draw(dc);
            ::EndPaint(h, &ps);
            return 0;
        }
        default:
            return ::DefWindowProcW(h, msg, w, l);
        }
    }

    void Draw(::HDC dc) {
        for (const Picture& picture : pictures_)
            Draw(dc, picture.image, picture.at);
    }
    static void Draw(::HDC dc, const PixelImage& p, Point at) {
        if (p.width <= 0 || p.height <= 0) return;
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
        bmi.bmiHeader.biWidth = p.width;
        bmi.bmiHeader.biHeight = -p.height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        ::StretchDIBits(dc, at.x, at.y, p.width, p.height, 0, 0, p.width, p.height, p.pixels.data(),
                        &bmi, DIB_RGB_COLORS, SRCCOPY);
    }

    ::HWND hwnd_ = nullptr;
    ::HWND dispatching_ = nullptr;
    bool open_ = true;
    std::vector<HostWindowKey> keys_;
    // The pictures shown, one for each place.
    struct Picture {
        PixelImage image;
        Point at;
    };
    std::vector<Picture> pictures_;
};

} // namespace

std::unique_ptr<HostWindow> HostWindow::Open(int width, int height, const std::string& title) {
    auto window = std::make_unique<Win32HostWindow>(width, height, title);
    if (!window->Id()) return nullptr;
    return window;
}

} // namespace tandem::host

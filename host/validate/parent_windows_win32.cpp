// Parent windows on Windows: plain top-level windows of the system, as a host has them. The
// host's message loop runs them whenever the checks wait on the plug-in (Idle).
#include "host/validate/parent_windows.h"

#include "platform/win32/windows_api.h"

#include <vector>

namespace tandem::validate {
namespace {

class Win32Windows : public ParentWindows {
public:
    Win32Windows() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TandemValidateParent";
        RegisterClassW(&wc);
    }
    ~Win32Windows() override {
        for (HWND w : windows_)
            DestroyWindow(w);
    }
    TandemWindow Create() override {
        const HWND w = CreateWindowExW(0, L"TandemValidateParent", L"parent",
                                       WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                       40 + 30 * int(windows_.size()), 40, 640, 240, nullptr,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
        if (w) windows_.push_back(w);
        return TandemWindow(reinterpret_cast<std::uintptr_t>(w));
    }

private:
    std::vector<HWND> windows_;
};

} // namespace

std::unique_ptr<ParentWindows> OpenParentWindows(std::string& why) {
    auto windows = std::make_unique<Win32Windows>();
    if (!windows->Create()) {
        why = "no desktop to make windows on";
        return nullptr;
    }
    return windows;
}

} // namespace tandem::validate

// The win32 backend: real windows of the system for the native places of the window system
// (top-level windows, popups, windows embedded in a host's window), the real thread queue,
// real timers and posts, so that the host's own message loop delivers everything: a post to
// the thread, a due timer or input from the system dispatches one of the thread's hidden
// system window's or our windows' messages, and that runs the window system's loop step
// there and then. Surfaces reach the screen through GDI blits; layered windows through
// UpdateLayeredWindow with their per-pixel alpha.
//
// No <windows.h> here: the system's side is native.cpp, behind native.h in plain types.
#include "platform/win32/win32.h"

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/input.h"
#include "platform/win32/native.h"
#include "platform/window_internal.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace tandem {

namespace {

namespace native = win32;

// Inside a call to the system: what the system reports meanwhile waits for the next Poll.
struct Busy {
    Busy() { native::EnterBusy(); }
    ~Busy() { native::LeaveBusy(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

native::NativeRect ToNative(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

Rect FromNative(const native::NativeRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

class Win32Backend;
Win32Backend* g_win32 = nullptr;

void PostWake(std::uintptr_t target) {
    native::WakeFromAnyThread(target);
}

class Win32Backend final : public Backend, private native::Sink {
public:
    Win32Backend() = default;

    bool Start() {
        Busy busy;
        if (!native::Start(this)) return false;
        // Posts to this thread from any thread (the timers' ticks) come through the system.
        detail::SetNativeWake(PostWake);
        queue_ = detail::MyQueue();
        queue_->nativeWakeTarget.store(native::WakeTarget());
        queue_->nativeWakePosted.store(false);
        started_ = true;
        return true;
    }

    ~Win32Backend() override {
        if (started_) {
            queue_->nativeWakeTarget.store(0);
            detail::SetNativeWake(nullptr);
            native::ArmTimer(-1);
            native::Stop();
        }
        for (auto& [id, c] : cursors_)
            native::DestroyCursor(c);
        if (g_win32 == this) g_win32 = nullptr;
    }

    const char* Name() const override { return "win32"; }

    native::NativeWindow NativeOf(HWND h) const {
        auto it = natives_.find(h);
        return it == natives_.end() ? 0 : it->second;
    }

    bool CreateNative(HWND hwnd, const NativeParams& p) override {
        Busy busy;
        native::CreateParams c;
        c.parent = native::NativeWindow(p.foreignParent);
        c.rect = ToNative(p.rect);
        c.caption = (p.style & WS_CAPTION) == WS_CAPTION;
        c.popup = (p.style & WS_POPUP) != 0;
        c.toolWindow = (p.exStyle & WS_EX_TOOLWINDOW) != 0;
        c.topmost = (p.exStyle & WS_EX_TOPMOST) != 0;
        c.layered = (p.exStyle & WS_EX_LAYERED) != 0;
        c.noActivate = (p.exStyle & WS_EX_NOACTIVATE) != 0;
        c.transparent = (p.exStyle & WS_EX_TRANSPARENT) != 0;
        c.title = p.title;
        const native::NativeWindow n = native::Create(c);
        if (!n) {
            DebugLog("win32: a window could not be created");
            return false;
        }
        natives_[hwnd] = n;
        ours_[n] = hwnd;
        return true;
    }

    void DestroyNative(HWND hwnd) override {
        auto it = natives_.find(hwnd);
        if (it == natives_.end()) return;
        {
            Busy busy;
            native::Destroy(it->second);
        }
        ours_.erase(it->second);
        natives_.erase(it);
    }

    void ReparentNative(HWND hwnd, const NativeParams& p) override {
        if (const auto n = NativeOf(hwnd)) {
            Busy busy;
            native::Reparent(n, native::NativeWindow(p.foreignParent), ToNative(p.rect));
        }
    }

    void ShowNative(HWND hwnd, bool show, bool activate) override {
        if (const auto n = NativeOf(hwnd)) {
            Busy busy;
            native::Show(n, show, activate);
        }
    }

    void MoveNative(HWND hwnd, const Rect& rect) override {
        if (const auto n = NativeOf(hwnd)) {
            Busy busy;
            native::Move(n, ToNative(rect));
        }
    }

    void RaiseNative(HWND hwnd) override {
        if (const auto n = NativeOf(hwnd)) {
            Busy busy;
            native::Raise(n);
        }
    }

    void SetNativeTitle(HWND hwnd, const std::string& title) override {
        if (const auto n = NativeOf(hwnd)) {
            Busy busy;
            native::SetTitle(n, title);
        }
    }

    void SetNativeShape(HWND hwnd, const std::optional<Region>& shape) override {
        const auto n = NativeOf(hwnd);
        if (!n) return;
        std::vector<native::NativeRect> rects;
        if (shape)
            for (const Rect& r : shape->Rects())
                rects.push_back(ToNative(r));
        Busy busy;
        native::SetShape(n, !shape, rects);
    }

    void Present(HWND hwnd, const PixelView& s, const Rect& dirty) override {
        if (const auto n = NativeOf(hwnd)) {
            Busy busy;
            native::Present(n, s.bits, s.width, s.height, s.stride, ToNative(dirty));
        }
    }

    void SetNativeFocus(HWND hwnd) override {
        if (const auto n = NativeOf(hwnd)) {
            Busy busy;
            native::SetFocus(n);
        }
    }

    void SetNativeSizeLimits(HWND hwnd, Point minSize, Point maxSize) override {
        if (const auto n = NativeOf(hwnd))
            native::SetSizeLimits(n, minSize.x, minSize.y, maxSize.x, maxSize.y);
    }

    void BeginMoveResize(HWND hwnd, int hitTest, Point screen) override {
        if (const auto n = NativeOf(hwnd)) {
            Busy busy;
            native::BeginMoveResize(n, hitTest, screen.x, screen.y);
        }
    }

    bool GrabPointer(HWND hwnd, bool grab, bool keyboard) override {
        Busy busy;
        if (!grab) return native::Capture(0, false);
        const auto n = NativeOf(hwnd);
        return n && native::Capture(n, keyboard);
    }

    bool IsForeignWindow(HWND handle) override {
        return handle > 0 && !ours_.count(native::NativeWindow(handle)) &&
               native::IsForeign(native::NativeWindow(handle));
    }

    bool ForeignGeometry(HWND handle, Rect* screenClient) override {
        native::NativeRect r;
        if (!native::ClientOnScreen(native::NativeWindow(handle), &r)) return false;
        *screenClient = FromNative(r);
        return true;
    }

    void ForwardToForeign(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) override {
        Busy busy;
        if (msg == WM_SETFOCUS)
            native::FocusWindow(native::NativeWindow(handle));
        else
            native::SendToWindow(native::NativeWindow(handle), msg, wParam, lParam);
    }

    HCURSOR CreateCursor(const PixelView& image, Point hotSpot) override {
        const native::NativeCursor c = native::CreateCursorFromPixels(
            image.bits, image.width, image.height, image.stride, hotSpot.x, hotSpot.y);
        if (!c) return 0;
        const HCURSOR id = nextCursor_++;
        cursors_[id] = c;
        return id;
    }

    void DestroyCursor(HCURSOR cursor) override {
        auto it = cursors_.find(cursor);
        if (it == cursors_.end()) return;
        native::DestroyCursor(it->second);
        cursors_.erase(it);
    }

    void ApplyCursor(HWND hwnd, HCURSOR cursor, bool visible) override {
        const auto n = NativeOf(hwnd);
        if (!n) return;
        native::NativeCursor c = 0;
        if (visible && cursor) {
            auto it = cursors_.find(cursor);
            c = it != cursors_.end() ? it->second : native::SystemCursor(cursor);
        }
        Busy busy;
        native::SetWindowCursor(n, c);
    }

    bool WarpPointer(Point screen) override { return native::WarpPointer(screen.x, screen.y); }

    std::optional<bool> AsyncKeyDown(std::uint32_t vk) override { return native::KeyDownNow(vk); }

    std::vector<MonitorRecord> Monitors() override {
        std::vector<MonitorRecord> out;
        for (const native::NativeMonitor& m : native::Monitors())
            out.push_back({FromNative(m.monitor), FromNative(m.work), m.dpiX, m.dpiY, m.rawDpiX,
                           m.rawDpiY, m.primary});
        if (out.empty())
            out.push_back({{0, 0, 1024, 768}, {0, 0, 1024, 768}, 96, 96, 96, 96, true});
        if (std::none_of(out.begin(), out.end(), [](auto& m) { return m.primary; }))
            out.front().primary = true;
        return out;
    }

    int DisplayFrequency() override { return native::DisplayFrequency(); }

    bool PerPixelTranslucency() override { return native::ComposesAlpha(); }

    int ShowMessageBox(const std::string& text, const std::string& caption, UINT type) override {
        Busy busy;
        return native::ShowMessageBox(text, caption, type);
    }

    void Poll() override {
        native::NativeEvent e;
        while (native::TakeEvent(&e))
            Handle(e);
    }

    int EventFd() override { return -1; }

    std::optional<bool> Wait(int timeoutMs) override {
        // From here a post wakes the system queue again; one that came before is in our
        // queue already.
        queue_->nativeWakePosted.store(false);
        {
            std::lock_guard lock(queue_->mutex);
            if (!queue_->posted.empty() || queue_->quit) return true;
        }
        bool came = false;
        {
            Busy busy;
            came = native::WaitAndDispatch(timeoutMs);
        }
        // The host's loop is asked to end: a modal loop of ours ends with it, and the quit
        // stays queued for the host.
        if (native::QuitPending()) PostQuitMessage(0);
        return came;
    }

    bool DrivenBySystemLoop() const override { return true; }

private:
    // The host's loop brought the thread here.
    void Pump() override {
        queue_->nativeWakePosted.store(false);
        RunLoopStep();
        ArmForWhatIsLeft();
    }

    // The wake a post counted on is gone (a modal wait of ours may have taken it and run our
    // queue itself): the next post must send one again, or what is posted after that wait
    // ends would sit in our queue until the next input.
    void WakeTaken() override { queue_->nativeWakePosted.store(false); }

    bool SurfaceOf(native::NativeWindow window, const std::uint8_t** bits, std::int32_t* width,
                   std::int32_t* height, std::int32_t* stride) override {
        auto it = ours_.find(window);
        if (it == ours_.end()) return false;
        const detail::Window* w = detail::Find(it->second);
        if (!w || !w->native || !w->surface.image.width) return false;
        const PixelView v = w->surface.image.View();
        *bits = v.bits;
        *width = v.width;
        *height = v.height;
        *stride = v.stride;
        return true;
    }

    // The next pump: at once while posts wait, soon while windows still want painting (one
    // that paints itself again and again must not hold the host's loop), else when the next
    // timer is due.
    void ArmForWhatIsLeft() {
        bool posted = false;
        {
            std::lock_guard lock(queue_->mutex);
            posted = !queue_->posted.empty() || queue_->quit;
        }
        if (posted) {
            queue_->Wake();
            return;
        }
        int next = -1;
        if (detail::FindPaint(0)) next = 0;
        const std::int64_t now = TickCount();
        if (detail::ThreadState* s = detail::StateIfMade())
            for (const detail::Timer& t : s->timers) {
                const int left = int(std::clamp<std::int64_t>(t.dueMs - now, 0, 0x7FFFFFFF));
                if (next < 0 || left < next) next = left;
            }
        native::ArmTimer(next);
    }

    HWND Ours(native::NativeWindow n) const {
        auto it = ours_.find(n);
        return it == ours_.end() ? 0 : it->second;
    }

    void Handle(const native::NativeEvent& e) {
        const HWND h = Ours(e.window);
        if (!h) return;
        const Point p{e.x, e.y};
        switch (e.kind) {
        case native::NativeEvent::MouseMove:
            InputModifiers(e.shift, e.ctrl, e.alt);
            InputMouseExtraInfo(e.extraInfo);
            InputMouseMove(p, h);
            break;
        case native::NativeEvent::Button:
            InputModifiers(e.shift, e.ctrl, e.alt);
            InputMouseExtraInfo(e.extraInfo);
            InputMouseButton(MouseButton(e.button), e.down, p, h);
            break;
        case native::NativeEvent::Wheel:
            InputModifiers(e.shift, e.ctrl, e.alt);
            // The system sends the wheel to the focus window; ours goes by the pointer.
            InputMouseWheel(e.delta, e.horizontal, p, 0);
            break;
        case native::NativeEvent::MouseLeft:
            if (!GetCapture()) InputMouseLeftWindows();
            break;
        case native::NativeEvent::Key:
            InputModifiers(e.shift, e.ctrl, e.alt);
            InputKey(e.vk, e.down, e.text, e.scan, e.extended);
            break;
        case native::NativeEvent::Focus:
            InputNativeFocus(h, e.down);
            break;
        case native::NativeEvent::Activate:
            InputNativeActivate(h, e.down);
            break;
        case native::NativeEvent::Moved:
            InputNativeMoved(h, FromNative(e.rect));
            break;
        case native::NativeEvent::Close:
            InputNativeClose(h);
            break;
        case native::NativeEvent::Destroyed:
            // Gone with the host's window: nothing left to destroy on the system's side.
            ours_.erase(e.window);
            natives_.erase(h);
            InputNativeDestroyed(h);
            break;
        case native::NativeEvent::CaptureLost:
            InputGrabLost(h);
            break;
        }
    }

    bool started_ = false;
    std::shared_ptr<detail::ThreadQueue> queue_;
    std::unordered_map<HWND, native::NativeWindow> natives_;
    std::unordered_map<native::NativeWindow, HWND> ours_;
    std::unordered_map<HCURSOR, native::NativeCursor> cursors_;
    HCURSOR nextCursor_ = 0x20000;
};

} // namespace

bool UseWin32Backend() {
    auto backend = std::make_unique<Win32Backend>();
    Win32Backend* raw = backend.get();
    if (!raw->Start()) return false;
    if (!SetBackend(std::move(backend))) return false;
    g_win32 = raw;
    return true;
}

std::uintptr_t Win32NativeWindow(HWND hwnd) {
    return g_win32 ? g_win32->NativeOf(hwnd) : 0;
}

} // namespace tandem

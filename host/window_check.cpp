// tandem-host window-check: a host window with an embedded framework panel that shows the
// pointer and key messages it receives, live; with --screenshot FILE.png the same window
// drawn through the headless backend.
#include "host/commands.h"

#include "framework/application.h"
#include "framework/controls.h"
#include "host/host_window.h"
#include "host/pixel_font.h"
#include "host/png_writer.h"
#include "platform/clock.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "platform/x11/x11.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <stdexcept>
#include <string>

namespace tandem::host {

namespace {

constexpr int kHostWidth = 500, kHostHeight = 280;
constexpr int kPanelLeft = 20, kPanelTop = 40, kPanelWidth = 460, kPanelHeight = 220;

std::string Hex(std::uintptr_t v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lX", digits, static_cast<unsigned long>(v));
    return buf;
}

// ---- the panel --------------------------------------------------------------------------

// A windowless pad that lights up while the pointer is over it: the framework's
// enter/leave and hint through a control without a window.
class HoverPad : public TGraphicControl {
public:
    explicit HoverPad(TComponent* owner) : TGraphicControl(owner) {
        Hint = u"The pad under the pointer";
    }
    bool over = false;

protected:
    void MouseEnter() override {
        TGraphicControl::MouseEnter();
        over = true;
        Invalidate();
    }
    void MouseLeave() override {
        TGraphicControl::MouseLeave();
        over = false;
        Invalidate();
    }
    void Paint() override {
        PixelImage img(Width(), Height(), over ? 0xFFE0A030u : 0xFF505860u);
        DrawText(img, 6, Height() / 2 - 3, over ? "OVER" : "PAD", 0xFF000000u);
        BlitPixels(Canvas()->Handle(), 0, 0, img.View(), {0, 0, Width(), Height()});
    }
};

class EventPanel : public TCustomControl {
public:
    explicit EventPanel(TComponent* owner) : TCustomControl(owner) {
        ControlStyle |= csOpaque;
        TabStop = true;
        pad_ = new HoverPad(this);
        pad_->SetBounds(kPanelWidth - 70, 10, 60, 30);
        pad_->SetParent(this);
    }

    void WndProc(TMessage& m) override {
        Note(m);
        TCustomControl::WndProc(m);
        // Keys the panel does not use go on to the host's window, as an editor does.
        const bool key = m.Msg == WM_KEYDOWN || m.Msg == WM_KEYUP || m.Msg == WM_SYSKEYDOWN ||
                         m.Msg == WM_SYSKEYUP;
        if (key && m.WParam != 0 && HandleAllocated())
            if (HWND parent = GetParent(Handle())) SendMessage(parent, m.Msg, m.WParam, m.LParam);
    }

protected:
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
        TCustomControl::MouseDown(b, s, x, y);
        SetFocus();
    }

    void Paint() override {
        PixelImage img(Width(), Height(), 0xFF20242Au);
        DrawText(img, 10, 10, "WINDOW CHECK", 0xFFFFFFFFu, 2);
        DrawText(img, 10, 30, "POINTER AND KEY MESSAGES OF THIS PANEL", 0xFFA0A8B0u);
        const std::string where =
            "POINTER " + std::to_string(pointer_.x) + "," + std::to_string(pointer_.y);
        DrawText(img, 10, 46, where, 0xFFFFFFFFu);
        const char* names[] = {"L", "M", "R"};
        const WPARAM masks[] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
        for (int i = 0; i < 3; ++i) {
            const int x = 160 + i * 26;
            FillRectIn(img, {x, 43, x + 20, 56}, (buttons_ & masks[i]) ? 0xFF40C060u : 0xFF404850u);
            DrawText(img, x + 7, 46, names[i], 0xFF000000u);
        }
        DrawText(img, 250, 46, focused_ ? "FOCUS" : "NO FOCUS",
                 focused_ ? 0xFF40C060u : 0xFFC06040u);
        int y = 64;
        for (const std::string& line : lines_) {
            DrawText(img, 10, y, line, 0xFFD0D8E0u);
            y += 10;
        }
        // Cross hairs where the pointer is.
        if (Rect{0, 0, Width(), Height()}.Contains(pointer_)) {
            FillRectIn(img, {pointer_.x - 6, pointer_.y, pointer_.x + 7, pointer_.y + 1},
                       0xFFE0A030u);
            FillRectIn(img, {pointer_.x, pointer_.y - 6, pointer_.x + 1, pointer_.y + 7},
                       0xFFE0A030u);
        }
        BlitPixels(Canvas()->Handle(), 0, 0, img.View(), {0, 0, Width(), Height()});
    }

private:
    void Note(const TMessage& m) {
        std::string line;
        const auto pos = [&] {
            return std::to_string(GetXLParam(m.LParam)) + "," +
                   std::to_string(GetYLParam(m.LParam));
        };
        switch (m.Msg) {
        case WM_MOUSEMOVE:
            pointer_ = {GetXLParam(m.LParam), GetYLParam(m.LParam)};
            buttons_ = m.WParam;
            Invalidate();
            return;
        case WM_LBUTTONDOWN:
            line = "WM_LBUTTONDOWN " + pos();
            break;
        case WM_LBUTTONUP:
            line = "WM_LBUTTONUP " + pos();
            break;
        case WM_LBUTTONDBLCLK:
            line = "WM_LBUTTONDBLCLK " + pos();
            break;
        case WM_RBUTTONDOWN:
            line = "WM_RBUTTONDOWN " + pos();
            break;
        case WM_RBUTTONUP:
            line = "WM_RBUTTONUP " + pos();
            break;
        case WM_MBUTTONDOWN:
            line = "WM_MBUTTONDOWN " + pos();
            break;
        case WM_MBUTTONUP:
            line = "WM_MBUTTONUP " + pos();
            break;
        case WM_XBUTTONDOWN:
            line = "WM_XBUTTONDOWN " + std::to_string(HiWord(m.WParam));
            break;
        case WM_MOUSEWHEEL:
            line = "WM_MOUSEWHEEL " + std::to_string(GetWheelDelta(m.WParam));
            break;
        case WM_MOUSEHWHEEL:
            line = "WM_MOUSEHWHEEL " + std::to_string(GetWheelDelta(m.WParam));
            break;
        case WM_KEYDOWN:
            line =
                "WM_KEYDOWN VK " + Hex(m.WParam, 2) + " LPARAM " + Hex(std::uint32_t(m.LParam), 8);
            break;
        case WM_KEYUP:
            line = "WM_KEYUP VK " + Hex(m.WParam, 2);
            break;
        case WM_SYSKEYDOWN:
            line = "WM_SYSKEYDOWN VK " + Hex(m.WParam, 2);
            break;
        case WM_SYSKEYUP:
            line = "WM_SYSKEYUP VK " + Hex(m.WParam, 2);
            break;
        case WM_CHAR:
            line = "WM_CHAR " + Hex(m.WParam, 4) +
                   (m.WParam >= 0x20 && m.WParam < 0x7F ? std::string(" '") + char(m.WParam) + "'"
                                                        : "");
            break;
        case WM_SETFOCUS:
            focused_ = true;
            line = "WM_SETFOCUS";
            break;
        case WM_KILLFOCUS:
            focused_ = false;
            line = "WM_KILLFOCUS";
            break;
        case WM_CAPTURECHANGED:
            line = "WM_CAPTURECHANGED";
            break;
        case WM_MOUSELEAVE:
            line = "WM_MOUSELEAVE";
            break;
        default:
            return;
        }
        if (m.Msg >= WM_LBUTTONDOWN && m.Msg <= WM_MBUTTONDBLCLK) buttons_ = m.WParam;
        lines_.push_back(line);
        while (lines_.size() > 15)
            lines_.pop_front();
        Invalidate();
    }

    HoverPad* pad_;
    Point pointer_{-100, -100};
    WPARAM buttons_ = 0;
    bool focused_ = false;
    std::deque<std::string> lines_;
};

std::unique_ptr<EventPanel> MakePanel(HWND host) {
    auto panel = std::make_unique<EventPanel>(nullptr);
    panel->SetBounds(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);
    panel->SetParentWindow(host);
    if (!panel->HandleAllocated()) throw std::runtime_error("the panel could not be embedded");
    return panel;
}

int Screenshot(const std::string& path) {
    UseHeadlessBackend();
    const HWND host =
        HeadlessCreateForeignWindow({100, 100, 100 + kHostWidth, 100 + kHostHeight}, 0x48403C);
    auto panel = MakePanel(host);
    // A short scripted visit, so that the picture shows what a user would see.
    const Point origin{100 + kPanelLeft, 100 + kPanelTop};
    auto at = [&](int x, int y) { return Point{origin.x + x, origin.y + y}; };
    InputMouseMove(at(120, 150));
    InputMouseButton(MouseButton::Left, true, at(120, 150));
    InputMouseButton(MouseButton::Left, false, at(120, 150));
    InputKey('A', true, U'a');
    InputKey('A', false);
    InputMouseWheel(-WHEEL_DELTA, false, at(200, 150));
    InputMouseMove(at(kPanelWidth - 40, 25)); // over the pad
    InputMouseMove(at(300, 170));
    InputMouseButton(MouseButton::Left, true, at(300, 170));
    Application().ProcessMessages();
    std::string error;
    if (!WritePng(path, ComposeWindow(host), &error)) {
        std::fprintf(stderr, "tandem-host window-check: %s\n", error.c_str());
        return 1;
    }
    InputMouseButton(MouseButton::Left, false, at(300, 170));
    Application().ProcessMessages();
    panel.reset();
    HeadlessDestroyForeignWindow(host);
    std::printf("window check drawn to %s\n", path.c_str());
    return 0;
}

int Live(double seconds) {
    auto host = HostWindow::Open(kHostWidth, kHostHeight, "tandem-host window check");
    if (!host || !UseX11Backend()) {
        std::fprintf(
            stderr,
            "tandem-host window-check: no X display (set DISPLAY, or use --screenshot FILE.png)\n");
        return 1;
    }
    auto panel = MakePanel(HWND(host->Id()));
    std::printf(
        "window check: move, click, scroll and type in the panel; close the window to end\n");
    const auto until = seconds > 0 ? TickCount() + std::int64_t(seconds * 1000) : 0;
    while (host->Poll() && (!until || TickCount() < until)) {
        for (const HostWindowKey& k : host->TakeKeys())
            std::printf("host window received key %s\n", k.Describe().c_str());
        Application().ProcessMessages();
        pollfd fds[2] = {{host->EventFd(), POLLIN, 0}, {BackendEventFd(), POLLIN, 0}};
        poll(fds, 2, 20);
    }
    panel.reset();
    Application().ProcessMessages();
    return 0;
}

int RunWindowCheck(const Arguments& args) {
    const std::string screenshot = args.Value("--screenshot");
    if (!screenshot.empty()) return Screenshot(screenshot);
    return Live(LiveSeconds(args));
}

} // namespace

extern const Command kWindowCheckCommand = {
    .name = "window-check",
    .summary = "a host window with an embedded panel showing its pointer and key messages",
    .description =
        "Opens a host window on the X display with a panel embedded as a plug-in's editor is, "
        "and shows the pointer and key messages the panel receives. Loads no plug-in.",
    .options =
        {
            {"--screenshot", "FILE.png",
             "draw the window through the headless backend into a PNG file instead"},
            kLiveSecondsOption,
        },
    .run = RunWindowCheck,
};

} // namespace tandem::host

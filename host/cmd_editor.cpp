// tandem-host editor: the plug-in's editor in a window of the host, as a host application
// shows it: message 0 with the host's window as the parent, IdleNotify a hundred times a
// second while it shows, the plug-in's hints on a line under it and the keys it passes on
// reported, then hidden (message 0 with 0) and the instance destroyed. With --screenshot
// FILE.png the same window is drawn without a display: the plug-in runs headless and its
// panel comes through the preview message.
#include "host/commands.h"
#include "host/host_object.h"
#include "host/host_window.h"
#include "host/pixel_font.h"
#include "host/plugin_module.h"
#include "host/png_writer.h"
#include "platform/clock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandem::host {

namespace {

constexpr int kHintLineHeight = 20;
constexpr std::uint32_t kHostColor = 0xFF3C4048, kHintColor = 0xFFD0D8E0;
constexpr std::int64_t kIdleIntervalMs = 10; // IdleNotify at 100 Hz
const char* const kNoHint = "hints of the editor appear here";

// The plug-in's instance with its editor shown; hidden and destroyed when it goes.
class ShownEditor {
public:
    ShownEditor(const PluginModule& plugin, ReferenceHost& host, TandemWindow parent) {
        plug_ = plugin.Create(host.Object(), 1);
        if (plug_ == nullptr) throw std::runtime_error("the plug-in created no instance");
        Dispatch(TANDEM_PLUG_EDITOR, 0, static_cast<std::intptr_t>(parent));
        Idle();
        std::int32_t client[4] = {}, scale[2] = {};
        Dispatch(TANDEM_PLUG_EDITOR_SIZE, reinterpret_cast<std::intptr_t>(client),
                 reinterpret_cast<std::intptr_t>(scale));
        width_ = client[0];
        height_ = client[1];
        if (plug_->EditorHandle == 0 || width_ <= 0 || height_ <= 0 || width_ > 8192 ||
            height_ > 8192) {
            Close();
            throw std::runtime_error("the plug-in showed no editor");
        }
    }
    ~ShownEditor() { Close(); }
    ShownEditor(const ShownEditor&) = delete;
    ShownEditor& operator=(const ShownEditor&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    TandemWindow Handle() const { return plug_->EditorHandle; }
    void Idle() { plug_->Ops->IdleNotify(plug_); }

    // The editor as the plug-in paints it for a host's preview, in 32-bit pixels.
    PixelImage Preview() {
        std::vector<std::uint8_t> rows(std::size_t(width_) * std::size_t(height_) * 3);
        TandemPreview preview{rows.data(), width_, height_, 0, 0, 0};
        Dispatch(TANDEM_PLUG_PREVIEW, 0, reinterpret_cast<std::intptr_t>(&preview));
        if (preview.Width != width_ || preview.Height != height_)
            throw std::runtime_error("the plug-in answered the preview with " +
                                     std::to_string(preview.Width) + " x " +
                                     std::to_string(preview.Height));
        PixelImage image(width_, height_);
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* row = rows.data() + std::size_t(height_ - 1 - y) * width_ * 3;
            for (int x = 0; x < width_; ++x)
                image.pixels[std::size_t(y) * width_ + x] =
                    0xFF000000u | std::uint32_t(row[x * 3 + 2]) << 16 |
                    std::uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
        }
        return image;
    }

private:
    std::intptr_t Dispatch(std::int32_t id, std::intptr_t index, std::intptr_t value) {
        return plug_->Ops->Dispatch(plug_, id, index, value);
    }
    void Close() {
        if (plug_ == nullptr) return;
        Dispatch(TANDEM_PLUG_EDITOR, 0, 0);
        Idle();
        plug_->Ops->DestroyInstance(plug_);
        plug_ = nullptr;
    }

    TandemPlug* plug_ = nullptr;
    int width_ = 0, height_ = 0;
};

// The line under the editor: the last hint the plug-in sent.
PixelImage HintLine(int width, const std::string& hint) {
    PixelImage line(width, kHintLineHeight, kHostColor);
    DrawText(line, 6, (kHintLineHeight - TextHeight()) / 2,
             hint.empty() ? std::string(kNoHint) : "hint: " + hint, kHintColor);
    return line;
}

// The newest hint among the calls since the last look, if one came.
bool TakeHint(ReferenceHost& host, std::string& hint) {
    bool changed = false;
    for (const HostCall& call : host.Calls())
        if (call.kind == HostCall::Kind::ShowHint) {
            hint = call.text;
            changed = true;
        }
    host.ClearCalls();
    return changed;
}

int Screenshot(const std::string& path, const std::string& pluginPath, bool trace) {
    // No display: the plug-in's window system is headless, and a host's window handle is
    // all it gets to embed into.
    ::setenv("TANDEM_HEADLESS", "1", 1);
    const PluginModule plugin(pluginPath);
    ReferenceHost host({.catalogueFolder = CatalogueFolder(), .trace = trace, .quiet = true});
    constexpr TandemWindow kHostWindow = 0x7E57;
    ShownEditor editor(plugin, host, kHostWindow);
    for (int i = 0; i < 3; ++i)
        editor.Idle();
    std::string hint;
    TakeHint(host, hint);
    PixelImage window(editor.Width(), editor.Height() + kHintLineHeight, kHostColor);
    const PixelImage panel = editor.Preview();
    const PixelImage line = HintLine(editor.Width(), hint);
    for (int y = 0; y < panel.height; ++y)
        std::copy_n(&panel.pixels[std::size_t(y) * panel.width], panel.width,
                    &window.pixels[std::size_t(y) * window.width]);
    std::copy(line.pixels.begin(), line.pixels.end(),
              window.pixels.begin() + std::ptrdiff_t(panel.height) * window.width);
    std::string error;
    if (!WritePng(path, window, &error)) throw std::runtime_error(error);
    std::printf("editor drawn to %s: a %d x %d panel over the hint line\n", path.c_str(),
                editor.Width(), editor.Height());
    return 0;
}

// Where a user right-clicks the editor's controls: their centres in 96-dpi pixels of the
// panel (the editor's fixed layout).
struct ControlSpot {
    const char* name;
    int x, y;
};
constexpr ControlSpot kControlSpots[] = {
    {"Type", 30, 28}, {"Frequency", 195, 28}, {"Freq", 195, 28}, {"Q", 30, 78},
    {"Gain", 195, 78}, {"Center", 360, 36},
};

const ControlSpot* FindSpot(const std::string& name) {
    const auto lower = [](std::string t) {
        for (char& c : t)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    for (const ControlSpot& s : kControlSpots)
        if (lower(s.name) == lower(name)) return &s;
    return nullptr;
}

// An X server of our own for a picture taken where no display is set: Xvfb on a free display
// number, gone with this object.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-dpi",
                   "96", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it listens.
        std::string number;
        const std::int64_t until = TickCount() + 10000;
        while (pid_ > 0 && TickCount() < until) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~PrivateDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// The editor in a host window with the menu of one of its controls open, taken from the
// screen: the menu is a window of its own over the editor, so the picture comes from an X
// server (the display's, which shows a compositing manager's blending, or a private one).
// The right-click is real input; while the plug-in's menu loop runs, the host lives on its
// idle message, takes the picture there once the menu has settled, and closes the menu with
// Escape.
int MenuScreenshot(const std::string& path, const std::string& pluginPath, bool trace,
                   const std::string& control) {
    const ControlSpot* spot = FindSpot(control);
    if (!spot) throw UsageError("--menu takes Type, Frequency, Q, Gain or Center, not '" + control + "'");
    std::unique_ptr<PrivateDisplay> own;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        own = std::make_unique<PrivateDisplay>();
        if (own->Name().empty())
            throw std::runtime_error("no X display is set and Xvfb could not be started");
        ::setenv("DISPLAY", own->Name().c_str(), 1);
    }
    ::unsetenv("TANDEM_HEADLESS");
    auto window = HostWindow::Open(419, 105 + kHintLineHeight, "tandem-host editor");
    if (!window) throw std::runtime_error("the X display could not be opened");

    enum class Phase { Showing, Clicked, Taken } phase = Phase::Showing;
    std::int64_t menuSeen = 0;
    PixelImage picture;
    Rect hostArea;
    constexpr std::int64_t kSettleMs = 700; // the menu's opening and fades are done by then
    const auto onIdle = [&] {
        if (phase != Phase::Clicked) return;
        const std::vector<Rect> popups = window->PopupWindows();
        if (popups.empty()) return;
        if (!menuSeen) menuSeen = TickCount();
        if (TickCount() - menuSeen < kSettleMs) return;
        Rect area = hostArea;
        for (const Rect& r : popups)
            area = Union(area, r);
        picture = window->GrabScreen(area);
        phase = Phase::Taken;
        window->FakeKey("Escape");
    };
    const PluginModule plugin(pluginPath);
    ReferenceHost host({.mainWindow = static_cast<TandemWindow>(window->Id()),
                        .catalogueFolder = CatalogueFolder(),
                        .trace = trace,
                        .quiet = true,
                        .onIdle = onIdle});
    int entries = 0;
    {
        ShownEditor editor(plugin, host, static_cast<TandemWindow>(window->Id()));
        window->Resize(editor.Width(), editor.Height() + kHintLineHeight);
        window->ShowPicture(HintLine(editor.Width(), ""), 0, editor.Height());
        const auto idleFor = [&](std::int64_t ms) {
            const std::int64_t until = TickCount() + ms;
            while (TickCount() < until) {
                window->Poll();
                editor.Idle();
                usleep(5000);
            }
        };
        idleFor(300);
        const Point o = window->ScreenOrigin();
        hostArea = {o.x, o.y, o.x + editor.Width(), o.y + editor.Height() + kHintLineHeight};
        const double scale = editor.Width() / 419.0;
        phase = Phase::Clicked;
        if (!window->FakeClick(o.x + int(spot->x * scale + 0.5), o.y + int(spot->y * scale + 0.5), 3))
            throw std::runtime_error("the X server cannot fake input (no XTEST extension)");
        const std::int64_t until = TickCount() + 10000;
        while (phase != Phase::Taken && TickCount() < until) {
            window->Poll();
            editor.Idle();
            usleep(5000);
        }
        idleFor(100);
        for (const HostCall& call : host.Calls())
            if (call.kind == HostCall::Kind::Dispatch && call.id == TANDEM_HOST_MENU_ENTRY &&
                !call.text.empty())
                ++entries;
    }
    if (phase != Phase::Taken || picture.pixels.empty())
        throw std::runtime_error("the " + std::string(spot->name) + " control's menu did not open");
    std::string error;
    if (!WritePng(path, picture, &error)) throw std::runtime_error(error);
    std::printf("editor drawn to %s with the %s menu open: %d x %d, %d host entries\n",
                path.c_str(), spot->name, picture.width, picture.height, entries);
    return 0;
}

int Live(double seconds, const std::string& pluginPath, bool trace) {
    auto window = HostWindow::Open(419, 105 + kHintLineHeight, "tandem-host editor");
    if (!window) {
        std::fprintf(stderr, "tandem-host editor: no X display (set DISPLAY, or use --screenshot "
                             "FILE.png)\n");
        return 1;
    }
    const PluginModule plugin(pluginPath);
    // While a menu of the plug-in runs its loop, the host's window still handles its events.
    ReferenceHost host({.mainWindow = static_cast<TandemWindow>(window->Id()),
                        .catalogueFolder = CatalogueFolder(),
                        .trace = trace,
                        .quiet = true,
                        .onIdle = [&] { window->Poll(); }});
    {
        ShownEditor editor(plugin, host, static_cast<TandemWindow>(window->Id()));
        window->Resize(editor.Width(), editor.Height() + kHintLineHeight);
        std::string hint;
        TakeHint(host, hint);
        window->ShowPicture(HintLine(editor.Width(), hint), 0, editor.Height());
        std::printf("editor shown: a %d x %d panel (window 0x%lX) in the host window 0x%lX\n",
                    editor.Width(), editor.Height(), static_cast<unsigned long>(editor.Handle()),
                    window->Id());
        std::printf("move, click and type in it; close the window to end\n");
        const std::int64_t until = seconds > 0 ? TickCount() + std::int64_t(seconds * 1000) : 0;
        std::int64_t nextIdle = TickCount();
        while (window->Poll() && (!until || TickCount() < until)) {
            for (const HostWindowKey& k : window->TakeKeys())
                std::printf("host window received key %s\n", k.Describe().c_str());
            if (TickCount() >= nextIdle) {
                editor.Idle();
                nextIdle = TickCount() + kIdleIntervalMs;
            }
            if (TakeHint(host, hint)) {
                std::printf("hint: %s\n", hint.c_str());
                window->ShowPicture(HintLine(editor.Width(), hint), 0, editor.Height());
            }
            pollfd fd{window->EventFd(), POLLIN, 0};
            poll(&fd, 1, int(std::max<std::int64_t>(nextIdle - TickCount(), 0)));
        }
    }
    std::printf("editor hidden and its instance destroyed\n");
    return 0;
}

int RunEditor(const Arguments& args) {
    // A test or a script reads the lines as they come.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string screenshot = args.Value("--screenshot");
    if (args.Has("--screenshot") && screenshot.empty())
        throw UsageError("--screenshot needs a file name");
    const std::string menu = args.Value("--menu");
    if (args.Has("--menu") && menu.empty()) throw UsageError("--menu needs a control's name");
    if (!menu.empty() && screenshot.empty()) throw UsageError("--menu goes with --screenshot");
    if (!menu.empty()) return MenuScreenshot(screenshot, args.PluginPath(), args.Trace(), menu);
    if (!screenshot.empty()) return Screenshot(screenshot, args.PluginPath(), args.Trace());
    const std::string text = args.Value("--seconds", "0");
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 86400))
        throw UsageError("--seconds takes 0..86400, not '" + text + "'");
    return Live(seconds, args.PluginPath(), args.Trace());
}

} // namespace

extern const Command kEditorCommand = {
    .name = "editor",
    .summary = "the plug-in's editor in a host window, or drawn into a PNG",
    .description =
        "Opens a host window on the X display and shows the plug-in's editor in it as a host "
        "does: message 0 with the window as the parent, IdleNotify a hundred times a second, "
        "the plug-in's hints on a line under the editor, and the keys the editor passes on to "
        "the window printed. Closing the window hides the editor and destroys the instance.",
    .options =
        {
            {"--screenshot", "FILE.png",
             "draw the window into a PNG file instead, without a display: the plug-in runs "
             "headless and its editor comes through the preview message"},
            {"--menu", "CONTROL",
             "with --screenshot: the picture shows the menu of CONTROL (Type, Frequency, Q, Gain "
             "or Center) open over the editor, right-clicked with real input and taken from the "
             "X display (a private Xvfb when DISPLAY is not set); under a compositing manager "
             "the menu's shadow blends over the editor"},
            {"--seconds", "S", "close the live window after S seconds (default 0: stay open)"},
        },
    .globals = kPluginOption | kTraceOption,
    .run = RunEditor,
};

} // namespace tandem::host

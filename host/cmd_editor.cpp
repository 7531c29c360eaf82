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

#include <poll.h>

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

int Live(double seconds, const std::string& pluginPath, bool trace) {
    auto window = HostWindow::Open(419, 105 + kHintLineHeight, "tandem-host editor");
    if (!window) {
        std::fprintf(stderr, "tandem-host editor: no X display (set DISPLAY, or use --screenshot "
                             "FILE.png)\n");
        return 1;
    }
    const PluginModule plugin(pluginPath);
    ReferenceHost host({.mainWindow = static_cast<TandemWindow>(window->Id()),
                        .catalogueFolder = CatalogueFolder(),
                        .trace = trace,
                        .quiet = true});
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
    if (!screenshot.empty()) return Screenshot(screenshot, args.PluginPath(), args.Trace());
    return Live(LiveSeconds(args), args.PluginPath(), args.Trace());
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
            kLiveSecondsOption,
        },
    .globals = kPluginOption | kTraceOption,
    .run = RunEditor,
};

} // namespace tandem::host

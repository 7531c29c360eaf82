// tandem-host editor: the plug-in's editor in a window of the host, as a host application
// shows it: message 0 with the host's window as the parent, IdleNotify a hundred times a
// second while it shows, the plug-in's hints (operation 2) on a line under it and its status
// texts (message 22) on a line below that, the parameter changes it reports and the keys it
// passes on printed, and the instance playing a looped signal on an audio thread of the
// host's; then hidden (message 0 with 0) and the instance destroyed. With --screenshot
// FILE.png the window is drawn without a display, title bar included: the plug-in runs
// headless and its panel comes through the preview message. The host's title bar and lines
// follow the density the editor was laid out for.
#include "host/audio_output.h"
#include "host/commands.h"
#include "host/editor_audio.h"
#include "host/environment.h"
#include "host/host_object.h"
#include "host/host_window.h"
#include "host/memory_stream.h"
#include "host/pixel_font.h"
#include "host/plugin_module.h"
#include "host/png_writer.h"
#include "host/private_display.h"
#include "host/render_job.h"
#include "host/setting_options.h"
#include "platform/clock.h"
#include "plugin/factory_presets.h"
#include "plugin/params.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tandem::host {

namespace {

constexpr std::uint32_t kHostColor = 0xFF3C4048, kTitleColor = 0xFF262A30, kTextColor = 0xFFD0D8E0,
                        kStatusColor = 0xFF9AA4B0;
constexpr std::int64_t kIdleIntervalMs = 10; // IdleNotify at 100 Hz
const char* const kNoHint = "hints of the editor appear here";
const char* const kNoStatus = "status of the plug-in";

struct EditorOptions {
    std::string pluginPath;
    bool trace = false;
    std::string screenshot;
    int dpi = 0; // 0: the display's
    double seconds = 0;
    std::string state;
    const FactoryPreset* preset = nullptr; // applied after the state
    std::string automation;
    std::string signal = "noise";
    double rate = 44100;
    bool play = false;
    std::string menu; // with a screenshot: the control whose menu shows
};

// The plug-in's instance with its editor shown; hidden and destroyed when it goes.
class ShownEditor {
public:
    ShownEditor(const PluginModule& plugin, ReferenceHost& host, TandemWindow parent,
                const EditorOptions& options) {
        plug_ = plugin.Create(host.Object(), 1);
        if (plug_ == nullptr) throw std::runtime_error("the plug-in created no instance");
        Dispatch(TANDEM_PLUG_SAMPLE_RATE, 0, std::intptr_t(std::lround(options.rate)));
        // This host prints when a knob is grabbed and released.
        Dispatch(TANDEM_PLUG_GESTURES, 0, 1);
        if (!options.state.empty()) LoadState(options.state);
        if (options.preset != nullptr) LoadPreset(*options.preset);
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

    TandemPlug* Plug() const { return plug_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    TandemWindow Handle() const { return plug_->EditorHandle; }
    std::string Name() const {
        const TandemPlugInfo* info = plug_->Info;
        return info && info->FullName ? info->FullName : "plug-in";
    }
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
    void LoadState(const std::string& path) {
        try {
            ApplyState(plug_, ReadBytes(path), path, true);
        } catch (...) {
            Close();
            throw;
        }
    }
    void LoadPreset(const FactoryPreset& preset) {
        const auto record = FactoryPresetRecord(preset);
        try {
            ApplyState(plug_, {record.begin(), record.end()},
                       std::string("the preset ") + preset.name, false);
        } catch (...) {
            Close();
            throw;
        }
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

// The text a host shows: the format codes ("^b", "^a", "^." with its letter) only style the
// text, so they are left out; a hint of codes alone (the Q gauge's) reads as none.
std::string Readable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size()) {
            i += text[i + 1] == '.' && i + 2 < text.size() ? 2 : 1;
            continue;
        }
        out += text[i];
    }
    return out.empty() ? "(none)" : out;
}

// The editor's panel is 419 pixels wide at 96 dpi; the density it was laid out for is what the
// host's own lines follow, in the steps the plug-in scales by (quarters, halves from 2 on).
constexpr int kPanelWidth96 = 419, kPanelHeight96 = 105;
double ChromeScale(int editorWidth) {
    const double s = double(editorWidth) / kPanelWidth96;
    return std::max(1.0, s >= 2 ? std::round(s * 2) / 2 : std::round(s * 4) / 4);
}

// Says once when the editor came out at another density than --dpi asked for (the plug-in
// limits the density to what the desktop's height leaves room for).
void NoteDensity(int askedDpi, int editorWidth) {
    if (askedDpi <= 0) return;
    const double asked = ChromeScale(int(std::lround(kPanelWidth96 * askedDpi / 96.0)));
    const double laid = ChromeScale(editorWidth);
    if (laid != asked)
        std::fprintf(stderr,
                     "tandem-host editor: the plug-in laid its editor out for %d dpi, not the %d "
                     "asked for (it keeps to the desktop's height x 96 / 512)\n",
                     int(std::lround(laid * 96)), int(std::lround(asked * 96)));
}

// The lines the host draws around the editor, at `scale` (the density over 96 dpi).
class HostLines {
public:
    explicit HostLines(double scale) : scale_(scale) {}

    int LineHeight() const { return Scaled(20); }
    int TitleHeight() const { return Scaled(24); }
    // The host's window: the editor over the two lines (the title bar is the window
    // manager's, or drawn into a picture).
    int WindowHeight(int editorHeight) const { return editorHeight + 2 * LineHeight(); }

    // The calls since the last look: hints and status texts kept, parameter changes printed
    // (and every line when `print`); true when a line changed.
    bool Take(ReferenceHost& host, bool print) {
        bool changed = false;
        for (const HostCall& call : host.Calls()) {
            if (call.kind == HostCall::Kind::ShowHint) {
                hint_ = call.text;
                changed = true;
                if (print) std::printf("hint: %s\n", Readable(call.text).c_str());
            } else if (call.kind == HostCall::Kind::Dispatch && call.id == TANDEM_HOST_STATUS) {
                status_ = call.text;
                changed = true;
                if (print) std::printf("status: %s\n", Readable(call.text).c_str());
            } else if (call.kind == HostCall::Kind::ParamChanged && print) {
                const bool known = call.id >= 0 && call.id < kParamCount;
                std::printf("param changed: %s = %ld\n",
                            known ? kParams[call.id].name : std::to_string(call.id).c_str(),
                            long(call.value));
            }
        }
        host.ClearCalls();
        return changed;
    }

    PixelImage Title(int width, const std::string& name) const {
        PixelImage bar(width, TitleHeight(), kTitleColor);
        DrawText(bar, Scaled(8), (TitleHeight() - TextHeight(scale_)) / 2, name, kTextColor,
                 scale_);
        return bar;
    }
    PixelImage Hint(int width) const {
        return Line(width, hint_.empty() ? kNoHint : "hint: " + Readable(hint_), kTextColor);
    }
    const std::string& StatusText() const { return status_; }
    PixelImage Status(int width) const {
        return Line(width, status_.empty() ? kNoStatus : "status: " + Readable(status_),
                    kStatusColor);
    }

private:
    PixelImage Line(int width, const std::string& text, std::uint32_t color) const {
        PixelImage line(width, LineHeight(), kHostColor);
        DrawText(line, Scaled(6), (LineHeight() - TextHeight(scale_)) / 2, text, color, scale_);
        return line;
    }
    int Scaled(int pixels96) const { return int(std::lround(pixels96 * scale_)); }

    double scale_;
    std::string hint_, status_;
};

// The host window around a shown editor: titled with the plug-in's name, the editor over the
// hint and status lines; `above` pixels over it kept on the screen as well.
void ShowInWindow(HostWindow& window, const ShownEditor& editor, HostLines& lines,
                  ReferenceHost& host, int above = 0) {
    const int w = editor.Width(), h = editor.Height();
    window.SetTitle(editor.Name());
    window.Resize(w, lines.WindowHeight(h), above);
    lines.Take(host, true);
    window.ShowPicture(lines.Hint(w), 0, h);
    window.ShowPicture(lines.Status(w), 0, h + lines.LineHeight());
}

void Paste(PixelImage& into, const PixelImage& piece, int top) {
    for (int y = 0; y < piece.height && top + y < into.height; ++y)
        std::copy_n(&piece.pixels[std::size_t(y) * piece.width], std::min(piece.width, into.width),
                    &into.pixels[std::size_t(top + y) * into.width]);
}

// Makes the plug-in's window system headless: before the library is loaded, and `dpi` (0: the
// default) before its first instance is made.
void PrepareHeadlessEditor(int dpi) {
    // No display: the plug-in's window system is headless, and a host's window handle is
    // all it gets to embed into. The density is the one asked for.
    SetEnvironment("TANDEM_HEADLESS", "1");
    if (dpi) SetEnvironment("TANDEM_SCREEN_PPI", std::to_string(dpi));
}

// An instance's editor shown in a host window of the headless window system (on the saved state
// `state` and then the factory preset `preset`, each if given, laid out for `dpi`, 0: the default),
// and the window (title bar, editor, hint and status lines) written to `png`, and the status line's
// text in `status`; false with a reason in `error`.
bool DrawEditorWindow(const PluginModule& plugin, const std::string& png, const std::string& state,
                      const FactoryPreset* preset, int dpi, bool trace, std::string* status,
                      std::string* error) {
    try {
        ReferenceHost host({.catalogueFolder = CatalogueFolder(), .trace = trace, .quiet = true});
        EditorOptions options;
        options.state = state;
        options.preset = preset;
        constexpr TandemWindow kHostWindow = 0x7E57;
        ShownEditor editor(plugin, host, kHostWindow, options);
        // Until the panel settles (knobs moved by a loaded state finish their smoothing): the
        // same picture across a few of the animation's frames.
        constexpr std::int64_t kStillMs = 50, kLongestMs = 3000;
        PixelImage panel = editor.Preview();
        const std::int64_t start = TickCount();
        std::int64_t still = start;
        while (TickCount() - still < kStillMs && TickCount() - start < kLongestMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleIntervalMs));
            editor.Idle();
            PixelImage next = editor.Preview();
            if (next.pixels != panel.pixels) {
                panel = std::move(next);
                still = TickCount();
            }
        }
        NoteDensity(dpi, editor.Width());
        HostLines lines(ChromeScale(editor.Width()));
        lines.Take(host, false);
        if (status) *status = lines.StatusText();
        const int w = editor.Width();
        PixelImage window(w, lines.TitleHeight() + lines.WindowHeight(editor.Height()), kHostColor);
        Paste(window, lines.Title(w, editor.Name()), 0);
        Paste(window, panel, lines.TitleHeight());
        Paste(window, lines.Hint(w), lines.TitleHeight() + editor.Height());
        Paste(window, lines.Status(w), lines.TitleHeight() + editor.Height() + lines.LineHeight());
        return WritePng(png, window, error);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

int Screenshot(const EditorOptions& options) {
    PrepareHeadlessEditor(options.dpi);
    const PluginModule plugin(options.pluginPath);
    std::string status, error;
    if (!DrawEditorWindow(plugin, options.screenshot, options.state, options.preset, options.dpi,
                          options.trace, &status, &error))
        throw std::runtime_error(error);
    std::printf("editor drawn to %s: the window with its title bar, the editor, the hint and "
                "status lines\n",
                options.screenshot.c_str());
    // What the picture's status line says (a degraded editor tells there), for a reader of
    // the terminal too.
    if (!status.empty()) std::printf("status: %s\n", Readable(status).c_str());
    return 0;
}

// Where a user right-clicks the editor's controls: their centres in 96-dpi pixels of the
// panel (the editor's fixed layout).
struct ControlSpot {
    const char* name;
    int x, y;
};
constexpr ControlSpot kControlSpots[] = {
    {"Type", 30, 28}, {"Frequency", 195, 28}, {"Freq", 195, 28},
    {"Q", 30, 78},    {"Gain", 195, 78},      {"Center", 360, 36},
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

// The editor in a host window with the menu of one of its controls open, taken from the
// screen: the menu is a window of its own over the editor, so the picture comes from an X
// server (the display's, which shows a compositing manager's blending, or a private one).
// The right-click is real input; the host takes the picture once the menu has settled, and
// closes the menu with Escape: from its own loop, which goes on while the menu is open
// (stepped by IdleNotify), or from the idle message the plug-in's menu loop sends where the
// menu has a modal loop of its own. The picture holds the whole window as the plain
// screenshot draws it, the host's title bar included, and the menu wherever it reaches.
int MenuScreenshot(const EditorOptions& options) {
    const std::string& path = options.screenshot;
    const ControlSpot* spot = FindSpot(options.menu);
    if (!spot)
        throw UsageError("--menu takes Type, Frequency, Q, Gain or Center, not '" + options.menu +
                         "'");
    const std::unique_ptr<PrivateDisplay> own = StartPrivateDisplayIfNone();
    ClearEnvironment("TANDEM_HEADLESS");
    if (options.dpi) SetEnvironment("TANDEM_SCREEN_PPI", std::to_string(options.dpi));
    auto window = HostWindow::Open(kPanelWidth96, kPanelHeight96 + 40, "tandem-host editor");
    if (!window) throw std::runtime_error("the display could not be opened");

    enum class Phase { Showing, Clicked, Taken } phase = Phase::Showing;
    PixelImage picture, last;
    Rect area;
    std::vector<Rect> menus; // the menu's windows on the picture
    std::int64_t stillSince = 0;
    // The menu has settled (opening and fades done) once the screen shows the same picture
    // for a few frames.
    constexpr std::int64_t kStillMs = 80;
    const auto onIdle = [&] {
        if (phase != Phase::Clicked) return;
        const std::vector<Rect> popups = window->PopupWindows();
        if (popups.empty()) return;
        Rect now = area;
        for (const Rect& r : popups)
            now = Union(now, r);
        PixelImage grab = window->GrabScreen(now);
        if (grab.pixels.empty()) return;
        if (grab.width != last.width || grab.height != last.height || grab.pixels != last.pixels) {
            last = std::move(grab);
            stillSince = TickCount();
            return;
        }
        if (TickCount() - stillSince < kStillMs) return;
        picture = std::move(last);
        area = now;
        menus = popups;
        phase = Phase::Taken;
        window->FakeKey("Escape");
    };
    const PluginModule plugin(options.pluginPath);
    ReferenceHost host({.mainWindow = static_cast<TandemWindow>(window->Id()),
                        .catalogueFolder = CatalogueFolder(),
                        .trace = options.trace,
                        .quiet = true,
                        .onIdle = onIdle});
    int entries = 0;
    Rect titleArea;
    std::string name;
    double scale = 1;
    {
        ShownEditor editor(plugin, host, static_cast<TandemWindow>(window->Id()), options);
        name = editor.Name();
        NoteDensity(options.dpi, editor.Width());
        scale = ChromeScale(editor.Width());
        HostLines lines(scale);
        const int w = editor.Width(), h = editor.Height();
        // Room above the window for the title bar the picture gets.
        ShowInWindow(*window, editor, lines, host, lines.TitleHeight());
        // The host's loop for at most `ms`, or until `done`.
        const auto idleFor = [&](std::int64_t ms, const std::function<bool()>& done) {
            const std::int64_t until = TickCount() + ms;
            while (TickCount() < until && !(done && done())) {
                window->Poll();
                editor.Idle();
                onIdle();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        // Until the window shows the whole editor and its lines, still.
        Point o = window->ScreenOrigin();
        PixelImage shown;
        std::int64_t still = TickCount();
        idleFor(5000, [&] {
            o = window->ScreenOrigin();
            PixelImage now = window->GrabScreen({o.x, o.y, o.x + w, o.y + lines.WindowHeight(h)});
            if (now.width != w || now.pixels != shown.pixels) {
                shown = std::move(now);
                still = TickCount();
            }
            return TickCount() - still >= kStillMs;
        });
        titleArea = {o.x, o.y - lines.TitleHeight(), o.x + w, o.y};
        area = {o.x, titleArea.top, o.x + w, o.y + lines.WindowHeight(h)};
        phase = Phase::Clicked;
        if (!window->FakeClick(o.x + int(spot->x * scale + 0.5), o.y + int(spot->y * scale + 0.5),
                               3))
            throw std::runtime_error("the display cannot fake input");
        idleFor(10000, [&] { return phase == Phase::Taken; });
        idleFor(100, nullptr);
        for (const HostCall& call : host.Calls())
            if (call.kind == HostCall::Kind::Dispatch && call.id == TANDEM_HOST_MENU_ENTRY &&
                !call.text.empty())
                ++entries;
    }
    if (phase != Phase::Taken || picture.pixels.empty())
        throw std::runtime_error("the " + std::string(spot->name) + " control's menu did not open");
    // The title bar over the window, except where the menu's windows lie over it.
    const PixelImage title = HostLines(scale).Title(titleArea.Width(), name);
    for (int y = 0; y < title.height; ++y)
        for (int x = 0; x < title.width; ++x) {
            const Point at{titleArea.left + x, titleArea.top + y};
            const int px = at.x - area.left, py = at.y - area.top;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
            if (std::any_of(menus.begin(), menus.end(),
                            [&](const Rect& r) { return r.Contains(at); }))
                continue;
            picture.pixels[std::size_t(py) * picture.width + px] =
                title.pixels[std::size_t(y) * title.width + x];
        }
    std::string error;
    if (!WritePng(path, picture, &error)) throw std::runtime_error(error);
    std::printf("editor drawn to %s with the %s menu open: %d x %d, %d host entries\n",
                path.c_str(), spot->name, picture.width, picture.height, entries);
    return 0;
}

int Live(const EditorOptions& options) {
    if (options.dpi) SetEnvironment("TANDEM_SCREEN_PPI", std::to_string(options.dpi));
    const std::vector<AutomationPoint> automation = options.automation.empty()
                                                        ? std::vector<AutomationPoint>{}
                                                        : ReadAutomation(options.automation);
    // Half a second of signal, a whole number of blocks long.
    constexpr int kBlock = 512;
    const double loopFrames = std::max(1.0, std::round(0.5 * options.rate / kBlock)) * kBlock;
    Audio loop = GenerateSignal(options.signal, loopFrames / options.rate, options.rate);
    // --play asks for sound: without a device the command fails before any window opens.
    std::unique_ptr<AudioOutput> output;
    if (options.play) {
        std::string reason;
        output = AudioOutput::Open(options.rate, reason);
        if (!output) {
            std::fprintf(stderr, "tandem-host editor: no audio output: %s did not open (%s)\n",
                         AudioOutput::DeviceName().c_str(), reason.c_str());
            return 1;
        }
    }
    auto window = HostWindow::Open(kPanelWidth96, kPanelHeight96 + 40, "tandem-host editor");
    if (!window) {
        std::fprintf(stderr, "tandem-host editor: no display for a window (set DISPLAY, or use "
                             "--screenshot FILE.png)\n");
        return 1;
    }
    const PluginModule plugin(options.pluginPath);
    // While a menu of the plug-in runs its loop, the host's window still handles its events.
    ReferenceHost host({.mainWindow = static_cast<TandemWindow>(window->Id()),
                        .catalogueFolder = CatalogueFolder(),
                        .trace = options.trace,
                        .quiet = true,
                        .onIdle = [&] { window->Poll(); }});
    {
        ShownEditor editor(plugin, host, static_cast<TandemWindow>(window->Id()), options);
        NoteDensity(options.dpi, editor.Width());
        HostLines lines(ChromeScale(editor.Width()));
        const int w = editor.Width(), h = editor.Height();
        ShowInWindow(*window, editor, lines, host);
        std::printf("editor shown: a %d x %d panel (window 0x%lX) in the host window 0x%lX\n", w, h,
                    static_cast<unsigned long>(editor.Handle()), window->Id());

        EditorAudio audio(editor.Plug(), std::move(loop), kBlock, std::move(output));
        audio.Start();
        std::unique_ptr<AutomationPlayer> player;
        if (!automation.empty())
            player = std::make_unique<AutomationPlayer>(editor.Plug(), automation, audio);
        std::printf("audio: %s %s at %g Hz; move, click and type in the editor; close the "
                    "window to end\n",
                    audio.Playing() ? "playing" : "rendering", options.signal.c_str(),
                    options.rate);

        const std::int64_t until =
            options.seconds > 0 ? TickCount() + std::int64_t(options.seconds * 1000) : 0;
        std::int64_t nextIdle = TickCount();
        double shownLevel = std::nan("");
        std::size_t played = 0;
        while (window->Poll() && (!until || TickCount() < until)) {
            for (const HostWindowKey& k : window->TakeKeys())
                std::printf("host window received key %s\n", k.Describe().c_str());
            if (TickCount() >= nextIdle) {
                editor.Idle();
                nextIdle = TickCount() + kIdleIntervalMs;
            }
            if (lines.Take(host, true)) {
                window->ShowPicture(lines.Hint(w), 0, h);
                window->ShowPicture(lines.Status(w), 0, h + lines.LineHeight());
            }
            // What the audio does, when it changed audibly.
            const double level = audio.LevelDb();
            if (std::isfinite(level) && !(std::fabs(level - shownLevel) < 0.05)) {
                std::printf("audio: level %.1f dBFS\n", level);
                shownLevel = level;
            }
            if (player && player->Played() != played) {
                played = player->Played();
                std::printf("automation: %zu of %zu points played\n", played, automation.size());
            }
            window->Wait(int(std::max<std::int64_t>(nextIdle - TickCount(), 0)));
        }
        player.reset();
        audio.Stop();
    }
    std::printf("editor hidden and its instance destroyed\n");
    return 0;
}

double NumberOption(const Arguments& args, const char* name, const std::string& fallback,
                    double min, double max) {
    const std::string text = args.Value(name, fallback);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v >= min && v <= max))
        throw UsageError(std::string(name) + " takes " + std::to_string(long(min)) + ".." +
                         std::to_string(long(max)) + ", not '" + text + "'");
    return v;
}

int RunEditor(const Arguments& args) {
    // A test or a script reads the lines as they come.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    EditorOptions o;
    o.pluginPath = args.PluginPath();
    o.trace = args.Trace();
    o.screenshot = args.Value("--screenshot");
    if (args.Has("--screenshot") && o.screenshot.empty())
        throw UsageError("--screenshot needs a file name");
    if (args.Has("--dpi")) {
        const double dpi = NumberOption(args, "--dpi", "96", 96, 384);
        if (dpi != std::floor(dpi)) throw UsageError("--dpi takes a whole number");
        o.dpi = int(dpi);
    }
    o.seconds = LiveSeconds(args);
    o.state = args.Value("--state");
    o.preset = PresetOption(args);
    o.automation = args.Value("--automation");
    o.signal = args.Value("--signal", "noise");
    o.rate = NumberOption(args, "--rate", "44100", 8000, 384000);
    o.play = args.Has("--play");
    o.menu = args.Value("--menu");
    if (args.Has("--menu") && o.menu.empty()) throw UsageError("--menu needs a control's name");
    if (!o.menu.empty() && o.screenshot.empty()) throw UsageError("--menu goes with --screenshot");
    if (!o.screenshot.empty()) {
        if (!o.automation.empty() || o.play)
            throw UsageError("--automation and --play need the live window, not --screenshot");
        return o.menu.empty() ? Screenshot(o) : MenuScreenshot(o);
    }
    return Live(o);
}

} // namespace

extern const Command kEditorCommand = {
    .name = "editor",
    .summary = "the plug-in's editor in a host window, or drawn into a PNG",
    .description =
        "Opens a host window on the display, titled with the plug-in's name, and shows the "
        "plug-in's editor in it as a host does: message 0 with the window as the parent, "
        "IdleNotify a hundred times a second, the plug-in's hints on a line under the editor "
        "and its status texts on a line below. Meanwhile an audio thread of the host runs the "
        "instance over a looped generated signal in real time. Parameter changes, hints, status "
        "texts, the audio's level and the keys the editor passes on are printed. Closing the "
        "window hides the editor and destroys the instance.",
    .options =
        {
            {"--screenshot", "FILE.png",
             "draw the window (title bar, editor, hint and status lines) into a PNG file "
             "instead, without a display: the plug-in runs headless and its editor comes "
             "through the preview message"},
            {"--menu", "CONTROL",
             "with --screenshot: the picture shows the whole window, title bar included, with "
             "the menu of CONTROL (Type, Frequency, Q, Gain or Center) open over it, "
             "right-clicked with real input and taken from the screen (on Linux the X display's, "
             "a private Xvfb when DISPLAY is not set); where the display composes, the menu's "
             "shadow blends over the editor"},
            {"--dpi", "N",
             "the display density the plug-in lays its editor out for, 96..384; the host's "
             "title bar and lines grow with it"},
            {"--state", "FILE", "a saved state, loaded before the editor opens"},
            kPresetOption,
            {"--automation", "FILE.csv",
             "rows frame,parameter,value played into the instance from a thread of the host's "
             "when the audio reaches each frame (live window only)"},
            {"--signal", "KIND", "the looped signal: noise (default), sine:HZ, impulse or sweep"},
            {"--rate", "HZ", "the sample rate, 8000..384000 (default 44100)"},
            {"--play", nullptr,
             "play the audio through the default audio device (ALSA's \"default\" on Linux); "
             "without a device that opens the command fails (exit 1) before the window opens. "
             "Without --play the audio is rendered in real time and not played"},
            kLiveSecondsOption,
        },
    .globals = kPluginOption | kTraceOption,
    .run = RunEditor,
};

} // namespace tandem::host

// tandem-host.exe editor under Wine on a display of the test's own: the plug-in's editor in
// a real system window inside the host's, driven with xdotool as a user would: a drag of the
// Freq knob and a wheel notch over Gain reach the host as parameter changes, the pointer
// brings the hints, a right click opens a knob's menu that takes the keys and closes on a
// choice or Escape, and the keys the editor does not take come back to the host's window.
// What the Windows build draws, on the screen and in the host's screenshots, is what the
// Linux build draws, but for the text (the two glyph paths, see text_compare_test.cpp).
#include "tests/support/child_program.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using tandem::test::ChildProgram;

tandem::test::CommandResult Execute(const std::string& command) {
    return tandem::test::RunCommand(command, true);
}

// A virtual X server for this test alone.
class PrivateDisplay {
public:
    PrivateDisplay() {
        // Wine's desktop process belongs to the display its server first met: the server of
        // the test's prefix (whose window tests run one at a time) starts afresh on this one.
        Execute("WINEPREFIX=" TANDEM_WIN32_DIR "/wineprefix-desktop wineserver -k");
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[32] = {};
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 30000) > 0) {
            const ssize_t n = read(fds[0], number, sizeof number - 1);
            if (n > 0) name_ = ":" + std::string(number, std::size_t(n - 1));
        }
        close(fds[0]);
        display_ = name_.empty() ? nullptr : XOpenDisplay(name_.c_str());
    }
    ~PrivateDisplay() {
        if (display_) XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Display* Get() const { return display_; }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

// tandem-host.exe editor under Wine on `display`, its output read line by line.
class WineEditor : public ChildProgram {
public:
    explicit WineEditor(const std::string& display, const std::string& options = "")
        : ChildProgram("DISPLAY=" + display +
                       " TANDEM_WINE_DESKTOP=1 " TANDEM_WINE_RUN
                       " tandem-host.exe editor --seconds 60 " +
                       options),
          display_(display) {}
    bool WaitFor(const std::string& prefix, std::string* line = nullptr, int ms = 30000) {
        return ChildProgram::WaitFor(prefix, line, ms);
    }

    // Input as a user gives it, through xdotool on the editor's display.
    bool Xdotool(const std::string& arguments) const {
        return Execute("DISPLAY=" + display_ + " xdotool " + arguments).exitCode == 0;
    }
    bool MoveTo(int x, int y) const {
        return Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
    }
    // A click, then a moment as a user's hand takes to the keyboard: the plug-in takes the
    // focus when the host's loop has brought the click to it, and keys typed faster than
    // that would still go to the window that had it.
    bool Click(int x, int y, int button = 1) const {
        const bool done = MoveTo(x, y) && Xdotool("click " + std::to_string(button));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return done;
    }
    // A press at (x, y), `steps` moves of (dx, dy) each, a release.
    bool Drag(int x, int y, int dx, int dy, int steps) const {
        bool done = MoveTo(x, y) && Xdotool("mousedown 1");
        for (int i = 0; done && i < steps; ++i)
            done =
                Xdotool("mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy));
        return Xdotool("mouseup 1") && done;
    }
    bool Key(const std::string& keys) const { return Xdotool("key " + keys); }

private:
    std::string display_;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB
    std::uint32_t At(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
};

Picture GrabScreen(Display* d) {
    Picture p;
    const int screen = DefaultScreen(d);
    p.width = DisplayWidth(d, screen);
    p.height = DisplayHeight(d, screen);
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(p.width), unsigned(p.height),
                            AllPlanes, ZPixmap);
    if (!img) return {};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.rgb.push_back(std::uint32_t(XGetPixel(img, x, y)) & 0xFFFFFF);
    XDestroyImage(img);
    return p;
}

Picture ReadPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return p;
    p.width = int(image.width);
    p.height = int(image.height);
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        p.rgb.push_back(std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 |
                        bytes[i + 2]);
    return p;
}

// How a part of one picture differs from a part of another: the pixels with a differing
// channel, the largest channel difference, and the largest after a 3x3 box blur of both.
// Text drawn along the two glyph paths moves ink by less than a pixel, which the blur keeps
// small; a glyph or a line missing or moved, or any other part drawn otherwise, stays large.
struct Difference {
    int pixels = 0, worst = 0, blurredWorst = 0;
};
std::ostream& operator<<(std::ostream& out, const Difference& d) {
    return out << d.pixels << " pixels differ, by at most " << d.worst << ", blurred by "
               << d.blurredWorst;
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

Difference Compare(const Picture& a, int ax, int ay, const Picture& b, int bx, int by,
                   const Area& area) {
    Difference d;
    const auto channel = [](std::uint32_t rgb, int c) { return int(rgb >> (8 * c) & 0xFF); };
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            int most = 0, blurred = 0;
            for (int c = 0; c < 3; ++c) {
                most = std::max(most, std::abs(channel(a.At(ax + x, ay + y), c) -
                                               channel(b.At(bx + x, by + y), c)));
                if (x == area.x || y == area.y || x + 1 == area.x + area.width ||
                    y + 1 == area.y + area.height)
                    continue;
                int sum = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        sum += channel(a.At(ax + x + i, ay + y + j), c) -
                               channel(b.At(bx + x + i, by + y + j), c);
                blurred = std::max(blurred, std::abs(sum) / 9);
            }
            d.pixels += most != 0;
            d.worst = std::max(d.worst, most);
            d.blurredWorst = std::max(d.blurredWorst, blurred);
        }
    return d;
}

// The bounds both builds keep: text drawn along the two glyph paths differs in the edges of
// its strokes (measured: by at most 59, blurred by at most 23, in 2% of the editor's pixels
// and 10% of the menu's, which is mostly text). A part drawn otherwise, a glyph missing or
// the picture moved by a pixel leaves more than that after the blur.
void ExpectLikeLinux(const Difference& d, int area, const char* what) {
    std::printf("%s: %s\n", what, (std::ostringstream() << d).str().c_str());
    EXPECT_LE(d.pixels, area / 6) << what << ": " << d;
    EXPECT_LE(d.worst, 96) << what << ": " << d;
    EXPECT_LE(d.blurredWorst, 40) << what << ": " << d;
}

// Where a part of `picture` (its `patch`) shows on the screen exactly: the screen position of
// the patch's corner, or (-1, -1).
std::pair<int, int> Locate(const Picture& screen, const Picture& picture, const Area& patch) {
    for (int y = 0; y + patch.height <= screen.height; ++y)
        for (int x = 0; x + patch.width <= screen.width; ++x) {
            bool same = true;
            for (int j = 0; same && j < patch.height; ++j)
                for (int i = 0; same && i < patch.width; ++i)
                    same = screen.At(x + i, y + j) == picture.At(patch.x + i, patch.y + j);
            if (same) return {x, y};
        }
    return {-1, -1};
}

// The viewable top-level windows of the display.
std::vector<::Window> Viewable(Display* d) {
    std::vector<::Window> out;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width > 1 &&
            a.height > 1)
            out.push_back(children[i]);
    }
    if (children) XFree(children);
    return out;
}

// A viewable top-level window that is not among `before`: a popup the plug-in opened (every
// window of Wine's is a top-level X window of its own).
::Window NewWindow(Display* d, const std::vector<::Window>& before) {
    for (::Window w : Viewable(d))
        if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    return 0;
}

int Luma(std::uint32_t rgb) {
    return int(((rgb >> 16) & 0xFF) * 3 + ((rgb >> 8) & 0xFF) * 6 + (rgb & 0xFF)) / 10;
}

bool Until(const std::function<bool()>& done, int ms = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

// The Linux host's screenshot: the host's window with a title bar of this height over the
// editor and its two lines, 40 pixels high.
constexpr int kTitleBar = 24, kLines = 40;

// The editor open under Wine on a display of its own, its panel found on the screen.
class WineEditorTest : public ::testing::Test {
protected:
    void Open(const std::string& options = "") {
        ASSERT_NE(display_.Get(), nullptr) << "Xvfb did not start";
        editor_ = std::make_unique<WineEditor>(display_.Name(), options);
        std::string shown;
        ASSERT_TRUE(editor_->WaitFor("editor shown: ", &shown)) << editor_->Output();
        unsigned long panel = 0, host = 0;
        ASSERT_EQ(std::sscanf(shown.c_str(),
                              "editor shown: a %d x %d panel (window 0x%lX) in the host window "
                              "0x%lX",
                              &width_, &height_, &panel, &host),
                  4)
            << shown;
        EXPECT_EQ(width_, 419);
        EXPECT_EQ(height_, 105);
        EXPECT_NE(panel, host);
        // The panel's pixels reached the screen through the system's blits: its Type knob
        // (no text) where the Linux build draws it, pixel for pixel.
        const std::string png = std::string(TANDEM_TEST_OUTPUT) + "/wine-editor-linux.png";
        ASSERT_EQ(Execute(std::string(TANDEM_LINUX_HOST) + " editor --screenshot " + png).exitCode,
                  0);
        linux_ = ReadPng(png);
        ASSERT_EQ(linux_.width, width_);
        const Area knob{10, kTitleBar + 10, 40, 36};
        std::pair<int, int> at{-1, -1};
        ASSERT_TRUE(Until([&] { return (at = Locate(Screen(), linux_, knob)).first >= 0; }))
            << "the panel's Type knob is nowhere on the screen";
        x_ = at.first - knob.x;
        y_ = at.second - knob.y + kTitleBar;
    }
    Picture Screen() const { return GrabScreen(display_.Get()); }
    // A point of the panel, on the screen.
    int X(int x) const { return x_ + x; }
    int Y(int y) const { return y_ + y; }
    // The sum of a part of the panel as the screen shows it.
    std::uint64_t RegionSum(const Area& a) const {
        const Picture p = Screen();
        std::uint64_t sum = 0;
        for (int y = a.y; y < a.y + a.height; ++y)
            for (int x = a.x; x < a.x + a.width; ++x)
                sum = sum * 1099511628211ull + p.At(X(x), Y(y));
        return sum;
    }

    PrivateDisplay display_;
    std::unique_ptr<WineEditor> editor_;
    Picture linux_;
    int width_ = 0, height_ = 0, x_ = 0, y_ = 0;
};

TEST_F(WineEditorTest, KnobsTurnedWithRealInputReachTheHostAndTheHintLine) {
    ASSERT_NO_FATAL_FAILURE(Open());
    WineEditor& editor = *editor_;
    // The window as the Linux build draws it: the panel over the host's two lines.
    ExpectLikeLinux(
        Compare(Screen(), x_, y_, linux_, 0, kTitleBar, {0, 0, width_, height_ + kLines}),
        width_ * (height_ + kLines), "the live window against the Linux screenshot");

    // The pointer over the Freq knob: its name and value on the hint line. A drag of 40
    // pixels up in steps of 2: one value per pixel, from 512 to 552, the read-out following.
    const Area freqLabel{225, 31, 102, 14};
    const std::uint64_t labelBefore = RegionSum(freqLabel);
    ASSERT_TRUE(editor.MoveTo(X(195), Y(28)));
    EXPECT_TRUE(editor.WaitFor("hint: Freq: 1457 Hz")) << editor.Output();
    ASSERT_TRUE(editor.Drag(X(195), Y(28), 0, -2, 20));
    EXPECT_TRUE(editor.WaitFor("param changed: Freq = 552")) << editor.Output();
    const double hz = std::round(159.9 * (std::exp(552.0 / 1024 * std::log(101.0)) - 1) + 10);
    EXPECT_TRUE(editor.WaitFor("hint: Freq: " + std::to_string(int(hz)) + " Hz"))
        << editor.Output();
    EXPECT_TRUE(Until([&] { return RegionSum(freqLabel) != labelBefore; }))
        << "the Freq read-out shows the new value";

    // A wheel notch over Gain: eight values up; the switch's own hint.
    ASSERT_TRUE(editor.MoveTo(X(195), Y(78)));
    EXPECT_TRUE(editor.WaitFor("hint: Gain: 5.8 dB")) << editor.Output();
    ASSERT_TRUE(editor.Xdotool("click 4"));
    EXPECT_TRUE(editor.WaitFor("param changed: Gain = 684")) << editor.Output();
    EXPECT_TRUE(editor.WaitFor("hint: Gain: 6.0 dB")) << editor.Output();
    ASSERT_TRUE(editor.MoveTo(X(360), Y(36)));
    EXPECT_TRUE(editor.WaitFor("hint: Remove DC offset")) << editor.Output();
    // The pointer leaving the panel takes the hint away.
    ASSERT_TRUE(editor.MoveTo(X(width_ + 200), Y(height_ + 200)));
    EXPECT_TRUE(editor.WaitFor("hint: ")) << editor.Output();

    // A click gives the panel the keyboard; a key it does not take comes back to the host's
    // window from the plug-in.
    ASSERT_TRUE(editor.Click(X(250), Y(100)));
    ASSERT_TRUE(editor.Key("shift+F5"));
    EXPECT_TRUE(editor.WaitFor("host window received key shift+F5 (from the plug-in)"))
        << editor.Output();

    // Alt+F4 on the panel: the plug-in passes it on, and the host's window closes, which
    // hides the editor and destroys the instance first.
    ASSERT_TRUE(editor.Click(X(250), Y(100)));
    ASSERT_TRUE(editor.Key("alt+F4"));
    EXPECT_TRUE(editor.WaitFor("editor hidden and its instance destroyed")) << editor.Output();
    EXPECT_EQ(editor.Wait(), 0) << editor.Output();
}

// The keyboard under Wine with real input: a click gives the Freq knob the keys; Up turns it
// as a drag does, Space is the host's, Enter opens the entry and "1k" is 438; after Escape the
// host's window has the keyboard and Up is its own.
TEST_F(WineEditorTest, AClickedKnobTakesItsKeysAndATypedValue) {
    ASSERT_NO_FATAL_FAILURE(Open());
    WineEditor& editor = *editor_;
    ASSERT_TRUE(editor.Click(X(195), Y(28)));
    ASSERT_TRUE(editor.Key("Up"));
    EXPECT_TRUE(editor.WaitFor("param changed: Freq = 520")) << editor.Output();
    ASSERT_TRUE(editor.Key("space"));
    EXPECT_TRUE(editor.WaitFor("host window received key space (from the plug-in)"))
        << editor.Output();
    ASSERT_TRUE(editor.Key("Return"));
    EXPECT_TRUE(editor.WaitFor("hint: Freq: 10 Hz to 16 kHz, or a note")) << editor.Output();
    ASSERT_TRUE(editor.Xdotool("type 1k"));
    ASSERT_TRUE(editor.Key("Return"));
    EXPECT_TRUE(editor.WaitFor("param changed: Freq = 438")) << editor.Output();
    ASSERT_TRUE(editor.Key("Escape"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(editor.Key("Down"));
    EXPECT_TRUE(editor.WaitFor("host window received key Down")) << editor.Output();
    EXPECT_FALSE(editor.WaitFor("param changed: Freq = 430", nullptr, 500)) << editor.Output();
}

// A right click on Gain: the plug-in asks the host for parameter 3's entries and shows them
// in a popup window of its own, which takes the keys: two Downs pass "&Reset" and the
// separator to the host's first entry, and a click on it is message 0 with that entry's id.
// Opened again, Escape closes it and nothing reaches the host.
TEST_F(WineEditorTest, TheGainMenuTakesTheKeysAndItsChoiceReachesTheHost) {
    ASSERT_NO_FATAL_FAILURE(Open("--trace"));
    WineEditor& editor = *editor_;
    Display* d = display_.Get();
    const std::vector<::Window> before = Viewable(d);
    ASSERT_TRUE(editor.Click(X(195), Y(78), 3));
    for (int id = 0; id <= 5; ++id)
        ASSERT_TRUE(editor.WaitFor("tag 1: message 18 (index 3, value " + std::to_string(id) + ")"))
            << "entry " << id << "\n"
            << editor.Output();
    ::Window menu = 0;
    ASSERT_TRUE(Until([&] { return (menu = NewWindow(d, before)) != 0; })) << "no menu window";
    XWindowAttributes at;
    ASSERT_TRUE(XGetWindowAttributes(d, menu, &at));
    EXPECT_GE(at.x, X(195) - 2) << "the menu opens at the pointer";
    EXPECT_GE(at.y, Y(78) - 2) << "the menu opens at the pointer";

    ASSERT_TRUE(editor.Key("Down"));
    ASSERT_TRUE(editor.Key("Down"));
    // The highlighted row: the dark one in the rows' empty right end.
    int top = -1, bottom = -1;
    ASSERT_TRUE(Until([&] {
        const Picture screen = Screen();
        top = bottom = -1;
        for (int row = 3; row < at.height - 3; ++row) {
            if (Luma(screen.At(at.x + at.width - 8, at.y + row)) >= 128) continue;
            if (top < 0) top = row;
            bottom = row;
        }
        return top > 0 && bottom - top > 6;
    })) << "no highlighted row";
    ASSERT_TRUE(editor.Click(at.x + at.width / 2, at.y + (top + bottom) / 2));
    EXPECT_TRUE(editor.WaitFor("menu command: parameter 3, entry 0 \"Edit events\""))
        << editor.Output();
    EXPECT_TRUE(Until([&] { return NewWindow(d, before) == 0; })) << "the menu stays";

    ASSERT_TRUE(editor.Click(X(195), Y(78), 3));
    ASSERT_TRUE(Until([&] { return NewWindow(d, before) != 0; })) << "no menu window";
    ASSERT_TRUE(editor.Key("Escape"));
    EXPECT_TRUE(Until([&] { return NewWindow(d, before) == 0; })) << "Escape left the menu";
    EXPECT_FALSE(editor.WaitFor("menu command", nullptr, 500)) << editor.Output();
}

// The host's --screenshot of both builds: the window drawn without a display, and with
// --menu the Gain menu open over it, taken from the screen (on Linux a private display
// without a compositing manager, under Wine the test's own: both opaque). Below the host's
// window the screen shows through beside the menu, where Wine has drawn its frame of the
// window and the Linux display its black root: there only the menu's columns count.
TEST(WineScreenshots, AreTheLinuxOnesButForTheText) {
    PrivateDisplay display;
    ASSERT_NE(display.Get(), nullptr) << "Xvfb did not start";
    const std::string dir = TANDEM_TEST_OUTPUT;
    std::filesystem::create_directories(dir);
    struct {
        const char* name;
        const char* options;
    } cases[] = {{"editor", ""}, {"menu", " --menu Gain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string linuxPng = dir + "/" + c.name + "-linux.png",
                          windowsPng = dir + "/" + c.name + "-windows.png";
        ASSERT_EQ(Execute("env -u DISPLAY " + std::string(TANDEM_LINUX_HOST) +
                          " editor --screenshot " + linuxPng + c.options)
                      .exitCode,
                  0);
        ASSERT_EQ(Execute("DISPLAY=" + display.Name() + " TANDEM_WINE_DESKTOP=1 " +
                          TANDEM_WINE_RUN +
                          " tandem-host.exe editor --screenshot 'Z:" + windowsPng + "'" + c.options)
                      .exitCode,
                  0);
        const Picture a = ReadPng(linuxPng), b = ReadPng(windowsPng);
        ASSERT_GT(a.width, 0);
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        const bool menu = *c.options != 0;
        // The host's window: all of the picture, or the rows of its title bar and client area.
        const int window = menu ? kTitleBar + 105 + kLines : a.height;
        ExpectLikeLinux(Compare(a, 0, 0, b, 0, 0, {0, 0, a.width, window}), a.width * window,
                        "the window");
        if (!menu) continue;
        // The menu's columns: the light run across a row of it, below the window.
        int left = -1, right = -1;
        for (int x = 0; x < a.width; ++x)
            if (Luma(a.At(x, window + 5)) > 150) {
                if (left < 0) left = x;
                right = x;
            }
        ASSERT_GT(right - left, 60) << "no menu below the window";
        const Area below{left - 1, window, right - left + 3, a.height - window};
        ExpectLikeLinux(Compare(a, 0, 0, b, 0, 0, below), below.width * below.height,
                        "the menu below the window");
    }
}

} // namespace

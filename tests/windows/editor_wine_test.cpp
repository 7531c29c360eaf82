// tandem-host.exe editor under Wine on a display of the test's own: the plug-in's editor in
// a real system window inside the host's, driven with xdotool as a user would, and drawn as
// the Linux build draws it. The screenshots of both builds (the host's --screenshot) are the
// same too.
//
// The editor itself (knobs, menus) is not built yet: what needs it (a drag on Freq that the
// host receives as a parameter change, a right click that opens the knob menu, Escape that
// closes it) goes here with the same helpers once it is (WineEditor::Drag, Click, Key).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    int exitCode = -1;
    std::string output;
};

Result Execute(const std::string& command) {
    Result r;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        r.output.append(buffer, n);
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::erase(r.output, '\r');
    return r;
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
class WineEditor {
public:
    explicit WineEditor(const std::string& display) : display_(display) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("TANDEM_WINE_DESKTOP", "1", 1);
            const std::string command =
                std::string(TANDEM_WINE_RUN) + " tandem-host.exe editor --seconds 60";
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
    }
    ~WineEditor() {
        if (pid_ > 0 && !exited_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    bool WaitFor(const std::string& prefix, std::string* line = nullptr, int ms = 30000) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                std::string one = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                std::erase(one, '\r');
                all_ += one + "\n";
                if (one.rfind(prefix, 0) == 0) {
                    if (line) *line = one;
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, int(left.count())) <= 0) return false;
            char buffer[1024];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending_.append(buffer, std::size_t(n));
        }
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() const { return all_; }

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
    bool Drag(int x, int y, int dx, int dy) const {
        return MoveTo(x, y) && Xdotool("mousedown 1") &&
               Xdotool("mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy)) &&
               Xdotool("mouseup 1");
    }
    bool Key(const std::string& keys) const { return Xdotool("key " + keys); }

private:
    std::string display_;
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string pending_, all_;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB
    std::uint32_t At(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
};

Picture Screen(Display* d) {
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

// The box of the screen's pixels of one colour.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
};
Box BoxOf(const Picture& p, std::uint32_t rgb) {
    Box b;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.At(x, y) == rgb) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

bool Until(const std::function<bool()>& done, int ms = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

constexpr std::uint32_t kPanel = 0x31373B; // the editor's colour, 3880753 as 0x00BBGGRR

TEST(WineEditor, ShowsThePanelInTheHostsWindowAsLinuxDrawsItAndRealInputReachesIt) {
    PrivateDisplay display;
    ASSERT_NE(display.Get(), nullptr) << "Xvfb did not start";
    WineEditor editor(display.Name());
    std::string shown;
    ASSERT_TRUE(editor.WaitFor("editor shown: ", &shown)) << editor.Output();
    int width = 0, height = 0;
    unsigned long panel = 0, host = 0;
    ASSERT_EQ(std::sscanf(shown.c_str(),
                          "editor shown: a %d x %d panel (window 0x%lX) in the host window 0x%lX",
                          &width, &height, &panel, &host),
              4)
        << shown;
    EXPECT_EQ(width, 419);
    EXPECT_EQ(height, 105);
    EXPECT_NE(panel, host);

    // The panel's pixels reached the screen through the system's blits: a box of the
    // editor's colour of the editor's size, the host's hint line under it.
    Box box;
    ASSERT_TRUE(Until([&] {
        box = BoxOf(Screen(display.Get()), kPanel);
        return box.right - box.left == width && box.bottom - box.top == height;
    })) << "panel box "
        << box.left << "," << box.top << " - " << box.right << "," << box.bottom;

    // As the Linux build draws the same window: the panel over the hint line, pixel for pixel.
    const std::string png = std::string(TANDEM_TEST_OUTPUT) + "/wine-editor-linux.png";
    ASSERT_EQ(Execute(std::string(TANDEM_LINUX_HOST) + " editor --screenshot " + png).exitCode, 0);
    const Picture linux = ReadPng(png);
    const Picture live = Screen(display.Get());
    ASSERT_EQ(linux.width, width);
    int differing = 0;
    for (int y = 0; y < linux.height; ++y)
        for (int x = 0; x < linux.width; ++x)
            differing += live.At(box.left + x, box.top + y) != linux.At(x, y);
    EXPECT_EQ(differing, 0) << "pixels of the live window unlike the Linux screenshot";

    // The pointer over the panel: its hint on the host's line. A click gives it the keyboard;
    // a key it does not take comes back to the host's window from the plug-in.
    const int cx = box.left + width / 2, cy = box.top + height / 2;
    ASSERT_TRUE(editor.MoveTo(cx, cy));
    EXPECT_TRUE(editor.WaitFor("hint: Tandem Plain Filter")) << editor.Output();
    ASSERT_TRUE(editor.Click(cx, cy));
    ASSERT_TRUE(editor.Key("shift+F5"));
    EXPECT_TRUE(editor.WaitFor("host window received key shift+F5 (from the plug-in)"))
        << editor.Output();
    // The pointer leaving takes the hint away.
    ASSERT_TRUE(editor.MoveTo(box.right + 200, box.bottom + 200));
    EXPECT_TRUE(editor.WaitFor("hint: ")) << editor.Output();

    // Alt+F4 on the panel: the plug-in passes it on, and the host's window closes, which
    // hides the editor and destroys the instance first.
    ASSERT_TRUE(editor.Click(cx, cy));
    ASSERT_TRUE(editor.Key("alt+F4"));
    EXPECT_TRUE(editor.WaitFor("editor hidden and its instance destroyed")) << editor.Output();
    EXPECT_EQ(editor.Wait(), 0) << editor.Output();
}

TEST(WineEditor, TheScreenshotIsTheLinuxOne) {
    const std::string dir = TANDEM_TEST_OUTPUT;
    std::filesystem::create_directories(dir);
    const std::string linuxPng = dir + "/editor-linux.png",
                      windowsPng = dir + "/editor-windows.png";
    ASSERT_EQ(Execute(std::string(TANDEM_LINUX_HOST) + " editor --screenshot " + linuxPng).exitCode,
              0);
    ASSERT_EQ(Execute(std::string(TANDEM_WINE_RUN) +
                      " tandem-host.exe editor --screenshot 'Z:" + windowsPng + "'")
                  .exitCode,
              0);
    const Picture a = ReadPng(linuxPng), b = ReadPng(windowsPng);
    ASSERT_GT(a.width, 0);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // Exactly: nothing of the panel is drawn by a system's own code yet. Text of the editor
    // will differ by the glyph path (see text_compare_test.cpp for the bounds there).
    EXPECT_EQ(a.rgb, b.rgb);
}

} // namespace

// tandem-host editor on the test command's X server: the plug-in's editor inside the host's
// window, and real input (XTest) on it: a drag of the Freq knob and a wheel notch over Gain
// reach the host as parameter changes with the values the knobs' speeds give, the read-outs
// and the rendered audio follow, the pointer brings each control's hint to the host's hint
// line, and the keys the editor does not take come back to the host's window.
#include "platform/clock.h"
#include "platform/x11/x11.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tandem::test {
namespace {

// tandem-host editor running, its output read line by line.
class LiveEditor {
public:
    explicit LiveEditor(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {TANDEM_HOST_PATH, "editor", "--seconds", "60"});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            execv(TANDEM_HOST_PATH, argv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
    }
    ~LiveEditor() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    // Reads until a line starting with `prefix` came (true), or the time ran out or the
    // program ended; `line` receives it.
    bool WaitFor(const std::string& prefix, std::string* line = nullptr, int ms = 10000) {
        const std::int64_t until = TickCount() + ms;
        while (true) {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const std::string one = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                all_ += one + "\n";
                if (one.rfind(prefix, 0) == 0) {
                    if (line) *line = one;
                    return true;
                }
            }
            const std::int64_t left = until - TickCount();
            if (left <= 0) return false;
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, int(left)) <= 0) return false;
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

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string pending_, all_;
};

std::uint32_t PixelAt(Display* d, ::Window w, int x, int y) {
    XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    const auto v = std::uint32_t(XGetPixel(img, 0, 0) & 0xFFFFFF);
    XDestroyImage(img);
    return v;
}

// A checksum of the pixels of a part of the panel.
std::uint32_t RegionSum(Display* d, ::Window panel, int x0, int y0, int w, int h) {
    XImage* img = XGetImage(d, panel, x0, y0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return 0;
    std::uint32_t sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum = sum * 31 + std::uint32_t(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return sum;
}

// The Freq read-out (225, 31, 102 x 14 on the panel) and the Freq knob (172, 8, 46 x 40).
std::uint32_t LabelSum(Display* d, ::Window panel) {
    return RegionSum(d, panel, 225, 31, 102, 14);
}
std::uint32_t KnobSum(Display* d, ::Window panel) {
    return RegionSum(d, panel, 172, 8, 46, 40);
}

// The panel's window, from the line tandem-host prints when the editor shows.
unsigned long ShownPanel(LiveEditor& editor) {
    std::string shown;
    if (!editor.WaitFor("editor shown: ", &shown)) return 0;
    int width = 0, height = 0;
    unsigned long panel = 0, host = 0;
    if (std::sscanf(shown.c_str(),
                    "editor shown: a %d x %d panel (window 0x%lX) in the host window 0x%lX", &width,
                    &height, &panel, &host) != 4)
        return 0;
    return panel;
}

bool Until(const std::function<bool()>& done, int ms = 5000) {
    const std::int64_t until = TickCount() + ms;
    while (!done() && TickCount() < until)
        usleep(20000);
    return done();
}

TEST(EditorCommand, KnobsTurnedWithRealInputReachTheHostTheFilterAndTheHintLine) {
    Display* d = X11OpenDisplay();
    if (!d) {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
        GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
    }
    LiveEditor editor;
    std::string shown;
    ASSERT_TRUE(editor.WaitFor("editor shown: ", &shown)) << editor.Output();
    int width = 0, height = 0;
    unsigned long panel = 0, host = 0;
    ASSERT_EQ(std::sscanf(shown.c_str(),
                          "editor shown: a %d x %d panel (window 0x%lX) in the host "
                          "window 0x%lX",
                          &width, &height, &panel, &host),
              4)
        << shown;
    EXPECT_EQ(width, 419);
    EXPECT_EQ(height, 105);

    // Message 0 put the panel's window into the host's: its X child, painted in the
    // editor's colour (3880753, red 0x31 in the low byte) between its bevels.
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(d, host, &root, &parent, &children, &count));
    bool isChild = false;
    for (unsigned i = 0; i < count; ++i)
        isChild = isChild || children[i] == panel;
    if (children) XFree(children);
    EXPECT_TRUE(isChild) << "the panel's window is no child of the host's";
    EXPECT_TRUE(Until([&] { return PixelAt(d, panel, 167, 52) == 0x31373B; }))
        << std::hex << PixelAt(d, panel, 167, 52);

    int hostX = 0, hostY = 0;
    ::Window child;
    XTranslateCoordinates(d, host, DefaultRootWindow(d), 0, 0, &hostX, &hostY, &child);
    const auto move = [&](int x, int y) {
        XTestFakeMotionEvent(d, -1, hostX + x, hostY + y, CurrentTime);
        XSync(d, False);
        usleep(30000);
    };
    // The audio's level before anything changed: a turn of the loop at the defaults.
    std::string line;
    ASSERT_TRUE(editor.WaitFor("audio: level ", &line)) << editor.Output();
    const double before = std::strtod(line.c_str() + 13, nullptr);
    const std::uint32_t labelBefore = LabelSum(d, panel);

    // The pointer over the Freq knob: its name and value on the hint line.
    move(195, 28);
    EXPECT_TRUE(editor.WaitFor("hint: Freq: 1457 Hz")) << editor.Output();
    // A drag of 40 pixels up: one value per pixel, from 512 to 552, each step reported.
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    usleep(50000);
    for (int i = 1; i <= 20; ++i)
        move(195, 28 - 2 * i);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(editor.WaitFor("param changed: Freq = 552")) << editor.Output();
    const double hz = std::round(159.9 * (std::exp(552.0 / 1024 * std::log(101.0)) - 1) + 10);
    EXPECT_TRUE(editor.WaitFor("hint: Freq: " + std::to_string(int(hz)) + " Hz"))
        << editor.Output();
    EXPECT_TRUE(Until([&] { return LabelSum(d, panel) != labelBefore; }))
        << "the Freq read-out shows the new value";
    // The low pass opened: the noise gets louder from the next turn of the loop.
    bool louder = false;
    while (!louder && editor.WaitFor("audio: level ", &line))
        louder = std::strtod(line.c_str() + 13, nullptr) > before + 0.3;
    EXPECT_TRUE(louder) << editor.Output();

    // A wheel notch over Gain: eight values up, the hint on the way in.
    move(195, 78);
    EXPECT_TRUE(editor.WaitFor("hint: Gain: 5.8 dB")) << editor.Output();
    XTestFakeButtonEvent(d, 4, True, CurrentTime);
    XTestFakeButtonEvent(d, 4, False, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(editor.WaitFor("param changed: Gain = 684")) << editor.Output();
    EXPECT_TRUE(editor.WaitFor("hint: Gain: 6.0 dB")) << editor.Output();
    // The switch's own hint text.
    move(360, 36);
    EXPECT_TRUE(editor.WaitFor("hint: ^aRemove DC offset")) << editor.Output();

    // A click gives the panel the keyboard; a key it does not take comes back to the host's
    // window from the plug-in, with the Shift held around it.
    move(250, 100);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    usleep(200000);
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L), f5 = XKeysymToKeycode(d, XK_F5);
    XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, f5, True, CurrentTime);
    XTestFakeKeyEvent(d, f5, False, CurrentTime);
    XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(editor.WaitFor("host window received key shift+F5 (from the plug-in)"))
        << editor.Output();

    // The user closes the window, as a window manager tells it: the editor is hidden and
    // its instance destroyed before the program ends.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = host;
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, host, False, NoEventMask, &close);
    XSync(d, False);
    EXPECT_TRUE(editor.WaitFor("editor hidden and its instance destroyed")) << editor.Output();
    EXPECT_EQ(editor.Wait(), 0) << editor.Output();
    XCloseDisplay(d);
}

// Host automation from the host's own thread moves the knob (with its smoothing) and the
// sound, and nothing of it comes back to the host as a parameter change.
TEST(EditorCommand, HostAutomationMovesTheKnobButIsNotReportedBack) {
    Display* d = X11OpenDisplay();
    if (!d) {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
        GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
    }
    const std::string csv = "/tmp/tandem-automation-" + std::to_string(getpid()) + ".csv";
    {
        std::FILE* f = std::fopen(csv.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("frame,parameter,value\n22016,Freq,0\n", f);
        std::fclose(f);
    }
    LiveEditor editor({"--automation", csv});
    const unsigned long panel = ShownPanel(editor);
    ASSERT_NE(panel, 0u) << editor.Output();
    std::string line;
    ASSERT_TRUE(editor.WaitFor("audio: level ", &line)) << editor.Output();
    const double before = std::strtod(line.c_str() + 13, nullptr);
    const std::uint32_t knob = KnobSum(d, panel);
    EXPECT_TRUE(editor.WaitFor("automation: 1 of 1 points played")) << editor.Output();
    EXPECT_TRUE(Until([&] { return KnobSum(d, panel) != knob; })) << "the knob followed";
    bool quieter = false;
    while (!quieter && editor.WaitFor("audio: level ", &line))
        quieter = std::strtod(line.c_str() + 13, nullptr) < before - 10;
    EXPECT_TRUE(quieter) << "a low pass at 10 Hz leaves little of the noise\n" << editor.Output();
    EXPECT_EQ(editor.Output().find("param changed"), std::string::npos) << editor.Output();
    std::remove(csv.c_str());
    XCloseDisplay(d);
}

} // namespace
} // namespace tandem::test

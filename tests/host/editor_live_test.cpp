// tandem-host editor on the test command's X server: the plug-in's panel inside the host's
// window, and real input (XTest) on the panel reaching it: the pointer brings its hint to
// the host's hint line, a click gives it the keyboard, and the keys it does not take come
// back to the host's window.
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

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace tandem::test {
namespace {

// tandem-host editor running, its output read line by line.
class LiveEditor {
public:
    LiveEditor() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            execl(TANDEM_HOST_PATH, TANDEM_HOST_PATH, "editor", "--seconds", "60",
                  static_cast<char*>(nullptr));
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

bool Until(const std::function<bool()>& done, int ms = 5000) {
    const std::int64_t until = TickCount() + ms;
    while (!done() && TickCount() < until)
        usleep(20000);
    return done();
}

TEST(EditorCommand, ShowsThePanelInItsWindowAndRealInputReachesIt) {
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
    // editor's colour (3880753, red 0x31 in the low byte).
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(d, host, &root, &parent, &children, &count));
    bool isChild = false;
    for (unsigned i = 0; i < count; ++i)
        isChild = isChild || children[i] == panel;
    if (children) XFree(children);
    EXPECT_TRUE(isChild) << "the panel's window is no child of the host's";
    EXPECT_TRUE(Until([&] { return PixelAt(d, panel, width / 2, height / 2) == 0x31373B; }))
        << std::hex << PixelAt(d, panel, width / 2, height / 2);

    int hostX = 0, hostY = 0;
    ::Window child;
    XTranslateCoordinates(d, host, DefaultRootWindow(d), 0, 0, &hostX, &hostY, &child);
    // The pointer over the panel: its hint on the host's hint line.
    XTestFakeMotionEvent(d, -1, hostX + 100, hostY + 50, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(editor.WaitFor("hint: Tandem Plain Filter")) << editor.Output();
    // A click gives the panel the keyboard; a key it does not take comes back to the host's
    // window from the plug-in, with the Shift held around it.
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
    // The pointer leaving takes the hint away.
    XTestFakeMotionEvent(d, -1, hostX + width + 200, hostY + height + 200, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(editor.WaitFor("hint: ")) << editor.Output();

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

} // namespace
} // namespace tandem::test

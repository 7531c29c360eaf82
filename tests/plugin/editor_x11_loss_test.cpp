// The real plug-in library when the X server misbehaves under it: a server that is killed
// (the host lives on), one that is stopped (nothing waits on it for long), a host that
// destroys its window before it hides the editor (nothing leaks, nothing is reported), and the
// X error handlers a host sets after loading the library (they stay). The tests that stop or
// kill a server start one of their own.
#include "platform/x11/x11.h"
#include "tests/plugin/c_host.h"
#include "tests/support/child_program.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// An X server of the test's own.
class PrivateXvfb {
public:
    PrivateXvfb() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        for (char c = 0; pid_ > 0;) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 10000) != 1 || read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~PrivateXvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    bool Ready() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// DISPLAY for this process while the object lives.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const std::string& name) {
        if (const char* old = std::getenv("DISPLAY")) old_ = old;
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~ScopedDisplay() {
        if (old_.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", old_.c_str(), 1);
    }

private:
    std::string old_;
};

// What the process writes to stderr while the object lives (the plug-in's debug log).
class CapturedStderr {
public:
    CapturedStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        file_ = std::tmpfile();
        if (file_) dup2(fileno(file_), 2);
    }
    ~CapturedStderr() {
        Stop();
        if (file_) std::fclose(file_);
    }
    void Stop() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::string Text() {
        Stop();
        std::string text;
        if (!file_) return text;
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            text.append(buffer, n);
        return text;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// The lines of `text` that hold `part`.
int Lines(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++n;
    return n;
}

int Exceptions(CHost& host) {
    int n = 0;
    for (int i = 0; i < host.count; ++i)
        n += host.calls[i].kind == C_HOST_DISPATCH && host.calls[i].id == TANDEM_HOST_EXCEPTION;
    host.count = 0;
    return n;
}

// Every window on the server, the root's whole tree.
int CountWindows(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    int count = 1;
    if (XQueryTree(d, w, &root, &parent, &children, &n))
        for (unsigned i = 0; i < n; ++i)
            count += CountWindows(d, children[i]);
    if (children) XFree(children);
    return count;
}

std::vector<Window> Children(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) out.assign(children, children + n);
    if (children) XFree(children);
    return out;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(X11ServerLoss, TheHostRendersOnSavesAndExitsNormally) {
    struct Case {
        const char* mode;
        bool editor, idles;
    } cases[] = {
        {"editor", true, true},
        {"dsp", false, true},
        {"quit", true, false}, // the unload is the first to meet the closed connection
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PrivateXvfb server;
        ASSERT_TRUE(server.Ready());
        const auto run = tandem::test::RunCommand(
            "DISPLAY=" + server.Name() +
            " TANDEM_DEBUG=1 timeout 60 " TANDEM_LOSS_HOST_PATH " " TANDEM_PLUGIN_PATH " " +
            c.mode + " " + std::to_string(server.Pid()));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "unloaded")) << run.output;
        if (c.editor) {
            EXPECT_TRUE(Contains(run.output, "editor embedded: 1")) << run.output;
            EXPECT_TRUE(Contains(run.output, "GUI backend: x11")) << run.output;
        } else {
            EXPECT_FALSE(Contains(run.output, "GUI backend")) << "an instance without an editor "
                                                                 "chose a display:\n"
                                                              << run.output;
        }
        if (!c.idles) continue;
        EXPECT_TRUE(Contains(run.output, "exceptions: 0")) << run.output;
        if (c.editor) {
            EXPECT_TRUE(Contains(run.output, "connection to the X server was lost")) << run.output;
        }
        // Idle calls on a lost display do nothing (a hundred in well under a frame's time).
        const std::size_t at = run.output.find("100 idle calls: ");
        ASSERT_NE(at, std::string::npos) << run.output;
        EXPECT_LT(std::atol(run.output.c_str() + at + 16), 16000) << run.output;
    }
}

TEST(X11ServerStopped, InfoLoadingAndAnEditorWaitOnlyForTheDeadline) {
    PrivateXvfb server;
    ASSERT_TRUE(server.Ready());
    ASSERT_EQ(kill(server.Pid(), SIGSTOP), 0);

    auto start = Clock::now();
    const auto info = tandem::test::RunCommand("DISPLAY=" + server.Name() +
                                               " timeout 20 " TANDEM_HOST_PATH
                                               " --plugin " TANDEM_PLUGIN_PATH " info");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_LT(MsSince(start), 1000) << "tandem-host info";

    const ScopedDisplay display(server.Name());
    start = Clock::now();
    char error[512] = {};
    TandemCreatePlugInstanceFn entry = nullptr;
    void* module = c_host_load(TANDEM_PLUGIN_PATH, &entry, error, sizeof error);
    ASSERT_NE(module, nullptr) << error;
    static CHost host;
    c_host_init(&host, nullptr);
    TandemPlug* plug = entry(&host.host, 1);
    ASSERT_NE(plug, nullptr);
    EXPECT_LT(MsSince(start), 1000) << "loading the library and making an instance";

    // The server does not answer: the editor opens headless, into the host's window taken on
    // trust, once the deadline is over.
    constexpr intptr_t kHostWindow = 0x400001;
    start = Clock::now();
    plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, kHostWindow);
    plug->Ops->IdleNotify(plug);
    EXPECT_LT(MsSince(start), tandem::kX11ConnectDeadlineMs + 500) << "opening the editor";
    EXPECT_NE(plug->EditorHandle, 0);
    plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, 0);
    plug->Ops->DestroyInstance(plug);
    c_host_unload(module);
    EXPECT_EQ(Exceptions(host), 0);
}

int g_errors = 0;
int CountError(Display*, XErrorEvent*) {
    ++g_errors;
    return 0;
}

TEST(HostWindowDestroyed, BeforeTheEditorIsHiddenUnderLoadNothingLeaksAndNothingIsReported) {
    // With the plug-in's own handler in place, an error it takes for a later request's makes
    // that request look failed (a window made, then given up and left on the server, and an
    // exception); with the host's handler installed over it, every error of the plug-in's
    // connection reaches the host.
    struct Case {
        const char* what;
        bool hostHandlerOnTop;
    } cases[] = {{"the plug-in's handler", false}, {"a host's handler set after loading", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateXvfb server;
        ASSERT_TRUE(server.Ready());
        const ScopedDisplay display(server.Name());
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        const int before = CountWindows(d, DefaultRootWindow(d));

        // Every core busy, so that the server, the host and the plug-in interleave anyhow.
        std::atomic<bool> busy{true};
        std::vector<std::thread> loads;
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            loads.emplace_back([&busy] {
                for (volatile unsigned long spin = 0; busy.load(std::memory_order_relaxed);)
                    spin = spin + 1;
            });

        // The plug-in's debug log tells of the errors its own handler took, and of steps
        // that failed.
        setenv("TANDEM_DEBUG", "1", 1);
        CapturedStderr log;
        char error[512] = {};
        TandemCreatePlugInstanceFn entry = nullptr;
        void* module = c_host_load(TANDEM_PLUGIN_PATH, &entry, error, sizeof error);
        unsetenv("TANDEM_DEBUG");
        ASSERT_NE(module, nullptr) << error;
        static CHost host;
        c_host_init(&host, nullptr);
        TandemPlug* plug = entry(&host.host, 1);
        ASSERT_NE(plug, nullptr);
        int exceptions = 0, steady = 0, notShown = 0;
        g_errors = 0;
        constexpr int kCycles = 500;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            const Window parent =
                XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 500, 200, 0, 0, 0);
            XMapWindow(d, parent);
            XSync(d, False);
            plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, intptr_t(parent));
            plug->Ops->IdleNotify(plug);
            bool embedded = false;
            for (const auto until = Clock::now() + std::chrono::seconds(2);
                 !embedded && Clock::now() < until; plug->Ops->IdleNotify(plug))
                embedded = Children(d, parent) == std::vector<Window>{Window(plug->EditorHandle)};
            notShown += !embedded;
            if (cycle == 0 && c.hostHandlerOnTop) XSetErrorHandler(CountError);
            XDestroyWindow(d, parent);
            XSync(d, False);
            // No idle call in between: what the hiding brought back (an error, an event)
            // comes while the next editor is made.
            plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, 0);
            exceptions += Exceptions(host);
            if (cycle == 0) steady = CountWindows(d, DefaultRootWindow(d));
        }
        busy = false;
        for (std::thread& t : loads)
            t.join();
        XSync(d, False);
        EXPECT_EQ(CountWindows(d, DefaultRootWindow(d)), steady) << "windows left by the cycles";
        EXPECT_EQ(g_errors, 0) << "X errors that reached the host";
        EXPECT_EQ(exceptions, 0) << "exceptions reported to the host";
        EXPECT_EQ(notShown, 0) << "editors that did not come into the host's window";
        const std::string text = log.Text();
        EXPECT_EQ(Lines(text, " error "), 0) << "X errors the plug-in's handler took";
        EXPECT_EQ(Lines(text, "not a window that can take"), 0)
            << "host windows taken for gone on another request's error";
        EXPECT_EQ(Lines(text, "could not be created"), 0)
            << "windows taken for failed on another request's error";

        plug->Ops->DestroyInstance(plug);
        c_host_unload(module);
        XSync(d, False);
        EXPECT_EQ(CountWindows(d, DefaultRootWindow(d)), before) << "windows left after unloading";
        XSetErrorHandler(nullptr);
        XCloseDisplay(d);
    }
}

int FirstHandler(Display*, XErrorEvent*) {
    return 0;
}
int LaterHandler(Display*, XErrorEvent*) {
    return 0;
}
int FirstIOHandler(Display*) {
    return 0;
}
int LaterIOHandler(Display*) {
    return 0;
}

TEST(PlugInEditor, AtUnloadTheHostsHandlersAreBackUnlessTheHostSetOthersMeanwhile) {
    Display* d = tandem::X11OpenDisplay();
    if (!d) {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
        GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
    }
    struct Case {
        const char* what;
        bool hostSetsOthers;
    } cases[] = {{"the host's handlers from before the load", false},
                 {"handlers the host set after the editor came", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XSetErrorHandler(FirstHandler);
        XSetIOErrorHandler(FirstIOHandler);
        char error[512] = {};
        TandemCreatePlugInstanceFn entry = nullptr;
        void* module = c_host_load(TANDEM_PLUGIN_PATH, &entry, error, sizeof error);
        ASSERT_NE(module, nullptr) << error;
        static CHost host;
        c_host_init(&host, nullptr);
        TandemPlug* plug = entry(&host.host, 1);
        ASSERT_NE(plug, nullptr);
        const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 500, 200, 0, 0, 0);
        XSync(d, False);
        plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, intptr_t(parent));
        plug->Ops->IdleNotify(plug);
        if (c.hostSetsOthers) {
            XSetErrorHandler(LaterHandler);
            XSetIOErrorHandler(LaterIOHandler);
        }
        plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, 0);
        plug->Ops->DestroyInstance(plug);
        c_host_unload(module);
        EXPECT_EQ(XSetErrorHandler(nullptr), c.hostSetsOthers ? &LaterHandler : &FirstHandler);
        EXPECT_EQ(XSetIOErrorHandler(nullptr),
                  c.hostSetsOthers ? &LaterIOHandler : &FirstIOHandler);
        XDestroyWindow(d, parent);
        XSync(d, False);
    }
    XCloseDisplay(d);
}

} // namespace

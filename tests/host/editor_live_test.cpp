// tandem-host editor on the test command's X server: the plug-in's editor inside the host's
// window, and real input (XTest) on it: a drag of the Freq knob and a wheel notch over Gain
// reach the host as parameter changes with the values the knobs' speeds give, the read-outs
// and the rendered audio follow, the pointer brings each control's hint to the host's hint
// line, and the keys the editor does not take come back to the host's window.
#include "platform/clock.h"
#include "platform/x11/x11.h"
#include "tests/host/run.h"
#include "tests/text/golden_image.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tandem::test {
namespace {

// tandem-host editor running, its output read line by line.
class LiveEditor : public ChildProgram {
public:
    explicit LiveEditor(std::vector<std::string> args = {})
        : ChildProgram([&] {
              args.insert(args.begin(), {TANDEM_HOST_PATH, "editor", "--seconds", "60"});
              return args;
          }()) {}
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
    // The grab and the release, around the changes, once each: this host asked for them.
    {
        if (editor.Output().find("gesture: end Freq") == std::string::npos) {
            EXPECT_TRUE(editor.WaitFor("gesture: end Freq")) << editor.Output();
        }
        const std::string out = editor.Output();
        const auto begin = out.find("gesture: begin Freq"), first = out.find("param changed: Freq"),
                   last = out.rfind("param changed: Freq"), end = out.find("gesture: end Freq");
        EXPECT_TRUE(begin < first && last < end && end != std::string::npos) << out;
        EXPECT_EQ(out.find("gesture: begin", begin + 1), std::string::npos) << out;
        EXPECT_EQ(out.find("gesture: end", end + 1), std::string::npos) << out;
    }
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
    EXPECT_TRUE(editor.WaitFor("hint: Remove DC offset")) << editor.Output();
    // The Q gauge's hint is its format codes alone: no text for the user.
    move(110, 91);
    EXPECT_TRUE(editor.WaitFor("hint: (none)")) << editor.Output();
    EXPECT_EQ(editor.Output().find('^'), std::string::npos) << "a raw format code printed";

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

// At every density the live window is the panel at that density over the two lines scaled
// with it, and it lies whole on the screen (a 192-dpi window is wider than the default place
// leaves room for on a small screen).
TEST(EditorCommand, TheWindowFollowsTheDensityAndStaysOnTheScreen) {
    Display* d = X11OpenDisplay();
    if (!d) {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
        GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
    }
    const int screenW = DisplayWidth(d, DefaultScreen(d)),
              screenH = DisplayHeight(d, DefaultScreen(d));
    for (const auto& [dpi, scale] : {std::pair{96, 1.0}, {120, 1.25}, {144, 1.5}, {192, 2.0}}) {
        SCOPED_TRACE(dpi);
        LiveEditor editor({"--dpi", std::to_string(dpi)});
        std::string shown;
        ASSERT_TRUE(editor.WaitFor("editor shown: ", &shown)) << editor.Output();
        int pw = 0, ph = 0;
        unsigned long panel = 0, host = 0;
        ASSERT_EQ(std::sscanf(shown.c_str(),
                              "editor shown: a %d x %d panel (window 0x%lX) in the host window "
                              "0x%lX",
                              &pw, &ph, &panel, &host),
                  4);
        EXPECT_EQ(pw, int(std::lround(419 * scale)));
        EXPECT_EQ(ph, int(std::lround(105 * scale)));
        const unsigned wantW = unsigned(pw), wantH = unsigned(ph + 2 * std::lround(20 * scale));
        unsigned w = 0, h = 0;
        int x = 0, y = 0;
        EXPECT_TRUE(Until([&] {
            ::Window root, child;
            int wx, wy;
            unsigned bw, depth;
            XGetGeometry(d, ::Window(host), &root, &wx, &wy, &w, &h, &bw, &depth);
            XTranslateCoordinates(d, ::Window(host), root, 0, 0, &x, &y, &child);
            return w == wantW && h == wantH;
        })) << w
            << " x " << h;
        EXPECT_TRUE(x >= 0 && y >= 0 && x + int(w) <= screenW && y + int(h) <= screenH)
            << "at " << x << ", " << y;
    }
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

// ---- the knob menu ---------------------------------------------------------------------

// The viewable override-redirect windows of other clients that contain the point: the plug-in's
// popups (the menu, and its shadow under a compositing manager), smallest last.
std::vector<std::pair<::Window, XWindowAttributes>> PopupsAt(Display* d, int x, int y) {
    std::vector<std::pair<::Window, XWindowAttributes>> out;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable ||
            !a.override_redirect)
            continue;
        if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height)
            out.push_back({children[i], a});
    }
    if (children) XFree(children);
    std::sort(out.begin(), out.end(), [](const auto& p, const auto& q) {
        return p.second.width * p.second.height > q.second.width * q.second.height;
    });
    return out;
}

int Luma(std::uint32_t rgb) {
    return int(((rgb >> 16) & 0xFF) * 3 + ((rgb >> 8) & 0xFF) * 6 + (rgb & 0xFF)) / 10;
}

void Key(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
}

// Right-clicking Gain in the reference host: the plug-in asks for parameter 3's entries 0, 1,
// 2, … until the host answers null, shows them below "&Reset", and a click on one is message
// 0 with parameter 3 and that entry's id, which the host prints.
TEST(EditorCommand, TheGainMenuShowsTheHostsEntriesAndAClickReachesTheHost) {
    Display* d = X11OpenDisplay();
    if (!d) {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
        GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
    }
    LiveEditor editor({"--trace"});
    const ::Window panel = ::Window(ShownPanel(editor));
    ASSERT_NE(panel, 0u) << editor.Output();
    ASSERT_TRUE(Until([&] { return PixelAt(d, panel, 300, 100) != 0xFFFFFFFF; }));
    int px = 0, py = 0;
    ::Window child;
    XTranslateCoordinates(d, panel, DefaultRootWindow(d), 0, 0, &px, &py, &child);
    // The Gain knob's centre (172, 58, 46 x 40 on the panel).
    const int x = px + 195, y = py + 78;
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XSync(d, False);
    for (int id = 0; id <= 5; ++id)
        ASSERT_TRUE(editor.WaitFor("tag 1: message 18 (index 3, value " + std::to_string(id) + ")"))
            << "entry " << id << "\n"
            << editor.Output();
    std::vector<std::pair<::Window, XWindowAttributes>> popups;
    ASSERT_TRUE(Until([&] { return !(popups = PopupsAt(d, x + 1, y + 1)).empty(); }))
        << "no menu window";
    const ::Window menu = popups.back().first;
    const XWindowAttributes at = popups.back().second;
    // The keys go to the menu (it grabbed the keyboard): "&Reset", then past the separator
    // to the host's first entry, which shows highlighted. The menu takes each key on one of
    // the host's idle calls: the second highlight is waited for below the first.
    int top = -1, bottom = -1;
    const auto highlighted = [&](int below) {
        return Until([&] {
            top = bottom = -1;
            for (int row = std::max(3, below + 1); row < at.height - 3; ++row) {
                if (Luma(PixelAt(d, menu, at.width - 8, row)) >= 128) continue;
                if (top < 0) top = row;
                bottom = row;
            }
            return top > 0 && bottom - top > 6;
        });
    };
    Key(d, XK_Down);
    ASSERT_TRUE(highlighted(0)) << "no highlighted row";
    const int resetBottom = bottom;
    Key(d, XK_Down);
    ASSERT_TRUE(highlighted(resetBottom)) << "no highlighted row below Reset";
    XTestFakeMotionEvent(d, -1, at.x + at.width / 2, at.y + (top + bottom) / 2, CurrentTime);
    XSync(d, False);
    usleep(100000);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(editor.WaitFor("menu command: parameter 3, entry 0 \"Edit events\""))
        << editor.Output();
    EXPECT_TRUE(Until([&] { return PopupsAt(d, x + 1, y + 1).empty(); })) << "the menu stays";
    XCloseDisplay(d);
}

// A compositing manager of the test's own on the display, while the object lives (none when
// one runs already, or it cannot be started).
class Compositor {
public:
    explicit Compositor(Display* d) : d_(d) {
        if (Running()) return;
        pid_ = fork();
        if (pid_ == 0) {
            execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
            _exit(127);
        }
        Until([&] { return Running(); }, 3000);
    }
    ~Compositor() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        Until([&] { return !Running(); }, 3000);
    }
    bool Running() const {
        return XGetSelectionOwner(d_, XInternAtom(d_, "_NET_WM_CM_S0", False)) != None;
    }

private:
    Display* d_;
    pid_t pid_ = -1;
};

// tandem-host editor --screenshot --menu Gain: the editor with the Gain knob's menu open over
// it, host entries included, taken from the X server: opaque and shaped without a
// compositing manager (beneath its edge the screen shows), with one its shadow blended in;
// and with no display set, from a private server of its own. At every density the picture
// holds the whole window as the plain screenshot draws it (title bar, panel and lines scaled
// with the density), and the menu.
TEST(EditorCommand, TheMenuScreenshotShowsTheMenuOverTheEditor) {
    Display* d = X11OpenDisplay();
    if (!d) {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
        GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
    }
    const std::string png = ::testing::TempDir() + "tandem_menu_screenshot.png";
    struct {
        const char* name;
        bool privateDisplay, compositor;
        int dpi;
        double scale;
    } cases[] = {{"plain display", false, false, 96, 1},
                 {"composited display", false, true, 96, 1},
                 {"private display", true, false, 96, 1},
                 {"plain display at 120 dpi", false, false, 120, 1.25},
                 {"private display at 144 dpi", true, false, 144, 1.5},
                 {"plain display at 192 dpi", false, false, 192, 2},
                 {"private display at 192 dpi", true, false, 192, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Compositor> compositor;
        if (c.compositor) compositor = std::make_unique<Compositor>(d);
        if (c.compositor && !compositor->Running()) {
            ADD_FAILURE() << "no compositing manager (is xcompmgr installed?)";
            continue;
        }
        std::remove(png.c_str());
        const HostRun run = RunCommand(std::string(c.privateDisplay ? "env -u DISPLAY " : "") +
                                       TANDEM_HOST_PATH + " editor --screenshot " + png +
                                       " --menu Gain --dpi " + std::to_string(c.dpi));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("with the Gain menu open"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("5 host entries"), std::string::npos) << run.output;
        testing::Pixels image;
        ASSERT_TRUE(testing::ReadPng(png, image));
        const auto at = [&](double x, double y) {
            return image.At(int(x * c.scale), int(y * c.scale)) & 0xFFFFFF;
        };
        // The whole window at the top left: the title bar (24 at 96 dpi), the panel, and the
        // two lines beneath it (the menu from the Gain knob's centre down reaches below).
        const int width = int(std::lround(419 * c.scale)),
                  height = int(std::lround(24 * c.scale)) + int(std::lround(105 * c.scale)) +
                           2 * int(std::lround(20 * c.scale));
        EXPECT_EQ(image.width, width);
        EXPECT_GT(image.height, height + int(40 * c.scale));
        EXPECT_EQ(at(2, 2), 0x262A30u) << "the title bar";
        EXPECT_EQ(image.At(1, height - 2) & 0xFFFFFF, 0x3C4048u) << "the status line";
        const double mx = 195 + 40, rows = 24 + 78 + 30;
        EXPECT_GT(Luma(at(mx, rows)), 150) << "the menu's light rows";
        EXPECT_LT(Luma(at(mx, 24 + 20)), 100) << "the dark editor";
        if (c.dpi != 96) continue;
        // A column in the rows' empty right end (no text there), and the menu's bottom edge
        // down it: the last of its dark frame rows.
        int right = int(mx);
        while (right + 1 < image.width && Luma(image.At(right + 1, int(rows)) & 0xFFFFFF) > 150)
            ++right;
        const int col = right - 6;
        int edge = -1;
        for (int yy = int(rows); yy < image.height; ++yy)
            if (Luma(image.At(col, yy) & 0xFFFFFF) < 60)
                edge = yy;
            else if (edge >= 0)
                break;
        ASSERT_GT(edge, 0);
        if (!c.compositor) {
            EXPECT_EQ(image.height, edge + 1) << "nothing of the menu beneath its frame";
            continue;
        }
        // The shadow's window reaches below the menu, darkest at the menu's edge.
        ASSERT_GT(image.height, edge + 4);
        const int nearLuma = Luma(image.At(col, edge + 2) & 0xFFFFFF),
                  farLuma = Luma(image.At(col, image.height - 1) & 0xFFFFFF);
        EXPECT_LT(nearLuma + 5, farLuma) << "the shadow darkens what lies beneath";
    }
    std::remove(png.c_str());
    XCloseDisplay(d);
}

} // namespace
} // namespace tandem::test

// The bundle's X11 UI in a small UI host of our own on the test command's X server: lilv
// finds the UI and its binary from the bundle's Turtle, the host gives it a window of its own
// as ui:parent, drives it through its idle interface and records its port writes. The
// editor opens inside that window at its size, an XTest drag on Freq writes the Freq port,
// port events move the knob and the switch without writing back, and a click on the switch
// writes the "Center" port. And the same UI in jalv's GTK front end.
#include "lv2/ports.h"
#include "platform/clock.h"
#include "platform/x11/x11.h"
#include "plugin/param_units.h"
#include "tests/text/golden_image.h"

#include <lilv/lilv.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tandem::lv2 {
namespace {

// Loads the plug-in's UI binary, drives it with synthetic mouse input and port events, and checks
// the port writes and pixels that result. UiHost stands on the host's side of the callbacks and
// collects what the UI sends. The Lv2Ui fixture builds the window, features and UI instance in
// that order and takes them down in reverse; its tests must keep calling Pump, directly or through
// a helper, because the UI works from idle calls. The jalv test uses no UiHost: Child runs the
// JACK server and jalv as processes, and FindBySize locates the editor among the server's windows.
struct Write {
    std::uint32_t port;
    float value;
};

struct UiHost {
    std::vector<Write> writes;
    // Port writes and touch gestures in the order they came: "write 5", "begin 5", "end 5".
    std::vector<std::string> events;
    int width = 0, height = 0;
    std::map<std::string, LV2_URID> uris;

    static void WritePort(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size,
                          std::uint32_t protocol, const void* buffer) {
        auto& self = *static_cast<UiHost*>(controller);
        float v = 0;
        if (protocol == 0 && size == sizeof v) std::memcpy(&v, buffer, sizeof v);
        self.writes.push_back({port, v});
        self.events.push_back("write " + std::to_string(port));
    }
    static void Touch(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
        auto& self = *static_cast<UiHost*>(handle);
        self.events.push_back((grabbed ? "begin " : "end ") + std::to_string(port));
    }
    static int Resize(LV2UI_Feature_Handle handle, int w, int h) {
        auto& self = *static_cast<UiHost*>(handle);
        self.width = w;
        self.height = h;
        return 0;
    }
    static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
        auto& uris = static_cast<UiHost*>(handle)->uris;
        return uris.emplace(uri, LV2_URID(uris.size() + 1)).first->second;
    }
    // The last value written to `port`, and how many writes it had.
    int Count(std::uint32_t port) const {
        int n = 0;
        for (const Write& w : writes)
            n += w.port == port;
        return n;
    }
    float Last(std::uint32_t port) const {
        float v = NAN;
        for (const Write& w : writes)
            if (w.port == port) v = w.value;
        return v;
    }
};

// Boils a rectangle of a window down to one number, so that a repaint shows up as a changed sum.
// Multiplying by 31 makes the order count: pixels 1, 2 give 33, while 2, 1 give 63. Overflow
// simply wraps, and an image that cannot be read gives 0.
std::uint32_t RegionSum(Display* d, ::Window w, int x0, int y0, int width, int height) {
    XImage* img = XGetImage(d, w, x0, y0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!img) return 0;
    std::uint32_t sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            sum = sum * 31 + std::uint32_t(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return sum;
}

// Windows of other programs on the shared display come and go between a query and the next:
// their errors are no failure of the test (Xlib's default handler would end the process).
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = X11OpenDisplay();
        if (!display_) {
            if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
            GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
        }
        XSetErrorHandler(IgnoreXError);
        // The UI as a host finds it: from the bundle's Turtle.
        ::setenv("LV2_PATH", TANDEM_LV2_DIR ":/usr/lib/lv2", 1);
        world_ = lilv_world_new();
        lilv_world_load_all(world_);
        LilvNode* pluginUri = lilv_new_uri(world_, kPluginUri);
        const LilvPlugin* plugin =
            lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), pluginUri);
        lilv_node_free(pluginUri);
        ASSERT_NE(plugin, nullptr) << "LV2_PATH does not lead to the bundle";
        LilvUIs* uis = lilv_plugin_get_uis(plugin);
        LilvNode* uiUri = lilv_new_uri(world_, kUiUri);
        const LilvUI* ui = lilv_uis_get_by_uri(uis, uiUri);
        ASSERT_NE(ui, nullptr) << "the plug-in names no UI " << kUiUri;
        LilvNode* x11 = lilv_new_uri(world_, LV2_UI__X11UI);
        EXPECT_TRUE(lilv_ui_is_a(ui, x11));
        char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
        binaryPath_ = binary;
        bundlePath_ = bundle;
        lilv_free(binary);
        lilv_free(bundle);
        lilv_node_free(x11);
        lilv_node_free(uiUri);
        lilv_uis_free(uis);

        // The host's window, and the UI inside it.
        parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 100, 100, 600, 200, 0,
                                      0, 0x202020);
        XMapWindow(display_, parent_);
        XSync(display_, False);
        module_ = dlopen(binaryPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module_, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        descriptor_ = entry(0);
        ASSERT_NE(descriptor_, nullptr);
        EXPECT_STREQ(descriptor_->URI, kUiUri);
        resize_ = {&host_, &UiHost::Resize};
        map_ = {&host_, &UiHost::Map};
        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent_)};
        const LV2_Feature resizeFeature{LV2_UI__resize, &resize_};
        const LV2_Feature mapFeature{LV2_URID__map, &map_};
        touch_ = {&host_, &UiHost::Touch};
        const LV2_Feature touchFeature{LV2_UI__touch, &touch_};
        const LV2_Feature* features[] = {&parentFeature, &resizeFeature, &mapFeature, &touchFeature,
                                         nullptr};
        LV2UI_Widget widget = nullptr;
        ui_ = descriptor_->instantiate(descriptor_, kPluginUri, bundlePath_.c_str(),
                                       &UiHost::WritePort, &host_, &widget, features);
        ASSERT_NE(ui_, nullptr);
        panel_ = ::Window(reinterpret_cast<std::uintptr_t>(widget));
        idle_ = static_cast<const LV2UI_Idle_Interface*>(
            descriptor_->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle_, nullptr);
        Pump(300);
    }
    void TearDown() override {
        if (ui_) descriptor_->cleanup(ui_);
        if (module_) dlclose(module_);
        if (world_) lilv_world_free(world_);
        if (display_) {
            if (parent_) XDestroyWindow(display_, parent_);
            XCloseDisplay(display_);
        }
    }
    // The host's loop for `ms`: idle calls at 100 Hz.
    void Pump(int ms) {
        const std::int64_t until = TickCount() + ms;
        while (TickCount() < until) {
            const std::int64_t t0 = TickCount();
            EXPECT_EQ(idle_->idle(ui_), 0);
            longestIdleMs_ = std::max(longestIdleMs_, TickCount() - t0);
            usleep(10000);
        }
    }
    bool Until(const std::function<bool()>& done, int ms = 3000) {
        const std::int64_t until = TickCount() + ms;
        while (!done() && TickCount() < until)
            Pump(20);
        return done();
    }
    void Move(int x, int y) {
        XTestFakeMotionEvent(display_, -1, 100 + x, 100 + y, CurrentTime);
        XSync(display_, False);
        Pump(30);
    }
    void Button(bool down, unsigned button = 1) {
        XTestFakeButtonEvent(display_, button, down, CurrentTime);
        XSync(display_, False);
        Pump(50);
    }
    void Key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
        Pump(30);
    }
    void PortEvent(std::uint32_t port, float v) {
        descriptor_->port_event(ui_, port, sizeof v, 0, &v);
        Pump(20);
    }
    std::uint32_t KnobSum() { return RegionSum(display_, panel_, 172, 8, 46, 40); }
    std::uint32_t SwitchSum() { return RegionSum(display_, panel_, 340, 23, 41, 26); }

    Display* display_ = nullptr;
    LilvWorld* world_ = nullptr;
    std::string binaryPath_, bundlePath_;
    ::Window parent_ = 0, panel_ = 0;
    void* module_ = nullptr;
    const LV2UI_Descriptor* descriptor_ = nullptr;
    LV2UI_Handle ui_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    std::int64_t longestIdleMs_ = 0; // of the idle calls so far
    UiHost host_;
    LV2UI_Resize resize_{};
    LV2UI_Touch touch_{};
    LV2_URID_Map map_{};
};

TEST_F(Lv2Ui, OpensInTheHostsWindowAndWritesTheFreqPortOnADrag) {
    EXPECT_EQ(host_.width, 419);
    EXPECT_EQ(host_.height, 105);
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display_, panel_, &root, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(parent, parent_) << "the editor is a child of the host's window";

    // 40 pixels up on the Freq knob: 512 to 552, written in Hz.
    const std::uint32_t freqPort = std::uint32_t(kPortFirstParam) + kParamFreq;
    Move(195, 28);
    Button(true);
    for (int i = 1; i <= 20; ++i)
        Move(195, 28 - 2 * i);
    Button(false);
    ASSERT_TRUE(Until([&] { return host_.Count(freqPort) > 0; }));
    EXPECT_FLOAT_EQ(host_.Last(freqPort), float(ParamUnitValue(kParamFreq, 552)));
    EXPECT_EQ(host_.Count(std::uint32_t(kPortFirstParam) + kParamGain), 0);

    // The host's touch feature hears the grab before the first write and the release after
    // the last, once each.
    ASSERT_TRUE(
        Until([&] { return !host_.events.empty() && host_.events.back().rfind("end", 0) == 0; }));
    const std::string port = std::to_string(freqPort);
    std::string order;
    for (const std::string& e : host_.events)
        if (order.empty() || e != "write " + port || order.back() != 'w')
            order += e == "begin " + port   ? 'b'
                     : e == "end " + port   ? 'e'
                     : e == "write " + port ? 'w'
                                            : '?';
    EXPECT_EQ(order, "bwe") << ::testing::PrintToString(host_.events);
}

// Presses Escape through another program after `ms`, unless it is gone first: a host whose
// loop a menu stopped gets it back (and the test fails on the time its idle call took)
// instead of hanging.
class EscapeLater {
public:
    explicit EscapeLater(int ms) {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0); // its sleep goes with it
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string script =
                "sleep " + std::to_string(ms / 1000.0) + " && xdotool key Escape";
            execlp("sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~EscapeLater() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    EscapeLater(const EscapeLater&) = delete;
    EscapeLater& operator=(const EscapeLater&) = delete;

private:
    pid_t pid_ = -1;
};

// The viewable override-redirect windows of the screen that contain the point: the menu's.
int PopupsAt(Display* d, int x, int y) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    int found = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
            a.override_redirect && x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height)
            ++found;
    }
    if (children) XFree(children);
    return found;
}

// The knob menu in a host that lives on its idle calls: a right click on Freq opens the menu,
// and every idle call returns at once while it is open (the host's loop goes on); Escape
// closes it without a change; opened again, Down and Return choose "&Reset", which writes the
// default to the Freq port; open once more, it goes with the UI the host closes and unloads.
TEST_F(Lv2Ui, TheKnobMenuRunsOnTheHostsIdleCalls) {
    const std::uint32_t freqPort = std::uint32_t(kPortFirstParam) + kParamFreq;
    PortEvent(freqPort, 100.0f);
    const auto open = [&] {
        Move(195, 28);
        Button(true, 3);
        Button(false, 3);
        return Until([&] { return PopupsAt(display_, 100 + 197, 100 + 30) > 0; });
    };
    {
        const EscapeLater rescue(3000);
        longestIdleMs_ = 0;
        const bool shown = open();
        Pump(200);
        EXPECT_LT(longestIdleMs_, 250) << "an idle call waited for the menu to close";
        ASSERT_TRUE(shown) << "no menu window";
        EXPECT_GT(PopupsAt(display_, 100 + 197, 100 + 30), 0) << "the menu stays open meanwhile";
    }
    Key(XK_Escape);
    EXPECT_TRUE(Until([&] { return PopupsAt(display_, 100 + 197, 100 + 30) == 0; }))
        << "Escape did not close the menu";
    Pump(100);
    EXPECT_EQ(host_.Count(freqPort), 0);
    ASSERT_TRUE(open());
    Key(XK_Down);
    Key(XK_Return);
    ASSERT_TRUE(Until([&] { return host_.Count(freqPort) > 0; })) << "\"&Reset\" wrote nothing";
    EXPECT_FLOAT_EQ(host_.Last(freqPort),
                    float(ParamUnitValue(kParamFreq, kParams[kParamFreq].def)));
    EXPECT_TRUE(Until([&] { return PopupsAt(display_, 100 + 197, 100 + 30) == 0; }));
    // The host closes the UI and unloads it with the menu open: the menu goes with them.
    ASSERT_TRUE(open());
    descriptor_->cleanup(ui_);
    ui_ = nullptr;
    dlclose(module_);
    module_ = nullptr;
    XSync(display_, False);
    EXPECT_EQ(PopupsAt(display_, 100 + 197, 100 + 30), 0) << "the menu outlived its UI";
}

TEST_F(Lv2Ui, PortEventsMoveTheControlsWithoutWritingBack) {
    // Taken before the events, as the reference for both repaints.
    const std::uint32_t knob = KnobSum(), sw = SwitchSum();
    PortEvent(std::uint32_t(kPortFirstParam) + kParamFreq, 100.0f);
    EXPECT_TRUE(Until([&] { return KnobSum() != knob; })) << "the Freq knob followed";
    PortEvent(kPortCenter, 0.0f);
    EXPECT_TRUE(Until([&] { return SwitchSum() != sw; })) << "the switch followed";
    // Leaves time for a late write to arrive, so that the empty list below means something.
    Pump(200);
    EXPECT_TRUE(host_.writes.empty()) << host_.writes.size() << " writes";
    // A click on the switch turns it on again; the next idle call writes the port.
    Move(350, 30);
    Button(true);
    Button(false);
    ASSERT_TRUE(Until([&] { return host_.Count(kPortCenter) > 0; }));
    EXPECT_EQ(host_.Last(kPortCenter), 1.0f);
}

// A program started for the test, ended (and waited for) when the test ends.
// A variable the child gets, or loses (no value).
struct EnvChange {
    const char* name;
    std::optional<std::string> value;
};

class Child {
public:
    // The child's output goes to the file `output`, or nowhere.
    explicit Child(std::vector<std::string> args, const std::vector<EnvChange>& env = {},
                   const std::string& output = "") {
        pid_ = fork();
        if (pid_ == 0) {
            for (const EnvChange& e : env) {
                if (e.value)
                    ::setenv(e.name, e.value->c_str(), 1);
                else
                    ::unsetenv(e.name);
            }
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            const int quiet = output.empty()
                                  ? ::open("/dev/null", O_WRONLY)
                                  : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            usleep(100000);
        if (waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Sends `signal` and waits up to `ms` for the program to end; true when it ended.
    bool EndsOn(int signal, int ms) {
        if (pid_ <= 0) return true;
        kill(pid_, signal);
        const std::int64_t until = TickCount() + ms;
        while (TickCount() < until) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            usleep(20000);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

// A window of `width` x `height` below `w`, depth first.
::Window FindBySize(Display* d, ::Window w, unsigned width, unsigned height) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    // Windows of other programs can vanish during the search; such a branch just counts as having
    // no match.
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && unsigned(a.width) == width &&
            unsigned(a.height) == height && a.map_state == IsViewable) {
            ::Window r, p, *c = nullptr;
            unsigned n = 0;
            // The innermost one: the editor's panel has no windows of its own.
            if (XQueryTree(d, children[i], &r, &p, &c, &n) && n == 0) found = children[i];
            if (c) XFree(c);
        }
        // Also goes below a window of the right size that has children, since a wrapper can be
        // exactly as large as the editor inside it.
        if (!found) found = FindBySize(d, children[i], width, height);
    }
    if (children) XFree(children);
    return found;
}

// jalv's GTK front end on JACK's dummy driver, with the UI inside jalv's window (through
// suil's X11-in-GTK wrapper), living on jalv's idle calls.
class Lv2UiInJalv : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = X11OpenDisplay();
        if (!d_) {
            if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
            GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
        }
        XSetErrorHandler(IgnoreXError);
#ifdef TANDEM_SANITIZED
        GTEST_SKIP() << "jalv cannot load a bundle built with a sanitizer";
#endif
        if (system("command -v jalv.gtk3 >/dev/null && command -v jackd >/dev/null") != 0)
            GTEST_SKIP() << "jalv.gtk3 or jackd is not installed";
        const std::string server = "tandem-ui-" + std::to_string(getpid());
        ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        ::setenv("LV2_PATH", TANDEM_LV2_DIR ":/usr/lib/lv2", 1);
        jackd_ = std::make_unique<Child>(std::vector<std::string>{
            "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512"});
        ASSERT_EQ(system("timeout 10 jack_wait --wait --timeout 10 >/dev/null 2>&1"), 0)
            << "the JACK server did not start";
        jalv_ = std::make_unique<Child>(
            std::vector<std::string>{"jalv.gtk3", "-n", server, kPluginUri});
        const std::int64_t until = TickCount() + 15000;
        while (!panel_ && TickCount() < until && jalv_->Running()) {
            usleep(100000);
            panel_ = FindBySize(d_, DefaultRootWindow(d_), 419, 105);
        }
        ASSERT_NE(panel_, 0u) << "no editor appeared in jalv's window";
        ::Window child;
        XTranslateCoordinates(d_, panel_, DefaultRootWindow(d_), 0, 0, &x_, &y_, &child);
    }
    void TearDown() override {
        jalv_.reset();
        jackd_.reset();
        if (d_) XCloseDisplay(d_);
    }
    // `done` within `ms`, looking every 20 ms (jalv runs on by itself).
    static bool Until(const std::function<bool()>& done, int ms) {
        const std::int64_t until = TickCount() + ms;
        while (!done() && TickCount() < until)
            usleep(20000);
        return done();
    }

    Display* d_ = nullptr;
    std::unique_ptr<Child> jackd_, jalv_;
    ::Window panel_ = 0;
    int x_ = 0, y_ = 0; // the panel's screen origin
};

// A drag turns the Freq knob.
TEST_F(Lv2UiInJalv, OpensInsideJalvsWindowAndTheKnobTurns) {
    // Up the tree to jalv's top-level window, titled with the plug-in's name.
    ::Window w = panel_, top = 0;
    for (int depth = 0; w && w != DefaultRootWindow(d_) && depth < 16; ++depth) {
        ::Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d_, w, &root, &parent, &children, &n)) break;
        if (children) XFree(children);
        if (parent == root) top = w;
        w = parent;
    }
    char* title = nullptr;
    ASSERT_NE(top, 0u);
    ASSERT_TRUE(XFetchName(d_, top, &title) && title);
    EXPECT_STREQ(title, kPlugFullName) << "the editor sits in jalv's window";
    XFree(title);

    const std::uint32_t before = RegionSum(d_, panel_, 172, 8, 46, 40);
    XTestFakeMotionEvent(d_, -1, x_ + 195, y_ + 28, CurrentTime);
    XSync(d_, False);
    usleep(100000);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XSync(d_, False);
    usleep(50000);
    for (int i = 1; i <= 20; ++i) {
        XTestFakeMotionEvent(d_, -1, x_ + 195, y_ + 28 - 2 * i, CurrentTime);
        XSync(d_, False);
        usleep(20000);
    }
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XSync(d_, False);
    bool turned = false;
    for (int i = 0; i < 100 && !turned; ++i) {
        usleep(30000);
        turned = RegionSum(d_, panel_, 172, 8, 46, 40) != before;
    }
    EXPECT_TRUE(turned) << "the Freq knob did not move under the drag";
}

// A right click on the Freq knob opens its menu; Escape closes it. Opened again, jalv's GTK
// loop still runs: it ends promptly on SIGTERM (its handler only flags the end, which a
// timer of that loop carries out), the menu still open.
TEST_F(Lv2UiInJalv, TheKnobMenuLeavesJalvsLoopRunning) {
    const int mx = x_ + 197, my = y_ + 30; // inside the menu, which opens at the pointer
    const auto rightClick = [&] {
        XTestFakeMotionEvent(d_, -1, x_ + 195, y_ + 28, CurrentTime);
        XSync(d_, False);
        usleep(100000);
        XTestFakeButtonEvent(d_, 3, True, CurrentTime);
        XTestFakeButtonEvent(d_, 3, False, CurrentTime);
        XSync(d_, False);
        return Until([&] { return PopupsAt(d_, mx, my) > 0; }, 5000);
    };
    ASSERT_TRUE(rightClick()) << "no menu window";
    const KeyCode escape = XKeysymToKeycode(d_, XK_Escape);
    XTestFakeKeyEvent(d_, escape, True, CurrentTime);
    XTestFakeKeyEvent(d_, escape, False, CurrentTime);
    XSync(d_, False);
    EXPECT_TRUE(Until([&] { return PopupsAt(d_, mx, my) == 0; }, 3000))
        << "Escape did not close the menu";
    ASSERT_TRUE(jalv_->Running());
    ASSERT_TRUE(rightClick()) << "no menu window the second time";
    usleep(300000);
    ASSERT_GT(PopupsAt(d_, mx, my), 0) << "the menu stays open";
    EXPECT_TRUE(jalv_->EndsOn(SIGTERM, 3000)) << "jalv's loop stood still while the menu was open";
}

// A window's pixels as 0xRRGGBB (a 24-bit visual), what `import -window` would save.
std::vector<std::uint32_t> Capture(Display* d, ::Window w, int width, int height) {
    std::vector<std::uint32_t> pixels;
    XImage* img = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!img) return pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(std::uint32_t(XGetPixel(img, x, y) & 0xFFFFFF));
    XDestroyImage(img);
    return pixels;
}

// jalv as a new user runs it: no registry of ours (neither the variable the tests set nor a
// user's or the machine's hive), the bundle alone on LV2_PATH and jalv in /usr/bin, far from
// the helpers. The editor in jalv's window is the reference host's picture of it: the
// vector renderer draws the value arcs of the knobs, their shaded gears and the Q gauge.
// Without the renderer (found only in the bundle) the knobs are flat and the gauge is missing.
// A bundle whose renderer is damaged says so in jalv's log.
TEST(Lv2UiInJalvAsANewUser, DrawsTheWholeEditorWithNoRegistryAndOnlyTheBundle) {
    Display* d = X11OpenDisplay();
    if (!d) {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
        GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
    }
#ifdef TANDEM_SANITIZED
    XCloseDisplay(d);
    GTEST_SKIP() << "jalv cannot load a bundle built with a sanitizer";
#endif
    if (system("command -v jalv.gtk3 >/dev/null && command -v jackd >/dev/null") != 0) {
        XCloseDisplay(d);
        GTEST_SKIP() << "jalv.gtk3 or jackd is not installed";
    }
    ASSERT_FALSE(std::filesystem::exists("/etc/corvane"))
        << "this machine has a registry of ours; the test needs one without";
    const auto config =
        std::filesystem::temp_directory_path() / ("jalv-fresh-user-" + std::to_string(getpid()));
    std::filesystem::create_directories(config);
    const std::string server = "tandem-fresh-" + std::to_string(getpid());
    const std::vector<EnvChange> env = {
        {"JACK_DEFAULT_SERVER", server},
        {"JACK_NO_START_SERVER", "1"},
        {"LV2_PATH", TANDEM_LV2_DIR},
        {"XDG_CONFIG_HOME", config.string()}, // an empty user hive
        {"TANDEM_REGISTRY_DIR", std::nullopt},
        {"TANDEM_FONTS_DIR", std::nullopt},
        {"TANDEM_HEADLESS", std::nullopt},
        {"TANDEM_NO_DIALOGS", "1"},
    };
    Child jackd({"jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512"}, env);
    ASSERT_EQ(system(("JACK_DEFAULT_SERVER=" + server +
                      " timeout 10 jack_wait --wait --timeout 10 >/dev/null 2>&1")
                         .c_str()),
              0)
        << "the JACK server did not start";
    auto jalv = std::make_unique<Child>(std::vector<std::string>{"jalv.gtk3", kPluginUri}, env);
    constexpr int kW = 419, kH = 105;
    ::Window panel = 0;
    std::int64_t until = TickCount() + 15000;
    while (!panel && TickCount() < until && jalv->Running()) {
        usleep(100000);
        panel = FindBySize(d, DefaultRootWindow(d), kW, kH);
    }
    ASSERT_NE(panel, 0u) << "no editor appeared in jalv's window";
    // Painted once two looks a fifth of a second apart agree, after the knobs' smoothing.
    usleep(500000);
    std::vector<std::uint32_t> shot = Capture(d, panel, kW, kH), before;
    until = TickCount() + 5000;
    while (shot != before && TickCount() < until) {
        before = shot;
        usleep(200000);
        shot = Capture(d, panel, kW, kH);
    }
    jalv.reset();

    // The same with the renderer cut short in a copy of the bundle: jalv shows the editor and
    // its log says what the editor draws without, and why.
    const auto copy = config / "lv2";
    std::filesystem::copy(TANDEM_LV2_DIR, copy, std::filesystem::copy_options::recursive);
    const auto renderer = copy / "tandem-plain-filter.lv2" / "dsp_ippv2.so";
    std::filesystem::resize_file(renderer, 4096);
    std::vector<EnvChange> damaged = env;
    damaged[2].value = copy.string();
    const std::string log = (config / "jalv.log").string();
    jalv = std::make_unique<Child>(std::vector<std::string>{"jalv.gtk3", kPluginUri}, damaged, log);
    const std::string says = std::string(kPlugFullName) +
                             ": drawing without the vector renderer (" + renderer.string() +
                             ": truncated to 4096 bytes";
    std::string logged;
    ::Window damagedPanel = 0;
    until = TickCount() + 15000;
    while ((!damagedPanel || logged.find(says) == std::string::npos) && TickCount() < until &&
           jalv->Running()) {
        usleep(100000);
        damagedPanel = FindBySize(d, DefaultRootWindow(d), kW, kH);
        std::ifstream in(log);
        logged.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_TRUE(jalv->Running()) << logged;
    EXPECT_NE(damagedPanel, 0u) << "no editor appeared in jalv's window";
    EXPECT_NE(logged.find(says), std::string::npos) << logged;
    jalv.reset();
    XCloseDisplay(d);
    std::filesystem::remove_all(config);
    ASSERT_EQ(shot.size(), std::size_t(kW * kH));

    // The reference host's headless picture of the editor at the defaults (the golden image of
    // the editor's window, below its 24-pixel title bar).
    testing::Pixels reference;
    ASSERT_TRUE(testing::ReadPng(TANDEM_EDITOR_GOLDEN, reference));
    ASSERT_EQ(reference.width, kW);
    struct {
        const char* what;
        int x0, y0, x1, y1;
    } parts[] = {
        {"Type knob (its gear; the arc is empty at Low pass)", 11, 8, 44, 46},
        {"Freq knob and its arc", 174, 8, 210, 46},
        {"Q knob and its arc", 10, 62, 44, 96},
        {"Gain knob and its arc", 180, 58, 212, 96},
        {"Q gauge", 60, 87, 160, 94},
    };
    bool differs = false;
    for (const auto& part : parts) {
        SCOPED_TRACE(part.what);
        int largest = 0;
        double sum = 0;
        int n = 0;
        for (int y = part.y0; y < part.y1; ++y)
            for (int x = part.x0; x < part.x1; ++x) {
                const std::uint32_t a = shot[std::size_t(y * kW + x)];
                const std::uint32_t b = reference.At(x, y + 24) & 0xFFFFFF;
                for (int c = 0; c < 24; c += 8) {
                    const int diff = std::abs(int((a >> c) & 0xFF) - int((b >> c) & 0xFF));
                    largest = std::max(largest, diff);
                    sum += diff;
                    ++n;
                }
            }
        // Without the renderer the gears differ by 35 at most and 8 on average, the arcs and
        // the gauge by 159 at most.
        EXPECT_LE(largest, 24);
        EXPECT_LE(sum / n, 2.0);
        differs |= largest > 24 || sum / n > 2.0;
    }
    if (differs) {
        testing::Pixels p(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::uint32_t v = shot[std::size_t(y * kW + x)];
                std::uint8_t* px = p.data() + y * p.stride() + x * 4;
                px[0] = std::uint8_t(v), px[1] = std::uint8_t(v >> 8),
                px[2] = std::uint8_t(v >> 16);
                px[3] = 0xFF;
            }
        const std::string path = std::string(TANDEM_TEST_OUTPUT) + "/jalv_editor.png";
        testing::WritePng(path, p);
        ADD_FAILURE() << "jalv's editor is in " << path;
    }
}

} // namespace
} // namespace tandem::lv2

// The real plug-in library inside a host on the test command's X server, as a host written
// in C drives it: its editor's panel moves into the host's window with message 0 and back,
// the host's IdleNotify paints it, its hidden windows come with the first editor, and
// unloading the library leaves nothing of it on the server.
#include "platform/clock.h"
#include "platform/x11/x11.h"
#include "tests/plugin/c_host.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its declarations.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

int g_hostErrors = 0;
int HostErrorHandler(Display*, XErrorEvent*) {
    ++g_hostErrors;
    return 0;
}

std::set<Window> TopLevels(Display* d) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::set<Window> out;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        out.insert(children, children + n);
    if (children) XFree(children);
    return out;
}

std::set<Window> ChildrenOf(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::set<Window> out;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) out.insert(children, children + n);
    if (children) XFree(children);
    return out;
}

TEST(PlugInEditor, MovesIntoTheHostsWindowAndBackAndUnloadsWithoutATrace) {
    Display* d = tandem::X11OpenDisplay();
    if (!d) {
        if (std::getenv("TANDEM_REQUIRE_X11")) FAIL() << "no X display could be opened";
        GTEST_SKIP() << "no X display could be opened (set DISPLAY)";
    }
    // The host's own error handler, there before the library comes.
    XSetErrorHandler(HostErrorHandler);
    const std::set<Window> before = TopLevels(d);

    char error[512] = {};
    TandemCreatePlugInstanceFn entry = nullptr;
    void* module = c_host_load(TANDEM_PLUGIN_PATH, &entry, error, sizeof error);
    ASSERT_NE(module, nullptr) << error;
    static CHost host;
    c_host_init(&host, nullptr);
    TandemPlug* plug = entry(&host.host, 1);
    ASSERT_NE(plug, nullptr);
    XSync(d, False);
    EXPECT_EQ(TopLevels(d), before) << "windows made before any editor was asked for";

    Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 40, 500, 200, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);
    plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, static_cast<intptr_t>(parent));
    for (int i = 0; i < 5; ++i)
        plug->Ops->IdleNotify(plug);
    XSync(d, False);
    // The editor handle names the panel's X window, a child of the host's, of the editor's
    // size, and the host's idle calls painted it in the editor's colour.
    const Window panel = static_cast<Window>(plug->EditorHandle);
    EXPECT_EQ(ChildrenOf(d, parent), std::set<Window>{panel});
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d, panel, &a));
    EXPECT_EQ(a.width, 419);
    EXPECT_EQ(a.height, 105);
    std::uint32_t pixel = 0;
    const std::int64_t until = tandem::TickCount() + 3000;
    do {
        plug->Ops->IdleNotify(plug);
        if (XImage* img = XGetImage(d, panel, 200, 50, 1, 1, AllPlanes, ZPixmap)) {
            pixel = std::uint32_t(XGetPixel(img, 0, 0) & 0xFFFFFF);
            XDestroyImage(img);
        }
    } while (pixel != 0x31373B && tandem::TickCount() < until);
    EXPECT_EQ(pixel, 0x31373Bu);
    EXPECT_GT(TopLevels(d).size(), before.size())
        << "the hidden process-wide windows (the editor's form among them) came with it";

    // Hidden, the panel goes back under its form: the host's window is empty again.
    plug->Ops->Dispatch(plug, TANDEM_PLUG_EDITOR, 0, 0);
    plug->Ops->IdleNotify(plug);
    XSync(d, False);
    EXPECT_TRUE(ChildrenOf(d, parent).empty());
    EXPECT_NE(plug->EditorHandle, 0);

    plug->Ops->DestroyInstance(plug);
    c_host_unload(module);
    // Really unloaded: nothing of the library (no thread-local object of its making) kept
    // it mapped, so its shutdown ran now and not at the process's exit.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        EXPECT_EQ(line.find("TandemPlug"), std::string::npos) << line;
    // Nothing of the library is left on the server, and the host's handler is the one that
    // hears of the next error.
    XSync(d, False);
    std::set<Window> after = TopLevels(d);
    after.erase(parent);
    EXPECT_EQ(after, before);
    const int errors = g_hostErrors;
    XMapWindow(d, Window(0x7fffff)); // no such window
    XSync(d, False);
    EXPECT_EQ(g_hostErrors, errors + 1);
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
}

} // namespace

#include "plugin/gui_host.h"

#include "framework/application.h"
#include "framework/classes.h"
#include "framework/menus.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/debug_log.h"
#include "platform/headless/headless.h"
#include "platform/timer_queue.h"
#include "services/library_locator.h"
#include "services/quick_timers.h"

#include <cstdlib>
#include <cstring>

namespace tandem {

namespace {

// A pump step gives the host its thread back after this long, even while windows keep
// asking to be painted.
constexpr std::int64_t kPumpBudgetMs = 8;
constexpr int kPumpMessageLimit = 5000;

struct Session {
    bool chosen = false;
    bool headless = true;
    bool libraryStarted = false;
    bool started = false; // the first editor came
    bool ownApplicationWindow = false;
    bool shutDown = false;
};

Session& S() {
    static Session s;
    return s;
}

// Plain storage: the steps must outlive every static object, ShutDownGui running at unload
// after those made later than its registration have gone.
constexpr int kMaxShutdownSteps = 8;
void (*g_shutdownSteps[kMaxShutdownSteps])() = {};
int g_shutdownStepCount = 0;

bool (*g_unloading)() = nullptr;

// The library's finalisation runs at its unload or at the process's end; at the end, the
// helpers may have gone before us.
void FinalShutdown() {
    if (g_unloading && !g_unloading()) MarkProcessEnding();
    ShutDownGui();
}

// Made after the objects the shutdown uses, so that its destructor runs before theirs, when
// the library unloads (a static object's destructor goes with its library; a handler given
// to atexit may not, where a sanitizer takes those over).
struct ShutdownAtUnload {
    ~ShutdownAtUnload() { FinalShutdown(); }
};

} // namespace

const char* ChooseGuiBackend() {
    Session& s = S();
    if (s.chosen || s.shutDown) return CurrentBackend().Name();
    s.chosen = true;
    const char* forced = std::getenv("TANDEM_HEADLESS");
    const bool headless = forced && std::strcmp(forced, "1") == 0;
    s.headless = headless || !gui_display::Open();
    if (s.headless)
        UseHeadlessBackend();
    else if (s.libraryStarted)
        gui_display::DisplayChanged();
    DebugLog(std::string("GUI backend: ") + CurrentBackend().Name());
    // After the window system's own objects exist (again once the GUI library is started).
    static ShutdownAtUnload atUnload;
    return CurrentBackend().Name();
}

void StartGuiLibrary() {
    Session& s = S();
    if (s.libraryStarted || s.shutDown) return;
    if (!gui_display::ChosenWithTheFirstEditor()) ChooseGuiBackend();
    s.libraryStarted = true;
    gui_display::StartLibrary();
    // The timer thread's queue as well, which the controls' timers use only later: made now,
    // it outlives the shutdown object below, whose shutdown still stops timers in it.
    DeleteTimerQueueTimer(0, false);
    // After the GUI library's own objects exist, so that its destructor runs before theirs.
    static ShutdownAtUnload afterTheLibrary;
}

void PrepareForEditor(WindowHandle parent) {
    Session& s = S();
    ChooseGuiBackend();
    if (parent && s.headless && !IsWindow(parent))
        HeadlessAdoptForeignWindow(parent, Rect{0, 0, 0, 0});
    if (s.started || s.shutDown) return;
    s.started = true;
    StartGuiLibrary();
    // The hidden process-wide windows: the application's own (unless the host gave it its
    // window), the timer window that delivers the timers' ticks, and the popup list that
    // turns menu commands into clicks.
    TApplication& app = Application();
    if (!app.Handle) {
        app.HandleNeeded();
        s.ownApplicationWindow = true;
    }
    EnsureTimerWindow();
    PopupListWindow();
    static ShutdownAtUnload afterTheWindows;
}

void AddGuiShutdownStep(void (*step)()) {
    if (!step || g_shutdownStepCount == kMaxShutdownSteps) return;
    for (int i = 0; i < g_shutdownStepCount; ++i)
        if (g_shutdownSteps[i] == step) return;
    g_shutdownSteps[g_shutdownStepCount++] = step;
}

void PumpGui() {
    // A running menu takes its turns here (the application's message step): the host's loop
    // goes on while it is open.
    if (S().shutDown) return;
    // The display went away and the editor with it: nothing is left to read or paint.
    // Threads waiting for the GUI thread are still let through.
    if (gui_display::DisplayLost()) {
        CheckSynchronize();
        return;
    }
    const std::int64_t until = TickCount() + kPumpBudgetMs;
    TApplication& app = Application();
    for (int i = 0; i < kPumpMessageLimit && app.ProcessMessage(); ++i)
        if (TickCount() >= until) break;
    CheckSynchronize();
}

void IdleGui() {
    if (!CurrentBackend().DrivenBySystemLoop()) PumpGui();
}

void ShutDownGui() {
    Session& s = S();
    if (s.shutDown) return;
    s.shutDown = true;
    // The process ends with the plug-in loaded: the system detaches its libraries in its own
    // order, and the windows, timers and helpers go with the process.
    if (ProcessEnding()) return;
    // Nothing started since the last session ended (the library unloads after its last
    // instance): nothing to undo, nothing to call.
    if (!s.chosen && !s.libraryStarted && !s.started) return;
    // 1. A running popup (a menu) ends: its windows, then its capture and grabs go first.
    for (int i = 0; i < g_shutdownStepCount; ++i)
        g_shutdownSteps[i]();
    g_shutdownStepCount = 0;
    ReleaseCapture();
    // 2. Timers: no tick may arrive in a window about to go; the controls' shared repeat
    // timer goes with them.
    FreeSharedTimer();
    ShutDownTimerWindow();
    FreeTickQueue();
    // 3. The GUI library: the scratch bitmaps of the paint passes, the styles before the font
    // cache library they were made with.
    if (s.libraryStarted) gui_display::StopLibrary();
    // 4. The hidden windows, and the window system with its X connection.
    TApplication& app = Application();
    if (s.ownApplicationWindow && IsWindow(app.Handle)) DestroyWindow(app.Handle);
    if (s.ownApplicationWindow) app.Handle = 0;
    ShutDownWindowSystem();
}

void SetUnloadProbe(bool (*unloading)()) {
    g_unloading = unloading;
}

void EndGuiSession() {
    ShutDownGui();
    S() = Session{};
}

} // namespace tandem

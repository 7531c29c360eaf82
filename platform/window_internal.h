// Shared between the core files of the window system and its backends; not for users.
//
// Index:
//   [SECTION] windows              the record behind a handle; what backends read
//   [SECTION] state                queues, timers, hooks and the process-wide state
//   [SECTION] tree                 window_tree.cpp: links, native places, visibility
//   [SECTION] messages             window_queue.cpp: delivery, filters, posting input
//   [SECTION] paint                window_paint.cpp: invalidation, what paints next
//   [SECTION] input                window_input.cpp, window_focus.cpp: hit testing, hover
//
// The core files: window_tree.cpp (classes, windows, the tree, DefWindowProc),
// window_placement.cpp (positions, rectangles, regions), window_queue.cpp (queues and the
// message loop), window_input.cpp (native input into messages), window_focus.cpp (capture,
// focus, activation, key state, cursor), window_paint.cpp, window_timers.cpp (timers and
// hooks), window_monitors.cpp (monitors and metrics).
#pragma once

#include "platform/backend.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/window.h"

#ifdef _WIN32
#include <condition_variable>
#endif

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tandem::detail {

// [SECTION] windows
struct Surface {
    PixelImage image;
    void Resize(std::int32_t w, std::int32_t h);
};

struct Window {
    HWND handle = 0;
    std::string className;
    WNDPROC proc = nullptr;
    std::uint32_t classStyle = 0;
    HCURSOR classCursor = 0;
    std::int64_t background = -1;
    std::uint32_t style = 0, exStyle = 0;
    std::intptr_t id = 0, userData = 0;
    std::string title;
    HWND parent = 0; // ours or foreign; 0 = top-level
    HWND owner = 0;
    bool foreign = false;
    bool messageOnly = false;
    bool destroying = false;
    bool dead = false;
    bool native = false;        // has a backend window
    std::vector<HWND> children; // topmost first
    Rect rect;                  // parent client coordinates (screen for top-level)
    Rect client;                // relative to the window's top-left
    std::optional<Region> shape;
    Region update; // client coordinates
    bool erase = false;
    bool ncPaint = false;
    bool redrawOff = false;
    bool trackLeave = false;
    std::uint64_t paintSerial = 0; // changes with every invalidation or validation
    bool beganPaint = false;
    std::uint64_t thread = 0;
    Surface surface; // native and (headless) foreign windows only
    // Touch (window_touch.cpp): registered for WM_TOUCH with its TWF_ flags, and the
    // gestures it wants, per GID_ (index 0 unused); unset: the system default.
    bool touchWindow = false;
    std::uint32_t touchFlags = 0;
    std::optional<std::array<std::uint32_t, 8>> gestureWant;
};

Window* Find(HWND hwnd); // alive windows and foreign nodes
Window* FindAlive(HWND hwnd);
// The native (or foreign) window whose surface `w` draws into, and w's top-left in it.
Window* NativeOf(Window* w, Point* origin);
// What of the window (client area, or all of it) is visible, in the native surface's
// coordinates.
Region VisibleRegion(Window* w, bool clientOnly);
// The surface window's screen position of its (0, 0).
Point SurfaceScreenOrigin(Window* native);
void Presented(Window* native, const Rect& dirty);
// A foreign node the headless backend made up (a host window of tests and screenshots).
Window* RegisterForeign(HWND handle, const Rect& screenClient, bool withSurface);
void UnregisterForeign(HWND handle);
// Native and foreign windows, topmost first.
const std::vector<HWND>& TopLevels();

// [SECTION] state
// Per virtual key: bit 7 down, bit 0 toggled.
using KeyState = std::array<std::uint8_t, 256>;

// A posted or input message as it waits in its queue. Input messages carry the key state
// and extra information of the moment they came, which become the thread's when the
// message is taken.
struct Queued {
    MSG msg;
    bool input = false;
    std::uintptr_t extraInfo = 0;
    KeyState keys{};
};

struct ThreadQueue : std::enable_shared_from_this<ThreadQueue> {
    std::mutex mutex;
    std::deque<Queued> posted;
    bool quit = false;
    int quitCode = 0;
#ifdef _WIN32
    // No eventfd on Windows, and no backend with a descriptor yet: a condition wakes the
    // waiting thread.
    std::condition_variable woken;
    bool wake = false;
#else
    int wakeFd = -1;
    ThreadQueue();
    ~ThreadQueue();
#endif
    // A backend whose system loop runs the thread (win32: the host's loop) is woken through
    // that loop: one message to `nativeWakeTarget`, posted again only after the thread looked.
    std::atomic<std::uintptr_t> nativeWakeTarget{0};
    std::atomic<bool> nativeWakePosted{false};
    void Wake();
};

// The call that posts such a wake, from any thread (the backend that uses it sets it; null
// takes it away).
void SetNativeWake(void (*post)(std::uintptr_t target));

struct Timer {
    HWND hwnd = 0;
    std::uintptr_t id = 0;
    std::uint32_t interval = 0;
    std::int64_t dueMs = 0;
    TIMERPROC proc = nullptr;
};

struct Hook {
    HHOOK handle;
    int id;
    HookProc proc;
};

struct ThreadState {
    std::vector<Timer> timers;
    std::vector<Hook> hooks; // newest first
    std::uintptr_t nextTimerId = 0x7F00;
    MSG current;
    std::uintptr_t currentExtraInfo = 0;
    KeyState keys{}; // as of the last input message taken
};

// Everything process-wide. GUI thread only, except the post side (postMutex guards queues
// and windowThread).
struct Globals {
    std::mutex postMutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<ThreadQueue>> queues;
    std::unordered_map<std::uint64_t, std::unique_ptr<ThreadState>> threadStates;
    std::mutex threadEndMutex; // guards the key below
    pthread_key_t threadEndKey{};
    bool threadEndKeyMade = false;
    std::unordered_map<HWND, std::uint64_t> windowThread; // which thread's queue a window uses

    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Window>> graveyard;
    std::vector<HWND> topLevels; // native and foreign, topmost first
    std::map<std::string, WNDCLASS> classes;
    std::unique_ptr<Backend> backend;
    int sendDepth = 0;
    HWND nextHandle = HWND(sizeof(HWND) >= 8 ? (std::int64_t(1) << 33) : 0x70000000);
    HHOOK nextHook = 1;

    HWND capture = 0, focus = 0, active = 0, hover = 0;
    HCURSOR cursor = IDC_ARROW;
    int cursorCount = 0;
    Point cursorPos;
    KeyState keys{};                   // as the input so far left it
    std::uintptr_t mouseExtraInfo = 0; // stamped on mouse input (InputMouseExtraInfo)
    struct {
        HWND hwnd = 0;
        UINT msg = 0;
        WPARAM xButton = 0;
        std::uint32_t time = 0;
        Point pt;
    } lastClick;
};

// Made on first use, so that a library's load-time code may reach the window system
// before the window system's own file was initialised.
Globals& G();
ThreadState& State(); // the calling thread's
// The calling thread's state if it was ever made (a shutdown has nothing to clear otherwise).
ThreadState* StateIfMade();
// No thread's end is watched any more (the library's code that would run then goes).
void ForgetThreadEnds();
std::uint64_t ThisThread();
std::shared_ptr<ThreadQueue> QueueFor(std::uint64_t thread);
std::shared_ptr<ThreadQueue> MyQueue();
std::uint32_t Now();
Backend& BackendRef();

// [SECTION] tree
bool IsNativePlace(const Window* w);
Window* ParentOf(const Window* w);
std::vector<HWND>& SiblingList(Window* w);
void Unlink(Window* w);
// Topmost windows stay above the others in the top-level list.
void LinkTop(Window* w);
NativeParams ParamsOf(Window* w);
void BecomeNative(Window* w);
void DropNative(Window* w);
bool Visible(const Window* w); // it and all its ancestors
Region WindowArea(const Window* w, Point origin);
// The foreign node for a backend window handle, registered on first use; null when the
// handle is no window.
Window* ForeignNode(HWND handle);
// WM_DESTROY to the window, then its children, WM_NCDESTROY the other way round, then the
// record goes to the graveyard.
void DestroyRecursive(HWND hwnd);
// Screen position of w's client area top-left.
bool ClientOrigin(Window* w, Point* out);

// [SECTION] messages
void FreeGraveyard();
// While one lives, destroyed windows stay allocated: code below it may still hold them.
struct DeliveryScope {
    DeliveryScope();
    ~DeliveryScope();
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void WakeOwner(const Window* w);
bool InFilter(HWND msgHwnd, HWND filter);
bool InRange(UINT msg, UINT min, UINT max);
bool IsMouseMessage(UINT m);
// Queues an input message for the window's thread (consecutive pointer moves merged).
void PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallHooks(int id, std::size_t from, int code, WPARAM wParam, LPARAM lParam);
bool HasHook(int id);

// [SECTION] paint
// Invalidates the area `r` (in w's parent's client coordinates) of whatever shows it: the
// parent, or for a top-level window nothing (the screen behind is not ours).
void InvalidateBehind(Window* w, const Rect& r);
void InvalidateInternal(Window* w, const Region& clientRegion, UINT flags);
void InvalidateWhole(Window* w);
Window* PaintCandidate(Window* w, HWND filter, bool inFilter);
Window* FindPaint(HWND filter);

// [SECTION] input
WPARAM MouseKeys();
void SetKey(std::uint32_t vk, bool down);
// The deepest window under a screen point; windows destroyed by their own hit-test
// answers stay allocated until the walk is over.
HWND HitTest(Point screen, HWND native, LRESULT* hit);
HWND RootNative(HWND hwnd);
// A top-level popup carried by its own native window (menus, lists): capture there grabs
// the keyboard too.
bool IsPopupNative(HWND native);
void ApplyCursor();
void TrackHover(HWND now);
// A button as the mouse input of `time` (double clicks are measured in those times).
void MouseButtonAt(MouseButton button, bool down, Point screen, HWND native, std::uint32_t time);
// The touch records and gesture state of a window that goes (window_touch.cpp).
void ForgetTouchOf(HWND hwnd);

} // namespace tandem::detail

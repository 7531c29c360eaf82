// Timers of windows and threads, and thread hooks.
#include "platform/window_internal.h"

#include "platform/clock.h"

#include <algorithm>

namespace tandem {
namespace detail {

// Runs only the first hook of kind `id` at or after index `from` and returns its result. Hooks
// behind it run only if that hook calls CallNextHookEx, which re-enters here one index further on.
// Without a match the result is 0.
LRESULT CallHooks(int id, std::size_t from, int code, WPARAM wParam, LPARAM lParam) {
    auto& hooks = State().hooks;
    for (std::size_t i = from; i < hooks.size(); ++i)
        if (hooks[i].id == id) {
            HookProc proc = hooks[i].proc; // the hook may unhook itself
            return proc(code, wParam, lParam);
        }
    return 0;
}

bool HasHook(int id) {
    for (auto& h : State().hooks)
        if (h.id == id) return true;
    return false;
}

} // namespace detail

using namespace detail;

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t elapseMs, TIMERPROC proc) {
    if (hwnd && !IsWindow(hwnd)) return 0;
    if (Window* w = FindAlive(hwnd); w && w->destroying) return 0;
    // An interval of 0 becomes 10 ms, and the upper limit keeps the value within a signed 32-bit
    // range.
    elapseMs = std::clamp<std::uint32_t>(elapseMs, 10, 0x7FFFFFFF);
    auto& timers = State().timers;
    if (!hwnd) {
        auto it = std::find_if(timers.begin(), timers.end(),
                               [&](const Timer& t) { return t.hwnd == 0 && t.id == id; });
        // A timer without a window keeps the given id only when it names a running one. Asking for
        // id 7 when no such timer exists, with the counter at 4, creates and returns 5.
        if (id == 0 || it == timers.end()) id = ++State().nextTimerId;
    }
    // Setting a running timer again restarts its period in place, so the list never holds two
    // entries for one window and id.
    for (Timer& t : timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = elapseMs;
            t.dueMs = TickCount() + elapseMs;
            t.proc = proc;
            return hwnd ? (id ? id : 1) : id;
        }
    timers.push_back(Timer{hwnd, id, elapseMs, TickCount() + elapseMs, proc});
    return hwnd ? (id ? id : 1) : id;
}

bool KillTimer(HWND hwnd, std::uintptr_t id) {
    auto& timers = State().timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end()) return false;
    timers.erase(it);
    return true;
}

HHOOK SetWindowsHookEx(int idHook, HookProc proc) {
    if (!proc || (idHook != WH_CALLWNDPROC && idHook != WH_MOUSE && idHook != WH_GETMESSAGE))
        return 0;
    auto& hooks = State().hooks;
    // Newest first: CallHooks scans from the front, so the latest hook decides whether older ones
    // see the call.
    hooks.insert(hooks.begin(), Hook{G().nextHook++, idHook, std::move(proc)});
    return hooks.front().handle;
}

bool UnhookWindowsHookEx(HHOOK hook) {
    auto& hooks = State().hooks;
    auto it =
        std::find_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == hooks.end()) return false;
    hooks.erase(it);
    return true;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    auto& hooks = State().hooks;
    // The position is looked up by handle on each call because hooks can be added or removed in
    // between. A hook no longer in the list ends the chain with 0.
    for (std::size_t i = 0; i < hooks.size(); ++i)
        if (hooks[i].handle == hook) return CallHooks(hooks[i].id, i + 1, code, wParam, lParam);
    return 0;
}

} // namespace tandem

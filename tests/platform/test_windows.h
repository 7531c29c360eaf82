// A window class that records the messages it receives, for the platform tests.
#pragma once

#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tandem::test {

struct Received {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// One log for the whole test program, since an inline function shares its static between source
// files. SetUp and TearDown empty it.
inline std::vector<Received>& Log() {
    static std::vector<Received> log;
    return log;
}

// Per-window reaction to a message; answering true means handled with `result`.
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
inline Handler& OnMessage() {
    static Handler h;
    return h;
}

inline LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    // Logged before anything reacts, so handled messages appear too, and messages sent from inside
    // the reaction come after this one.
    Log().push_back({hwnd, msg, w, l});
    LRESULT r = 0;
    if (OnMessage() && OnMessage()(hwnd, msg, w, l, &r)) return r;
    return DefWindowProc(hwnd, msg, w, l);
}

inline void RegisterRecordingClass() {
    WNDCLASS wc;
    wc.lpszClassName = "Recording";
    wc.lpfnWndProc = RecordingProc;
    // Without this style a window gets no double-click messages.
    wc.style = CS_DBLCLKS;
    wc.background = 0x00FFFFFF;
    RegisterClass(wc);
}

inline void Pump() {
    MSG m;
    // The limit ends the loop even if handling messages keeps producing new ones.
    for (int i = 0; i < 1000 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); ++i) {
        if (m.message == WM_QUIT) break;
        DispatchMessage(&m);
    }
}

// The messages of one window (or all with 0), in order, keeping only `interesting` ones.
inline std::vector<UINT> Messages(HWND hwnd, const std::vector<UINT>& interesting = {}) {
    std::vector<UINT> out;
    for (const Received& r : Log()) {
        if (hwnd && r.hwnd != hwnd) continue;
        if (!interesting.empty() &&
            std::find(interesting.begin(), interesting.end(), r.msg) == interesting.end())
            continue;
        out.push_back(r.msg);
    }
    return out;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRecordingClass();
        Log().clear();
        OnMessage() = nullptr;
    }
    void TearDown() override {
        // Comes first because handlers refer to locals of the finished test body, while the steps
        // below still send messages.
        OnMessage() = nullptr;
        // Newest first, so children go before the parents they were created in.
        for (auto it = created_.rbegin(); it != created_.rend(); ++it)
            DestroyWindow(*it);
        ReleaseCapture();
        SetFocus(0);
        Pump();
        Log().clear();
    }
    // Takes edges, not a size, and converts them for CreateWindowEx. A failed creation returns 0
    // and is not listed for TearDown.
    HWND Make(std::uint32_t style, HWND parent, Rect r, std::uint32_t exStyle = 0) {
        HWND h = CreateWindowEx(exStyle, "Recording", "", style, r.left, r.top, r.Width(),
                                r.Height(), parent);
        if (h) created_.push_back(h);
        return h;
    }
    std::vector<HWND> created_;
};

} // namespace tandem::test

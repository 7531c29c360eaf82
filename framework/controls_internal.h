// Shared between the source files of the controls; not for users.
#pragma once

#include "framework/controls.h"

#include <unordered_map>

namespace tandem::detail {

// The control holding the mouse capture, and the one the pointer is over.
inline TControl* g_captureControl = nullptr;
// The capture was taken by the holder's left press, so the left release ends it; one taken
// otherwise (SetMouseCapture, SetCaptureControl) stays until it is given up.
inline bool g_captureByLeft = false;
inline TControl* g_mouseControl = nullptr;
// The windowed control of each window the framework made.
inline std::unordered_map<HWND, TWinControl*> g_controls;

inline bool IsMouseClientMessage(UINT m) {
    return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST && m != WM_MOUSEWHEEL && m != WM_MOUSEHWHEEL;
}

TMouseButton ButtonOf(UINT msg, WPARAM w);

// True when `c` is `w` or placed somewhere inside it.
inline bool IsInside(const TControl* c, const TWinControl* w) {
    for (; c; c = c->Parent())
        if (c == w) return true;
    return false;
}

} // namespace tandem::detail

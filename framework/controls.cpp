// Free helpers of the controls, and the windowless and painting control classes.
#include "framework/controls.h"

#include "framework/controls_internal.h"

#include <algorithm>

namespace tandem {

using namespace detail;

// Only the X buttons need `w`, whose high word tells the two apart. Everything not listed counts
// as left, so callers must pass button messages.
TMouseButton detail::ButtonOf(UINT msg, WPARAM w) {
    switch (msg) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return mbRight;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return mbMiddle;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
        return HiWord(w) == XBUTTON2 ? mbX2 : mbX1;
    default:
        return mbLeft;
    }
}

TControl* GetCaptureControl() {
    return g_captureControl;
}

namespace {
// The window a control holds the capture through: its own, or its parent's.
TWinControl* CaptureWindow(TControl* c) {
    // Null for a windowless control without a parent; SetCaptureControl then leaves the old holder
    // in place.
    auto* win = dynamic_cast<TWinControl*>(c);
    return win ? win : c->Parent();
}
} // namespace

void SetCaptureControl(TControl* control) {
    TControl* const old = g_captureControl;
    if (control && control == old) return;
    // HandleMouse sets this again after its own call, so a capture taken in another way is not
    // given up on the left button's release.
    g_captureByLeft = false;
    if (!control) {
        g_captureControl = nullptr;
        ReleaseCapture();
        TControl::TellCaptureLost(old);
        return;
    }
    TWinControl* window = CaptureWindow(control);
    if (!window) return;
    const HWND h = window->Handle();
    // The old window's WM_CAPTURECHANGED finds no holder: the old holder is told once,
    // here, also when the capture only moves within one window.
    g_captureControl = nullptr;
    SetCapture(h);
    // SetCapture may not take effect, so the result is read back before a holder is recorded.
    if (GetCapture() == h) {
        g_captureControl = control;
    } else if (old && CaptureWindow(old) && CaptureWindow(old)->HandleAllocated() &&
               GetCapture() == CaptureWindow(old)->Handle()) {
        g_captureControl = old; // refused: the old holder keeps it
        return;
    }
    TControl::TellCaptureLost(old);
}

// Null when the window at the point is not one of the framework's; the window's own control when
// no child lies there.
TControl* FindDragTarget(Point screen, bool allowDisabled) {
    TWinControl* w = TWinControl::FindControl(WindowFromPoint(screen));
    if (!w) return nullptr;
    TControl* c = w->ControlAtPos(w->ScreenToClient(screen), allowDisabled);
    return c ? c : w;
}

// Multiplies in 64 bits and rounds halves away from zero: 5 * 3 / 2 gives 8, -5 * 3 / 2 gives -8.
// A zero divisor gives -1, and results beyond int are clamped.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t p = std::int64_t(a) * b;
    const std::int64_t half = (c < 0 ? -std::int64_t(c) : c) / 2;
    const std::int64_t r =
        ((p < 0) != (c < 0)) ? (p - (c < 0 ? -half : half)) / c : (p + (c < 0 ? -half : half)) / c;
    return int(std::clamp<std::int64_t>(r, INT32_MIN, INT32_MAX));
}

// "Save|Save the file" gives "Save the file" here and "Save" in GetShortHint; a hint without a bar
// serves as both.
std::u16string GetLongHint(const std::u16string& hint) {
    auto bar = hint.find(u'|');
    return bar == std::u16string::npos ? hint : hint.substr(bar + 1);
}

std::u16string GetShortHint(const std::u16string& hint) {
    auto bar = hint.find(u'|');
    return bar == std::u16string::npos ? hint : hint.substr(0, bar);
}

// ---- TGraphicControl, TCustomControl ---------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {}

void TGraphicControl::WndProc(TMessage& m) {
    // WParam carries the device context to paint on. The canvas borrows it for Paint and must let
    // go of it before unlocking, as it belongs to the sender.
    if (m.Msg == WM_PAINT && m.WParam) {
        TCanvas* canvas = Canvas();
        canvas->Lock();
        canvas->SetHandle(HDC(m.WParam));
        Paint();
        canvas->SetHandle(0);
        canvas->Unlock();
        return;
    }
    TControl::WndProc(m);
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
    ControlStyle |= csAcceptsControls;
}

void TCustomControl::PaintWindow(HDC dc) {
    PaintOnCanvas(dc);
}

} // namespace tandem

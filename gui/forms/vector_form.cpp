#include "gui/forms/vector_form.h"

#include "graphics/colors.h"
#include "graphics/dib_blit.h"
#include "platform/gdi.h"
#include "platform/touch.h"
#include "services/quick_timers.h"
#include "settings/shared_settings.h"

#include <algorithm>
#include <cmath>

namespace tandem {

namespace {

constexpr const char* kGlassClass = "TandemGlassFrame";

// The fade time constants (ms) of the active look, towards 1 and back towards 0.
constexpr double kActivityUp = 150, kActivityDown = 400, kHighlightUp = 120, kHighlightDown = 300;
// 1/4096. An exponential fade only gets closer to its target, so a value this near is set equal to
// it; otherwise the animation step would stay registered far too long.
constexpr float kSnap = 0.000244140625f;

// Owned by the shadow window through its GWLP_USERDATA slot: Show allocates and rewrites it,
// WM_PAINT reads it, WM_NCDESTROY deletes it.
struct GlassState {
    Rect formRect; // the form in the shadow window's coordinates
    float scale = 1;
    std::uint8_t opacity = 255;
};

// The shadow: black whose alpha falls off with the distance outside the form's outline, a
// little deeper below the form than above it; nothing under the form itself.
void PaintShadow(TDIB& dib, const Rect& form, std::int32_t reach, std::uint8_t opacity) {
    // At least 1, because the distances below are divided by it.
    const float r = float(std::max(reach, 1));
    // 28 at full opacity. The factor 2 below makes the deepest alpha 56, and an opacity of 128
    // brings that down to 28.
    const float top = 0.35f * 80.0f * opacity / 255.0f;
    // Distances are measured from a rectangle moved down by this much, 2 pixels for a reach of 8.
    // That makes the lower side deeper and the upper side fainter.
    const std::int32_t drop = std::max(1, reach / 4);
    const Rect shade{form.left, form.top + drop, form.right, form.bottom + drop};
    for (std::int32_t y = 0; y < dib.Height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(dib.ScanLine(y));
        for (std::int32_t x = 0; x < dib.Width(); ++x) {
            // Tests the form's real rectangle, not the shifted one, so the part of the shade that
            // overlaps the form stays clear.
            if (form.Contains({x, y})) {
                row[x] = 0;
                continue;
            }
            // Zero while x lies within the shade's columns, otherwise the distance to its nearest
            // column. The right and bottom edges are exclusive, hence the -1.
            const float dx = float(std::max({shade.left - x, 0, x - (shade.right - 1)}));
            const float dy = float(std::max({shade.top - y, 0, y - (shade.bottom - 1)}));
            const float d = std::sqrt(dx * dx + dy * dy) / r;
            if (d >= 1) {
                row[x] = 0;
                continue;
            }
            // Squared, so the shadow thins out softly: with a reach of 8, a pixel 4 away has d =
            // 0.5, fall = 0.25 and an alpha of 14 at full opacity.
            const float fall = (1 - d) * (1 - d);
            // Only the alpha byte is set. Black has zero colour bytes whether or not they are
            // multiplied by alpha.
            row[x] = std::uint32_t(top * 2.0f * fall + 0.5f) << 24;
        }
    }
}

LRESULT GlassProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_NCHITTEST:
        // Hit tests pass on to a window beneath, so the shadow takes no clicks.
        return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (!dc) return 0;
        Rect client;
        GetClientRect(hwnd, &client);
        const auto* s = reinterpret_cast<const GlassState*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        // A paint that arrives before Show has stored the state draws nothing, but it still
        // reaches EndPaint, which validates the window.
        if (s && !client.Empty()) {
            TDIB dib(client.Width(), client.Height());
            PaintShadow(dib, s->formRect, TGlassFrame::Reach(s->scale), s->opacity);
            DrawToDC(dib, dc, 0, {0, 0, client.Width(), client.Height()}, 0);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        delete reinterpret_cast<GlassState*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        // Cleared so that a later read of the slot finds null and not the deleted state.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, w, l);
}

void TANDEM_CALL FocusThunk(void* form) {
    auto* f = static_cast<TVectorForm*>(form);
    // Held to 1..1000, so at least one step runs and a huge count cannot block the GUI thread.
    // Rounds after the fade has finished leave the values at their targets.
    const int periods = std::clamp(AnimPeriods(), 1, 1000);
    for (int i = 0; i < periods; ++i)
        f->FocusStep();
}

// One fade step towards `target` with the time constants of each direction; true while moving.
bool Approach(float& v, float target, double upMs, double downMs) {
    if (v == target) return false;
    // The direction picks the time constant: activity rises with 150 ms and falls with 400 ms, so
    // a form lights up faster than it dims.
    const double k = DecayFactor(target > v ? upMs : downMs);
    // The remaining distance shrinks by the factor k. With k = 0.9 a fade from 0 to 1 gives 0.1,
    // then 0.19.
    v = float(target + (v - target) * k);
    if (std::abs(v - target) < kSnap) v = target;
    return v != target;
}

} // namespace

// [SECTION] glass frame

TGlassFrame::TGlassFrame() = default;

TGlassFrame::~TGlassFrame() {
    // Asks the system and not just for a non-zero handle, as the window may already be gone while
    // window_ still holds its old handle.
    if (IsWindow(window_)) DestroyWindow(window_);
}

// 8 pixels at scale 1, 12 at 1.5; scales below 0.5 count as 0.5 and give 4. Show sizes the window
// with it and GlassProc paints with it, so both must keep using the same function.
std::int32_t TGlassFrame::Reach(float scale) {
    return std::max(2, std::int32_t(std::lround(8 * std::max(scale, 0.5f))));
}

// Creates the companion window on first use, or again if it was destroyed, then lays it around the
// form's screen rectangle `r`.
void TGlassFrame::Show(HWND form, const Rect& r, float scale, std::uint8_t opacity) {
    if (!IsWindow(window_)) {
        WNDCLASS wc;
        // Frames share one window class, registered by the first that finds it unknown.
        if (!GetClassInfo(kGlassClass, &wc)) {
            wc.lpszClassName = kGlassClass;
            wc.lpfnWndProc = GlassProc;
            RegisterClass(wc);
        }
        // Layered for per-pixel alpha, transparent and non-activating so that it takes neither
        // clicks nor focus, and a tool window so that it gets no taskbar button. The 1 by 1 size
        // is replaced below.
        window_ = CreateWindowEx(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW |
                                     WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                                 kGlassClass, "", WS_POPUP, 0, 0, 1, 1, 0);
        if (!window_) return;
        SetWindowLongPtr(window_, GWLP_USERDATA, std::intptr_t(new GlassState));
    }
    const std::int32_t reach = Reach(scale);
    // The extra reach / 4 at the bottom makes room for the drop in PaintShadow. At scale 1 a form
    // at (100, 100, 300, 200) gives (92, 92, 308, 210).
    const Rect outer{r.left - reach, r.top - reach, r.right + reach, r.bottom + reach + reach / 4};
    auto* s = reinterpret_cast<GlassState*>(GetWindowLongPtr(window_, GWLP_USERDATA));
    const Rect inner = r.Offset(-outer.left, -outer.top);
    // `inner` is relative to the shadow window, so a pure move leaves it the same, (8, 8, 208,
    // 108) in the example above, and the shadow is moved without a repaint.
    const bool changed = !s || s->formRect != inner || s->scale != scale || s->opacity != opacity ||
                         !IsWindowVisible(window_);
    if (s) *s = {inner, scale, opacity};
    formRect_ = r;
    scale_ = scale;
    opacity_ = opacity;
    // SWP_NOACTIVATE, here and below, leaves the focus where it is while the shadow follows the
    // form.
    SetWindowPos(window_, HWND_TOP, outer.left, outer.top, outer.Width(), outer.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (changed) InvalidateRect(window_, nullptr, false);
    // The form above its shadow.
    SetWindowPos(form, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TGlassFrame::Hide() {
    // Hidden but not destroyed, so the next Show reuses the window and its state.
    if (IsWindow(window_)) ShowWindow(window_, SW_HIDE);
}

bool TGlassFrame::Visible() const {
    return IsWindow(window_) && IsWindowVisible(window_);
}

// [SECTION] TUnpaintedWPForm

TUnpaintedWPForm::TUnpaintedWPForm(TComponent* owner) : TCustomWPForm(owner) {}

TUnpaintedWPForm::~TUnpaintedWPForm() = default;

void TUnpaintedWPForm::Notification(TComponent* c, TOperation op) {
    TCustomWPForm::Notification(c, op);
    // The pointer does not own the control, so it must be dropped on removal, before
    // CM_TEXTCHANGED could write a caption through it.
    if (op == TOperation::opRemove && c == captionControl_) captionControl_ = nullptr;
}

// The cases here only add to the base handling: each one breaks out to the base call at the end.
void TUnpaintedWPForm::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_MOUSEACTIVATE:
        // A click that would activate the form inside a parent control focuses it as a child.
        if (parent_ && GetActiveWindow() != handle_) FocusAsChild();
        break;
    case WM_ACTIVATE:
        // Only an activation is passed on to the hosting form; a deactivation leaves that form's
        // active control as it is.
        if (LoWord(m.WParam) != WA_INACTIVE && parent_)
            if (TCustomForm* f = GetParentForm(parent_)) f->SetActiveControl(this);
        break;
    case CM_TEXTCHANGED:
        if (captionControl_) captionControl_->SetCaption(Caption());
        break;
    default:
        break;
    }
    TCustomWPForm::WndProc(m);
}

// [SECTION] TVectorForm

TVectorForm::TVectorForm(TComponent* owner) : TUnpaintedWPForm(owner) {
    PixelsPerInch = 96;
    // No system border. HitZone and BeginDrag offer resizing only once BorderStyle is set to
    // bsSizeable or bsSizeToolWin.
    BorderStyle = TFormBorderStyle::bsNone;
}

TVectorForm::~TVectorForm() {
    // Set first, so that a StartFocusFade during teardown cannot register a new step for this
    // form.
    deleting_ = true;
    // The animation step holds a plain pointer to the form; left registered, FocusThunk would run
    // on a destroyed object.
    RemoveAnimSteps(this);
}

TColor TVectorForm::BackgroundColor() const {
    const std::uint32_t c = std::uint32_t(ColorToRGB(Color()));
    // With brighten_ at 4, an inactive form adds 4 to each channel, a half-faded one 2 and an
    // active one 0.
    const int add = int(std::lround((1 - activity_) * brighten_));
    std::uint32_t out = 0;
    // Channel by channel with a cap at 255, so that an overflow cannot carry into the neighbouring
    // colour.
    for (int sh = 0; sh < 24; sh += 8)
        out |= std::uint32_t(std::min(255, int((c >> sh) & 0xFF) + add)) << sh;
    return TColor(out);
}

void TVectorForm::CreateParams(TCreateParams& p) {
    TUnpaintedWPForm::CreateParams(p);
    // The bands at the right and bottom are painted inside the client area and move with its size,
    // so a resize must redraw all of it.
    p.ClassStyle |= CS_HREDRAW | CS_VREDRAW;
    // No class cursor, because MouseMove sets one to suit the zone under the pointer.
    p.ClassCursor = 0;
}

int TVectorForm::HitZone(int x, int y) {
    // The frame is the band between the window's edges and the inner rectangle; which part
    // of it a point is in is measured from the inner rectangle, so the corners reach along
    // the sides as far as the grip size from the inner corner.
    const TRect& wb = WindowBorder();
    const int iw = width_ - wb.Left - wb.Right, ih = height_ - wb.Top - wb.Bottom;
    const int a = x - wb.Left, b = y - wb.Top;
    const int g = std::min(QuickCanvas()->Metrics().Scaled(12), iw / 4);
    const int g2 = std::min(QuickCanvas()->Metrics().Scaled(12), ih / 4);
    const TRect& nc = NCBorder();
    const bool sizeable = BorderStyle == TFormBorderStyle::bsSizeable ||
                          BorderStyle == TFormBorderStyle::bsSizeToolWin;
    const bool hasBorder = nc.Left || nc.Top || nc.Right || nc.Bottom;
    Rect inner;
    GetInnerRect(inner);
    if (sizeable && hasBorder && !inner.Contains({x, y}) && x >= 0 && x < width_ && y >= 0 &&
        y < height_) {
        int zone = 0;
        if (!WidthFixed()) {
            if (a < g)
                zone = 1;
            else if (a >= iw - g)
                zone = 2;
        }
        if (!HeightFixed()) {
            if (b >= ih - g2)
                zone += 6;
            else if (b < g2)
                zone += 3;
        }
        if (a >= iw - g && b >= ih - g2) zone |= kZoneGrip;
        return zone;
    }
    return (Options & wpNoMoveFromClient) ? kZoneNone : kZoneMove;
}

TCursor ZoneCursor(int zone) {
    // The mask drops the grip flag. It also turns kZoneNone (-2) into 254, which falls through to
    // the default cursor.
    switch (zone & 0xFF) {
    case 1:
    case 2:
        return crSizeWE;
    case 3:
    case 6:
        return crSizeNS;
    case 4:
    case 8:
        return crSizeNWSE;
    case 5:
    case 7:
        return crSizeNESW;
    default:
        return crDefault;
    }
}

void TVectorForm::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TUnpaintedWPForm::MouseDown(button, shift, x, y);
    // A drag already under way, such as one begun by a pan, is not replaced.
    if (button != mbLeft || dragZone_ != kZoneNone) return;
    if ((shift & ssTouch) && (shift & ssDouble)) return;
    // Captured only once the drag is accepted. Capture keeps the moves coming when the pointer
    // leaves the form, and its loss ends the drag.
    if (BeginDrag(HitZone(x, y), shift, x, y)) SetMouseCapture(true);
}

bool TVectorForm::BeginDrag(int zone, TShiftState shift, int x, int y) {
    const bool sizeable = BorderStyle == TFormBorderStyle::bsSizeable ||
                          BorderStyle == TFormBorderStyle::bsSizeToolWin;
    Point screen = ClientToScreen({x, y});
    // Kept in screen coordinates: the form moves under the pointer, so client coordinates would
    // shift during the drag.
    dragStartScreen_ = screen;
    dragStartBounds_ = BoundsRect();
    if (zone == kZoneMove) {
        if (!(Options & wpMovable) || WindowState() != wsNormal) return false;
        // A mouse move stays pending until DragTo sees the threshold passed; a touch move starts
        // at once.
        dragZone_ = (shift & ssTouch) ? kZoneMoving : kZoneMove;
        dragAnchor_ = {x, y};
    } else if (zone > 0 && (zone & kZoneGrip) && Captionized()) {
        // On a captionized form the grip ends that state and sizes nothing. Returning false keeps
        // the caller from taking the capture.
        SetCaptionizedEx(false, false);
        return false;
    } else if (zone > 0 && sizeable) {
        // Set before the fade starts, because StartFocusFade and FocusStep light the frame when
        // dragZone_ is above 0.
        dragZone_ = zone & 0xFF;
        StartFocusFade();
    } else {
        return false;
    }
    return true;
}

void TVectorForm::DoGesture(const TGestureEventInfo& info, bool& handled) {
    TUnpaintedWPForm::DoGesture(info, handled);
    if (handled) return;
    const int x = info.Location.x, y = info.Location.y;
    if (info.GestureID == igiPan) {
        if (info.Flags & gfBegin) {
            if (dragZone_ != kZoneNone) return;
            // Near the left or right edge the pan sizes from that top corner.
            const int reach = std::min(QuickCanvas()->Metrics().Scaled(96), Width() / 3);
            // At scale 1 and a width of 300 the reach is 96: x = 50 gives 4 (top left), x = 210
            // gives 5 (top right), and x = 150 a move.
            const int zone = x < reach ? 4 : x >= Width() - reach ? 5 : kZoneMove;
            // A refused drag returns with `handled` still false, so the caller sees the pan as
            // unused.
            if (!BeginDrag(zone, ssTouch, x, y)) return;
        } else if (dragZone_ != kZoneNone) {
            DragTo(this, ssTouch, x, y);
        }
        // Tested apart from gfBegin, so a pan whose only event carries both flags still ends its
        // drag.
        if (info.Flags & gfEnd) EndDrag();
        handled = true;
    } else if (info.GestureID == igiTwoFingerTap) {
        handled = true;
        if (info.Distance >= QuickCanvas()->Metrics().Scaled(125))
            Close();
        else if (MinMax().Right > 8191 || MinMax().Bottom > 8191)
            SetMaximized(!Maximized());
    }
}

void TVectorForm::MouseMove(TShiftState shift, int x, int y) {
    TUnpaintedWPForm::MouseMove(shift, x, y);
    // The zone is looked up only while no drag runs; during one it stays what it was at the press,
    // wherever the pointer goes.
    if (dragZone_ == kZoneNone) {
        SetCursor(ZoneCursor(HitZone(x, y)));
        return;
    }
    DragTo(this, shift, x, y);
}

// Works from the bounds and pointer position stored at the start, not from the previous step, so
// snapping and clamping do not add up over a drag. (x, y) is in client coordinates of `control`,
// which need not be the form.
void TVectorForm::DragTo(TControl* control, TShiftState shift, int x, int y) {
    const Point p = control->ClientToScreen({x, y});
    if (dragZone_ == kZoneMove) {
        // A move starts once the pointer travelled the drag threshold.
        const int threshold = QuickCanvas()->Metrics().Scaled(2);
        if (std::abs(p.x - dragStartScreen_.x) < threshold &&
            std::abs(p.y - dragStartScreen_.y) < threshold)
            return;
        // Stays in this state until the drag ends, so coming back within the threshold does not
        // stop the move.
        dragZone_ = kZoneMoving;
    }
    if (dragZone_ == kZoneMoving) {
        // Screen deltas are the parent's client deltas too.
        Rect r = dragStartBounds_.Offset(p.x - dragStartScreen_.x, p.y - dragStartScreen_.y);
        // The snapped rectangle is not stored, so the form comes free of a snap edge once the
        // pointer has gone far enough.
        r = SnapRect(seMove, r);
        SetBounds(r.left, r.top, r.Width(), r.Height());
        return;
    }
    if (dragZone_ < 1) return;
    const int dx = p.x - dragStartScreen_.x, dy = p.y - dragStartScreen_.y;
    Rect r = dragStartBounds_;
    // Zone 5, for example, splits into 5 % 3 = 2 (right) and 5 / 3 = 1 (top).
    const int horizontal = dragZone_ % 3; // 1 left, 2 right
    const int vertical = dragZone_ / 3;   // 1 top, 2 bottom
    if (horizontal == 1) r.left += dx;
    if (horizontal == 2) r.right += dx;
    if (vertical == 1) r.top += dy;
    if (vertical == 2) r.bottom += dy;
    if ((shift & ssShift) && horizontal && vertical) {
        // A corner keeps the form square.
        const int side = std::max(r.Width(), r.Height());
        if (horizontal == 1)
            r.left = r.right - side;
        else
            r.right = r.left + side;
        if (vertical == 1)
            r.top = r.bottom - side;
        else
            r.bottom = r.top + side;
    }
    // Indexed [vertical][horizontal], so zone 5 finds seTopRight and SnapRect is told which edges
    // are being dragged.
    static const int kEdges[3][3] = {{seMove, seLeft, seRight},
                                     {seTop, seTopLeft, seTopRight},
                                     {seBottom, seBottomLeft, seBottomRight}};
    r = SnapRect(kEdges[vertical][horizontal], r);
    std::int32_t x0 = r.left, y0 = r.top;
    ClampPosition(x0, y0, r.Width(), r.Height());
    SetBounds(x0, y0, r.Width(), r.Height());
    // Paints now rather than at the next paint message, so the content keeps up with the dragged
    // edge.
    if (Options & wpNoFlickerSizing) Update();
}

void TVectorForm::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TUnpaintedWPForm::MouseUp(button, shift, x, y);
    if (button == mbLeft) EndDrag();
}

void TVectorForm::MouseCaptureLost() {
    TUnpaintedWPForm::MouseCaptureLost();
    // The form keeps the place and size it has reached; dragStartBounds_ is not restored.
    EndDrag();
}

void TVectorForm::EndDrag() {
    if (dragZone_ == kZoneNone) return;
    // Read before the zone is cleared: only a resize lit the frame, and the fade started below
    // lets it go dark again.
    const bool resized = dragZone_ > 0;
    // Must come before the capture is released, since its loss can call EndDrag again, which then
    // finds no drag and returns.
    dragZone_ = kZoneNone;
    if (MouseCapture()) SetMouseCapture(false);
    StoreExpandedSize();
    if (resized) StartFocusFade();
}

void TVectorForm::StartFocusFade() {
    // A running fade needs no restart: FocusStep reads its targets afresh at every call.
    if (focusAnimating_ || deleting_) return;
    focusAnimating_ = AddAnimStep(true, FocusThunk, this);
    if (!focusAnimating_) {
        // No animation timer: the looks take their targets at once.
        highlight_ = dragZone_ > 0 ? 1.0f : 0.0f;
        activity_ = HandleAllocated() && GetActiveWindow() == handle_ ? 1.0f : 0.0f;
        reveal_ = 1;
        Invalidate();
    }
}

// Moves the three look values on by one period and stays registered while at least one of them is
// still changing.
void TVectorForm::FocusStep() {
    const bool active = HandleAllocated() && GetActiveWindow() == handle_;
    const float oldActivity = activity_;
    bool moving = false;
    if (Options & wpNoFocusAnim)
        activity_ = active ? 1.0f : 0.0f;
    else
        moving |= Approach(activity_, active ? 1.0f : 0.0f, kActivityUp, kActivityDown);
    const float target = dragZone_ > 0 ? 1.0f : 0.0f;
    if (FancyAnimations() > 1)
        moving |= Approach(highlight_, target, kHighlightUp, kHighlightDown);
    else
        highlight_ = target;
    if (reveal_ < 1) {
        // Linear, unlike the two fades above: with an interval of 15 the reveal takes about 60
        // steps.
        reveal_ = std::min(1.0f, reveal_ + float(AnimInterval()) / 900.0f);
        moving |= reveal_ < 1;
    }
    // A new activity changes BackgroundColor, so the child controls are told as well; the other
    // two values touch only the form's own frame and need just a repaint.
    if (activity_ != oldActivity) {
        Invalidate();
        TMessage m{CM_PARENTCOLORCHANGED, 0, 0, 0};
        Broadcast(m);
        if (OnFocusFX) OnFocusFX(this);
    } else {
        Invalidate();
    }
    if (!moving) {
        RemoveAnimStep(FocusThunk, this);
        // Cleared together with the removal, or StartFocusFade would never register the step
        // again.
        focusAnimating_ = false;
    }
}

bool TVectorForm::GlassWanted() {
    if (Maximized() || parent_ || parentWindow_ || (Options & wpNoGlass)) return false;
    // The shared glass setting of other forms does not exist on this platform: off.
    return GlassSheet;
}

void TVectorForm::UpdateGlass() {
    // HandleAllocated comes first because the test after it uses handle_.
    const bool want = HandleAllocated() && IsWindowVisible(handle_) && GlassWanted() &&
                      PerPixelTranslucencyAvailable();
    if (!want) {
        if (glass_) glass_->Hide();
        return;
    }
    if (!glass_) glass_ = std::make_unique<TGlassFrame>();
    Rect r;
    // In screen coordinates, as the companion is a popup window of its own and not a child of the
    // form.
    GetWindowRect(handle_, &r);
    glass_->Show(handle_, r, QuickCanvas()->Metrics().Scale, GlassOpacity());
}

// The non-client messages are answered without the base class. Activation, showing and position
// changes run it first, so that what follows sees the new state.
void TVectorForm::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_TABLET_QUERYSYSTEMGESTURESTATUS: {
        // On the frame (not over a child) the tablet's own gestures and feedback stay off.
        const Point p = ScreenToClient({GetXLParam(m.LParam), GetYLParam(m.LParam)});
        if (HitZone(p.x, p.y) != kZoneMove && !ControlAtPos(p, false, true)) {
            m.Result = 0x198319;
            return;
        }
        break;
    }
    case WM_NCCALCSIZE:
        // The whole window is client area.
        m.Result = 0;
        return;
    case WM_NCHITTEST:
        // With no non-client hits the system neither moves nor sizes the form; presses reach
        // MouseDown, where HitZone decides.
        m.Result = HTCLIENT;
        return;
    case WM_ACTIVATE:
        TUnpaintedWPForm::WndProc(m);
        StartFocusFade();
        return;
    case WM_SHOWWINDOW:
        TUnpaintedWPForm::WndProc(m);
        if (m.WParam && FancyAnimations() > 2 && !(Options & wpNoBorderAnimOnShow) &&
            !Maximized() && NCBorder().Top > 0) {
            // Paint draws the bands with a strength of reveal_, so starting at 0 lets them fade in
            // after the form has appeared.
            reveal_ = 0;
            StartFocusFade();
        }
        if (!m.WParam && glass_) glass_->Hide();
        return;
    case WM_WINDOWPOSCHANGED: {
        TUnpaintedWPForm::WndProc(m);
        // TGlassFrame::Show raises the form itself; if that z-order change led to UpdateGlass, the
        // two would keep calling each other.
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(m.LParam);
        // Raising the form above its shadow comes back here with only a z-order change.
        if (!wp || (wp->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) ||
            (wp->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)))
            UpdateGlass();
        return;
    }
    case WM_DESTROY:
        // The shadow window goes with the form's window. UpdateGlass makes a new one if the form
        // gets another handle.
        glass_.reset();
        break;
    default:
        break;
    }
    TUnpaintedWPForm::WndProc(m);
}

void TVectorForm::Paint() {
    TDIB* dib = QuickCanvas()->DIB;
    if (!dib) return;
    const Rect client = GetClientRect();
    const std::uint32_t back = ToDIBColor(BackgroundColor());
    dib->FillRect({0, 0, client.Width(), client.Height()}, back, 256);
    // The frame: the four bands of NCBorder a little darker, lit up by the resize highlight.
    const TRect& nc = NCBorder();
    if (nc.Left || nc.Top || nc.Right || nc.Bottom) {
        const std::uint32_t frame = MixColors(AddBrightness(back, -40), AddBrightness(back, 60),
                                              std::int32_t(highlight_ * 256));
        // Converts 0..1 to the 0..256 strength of FillRect, so 0.5 becomes 128.
        const std::int32_t reveal = std::int32_t(std::lround(reveal_ * 256));
        // The top and bottom bands take the full width and the side bands only the height between
        // them. No pixel is blended twice, which would show as darker corners while `reveal` is
        // below 256.
        dib->FillRect({0, 0, client.Width(), nc.Top}, frame, reveal);
        dib->FillRect({0, client.Height() - nc.Bottom, client.Width(), client.Height()}, frame,
                      reveal);
        dib->FillRect({0, nc.Top, nc.Left, client.Height() - nc.Bottom}, frame, reveal);
        dib->FillRect(
            {client.Width() - nc.Right, nc.Top, client.Width(), client.Height() - nc.Bottom}, frame,
            reveal);
    }
    // Last, so that the handler draws over the background and the frame.
    if (OnPaint) OnPaint(this);
}

// [SECTION] TChildVectorForm

TChildVectorForm::TChildVectorForm(TComponent* owner) : TVectorForm(owner) {
    TabStop = true;
    Options |= wpNoFlickerSizing;
}

void TChildVectorForm::WndProc(TMessage& m) {
    // The system activates top-level windows only, so siblings inside a parent have to be told by
    // hand. They receive WA_INACTIVE, which fails this test and so does not start another round.
    if (m.Msg == WM_ACTIVATE && LoWord(m.WParam) != WA_INACTIVE && parent_) {
        // Inside a parent: the other WP forms there go inactive, this one comes to the front.
        for (int i = 0; i < parent_->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TChildVectorForm*>(parent_->Controls(i));
                other && other != this && other->HandleAllocated())
                other->Perform(WM_ACTIVATE, WA_INACTIVE, 0);
        // After the loop, because a change of z-order can reorder the controls it indexes.
        BringToFront();
    }
    // Anchored on all four sides, a maximized child keeps filling its parent when that is resized;
    // a restored one keeps its size.
    if (m.Msg == WM_SIZE && parent_)
        SetAnchors(Maximized() ? akLeft | akTop | akRight | akBottom : akLeft | akTop);
    TVectorForm::WndProc(m);
}

} // namespace tandem

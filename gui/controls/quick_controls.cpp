#include "gui/controls/quick_controls.h"

#include "framework/application.h"
#include "framework/forms.h"
#include "graphics/dib_blit.h"
#include "gui/controls/composition.h"
#include "services/quick_timers.h"
#include "settings/touch_tools.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

namespace {

// Neither pointer owns its control. The destructors of both control families call Forget,
// otherwise a later capture or context-menu message would be compared with a control that no
// longer exists.
TControl* g_explicitCapture = nullptr;
TControl* g_rightClickTarget = nullptr;

TRect ToTRect(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

void Forget(TControl* c) {
    if (g_explicitCapture == c) g_explicitCapture = nullptr;
    if (g_rightClickTarget == c) g_rightClickTarget = nullptr;
}

// The control style follows the Transparent bit: exactly one of csOpaque (it covers its
// bounds) and csQuickTransparent (it needs what lies beneath).
void ApplyTransparency(TControl& c, std::uint32_t options) {
    if (options & QuickOption::Transparent) {
        c.ControlStyle = (c.ControlStyle & ~csOpaque) | csQuickTransparent;
    } else {
        c.ControlStyle = (c.ControlStyle & ~csQuickTransparent) | csOpaque;
    }
}

// A right press makes the control the one a context-menu request may open a menu on; the
// request is answered as handled (no menu) on every other quick control. True when the
// message is done with.
bool HandleContextTarget(TControl* c, TMessage& m) {
    if (m.Msg == WM_RBUTTONDOWN || m.Msg == WM_RBUTTONDBLCLK) g_rightClickTarget = c;
    if (m.Msg == WM_CONTEXTMENU && g_rightClickTarget != c) {
        m.Result = 1;
        return true;
    }
    return false;
}

// The walk goes on through windowed controls that have no quick canvas, so quick controls nested
// in plain containers are reached too. Only the pointer is stored, so the metrics must outlive the
// canvases that refer to them.
void SetMetricsTree(TControl* c, const TDispMetrics* metrics) {
    if (TQuickControlCanvasEx* canvas = QuickCanvasOf(c)) canvas->DispMetrics = metrics;
    if (auto* w = dynamic_cast<TWinControl*>(c))
        for (int i = 0; i < w->ControlCount(); ++i)
            SetMetricsTree(w->Controls(i), metrics);
}

// The quick font of a windowed quick parent, when it has one.
TQuickFont* ParentQuickFont(TControl& c) {
    // HasQuickFont is asked first because QuickFont creates the font on demand; merely looking at
    // the parent must not give it a font of its own.
    auto* p = dynamic_cast<TQuickWinControl*>(c.Parent());
    return p && p->HasQuickFont() ? p->QuickFont() : nullptr;
}

// What a transparent control shows through: the composition above it, or its parent's
// colour and erase handling.
void PaintParentBackground(TControl& c, TDIB& dib) {
    Point off;
    if (CompositionRootAbove(c, off)) {
        PaintBehind(&c, dib, 0, 0);
        return;
    }
    TWinControl* parent = c.Parent();
    if (!parent) return;
    // The colour is laid down first so that the area is filled even when the parent's erase
    // handler draws nothing, or when the bitmap gets no device context.
    dib.FillRect(dib.ClipRect, BitmapColor(std::int32_t(ColorToRGB(parent->Color()))));
    if (HDC dc = CreateDIBDC(dib)) {
        // The parent draws in its own coordinates. For a control at (40, 10) the shift is (-40,
        // -10), so the parent's point (40, 10) lands on the control's top left corner.
        OffsetViewportOrgEx(dc, -c.Left(), -c.Top(), nullptr);
        parent->Perform(WM_ERASEBKGND, WPARAM(dc), 0);
        DeleteDC(dc);
    }
}

// A quick canvas in place of the control's plain one, with a copy of the options.
TQuickControlCanvasEx* InstallQuickCanvas(TControl& control, std::uint32_t options) {
    auto canvas = std::make_unique<TQuickControlCanvasEx>();
    TQuickControlCanvasEx* installed = canvas.get();
    // The control takes over the canvas here; the raw pointer handed back is valid only as long as
    // that canvas stays installed.
    control.SetCanvas(std::move(canvas));
    installed->Options = options;
    return installed;
}

// The quick font is made on first use, with its changes told back to the control.
template <typename Changed>
TQuickFont* EnsureQuickFont(std::unique_ptr<TQuickFont>& font, Changed changed) {
    if (!font) {
        font = std::make_unique<TQuickFont>();
        // The callback captures the control by reference to itself, so the font must not outlive
        // it; the control keeps it in its own unique_ptr.
        font->OnChange = [changed](TQuickFont&) { changed(); };
    }
    return font.get();
}

// The timer hands back the untyped pointer it was registered with, so StartFade must register
// exactly a TQuickGraphicControl pointer here and a TQuickCustomControl pointer for the function
// below.
void TANDEM_CALL GraphicFadeStep(void* control) {
    static_cast<TQuickGraphicControl*>(control)->FadeStep();
}
void TANDEM_CALL CustomFadeStep(void* control) {
    static_cast<TQuickCustomControl*>(control)->FadeStep();
}

// One fade frame for every period the animation timer reports; true when finished.
bool RunFade(TQuickFade& fade) {
    const double k600 = DecayFactor(600), k300 = DecayFactor(300);
    // At least one frame runs per call, so a fade moves on even if no full period is reported, and
    // the upper limit bounds the loop after a long stall.
    const int periods = std::clamp(AnimPeriods(), 1, 1000);
    for (int i = 0; i < periods; ++i)
        if (fade.Step(k600, k300)) return true;
    return false;
}

} // namespace

// ---- helpers -------------------------------------------------------------------------------

std::uint32_t GetQuickOptions(TControl* control) {
    if (auto* g = dynamic_cast<TQuickGraphicControl*>(control)) return g->QuickOptions();
    if (auto* w = dynamic_cast<TQuickWinControl*>(control)) return w->QuickOptions();
    return 0;
}

void SetQuickOptions(TControl* control, std::uint32_t options) {
    if (auto* g = dynamic_cast<TQuickGraphicControl*>(control))
        g->SetQuickOptions(options);
    else if (auto* w = dynamic_cast<TQuickWinControl*>(control))
        w->SetQuickOptions(options);
}

// Null for controls outside the two quick families, and also for a TQuickWinControl whose derived
// class has installed no quick canvas, so callers have to check.
TQuickControlCanvasEx* QuickCanvasOf(TControl* control) {
    if (auto* g = dynamic_cast<TQuickGraphicControl*>(control)) return g->QuickCanvas();
    if (auto* w = dynamic_cast<TQuickWinControl*>(control)) return w->QuickCanvas();
    return nullptr;
}

void BeginMouseCapture(TControl* control) {
    if (!control) return;
    // The capture moves before the new holder is recorded. If the previous holder is told of its
    // loss during this call, its MouseCaptureLost still finds itself in g_explicitCapture and
    // treats the loss as an explicit one. A control that already has the capture merely becomes
    // its explicit holder.
    if (GetCaptureControl() != control) SetCaptureControl(control);
    g_explicitCapture = control;
}

void EndMouseCapture(TControl* control) {
    // A control that is not the explicit holder changes nothing, so a late or repeated call cannot
    // end a capture that another control has since taken.
    if (!control || g_explicitCapture != control) return;
    g_explicitCapture = nullptr;
    // Given up by the control itself: it is not told that it lost the capture.
    if (GetCaptureControl() == control) control->SetMouseCapture(false);
}

TControl* ExplicitCaptureControl() {
    return g_explicitCapture;
}

void PaintControlToDIB(TControl* control, TDIB& dib, std::int32_t x, std::int32_t y) {
    if (!control) return;
    control->ControlState |= csPaintCopy;
    // Origin first, then clip, because the outside rectangle is in the control's own coordinates.
    // The undo runs in the opposite order, which leaves the bitmap's clip and origin as the caller
    // had them.
    dib.MoveOrigin(x, y, 1);
    TRect saved;
    dib.GetClip(saved);
    if (dib.IntersectClip(ToTRect(control->GetRect_Outside()), 1))
        PaintOneControl(*control, dib, TPaintPass{}, false);
    dib.SetClip(saved, 1);
    dib.MoveOrigin(-x, -y, 1);
    control->ControlState &= ~csPaintCopy;
}

void PaintBehind(TControl* control, TDIB& dib, std::int32_t x, std::int32_t y) {
    if (!control) return;
    Point off;
    TQuickCustomControl* root = CompositionRootAbove(*control, off);
    if (!root || !EnsurePaintList(*root)) return;
    // (dx, dy) is the control's place within the root, and (x, y) is where its top left corner
    // lies in the bitmap. With the control at (30, 35) and a target of (0, 0) the origin moves by
    // (-30, -35), so the root's content at (30, 35) lands on the corner.
    const std::int32_t dx = off.x + control->Left(), dy = off.y + control->Top();
    dib.MoveOrigin(x - dx, y - dy, 1);
    ComposeList(*root, dib, TPaintPass{}, control);
    dib.MoveOrigin(dx - x, dy - y, 1);
}

// The result is true only when the caller has to register an animation step. A hidden control
// jumps to the end value, and a fade that is already running just changes direction under its
// existing step. If running_ is cleared while a step is still registered, the next Step reports
// finished and the step gets removed.
bool TQuickFade::Start(bool towardsDisabled, bool showing) {
    towardsDisabled_ = towardsDisabled;
    if (!showing) {
        level_ = towardsDisabled ? 1.0f : 0.0f;
        running_ = false;
        return false;
    }
    // The sign carries the direction: 0 to 1 on the way to disabled, negative and rising to 0 on
    // the way back. Reversing at 0.4 continues from -0.4, which has the same Alpha, so the picture
    // does not jump.
    level_ = towardsDisabled ? std::fabs(level_) : -std::fabs(level_);
    if (towardsDisabled ? level_ >= 1.0f : level_ == 0.0f) {
        level_ = towardsDisabled ? 1.0f : 0.0f;
        running_ = false;
        return false;
    }
    if (running_) return false;
    running_ = true;
    return true;
}

// Each frame shrinks the distance to the goal by a factor. From 0 with k600 = 0.9 the level
// becomes (0 - 1) * 0.9 + 1 = 0.1, then 0.19. Such a decay only approaches its goal, so the level
// snaps to it once the rest is no more than one step of Alpha, 1/156.
bool TQuickFade::Step(double k600, double k300) {
    if (!running_) return true;
    if (towardsDisabled_) {
        level_ = float((level_ - 1.0) * k600 + 1.0);
        if (level_ < 0.9935897435897436f) return false; // 1 − 1/156
        level_ = 1.0f;
    } else {
        level_ = float(level_ * k300);
        if (level_ < -0.00641025641025641f) return false; // −1/156
        level_ = 0.0f;
    }
    running_ = false;
    return true;
}

// Maps the level to an opacity between 256 (level 0) and 100 (level 1 or -1). A level of 0.5 gives
// 256 - 78 = 178.
std::int32_t TQuickFade::Alpha() const {
    return 256 - std::int32_t(RoundHalfEven(std::fabs(level_) * 156.0));
}

// ---- TQuickGraphicControl ----------------------------------------------------------------

TQuickGraphicControl::TQuickGraphicControl(TComponent* owner) : TGraphicControl(owner) {
    canvas_ = InstallQuickCanvas(*this, quickOptions_);
    ControlStyle |= csOpaque;
    UpdateHotRect();
}

TQuickGraphicControl::~TQuickGraphicControl() {
    // The lists and the painted area are dealt with while the bounds are still there. The
    // animation steps must go as well, since GraphicFadeStep would otherwise be called with a
    // pointer to a destroyed control.
    deleting_ = true;
    InvalidateParentPaintLists(*this);
    InvalidateAll();
    quickFont_.reset();
    RemoveAnimSteps(this);
    Forget(this);
}

void TQuickGraphicControl::SetQuickOptions(std::uint32_t options) {
    const std::uint32_t old = quickOptions_;
    quickOptions_ = options;
    // The canvas works from its own copy, which its CreateHandle consults for DIBOnly, so the copy
    // has to follow each assignment.
    canvas_->Options = options;
    ApplyTransparency(*this, options);
    if (old == options) return;
    if ((old ^ options) & QuickOption::HotMargins) UpdateHotRect();
    InvalidateParentPaintLists(*this);
    InvalidateAll();
}

TQuickFont* TQuickGraphicControl::QuickFont() {
    return EnsureQuickFont(quickFont_, [this] { QuickFontChanged(); });
}

void TQuickGraphicControl::SetQuickFont(const TQuickFont& font) {
    QuickFont()->Assign(font);
}

void TQuickGraphicControl::QuickFontChanged() {
    // A change made by the program detaches the control from its parent's font. While the control
    // is being read from a stream ParentFont keeps its value, and Loaded settles the font
    // afterwards.
    if (!(ComponentState() & csReading)) ParentFont = false;
    Perform(CM_FONTCHANGED);
    Invalidate();
}

// With HotMargins set this rectangle is larger than the control and can start at negative
// coordinates, so it cannot stand in for {0, 0, width, height}.
Rect TQuickGraphicControl::GetClientRect() {
    return hotRect_;
}

bool TQuickGraphicControl::AcceptsTouch() const {
    constexpr std::uint32_t both = QuickOption::Solid | QuickOption::TouchTarget;
    return (quickOptions_ & both) == both;
}

// For a 100 by 20 control with margins left 4, top 2, right 6 and bottom 3 the result is {-4, -2,
// 106, 23}. It has to be recomputed whenever the size, the margins or the HotMargins bit change.
void TQuickGraphicControl::UpdateHotRect() {
    hotRect_ = {0, 0, width_, height_};
    if (HotMargins()) {
        const TControlMargins& m = *Margins();
        hotRect_ = {-m.Left(), -m.Top(), width_ + m.Right(), height_ + m.Bottom()};
    }
}

void TQuickGraphicControl::MarginsChanged() {
    TGraphicControl::MarginsChanged();
    UpdateHotRect();
}

void TQuickGraphicControl::MouseCaptureLost() {
    if (g_explicitCapture == this) g_explicitCapture = nullptr;
    TGraphicControl::MouseCaptureLost();
}

void TQuickGraphicControl::InvalidateAll() {
    InvalidateQuick(*this, kEverything);
}

void TQuickGraphicControl::Invalidate() {
    InvalidateAll();
}

void TQuickGraphicControl::InvalidateRect(const Rect& r) {
    InvalidateQuick(*this, r);
}

void TQuickGraphicControl::SetBounds(int left, int top, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Negative sizes were raised to 0 before this test, so asking for a width of -5 on a control
    // of width 0 counts as no change. A pure move skips UpdateHotRect, because the hot rectangle
    // is relative to the control.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    const bool sized = width != width_ || height != height_;
    // The list is stale from here on, so both invalidations cover the whole painted area.
    InvalidateParentPaintLists(*this);
    if (visible_) InvalidateAll();
    TGraphicControl::SetBounds(left, top, width, height);
    InvalidateParentPaintLists(*this);
    if (sized) UpdateHotRect();
    if (visible_) InvalidateAll();
}

void TQuickGraphicControl::SetVisible(bool v) {
    if (v == visible_) return;
    InvalidateParentPaintLists(*this);
    // The area is invalidated while the control still counts as visible: before the base call when
    // hiding, after it when showing.
    if (!v) InvalidateAll();
    TGraphicControl::SetVisible(v);
    InvalidateParentPaintLists(*this);
    if (v) InvalidateAll();
}

void TQuickGraphicControl::ChangeScale(int m, int d) {
    if (m == d || d == 0) return;
    // The old hot rectangle and size are kept because the base call replaces the size, and the
    // margins part has to be worked out from the values before scaling.
    const Rect hot = hotRect_;
    const int oldWidth = width_, oldHeight = height_;
    TGraphicControl::ChangeScale(m, d);
    if (quickFont_ && !ParentFont) {
        const float h = std::fabs(quickFont_->Height() * float(m) / float(d));
        quickFont_->SetHeight(std::clamp(h, 1.0f, 1000.0f));
        ParentFont = false;
    }
    // The right and bottom edges are scaled as distances beyond the control and then added to the
    // new size. With width 100, right edge 106 and a scale of 3/2 to width 150, the edge becomes 9
    // + 150 = 159.
    hotRect_ = {MulDiv(hot.left, m, d), MulDiv(hot.top, m, d),
                MulDiv(hot.right - oldWidth, m, d) + width_,
                MulDiv(hot.bottom - oldHeight, m, d) + height_};
}

void TQuickGraphicControl::SetPaintAlpha(std::int32_t alpha) {
    if (alpha == PaintAlpha) return;
    // The lists go stale only when the control passes between opaque and translucent or between
    // visible and fully faded. Going from 256 to 255 or from 1 to 0 does that; going from 200 to
    // 150 only needs a repaint.
    const bool crosses = (PaintAlpha >= 256) != (alpha >= 256) || (PaintAlpha > 0) != (alpha > 0);
    PaintAlpha = alpha;
    if (crosses) InvalidateParentPaintLists(*this);
    InvalidateAll();
}

void TQuickGraphicControl::StartFade(bool towardsDisabled) {
    // The alpha is applied even when no step is registered, since Start may have jumped straight
    // to the end value.
    if (fade_.Start(towardsDisabled, Showing())) AddAnimStep(false, GraphicFadeStep, this);
    SetPaintAlpha(fade_.Alpha());
}

void TQuickGraphicControl::FadeStep() {
    if (RunFade(fade_)) RemoveAnimStep(GraphicFadeStep, this);
    SetPaintAlpha(fade_.Alpha());
}

void TQuickGraphicControl::Loaded() {
    TGraphicControl::Loaded();
    if (!quickFont_) return;
    if (ParentFont) {
        if (TQuickFont* pf = ParentQuickFont(*this)) {
            quickFont_->Assign(*pf);
            // Any change reported by the assignment runs QuickFontChanged, which can clear
            // ParentFont. Setting it again keeps the control following its parent;
            // CM_PARENTFONTCHANGED does the same.
            ParentFont = true;
        }
    } else {
        quickFont_->SyncFromPlatformFont(Font());
    }
}

void TQuickGraphicControl::WndProc(TMessage& m) {
    if (HandleContextTarget(this, m)) return;
    switch (m.Msg) {
    case WM_PAINT:
        PaintRequest(HDC(m.WParam), reinterpret_cast<TDIB*>(m.LParam));
        return;
    case CM_HITTEST:
        // Without the Solid bit the control is never hit. The shape is consulted only when
        // PreciseHitTest is set; otherwise the whole control answers.
        m.Result = Solid() && (!PreciseHitTest() ||
                               HitTestShape(GetXLParam(m.LParam), GetYLParam(m.LParam)))
                       ? HTCLIENT
                       : 0;
        return;
    case CM_PARENTFONTCHANGED:
        if (ParentFont) {
            if (TQuickFont* pf = ParentQuickFont(*this)) {
                QuickFont()->Assign(*pf);
                ParentFont = true;
            }
        }
        break;
    default:
        break;
    }
    TGraphicControl::WndProc(m);
}

void TQuickGraphicControl::PaintRequest(HDC dc, TDIB* dib) {
    if (!dc || (ComponentState() & csDestroying)) return;
    // Without NoFlicker the control draws directly on the given context and ignores any bitmap
    // passed along. The handle is only borrowed, so it is taken off the canvas before returning.
    if (!NoFlicker()) {
        canvas_->SetHandle(dc);
        Paint();
        canvas_->SetHandle(0);
        return;
    }
    Rect area{0, 0, width_, height_};
    TDIB* target = dib;
    TDIB* temp = nullptr;
    if (!target) {
        Rect box;
        GetClipBox(dc, &box);
        // The temporary bitmap covers just the part that needs painting. A clip box of (40,
        // 10)-(100, 30) gives a 60 by 20 bitmap whose origin is moved by (-40, -10), so the
        // drawing code keeps using control coordinates.
        area = Intersect(area, box);
        if (area.Empty()) return;
        temp = AcquireTempDIB(area.Width(), area.Height(), false);
        temp->MoveOrigin(-area.left, -area.top, 1);
        target = temp;
        // Only the control's own temporary bitmap needs the background; one passed in by a
        // container is taken to hold it already.
        if (Transparent()) PaintParentBackground(*this, *temp);
    }
    TRect saved;
    target->GetClip(saved);
    if (target->IntersectClip(ToTRect(area), 1)) {
        Region update;
        bool haveUpdate = false;
        if ((quickOptions_ & QuickOption::RegionPaint) && GetRandomRgn(dc, &update) == 1) {
            // The region is relative to the context's own origin; the viewport sits at this
            // control.
            Point vp;
            GetViewportOrgEx(dc, &vp);
            update.Offset(-vp.x, -vp.y);
            haveUpdate = true;
        }
        PaintOneControl(*this, *target, TPaintPass{haveUpdate ? &update : nullptr, {0, 0}}, false);
    }
    target->SetClip(saved, 1);
    if (temp) {
        DrawToDC(*temp, dc, area.left, ToTRect(area), area.top);
        ReleaseTempDIB(temp);
    }
}

// ---- TQuickWinControl --------------------------------------------------------------------

TQuickWinControl::TQuickWinControl(TComponent* owner) : TWinControl(owner) {
    ControlStyle |= csOpaque;
}

TQuickWinControl::~TQuickWinControl() {
    deleting_ = true;
    quickFont_.reset();
    Forget(this);
}

// Unlike the windowless control, this one does not invalidate itself on a font change here; it
// relies on CM_FONTCHANGED alone.
TQuickFont* TQuickWinControl::QuickFont() {
    return EnsureQuickFont(quickFont_, [this] {
        if (!(ComponentState() & csReading)) ParentFont = false;
        Perform(CM_FONTCHANGED);
    });
}

void TQuickWinControl::SetQuickOptions(std::uint32_t options) {
    const std::uint32_t old = quickOptions_;
    quickOptions_ = options;
    // The canvas is installed by derived classes, so at this level it may still be null.
    if (quickCanvas_) quickCanvas_->Options = options;
    ApplyTransparency(*this, options);
    if (old != options) QuickOptionsChanged(old);
}

void TQuickWinControl::QuickOptionsChanged(std::uint32_t) {
    Invalidate();
}

// Losing a capture it did not take explicitly ends a left-button gesture (the synthetic left
// release at (-1, -1) of the base); an explicit one is only forgotten.
void TQuickWinControl::MouseCaptureLost() {
    if (g_explicitCapture == this) {
        g_explicitCapture = nullptr;
        return;
    }
    TWinControl::MouseCaptureLost();
}

void TQuickWinControl::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.ClassCursor = 0; // the controls set the cursor themselves
}

bool TQuickWinControl::AcceptsTouch() const {
    constexpr std::uint32_t both = QuickOption::Solid | QuickOption::TouchTarget;
    return (quickOptions_ & both) == both;
}

void TQuickWinControl::CreateWnd() {
    TWinControl::CreateWnd();
    // The registration belongs to the window handle, so it is repeated each time a window is
    // created.
    if (handle_) RegisterTouchTarget(handle_);
}

void TQuickWinControl::WndProc(TMessage& m) {
    if (HandleContextTarget(this, m)) return;
    switch (m.Msg) {
    case WM_TOUCH:
        if (HandleTouchMessage(this, m)) return;
        break;
    case WM_NCHITTEST:
        m.Result = Solid() ? HTCLIENT : HTTRANSPARENT;
        return;
    case CM_HITTEST:
        m.Result = Solid() ? HTCLIENT : 0;
        return;
    case WM_ERASEBKGND:
        if (!(quickOptions_ & QuickOption::EraseBackground)) {
            m.Result = 1;
            return;
        }
        break;
    case WM_SETCURSOR:
        TWinControl::WndProc(m);
        // The window class has no cursor: where neither a control under the pointer nor the
        // container asks for one (the panel between the knobs, captions, bevels), the arrow
        // shows, not whatever cursor the pointer brought along.
        if (m.Result == 0 && LoWord(WPARAM(m.LParam)) == HTCLIENT && HWND(m.WParam) == handle_) {
            ::tandem::SetCursor(Screen().Cursors(crArrow));
            m.Result = 1;
        }
        return;
    default:
        break;
    }
    TWinControl::WndProc(m);
}

// ---- TQuickCustomControl -----------------------------------------------------------------

TQuickCustomControl::TQuickCustomControl(TComponent* owner) : TQuickWinControl(owner) {
    quickCanvas_ = InstallQuickCanvas(*this, quickOptions_);
    ControlStyle |= csAcceptsControls;
}

TQuickCustomControl::~TQuickCustomControl() {
    deleting_ = true;
    // Without this, CustomFadeStep could run on a destroyed control. The base destructor then
    // takes care of the capture and right-click pointers.
    RemoveAnimSteps(this);
}

void TQuickCustomControl::CreateParams(TCreateParams& params) {
    TQuickWinControl::CreateParams(params);
    // A composition root paints its composed child windows itself.
    if (IsCompositionRoot()) params.Style &= ~WS_CLIPCHILDREN;
}

void TQuickCustomControl::QuickOptionsChanged(std::uint32_t old) {
    // CreateParams sees the option only when a window is created, so a window that already exists
    // has its style changed here. With WS_CLIPCHILDREN left on, a root could not paint the areas
    // of its child windows.
    if (((old ^ quickOptions_) & QuickOption::CompositionRoot) && handle_) {
        std::intptr_t style = GetWindowLongPtr(handle_, GWL_STYLE);
        if (IsCompositionRoot())
            style &= ~std::intptr_t(WS_CLIPCHILDREN);
        else if (ControlStyle & csAcceptsControls)
            style |= WS_CLIPCHILDREN;
        SetWindowLongPtr(handle_, GWL_STYLE, style);
    }
    if (TQuickPaintList* list = quickCanvas_->ExistingPaintList()) list->Invalidate();
    InvalidateParentPaintLists(*this);
    Invalidate();
}

// The offset is this control's place within the root: at (10, 5) in a parent that lies at (20, 30)
// it is (30, 35). When there is no root the result is null and *offset is left untouched.
TQuickCustomControl* TQuickCustomControl::CompositionRoot(Point* offset) {
    if (IsCompositionRoot()) {
        if (offset) *offset = {0, 0};
        return this;
    }
    Point off;
    TQuickCustomControl* root = CompositionRootAbove(*this, off);
    if (root && offset) *offset = {off.x + left_, off.y + top_};
    return root;
}

void TQuickCustomControl::Invalidate() {
    InvalidateRect(kEverything);
}

void TQuickCustomControl::InvalidateRect(const Rect& r) {
    TQuickCustomControl* root = CompositionRoot();
    if (root && root != this) {
        InvalidateQuick(*this, r);
        return;
    }
    if (!handle_) return;
    // Cutting to the control's bounds turns kEverything into a real rectangle before it reaches
    // Windows. Nothing is requested when no window exists or the rectangle lies outside.
    const Rect area = Intersect(r, Rect{0, 0, width_, height_});
    if (area.Empty()) return;
    if (root)
        RedrawWindow(handle_, &area, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
    else
        ::tandem::InvalidateRect(handle_, &area, !(ControlStyle & csOpaque));
}

void TQuickCustomControl::StartFade(bool towardsDisabled) {
    if (fade_.Start(towardsDisabled, Showing())) AddAnimStep(false, CustomFadeStep, this);
    PaintAlpha = fade_.Alpha();
    InvalidateParentPaintLists(*this);
    Invalidate();
}

void TQuickCustomControl::FadeStep() {
    if (RunFade(fade_)) RemoveAnimStep(CustomFadeStep, this);
    const std::int32_t alpha = fade_.Alpha();
    // Near the end of a fade several frames can round to the same alpha, and these cost no
    // repaint.
    if (alpha == PaintAlpha) return;
    PaintAlpha = alpha;
    InvalidateParentPaintLists(*this);
    Invalidate();
}

void TQuickCustomControl::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_PAINT:
        PaintRequest(HDC(m.WParam), reinterpret_cast<TDIB*>(m.LParam));
        return;
    case CM_CONTROLCHANGE:
        if (m.LParam) {
            auto* child = reinterpret_cast<TControl*>(m.WParam);
            // The whole subtree of the child gets this container's metrics before the repaint is
            // requested, so it does not first paint with other ones.
            SetMetricsTree(child, quickCanvas_->DispMetrics);
            child->Invalidate();
        }
        if (TQuickPaintList* list = quickCanvas_->ExistingPaintList()) list->Invalidate();
        InvalidateParentPaintLists(*this);
        break;
    case WM_WINDOWPOSCHANGED:
        if (TQuickPaintList* list = quickCanvas_->ExistingPaintList()) list->Invalidate();
        InvalidateParentPaintLists(*this);
        break;
    default:
        break;
    }
    TQuickWinControl::WndProc(m);
}

void TQuickCustomControl::PaintRequest(HDC dc, TDIB* container) {
    if (ComponentState() & csDestroying) return;
    PAINTSTRUCT ps;
    bool began = false;
    if (!dc && !container) {
        if (!handle_) return;
        Point off;
        TQuickCustomControl* root = CompositionRoot(&off);
        if (root && root != this) {
            // Composed: the root paints this area as part of its own pass.
            Region update;
            if (GetUpdateRgn(handle_, &update, false) > NULLREGION && root->HandleAllocated()) {
                update.Offset(off.x, off.y);
                RedrawWindow(root->Handle(), nullptr, &update, RDW_INVALIDATE | RDW_NOCHILDREN);
            }
            ValidateRect(handle_, nullptr);
            return;
        }
        dc = BeginPaint(handle_, &ps);
        began = true;
        if (!dc) return;
    }

    // 1. The area, and a bitmap for it.
    Rect area{0, 0, width_, height_};
    Region update;
    bool haveUpdate = false;
    if (container) {
        area = Intersect(area, Rect{container->ClipRect.Left, container->ClipRect.Top,
                                    container->ClipRect.Right, container->ClipRect.Bottom});
    } else {
        Rect box;
        GetClipBox(dc, &box);
        area = Intersect(area, box);
        haveUpdate = began && GetRandomRgn(dc, &update) == 1;
    }
    // A copy of itself (PaintControlToDIB) paints only the control, without its list.
    TQuickPaintList* list =
        IsCompositionRoot() && !(ControlState & csPaintCopy) ? EnsurePaintList(*this) : nullptr;
    TDIB* dib = container;
    TDIB* temp = nullptr;
    if (!area.Empty() && !container && (NoFlicker() || list)) {
        temp = AcquireTempDIB(area.Width(), area.Height(), false);
        temp->MoveOrigin(-area.left, -area.top, 1);
        dib = temp;
    }
    const TPaintPass pass{haveUpdate ? &update : nullptr, {0, 0}};

    if (area.Empty()) {
        // nothing to paint
    } else if (list && dib) {
        // 2. The paint list, back to front, within the base region.
        TRect saved;
        dib->GetClip(saved);
        if (list->BaseClip) {
            Region base = *list->BaseClip;
            base.IntersectWith(area);
            for (const Rect& r : base.Rects()) {
                dib->SetClip(saved, 1);
                if (dib->IntersectClip(ToTRect(r), 1)) ComposeList(*this, *dib, pass);
            }
        } else {
            ComposeList(*this, *dib, pass);
        }
        dib->SetClip(saved, 1);
    } else if (dib) {
        // 3. No list: the background where no opaque child covers it, then each child into
        // the same bitmap.
        if (!(quickOptions_ & QuickOption::NoPaint)) {
            Region background(area);
            for (int i = 0; i < ControlCount(); ++i) {
                TControl* c = Controls(i);
                if (dynamic_cast<TWinControl*>(c) || !c->Visible() || !(c->ControlStyle & csOpaque))
                    continue;
                const Rect b = c->BoundsRect();
                const Rect opaque = Intersect(c->GetRect_Opacity().Offset(b.left, b.top), b);
                if (!opaque.Empty()) background.Subtract(opaque);
            }
            TRect saved;
            dib->GetClip(saved);
            for (const Rect& r : background.Rects()) {
                dib->SetClip(saved, 1);
                if (dib->IntersectClip(ToTRect(r), 1)) PaintOneControl(*this, *dib, pass, false);
            }
            dib->SetClip(saved, 1);
        }
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
            if (Intersect(c->BoundsRect(), area).Empty()) continue;
            dib->MoveOrigin(c->Left(), c->Top(), 1);
            TRect saved;
            dib->GetClip(saved);
            if (dib->IntersectClip({0, 0, c->Width(), c->Height()}, 1)) {
                const int s = SaveDC(dc);
                OffsetViewportOrgEx(dc, c->Left(), c->Top(), nullptr);
                IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
                if (QuickCanvasOf(c)) {
                    c->Perform(WM_PAINT, WPARAM(dc), LPARAM(dib));
                } else if (HDC bitmapDC = CreateDIBDC(*dib)) {
                    c->Perform(WM_PAINT, WPARAM(bitmapDC), 0);
                    DeleteDC(bitmapDC);
                }
                RestoreDC(dc, s);
            }
            dib->SetClip(saved, 1);
            dib->MoveOrigin(-c->Left(), -c->Top(), 1);
        }
    } else {
        // 3. Straight onto the device: the background where no child covers it, then the
        // children, each in its own clip.
        int s = SaveDC(dc);
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
            if (!(c->ControlStyle & (csOpaque | csQuickTransparent))) continue;
            const Rect b = c->BoundsRect();
            ExcludeClipRect(dc, b.left, b.top, b.right, b.bottom);
        }
        if (!(quickOptions_ & QuickOption::NoPaint)) {
            quickCanvas_->SetHandle(dc);
            Paint();
            quickCanvas_->SetHandle(0);
        }
        RestoreDC(dc, s);
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
            if (Intersect(c->BoundsRect(), area).Empty()) continue;
            s = SaveDC(dc);
            OffsetViewportOrgEx(dc, c->Left(), c->Top(), nullptr);
            IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
            Rect visible;
            if (GetClipBox(dc, &visible) != NULLREGION) c->Perform(WM_PAINT, WPARAM(dc), 0);
            RestoreDC(dc, s);
        }
    }

    // 4. The bitmap to the device.
    if (temp) {
        DrawToDC(*temp, dc, area.left, ToTRect(area), area.top);
        ReleaseTempDIB(temp);
    }
    if (began) EndPaint(handle_, &ps);
}

// ---- TExtraQuickCustomControl ------------------------------------------------------------

TExtraQuickCustomControl::TExtraQuickCustomControl(TComponent* owner)
    : TQuickCustomControl(owner) {}

void TExtraQuickCustomControl::SetOnFilesDropped(TFilesDroppedEvent handler) {
    const bool had = bool(onFilesDropped_);
    onFilesDropped_ = std::move(handler);
    const bool has = bool(onFilesDropped_);
    // The window style matters only when the handler goes from none to some or back, so swapping
    // one handler for another leaves it alone. Before the window exists nothing is done here,
    // since CreateParams sets the style from the stored handler.
    if (had == has || !handle_) return;
    std::intptr_t ex = GetWindowLongPtr(handle_, GWL_EXSTYLE);
    ex = has ? ex | WS_EX_ACCEPTFILES : ex & ~std::intptr_t(WS_EX_ACCEPTFILES);
    SetWindowLongPtr(handle_, GWL_EXSTYLE, ex);
}

void TExtraQuickCustomControl::CreateParams(TCreateParams& params) {
    TQuickCustomControl::CreateParams(params);
    if (onFilesDropped_) params.ExStyle |= WS_EX_ACCEPTFILES;
}

void TExtraQuickCustomControl::FilesDropped(const std::vector<std::u16string>& files, Point at) {
    if (onFilesDropped_) onFilesDropped_(this, files, at);
}

} // namespace tandem

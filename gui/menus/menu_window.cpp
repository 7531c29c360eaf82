#include "gui/menus/menu_window.h"

#include "framework/application.h"
#include "graphics/colors.h"
#include "platform/clock.h"
#include "services/quick_timers.h"
#include "settings/disp_metrics.h"
#include "settings/shared_settings.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

namespace {

// The opacity fades share one factor (the direction of the last change).
double g_fadeFactor = 0;
// Made with the first fly-out and freed with the last one: DestroyFlyOuts runs at unload,
// possibly after the static objects made later than that step's registration have gone.
std::vector<TQuickPopupMenuWindow*>* g_flyOuts = nullptr;

// A decaying value gets ever closer to its goal without landing on it, so within this distance it
// is set to the goal. The exact comparisons that take a row off the animation list depend on that.
constexpr float kSettle = 1.0f / 1024.0f;

std::int32_t Nearest(double x) {
    return RoundToInt32Saturated(x);
}

std::uint32_t Dib(TColor c) {
    return ToDIBColor(c);
}

TRect ToT(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// The pointer must be the very TQuickPopupMenuWindow* given to AddAnimStep, since the cast from
// void* cannot adjust it. The window must also outlive its registration, so the destructor removes
// its steps first.
void TANDEM_CALL AnimThunk(void* window) {
    static_cast<TQuickPopupMenuWindow*>(window)->AnimateStep();
}

} // namespace

// [SECTION] TBaseGlassForm

TBaseGlassForm::TBaseGlassForm(TComponent* owner) : TChildVectorForm(owner) {
    BorderStyle = TFormBorderStyle::bsNone;
    GlassSheet = true;
}

void TBaseGlassForm::CreateParams(TCreateParams& p) {
    TChildVectorForm::CreateParams(p);
    p.ExStyle |= WS_EX_LAYERED;
}

void TBaseGlassForm::SetAlpha(std::uint8_t alpha) {
    // The opacity is worked into the pixels while painting, so a new value shows only after a
    // repaint. An unchanged value stops here and costs no redraw.
    const bool changed = alpha != alpha_;
    alpha_ = alpha;
    alphaFactor_ = alpha / 255.0f;
    if (!changed) return;
    Invalidate();
    if (GlassShown()) UpdateGlass();
}

void TBaseGlassForm::Paint() {
    TDIB* dib = QuickCanvas()->DIB;
    if (!dib) return;
    const Rect client = GetClientRect();
    dib->FillRect({0, 0, client.Width(), client.Height()}, Dib(BackgroundColor()), 256);
    if (OnPaint) OnPaint(this);
    // The fade comes last so that it scales what OnPaint drew together with the background.
    dib->Fade({0, 0, client.Width(), client.Height()}, alphaFactor_);
}

// [SECTION] TQuickPopupMenuWindow: life

TQuickPopupMenuWindow::TQuickPopupMenuWindow(TQuickPopupMenu* menu)
    : TBaseGlassForm(menu), menu_(menu) {
    FormStyle = fsStayOnTop;
    SetColor(clMenu);
    QuickCanvas()->DispMetrics = &PopupMetrics;
    SetBounds(0, 0, 186, 330);
    // These factors are multiplied in once per animation period by AnimateStep: k750_ drives the
    // bounce and the growth of the hover, k300_ the hover's return, k200_ the opening.
    k750_ = DecayFactor(750);
    k300_ = DecayFactor(300);
    k200_ = DecayFactor(200);
    // Counts down from 1 (just opened) to 0 (fully open). At animation levels up to 2 it starts at
    // 0, so the content is painted in its final place at once.
    openProgress_ = FancyAnimations() > 2 ? 1.0f : 0.0f;
    ControlStyle &= ~csCaptureMouse;
    // No gestures until the columns scroll (Layout); the tablet's touch look stays off.
    Touch.InteractiveGestures = 0;
    Touch.TabletOptions |= toTouchUIForceOff;
    Touch.ParentTabletOptions = false;

    ScrollBar = new TNumBar(this);
    ScrollBar->Name = u"ScrollBar";
    ScrollBar->SetVisible(false);
    ScrollBar->SetParent(this);
    if (TQuickControlCanvasEx* c = ScrollBar->QuickCanvas()) c->DispMetrics = &PopupMetrics;
    ScrollBar->LineSize = 50;
    ScrollBar->PageSize = 100;
    ScrollBar->SetOptions(nbInteger | nbElastic | nbAutoElastic | nbSlideKnob | nbUpdateOnChange |
                          nbPaint_Arrows | nbPaint_Handle);
    ScrollBar->SetRange(100, 0);
    ScrollBar->SetMoveMax(5);
    ScrollBar->MoveSpeed = 32.0f;
    ScrollBar->SetSmoothingTime(350);
    ScrollBar->SetInertiaTime(1500);
    ScrollBar->SetArrowsWidth(23);
    ScrollBar->SetBtnStyle(FS_VectorTransparent);
    ScrollBar->SetStyle(ssSimpleOpaque);
    ScrollBar->SetParentColor(true);
    ScrollBar->QuickFont()->SetName("P_Normal");
    ScrollBar->QuickFont()->SetWeight(0.5f);
    ScrollBar->OnChange = [this](TObject* s) { ScrollBarChange(s); };
    ScrollBar->OnSetKnobWidth = [this](TObject* s, std::int32_t& w) {
        ScrollBarSetKnobWidth(s, w);
    };

    // The result is kept because fades depend on the step: when it is false, SetTargetAlpha
    // applies the opacity at once and StartFlyOut does nothing.
    animRegistered_ = AddAnimStep(false, AnimThunk, this);
}

TQuickPopupMenuWindow::~TQuickPopupMenuWindow() {
    deleting_ = true;
    // The animation list holds a bare pointer to this window, so a step left registered would run
    // on a destroyed object.
    RemoveAnimSteps(this);
    animRegistered_ = false;
    if (g_flyOuts) {
        std::erase(*g_flyOuts, this);
        if (g_flyOuts->empty()) {
            delete g_flyOuts;
            g_flyOuts = nullptr;
        }
    }
    if (ScrollBar && ScrollBar->MouseCapture()) ReleaseCapture();
    // The items can outlive the window. Without this they would notify a destroyed window when
    // they are freed later.
    for (TMenuItem* item : itemRefs_)
        if (item) item->RemoveFreeNotification(this);
}

// Has to come before Layout, which takes the rows from parentItem and uses level to decide whether
// qmfHideIfChild items show. With a null parent item Layout produces no rows.
void TQuickPopupMenuWindow::Setup(TMenuItem* parentItem, int level) {
    parentItem_ = parentItem;
    level_ = level;
}

void TQuickPopupMenuWindow::CreateParams(TCreateParams& p) {
    TBaseGlassForm::CreateParams(p);
    // A plain popup: no main form of our own is there to own it.
    p.Style = (p.Style & ~(WS_CHILD | WS_CAPTION | WS_THICKFRAME)) | WS_POPUP;
    p.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE | WS_EX_NOACTIVATE;
    p.WndParent = 0;
}

void TQuickPopupMenuWindow::ShowNoActivate() {
    // The handle has to exist before handle_ is used below. visible_ is set directly and the
    // window shown with SW_SHOWNOACTIVATE, so the focus stays where it was.
    HandleNeeded();
    visible_ = true;
    ShowWindow(handle_, SW_SHOWNOACTIVATE);
    UpdateGlass();
}

void TQuickPopupMenuWindow::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_MOUSEACTIVATE:
        // A click on the menu must not take activation from the window that has it. Returning here
        // keeps the base class from giving another answer.
        m.Result = MA_NOACTIVATE;
        return;
    case CM_RELEASE: {
        // Takes one waiting mouse move out of the thread's queue, whichever of its windows it is
        // for, before the base class handles the release.
        MSG discard;
        PeekMessage(&discard, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        break;
    }
    default:
        break;
    }
    TBaseGlassForm::WndProc(m);
}

void TQuickPopupMenuWindow::Notification(TComponent* c, TOperation op) {
    TBaseGlassForm::Notification(c, op);
    if (op != TOperation::opRemove) return;
    // The entry is emptied rather than erased: animation entries and items_ go by position, and
    // erasing would shift the rows behind it. Code that walks itemRefs_ after this must therefore
    // expect null entries.
    for (std::size_t i = 0; i < itemRefs_.size(); ++i) {
        if (itemRefs_[i] != c) continue;
        // An item freed while it shows: its row empties.
        itemRefs_[i] = nullptr;
        items_[i].Selectable = false;
        items_[i].Left = items_[i].Right = items_[i].Top = items_[i].Bottom = 0;
        if (HandleAllocated()) Invalidate();
    }
    if (c == selected_) selected_ = nullptr;
    if (c == openSub_) openSub_ = nullptr;
    if (c == parentItem_) parentItem_ = nullptr;
    // AnimateStep dereferences the item of an entry, so entries of a freed item have to go now.
    for (auto it = anims_.begin(); it != anims_.end();)
        it = it->Item == c ? anims_.erase(it) : it + 1;
}

// Null stands both for an index out of range and for a row whose item has been freed.
TMenuItem* TQuickPopupMenuWindow::Item(int index) const {
    return index >= 0 && std::size_t(index) < itemRefs_.size() ? itemRefs_[std::size_t(index)]
                                                               : nullptr;
}

int TQuickPopupMenuWindow::IndexOf(const TMenuItem* item) const {
    // Without this test a null item would match the first row emptied by Notification and give a
    // valid looking index.
    if (!item) return -1;
    for (std::size_t i = 0; i < itemRefs_.size(); ++i)
        if (itemRefs_[i] == item) return int(i);
    return -1;
}

// Brings the cached flag up to date after an item was enabled, disabled, shown or hidden, by the
// same rule as Layout. The row's rectangle stays as it is; a change of size or place needs a new
// Layout.
void TQuickPopupMenuWindow::RefreshSelectable(int index) {
    TMenuItem* item = Item(index);
    if (!item) return;
    items_[std::size_t(index)].Selectable =
        item->Visible && item->Enabled && SeparatorKind(item) == 0;
}

// [SECTION] selection

void TQuickPopupMenuWindow::InvalidateItem(TMenuItem* item) {
    const int i = IndexOf(item);
    if (i < 0 || !HandleAllocated()) return;
    const Rect r = Intersect(RowRect(i), ContentRect());
    if (!r.Empty()) ::tandem::InvalidateRect(handle_, &r, false);
}

void TQuickPopupMenuWindow::SelectItem(TMenuItem* item, bool scrollIntoView, bool notify) {
    // A changed selection queues the old row so that its hover fades. With notify the menu is told
    // before the new row is queued, and Update paints the change at once.
    if (item != selected_) {
        if (menu_) menu_->ClearPendingDrag();
        if (TMenuItem* old = selected_) {
            StartItemAnimation(IndexOf(old));
            InvalidateItem(old);
        }
        selected_ = item;
        InvalidateItem(item);
        const int i = IndexOf(item);
        if (scrollIntoView && i >= 0 && ScrollBar && ScrollBar->Visible()) {
            const TMenuInfo& info = items_[std::size_t(i)];
            const std::int32_t b = prop_.BorderWidth, pad = prop_.PadLeft;
            const std::int32_t visible = width_ - 2 * b;
            // A row cut off on the left is aligned to the left edge, one cut off on the right to
            // the right edge, and a fully visible one leaves the bar alone. With width 300, border
            // 1, padding 2, offset 0 and a Right of 400, the test value 403 exceeds 298 and the
            // position becomes 105.
            if (scrollOffset_ >= info.Left + pad - b)
                ScrollBar->SetPosition(info.Left + pad - b);
            else if (info.Right + 2 * pad - b >= visible + scrollOffset_)
                ScrollBar->SetPosition(info.Right + 2 * pad - b - visible);
        }
        if (notify) {
            if (menu_) menu_->WindowSelectionChanged(this, item, true);
            if (HandleAllocated()) Update();
            StartItemAnimation(i);
        }
    }
    // Without notify the menu is told on each call, even when the item was already selected. With
    // notify it hears of real changes only, from the branch above.
    if (menu_ && !notify) menu_->WindowSelectionChanged(this, item, false);
}

// [SECTION] scrolling

void TQuickPopupMenuWindow::ApplyScroll(std::int32_t offset) {
    const std::int32_t delta = scrollOffset_ - offset;
    if (delta == 0) return;
    // Set before the window scrolls, because the strip uncovered by scrolling is painted with
    // RowRect, which uses the new offset. Going from 0 to 40 gives a delta of -40, so the pixels
    // move left. The content rectangle keeps the frame and the bar still.
    scrollOffset_ = offset;
    if (!HandleAllocated()) return;
    const Rect content = ContentRect();
    ScrollWindowEx(handle_, delta, 0, &content);
}

void TQuickPopupMenuWindow::ScrollBarChange(TObject*) {
    // The windows above go first, since the rows they were opened from are about to move.
    if (menu_) menu_->CloseWindowsAbove(this);
    ApplyScroll(ScrollBar->IntDisplayPosition());
}

void TQuickPopupMenuWindow::ScrollBarSetKnobWidth(TObject*, std::int32_t& knobWidth) {
    const std::int32_t track = ScrollBar->TrackLength();
    // A quarter of the track plus 2, so a track of 200 gives 52. The two cases meet without a
    // jump: 504 / 4 + 2 is the 128 used from there on.
    knobWidth = track < 504 ? track / 4 + 2 : 128;
}

// The form's own gesture handling (moving, maximizing) is not the menu's: only OnGesture
// comes first.
void TQuickPopupMenuWindow::DoGesture(const TGestureEventInfo& info, bool& handled) {
    TControl::DoGesture(info, handled);
    if (handled || info.GestureID != igiPan) return;
    FormGesture((info.Flags & gfBegin) ? 0 : (info.Flags & gfEnd) ? 2 : 1, info.Location.x);
    handled = true;
}

void TQuickPopupMenuWindow::FormGesture(int phase, int x) {
    if (!ScrollBar->Visible()) return;
    if (phase == 0) {
        // The sum of position and finger stays constant during the pan, so the content follows the
        // finger. Starting at position 50 with the finger at 200 the anchor is 250, and a finger
        // at 170 then asks for position 80.
        panAnchor_ = ScrollBar->IntPosition() + x;
        return;
    }
    ScrollBar->ScrollTo(phase == 2 ? 11 : 3, 0, panAnchor_ - x);
}

// [SECTION] painting

TMenuLevelView TQuickPopupMenuWindow::View() {
    return {
        prop_,
        items_,
        itemRefs_,
        columns_,
        selected_,
        hasGutter_,
        hasArrows_,
        width_,
        height_,
        scrollOffset_,
        openProgress_,
        ContentRect(),
        FancyAnimations(),
        [this](TDIB& dib, TMenuItem* item, const Rect& content) { OwnerDraw(dib, item, content); }};
}

void TQuickPopupMenuWindow::OwnerDraw(TDIB& dib, TMenuItem* item, const Rect& content) {
    const bool attached = QuickCanvas()->DIB == &dib;
    if (!attached) QuickCanvas()->AttachDIB(&dib);
    if (item->OnAdvancedDrawItem) {
        TOwnerDrawState state = 0;
        if (item == selected_) state |= odSelected;
        if (!item->Enabled) state |= odDisabled;
        if (item->Default) state |= odDefault;
        item->OnAdvancedDrawItem(item, Canvas(), content, state);
    } else {
        item->OnDrawItem(item, Canvas(), content, item == selected_);
    }
    if (!attached) QuickCanvas()->DetachDIB();
}

void TQuickPopupMenuWindow::PaintInto(TDIB& dib) {
    const TRect clip = dib.ClipRect;
    // 1. A fly-out shows its snapshot only.
    if (flyOut_) {
        const TRect src{0, 0, flyOut_->Width(), flyOut_->Height()};
        flyOut_->CopyTo(dib, flyOutRect_.left, src, flyOutRect_.top);
        dib.Fade(ToT(flyOutRect_), AlphaFactor());
        return;
    }
    // 2. The frame, the bars between columns and the rows.
    PaintMenuLevel(dib, View());
    // 3. The window's opacity into its pixels.
    if (Alpha() < 255) dib.Fade(clip, AlphaFactor());
}

void TQuickPopupMenuWindow::Paint() {
    if (TDIB* dib = QuickCanvas()->DIB) PaintInto(*dib);
}

void TQuickPopupMenuWindow::RenderItemImage(TMenuItem* item, std::unique_ptr<TDIB>& bitmap,
                                            Point& screen) {
    const int i = IndexOf(item);
    if (i < 0) return;
    const Rect row = RowRect(i);
    screen = {row.left, row.top};
    if (HandleAllocated()) ::tandem::ClientToScreen(handle_, &screen);
    bitmap = std::make_unique<TDIB>(std::max(1, row.Width()), std::max(1, row.Height()));
    bitmap->FillRect({0, 0, bitmap->Width(), bitmap->Height()}, Dib(prop_.BackColor), 256);
    bitmap->MoveOrigin(-row.left, -row.top);
    PaintMenuRow(*bitmap, View(), i, row);
    bitmap->MoveOrigin(row.left, row.top);
}

// [SECTION] animation

void TQuickPopupMenuWindow::StartItemAnimation(int index) {
    if (index < 0 || FancyAnimations() <= 1) return;
    TMenuItem* item = Item(index);
    // A row is queued once. A second entry would apply the decay twice per step and run the
    // animation too fast.
    for (const TMenuAnimItem& a : anims_)
        if (a.Item == item) return;
    anims_.push_back({index, item});
}

void TQuickPopupMenuWindow::Bounce(int index) {
    if (index < 0) return;
    // When animations are off nothing lowers this again, which does no harm to the look: 1 and 0
    // place the arrow at the same distance. The index must lie within items_.
    items_[std::size_t(index)].Bounce = 1;
    StartItemAnimation(index);
    InvalidateItem(Item(index));
}

void TQuickPopupMenuWindow::SetTargetAlpha(int alpha) {
    // A new fade starts from the opacity now shown, so reversing one halfway causes no jump.
    currentAlpha_ = Alpha();
    targetAlpha_ = std::clamp(alpha, 0, 255);
    if (MenuTransparencyLevel() > 1 && animRegistered_) {
        g_fadeFactor = targetAlpha_ >= currentAlpha_ ? DecayFactor(400) : DecayFactor(1800);
        return; // the step fades
    }
    currentAlpha_ = float(targetAlpha_);
    SetAlpha(std::uint8_t(targetAlpha_));
}

void TQuickPopupMenuWindow::AnimateStep() {
    // The number of periods since the last step, so that late steps still move everything by the
    // right amount. The upper limit bounds the loops below after a long pause.
    const int n = std::clamp(AnimPeriods(), 1, 1000);
    // 1. A fly-out fades out by itself and goes.
    if (flyOut_) {
        flyOutPeriods_ += n;
        const double t = double(flyOutPeriods_) * std::max(1, AnimInterval());
        // Falls steeply at first and reaches 0 at t = 1152. flyOutFactor_ is the starting opacity
        // over 5000, so t = 0 gives that opacity itself; from 255 it is down to about 4 at t =
        // 576.
        const std::int32_t opacity = Nearest((std::pow(5001.0, 1 - t / 1152) - 1) * flyOutFactor_);
        if (opacity > 0) {
            if (flyOutPeriods_ % 2 == 0) SetAlpha(std::uint8_t(std::min(opacity, 255)));
            return;
        }
        // The step is unregistered before the window frees itself, and nothing of the object may
        // be touched after Free.
        RemoveAnimStep(AnimThunk, this);
        animRegistered_ = false;
        Free();
        return;
    }
    // 2. Hover and bounce of the rows that move.
    const float target = 1.75f * prop_.MenuScale;
    // Goes backwards so that erasing an entry does not shift those still to come.
    for (std::size_t e = anims_.size(); e-- > 0;) {
        TMenuAnimItem& a = anims_[e];
        // A new layout can move an item to another row; the entry follows it, or is dropped when
        // the item no longer has a row.
        if (Item(a.Index) != a.Item) {
            a.Index = IndexOf(a.Item);
            if (a.Index < 0) {
                anims_.erase(anims_.begin() + std::ptrdiff_t(e));
                continue;
            }
        }
        TMenuInfo& info = items_[std::size_t(a.Index)];
        for (int i = 0; i < n; ++i)
            info.Bounce = float(info.Bounce * k750_);
        if (info.Bounce < kSettle) info.Bounce = 0;
        // The hover grows towards its target on the selected enabled row and shrinks on others. A
        // disabled item keeps no hover even while selected.
        if (a.Item == selected_ && a.Item->Enabled) {
            for (int i = 0; i < n; ++i)
                info.Hover = float(target + k750_ * (info.Hover - target));
            if (std::abs(info.Hover - target) < kSettle) info.Hover = target;
        } else {
            for (int i = 0; i < n; ++i)
                info.Hover = float(info.Hover * k300_);
            if (info.Hover < kSettle) info.Hover = 0;
        }
        InvalidateItem(a.Item);
        // The row is at rest once both values sit exactly on an end point, which the settling
        // above makes sure of. The last repaint was already requested, so the entry can go.
        if (info.Bounce == 0 && (info.Hover == 0 || info.Hover == target))
            anims_.erase(anims_.begin() + std::ptrdiff_t(e));
    }
    // 3. Opening.
    if (openProgress_ > 0) {
        for (int i = 0; i < n; ++i)
            openProgress_ = float(openProgress_ * k200_);
        // The cutoff is this small because the offsets follow the square root: 1/65536 still
        // counts as 1/256 there, far below a pixel. It is applied before the repaint, so the last
        // frame shows the final state.
        if (openProgress_ < 1.0f / 65536.0f) openProgress_ = 0;
        if (HandleAllocated()) {
            const Rect c = ContentRect();
            ::tandem::InvalidateRect(handle_, &c, false);
        }
    }
    // 4. Opacity: every late frame counts (the factor per frame, N times).
    if (currentAlpha_ != float(targetAlpha_)) {
        // Raising the factor to n equals n single steps. From 100 towards 255 with a factor of 0.9
        // and n = 2, the rest of 155 shrinks to 125.55 and the opacity becomes 129.45. The limit
        // of 1 keeps the value from moving away from its target.
        const double b = std::pow(std::min(1.0, g_fadeFactor), n);
        currentAlpha_ = float(targetAlpha_ + (currentAlpha_ - targetAlpha_) * b);
        const int applied = std::clamp(Nearest(currentAlpha_), 0, 255);
        SetAlpha(std::uint8_t(applied));
        // Once the rounded opacity has arrived, the fraction is dropped so that the comparison
        // above ends the fade.
        if (applied == targetAlpha_) currentAlpha_ = float(targetAlpha_);
    }
}

void TQuickPopupMenuWindow::StartFlyOut(TMenuItem* item) {
    // The animation step is what frees a fly-out, so without it none may start. A window that has
    // already become one has no menu_ and is turned away here too.
    if (MenuTransparencyLevel() < 2 || !animRegistered_ || !menu_) return;
    if ((ItemFlags(item) & qmfNoAnim) || menu_->DragActivated()) return;
    const int i = IndexOf(item);
    if (i < 0 || !HandleAllocated()) return;
    flyOutFactor_ = Alpha() / 5000.0;
    Point screen;
    // The snapshot, the rectangle and the starting opacity are all taken while the rows still
    // exist; the lists are cleared further down.
    RenderItemImage(item, flyOut_, screen);
    if (!flyOut_) return;
    flyOutRect_ = RowRect(i);
    flyOutPeriods_ = 0;
    openProgress_ = 0;
    // The window ends at the row, lets the mouse through and shows the row only.
    if (GetCapture() == handle_) ReleaseCapture();
    // The top left corner stays put and only the right and bottom edges move in, so flyOutRect_
    // remains valid in window coordinates.
    SetBounds(left_, top_, flyOutRect_.right, flyOutRect_.bottom);
    if (glass_) glass_->Hide();
    SetWindowLongPtr(handle_, GWL_EXSTYLE,
                     GetWindowLongPtr(handle_, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
    SetWindowRgn(handle_, Region(flyOutRect_), true);
    anims_.clear();
    // The snapshot is all it shows from now on: it lets go of the items (which may go with the
    // menu before its fade ends), then leaves the menu, which closing no longer destroys.
    for (TMenuItem* it : itemRefs_)
        if (it) it->RemoveFreeNotification(this);
    itemRefs_.clear();
    items_.clear();
    columns_.clear();
    selected_ = openSub_ = parentItem_ = nullptr;
    TQuickPopupMenu* menu = menu_;
    // The menu is kept in a local variable because both calls need it before menu_ is cleared.
    // RemoveComponent ends the ownership set up by the constructor, so freeing the menu leaves
    // this window alone.
    menu->Detach(this);
    menu->RemoveComponent(this);
    menu_ = nullptr;
    if (!g_flyOuts) g_flyOuts = new std::vector<TQuickPopupMenuWindow*>;
    // From here the window belongs to nobody but this list: it goes when its fade ends or when
    // DestroyFlyOuts runs.
    g_flyOuts->push_back(this);
    Invalidate();
}

// A fly-out wants no glass: StartFlyOut has hidden it, and this keeps later updates that ask here
// from bringing it back.
bool TQuickPopupMenuWindow::GlassWanted() {
    return !flyOut_ && TBaseGlassForm::GlassWanted();
}

void DestroyFlyOuts() {
    // Each one's destruction takes it off the list, and the last one the list.
    while (g_flyOuts && !g_flyOuts->empty())
        g_flyOuts->back()->Free();
}

int FlyOutCount() {
    return g_flyOuts ? int(g_flyOuts->size()) : 0;
}

} // namespace tandem

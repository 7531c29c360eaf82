#include "gui/controls/selector.h"

#include "framework/application.h"
#include "services/quick_timers.h"
#include "settings/shared_settings.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace tandem {

namespace {

std::int32_t Saturate(std::int64_t v) {
    return Rect::Saturate(v);
}

std::int32_t Rnd(double v) {
    const double r = RoundHalfEven(v);
    // Limits are tested before the cast, since converting an out-of-range double to an integer is
    // undefined.
    return r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : std::int32_t(r);
}

void TANDEM_CALL CellStep(void* selector) {
    auto* s = static_cast<TNoPaintSelector*>(selector);
    TComponent::BusyScope busy(s);
    s->CellAnimationStep();
}

} // namespace

// ---- TCustomSelector ---------------------------------------------------------------------

TCustomSelector::TCustomSelector(TComponent* owner) : TQuickGraphicControl(owner) {}

TCustomSelector::~TCustomSelector() {
    deleting_ = true;
    // The animation timer holds a bare pointer to the control, so its steps must go before the
    // object does.
    RemoveAnimSteps(this);
}

void TCustomSelector::SetDefaultValue(std::int32_t v) {
    values_.DefaultValue = v;
}

void TCustomSelector::SetRange(int index, std::int32_t v) {
    (index == 0 ? values_.Min : values_.Max) = v;
    // The difference needs 64 bits: INT32_MIN to INT32_MAX spans 4294967295. A range of 0 to 4
    // gives a factor of 0.25; an empty or reversed one gives 0, avoiding a division by zero.
    const std::int64_t diff = std::int64_t(values_.Max) - values_.Min;
    values_.RangeFactor = diff > 0 ? 1.0 / double(diff) : 0;
}

void TCustomSelector::SetHighVisibility(THighVisibilityMode mode) {
    highVisibility_ = mode;
}

void TCustomSelector::ResetToDefault() {
    if (!values_.HasDefault()) return;
    BusyScope busy(this);
    SetValueEx(values_.DefaultValue, true);
    // OnRelease follows even when the value already was the default and OnChange stayed silent.
    if (!Dying()) DoRelease();
}

void TCustomSelector::DoChange() {
    if (OnChange) OnChange(this);
}

void TCustomSelector::DoRelease() {
    if (OnRelease) OnRelease(this);
}

// ---- TNoPaintSelector --------------------------------------------------------------------

TNoPaintSelector::TNoPaintSelector(TComponent* owner) : TCustomSelector(owner) {
    UpdateLayout();
}

TNoPaintSelector::~TNoPaintSelector() {
    deleting_ = true;
    RemoveAnimSteps(this);
}

void TNoPaintSelector::SetNumCols(std::int32_t n) {
    // The count is a divisor in the layout and cell arithmetic, so it must not reach 0.
    numCols_ = std::max(n, 1);
    UpdateLayout();
}

void TNoPaintSelector::SetNumRows(std::int32_t n) {
    numRows_ = std::max(n, 1);
    UpdateLayout();
}

void TNoPaintSelector::SetOptions(TSelectorOptions options) {
    options_ = options;
}

void TNoPaintSelector::UpdateLayout() {
    // One value per cell, counted from 0: a 3 by 3 grid gets a Max of 8. With seNoAutoMax the
    // caller's Max stands.
    if (!(options_ & seNoAutoMax)) values_.Max = Saturate(std::int64_t(numCols_) * numRows_ - 1);
    // Whole pixels, at least 1 because CellAt divides by it. A width of 100 over 3 columns gives
    // 33 and leaves one pixel over.
    cellWidth_ = std::max(1, width_ / numCols_);
    cellHeight_ = std::max(1, height_ / numRows_);
    if (options_ & (seAnimate | seCacheCellRect))
        RebuildCells();
    else
        cells_.clear();
}

void TNoPaintSelector::Resize() {
    UpdateLayout();
    TCustomSelector::Resize();
}

// The cache is indexed by the value itself; a grid too large for it (or a negative Max)
// keeps none and computes its cells.
void TNoPaintSelector::RebuildCells() {
    cells_.clear();
    if (values_.Max < 0 || values_.Max >= kMaxCachedCells) return;
    cells_.resize(std::size_t(values_.Max) + 1);
    for (std::int32_t i = 0; i <= values_.Max; ++i) {
        const Rect r = ComputeCellRect(i);
        // Highlights start settled, so a rebuild cuts short a fade in progress.
        cells_[std::size_t(i)] = {r.left, r.top, r.right, r.bottom,
                                  i == values_.Value ? 1.0f : 0.0f};
    }
}

Rect TNoPaintSelector::ComputeCellRect(std::int64_t v) const {
    // Values run down the columns here. With 4 columns and 3 rows, value 5 becomes 5 / 3 + 4 * (5
    // % 3) = 9, which is row 2, column 1; CellAt reverses it as 2 + 3 * 1 = 5.
    if (options_ & seAltOrder) v = v / numRows_ + std::int64_t(numCols_) * (v % numRows_);
    // A negative index wraps to a huge one instead of giving negative coordinates: -1 becomes
    // 4294967295, which with 3 columns is row 1431655765.
    const std::uint64_t u = std::uint64_t(std::uint32_t(v));
    const std::int64_t row = std::int64_t(u / std::uint64_t(numCols_));
    const std::int64_t col = std::int64_t(u % std::uint64_t(numCols_));
    if (options_ & seMustFit) {
        // Edges are rounded from the fractional size, so neighbours share an edge and the grid
        // fills the control: 100 pixels over 3 columns give edges at 0, 33, 67 and 100.
        const double cw = double(width_) / numCols_, ch = double(height_) / numRows_;
        return {Rnd(col * cw), Rnd(row * ch), Rnd(cw * (col + 1)), Rnd(ch * (row + 1))};
    }
    return {Saturate(col * cellWidth_), Saturate(row * cellHeight_),
            Saturate(col * cellWidth_ + cellWidth_), Saturate(row * cellHeight_ + cellHeight_)};
}

Rect TNoPaintSelector::GetCellRect(std::int64_t index) {
    if (index >= 0 && index < std::int64_t(cells_.size())) {
        const TCellInfo& c = cells_[std::size_t(index)];
        return {c.Left, c.Top, c.Right, c.Bottom};
    }
    return ComputeCellRect(index);
}

TCellInfo TNoPaintSelector::GetCellInfo(std::int64_t index) {
    if (index >= 0 && index < std::int64_t(cells_.size())) return cells_[std::size_t(index)];
    const Rect r = ComputeCellRect(index);
    return {r.left, r.top, r.right, r.bottom, index == values_.Value ? 1.0f : 0.0f};
}

void TNoPaintSelector::InvalidateCell(std::int64_t index) {
    if (options_ & seMultiImage) {
        Invalidate();
        return;
    }
    InvalidateRect(GetCellRect(index));
}

std::int32_t TNoPaintSelector::CellAt(int x, int y) {
    // An empty control has no cells to hit.
    if (width_ <= 0 || height_ <= 0) return kNoCell;
    if (HasCache()) {
        // Clamping lets a drag that has left the control still pick a cell at its border.
        x = std::clamp(x, 0, width_ - 1);
        y = std::clamp(y, 0, height_ - 1);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const TCellInfo& c = cells_[i];
            if (x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom) return std::int32_t(i);
        }
        return kNoCell;
    }
    std::int64_t col, row;
    if (options_ & seMustFit) {
        // The floor matters left of the control: -1 gives column -1, which the clamp below turns
        // into 0.
        col = std::int64_t(std::floor(double(std::int64_t(x) * numCols_) / width_));
        row = std::int64_t(std::floor(double(std::int64_t(y) * numRows_) / height_));
    } else {
        col = x / cellWidth_;
        row = y / cellHeight_;
    }
    col = std::clamp<std::int64_t>(col, 0, numCols_ - 1);
    row = std::clamp<std::int64_t>(row, 0, numRows_ - 1);
    const std::int64_t v = (options_ & seAltOrder) ? row + std::int64_t(numRows_) * col
                                                   : col + std::int64_t(numCols_) * row;
    // The cap keeps a real cell in a huge grid from being taken for kNoCell.
    return std::int32_t(std::min<std::int64_t>(v, kNoCell - 1));
}

void TNoPaintSelector::HoverOrSelect(int x, int y, bool click) {
    std::int64_t d = CellAt(x, y);
    if (d == kNoCell) return;
    const auto hintCount = std::int64_t(hints_.size());
    if (d >= 0 && d < hintCount) {
        // The hint of the value the cell stands for; a value beyond the list shows none.
        const std::int64_t v = ClampToRange(d, values_.Min, values_.Max);
        if (v >= 0 && v < hintCount) {
            std::u16string text = Hint;
            if (!text.empty()) text += u": ";
            text += hints_[std::size_t(v)];
            // The hint line shows the cell's hint; the stored hint stays the control's.
            Application().HintControl = this;
            Application().ShowHint(GetLongHint(text));
        }
    }
    if (!click) return;
    if (std::int64_t(values_.Max) == std::int64_t(values_.Min) + 1 && !(options_ & seCanSlide))
        d = values_.Value == values_.Min ? values_.Max : values_.Min;
    if (d >= values_.Min && d <= values_.Max) SetValueEx(d, true);
}

void TNoPaintSelector::SetValueEx(std::int64_t v, bool notify) {
    BusyScope busy(this);
    // 1. Wrap or clamp (a span of 0 or less clamps).
    const std::int32_t value = (options_ & seEndless) ? WrapIntoRange(v, values_.Min, values_.Max)
                                                      : ClampToRange(v, values_.Min, values_.Max);
    if (value == values_.Value) return;
    // 3. Animate only what shows.
    const bool animate = (options_ & seAnimate) && HasCache() && Showing() &&
                         !(ComponentState() & csReading) && FancyAnimations() > 0;
    const std::int32_t old = values_.Value;
    // Without animation the old cell goes dark now; otherwise the frames fade it and repaint it.
    if (!animate) {
        if (old >= 0 && old < std::int32_t(cells_.size())) cells_[std::size_t(old)].Highlight = 0;
        InvalidateCell(old);
    }
    // Stored before the event, so a handler that reads Value gets the new one.
    values_.Value = value;
    if (notify) {
        DoChange();
        if (Dying()) return;
    }
    // Without an animation timer no frames would come: the cells settle at once.
    if (animate && AddAnimStep(true, CellStep, this)) return;
    if (animate) {
        // The whole cache is walked, not just the old and new cells, because quick changes can
        // leave several cells partly faded.
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const float target = std::int64_t(i) == value ? 1.0f : 0.0f;
            if (cells_[i].Highlight == target) continue;
            cells_[i].Highlight = target;
            InvalidateCell(std::int64_t(i));
        }
        return;
    }
    if (value >= 0 && value < std::int32_t(cells_.size())) cells_[std::size_t(value)].Highlight = 1;
    InvalidateCell(value);
}

void TNoPaintSelector::CellAnimationStep() {
    // A late frame stands for the periods it covers: the fade keeps its pace in time.
    const int periods = std::max(AnimPeriods(), 1);
    const double k150 = std::pow(DecayFactor(150), periods);
    const double k450 = std::pow(DecayFactor(450), periods);
    bool changed = false;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        TCellInfo& c = cells_[i];
        const bool selected = std::int64_t(i) == values_.Value;
        const float target = selected ? 1.0f : 0.0f;
        if (c.Highlight == target) continue;
        changed = true;
        if (selected) {
            c.Highlight = float(k150 * (c.Highlight - 1.0) + 1.0);
            if (c.Highlight >= 0.99951171875f) c.Highlight = 1;
        } else {
            c.Highlight = float(k450 * c.Highlight);
            if (c.Highlight <= 0.00048828125f) c.Highlight = 0;
        }
        InvalidateRect({c.Left, c.Top, c.Right, c.Bottom});
    }
    if (!changed) RemoveAnimStep(CellStep, this);
}

void TNoPaintSelector::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomSelector::MouseDown(button, shift, x, y);
    if (Dying()) return;
    // With a popup menu a right click leaves the value alone.
    if (button == mbRight && PopupMenu()) return;
    if ((button == mbMiddle || (shift & ssAlt)) && values_.HasDefault()) {
        ResetToDefault();
        if (Dying()) return;
        // The reset ends the gesture at once: the button release is played here and both kinds of
        // capture are dropped, so that later moves do not drag the value away from the default.
        MouseUp(button, shift, x, y);
        if (Dying()) return;
        EndMouseCapture(this);
        if (MouseCapture()) SetMouseCapture(false);
        return;
    }
    HoverOrSelect(x, y, true);
    // MouseMove selects only while the control has the capture, so a right-button drag depends on
    // this.
    if (!Dying() && button != mbLeft) BeginMouseCapture(this);
}

void TNoPaintSelector::MouseMove(TShiftState shift, int x, int y) {
    if (std::int64_t(values_.Max) > std::int64_t(values_.Min) + 1 || (options_ & seCanSlide)) {
        // Without seCanSlide only a held right button drags the value; other moves just update the
        // hint.
        HoverOrSelect(x, y, MouseCapture() && ((shift & ssRight) || (options_ & seCanSlide)));
        if (Dying()) return;
    }
    TCustomSelector::MouseMove(shift, x, y);
}

void TNoPaintSelector::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    EndMouseCapture(this);
    TCustomSelector::MouseUp(button, shift, x, y);
}

bool TNoPaintSelector::DoMouseWheel(TShiftState shift, int delta, Point) {
    // While anything holds the capture the wheel is swallowed.
    if (GetCapture()) return true;
    BusyScope busy(this);
    std::int64_t step = delta >= 0 ? 1 : -1;
    if (shift & ssShift) step *= 2;
    // Turning the wheel up lowers the value: from 5 with Shift it goes to 3. The sum is done in 64
    // bits so that a step below INT32_MIN reaches SetValueEx intact.
    SetValueEx(std::int64_t(values_.Value) - step, true);
    // Each wheel step counts as a finished gesture, so OnRelease fires even at the end of the
    // range, where nothing changed.
    if (!Dying()) DoRelease();
    return true;
}

} // namespace tandem

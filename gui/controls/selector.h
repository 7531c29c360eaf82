// Selectors: windowless quick controls that hold one integer Value in Min..Max with an
// optional default, and report user changes. The change protocol: a user gesture sets the
// value with notification (OnChange fires when the stored value really changed), the program
// sets it without (SetValue), so a value the host echoes back never re-enters the host.
//
// TNoPaintSelector turns the range into a grid of cells (one per value) with hit testing,
// hover hints, click, slide, wheel and reset; it paints nothing itself.
#pragma once

#include "gui/controls/quick_controls.h"
#include "gui/controls/value_range.h"

#include <string>
#include <vector>

namespace tandem {

enum THighVisibilityMode : std::uint8_t { HV_Off, HV_Always, HV_OnDown };

class TCustomSelector : public TQuickGraphicControl {
public:
    explicit TCustomSelector(TComponent* owner);
    ~TCustomSelector() override;

    TNotifyEvent OnChange;
    TNotifyEvent OnRelease;
    std::intptr_t TagEx = 0;

    std::int32_t Min() const { return values_.Min; }
    std::int32_t Max() const { return values_.Max; }
    std::int32_t Value() const { return values_.Value; }
    std::int32_t DefaultValue() const { return values_.DefaultValue; }
    double RangeFactor() const { return values_.RangeFactor; }
    THighVisibilityMode HighVisibility() const { return highVisibility_; }
    void SetMin(std::int32_t v) { SetRange(0, v); }
    void SetMax(std::int32_t v) { SetRange(1, v); }
    // From code and the form stream: never notifies.
    void SetValue(std::int64_t v) { SetValueEx(v, false); }

    // In this order in the slot table.
    virtual void SetDefaultValue(std::int32_t v);
    // 0 Min, 1 Max; Value is not re-clamped until the next SetValueEx.
    virtual void SetRange(int index, std::int32_t v);
    virtual void SetHighVisibility(THighVisibilityMode mode);
    // Clamps (or wraps), stores, repaints and with `notify` fires OnChange for a real change.
    virtual void SetValueEx(std::int64_t v, bool notify) = 0;
    // With a default: SetValueEx(DefaultValue, true), then OnRelease; else nothing at all.
    virtual void ResetToDefault();

protected:
    // The events, each with the control kept whole until it returns (a handler may free it).
    void DoChange();
    void DoRelease();
    bool Dying() const { return deleting_ || (ComponentState() & csDestroying); }

    TSelectorValues values_;
    THighVisibilityMode highVisibility_ = HV_OnDown;
};

// TSelectorOptions bits.
using TSelectorOptions = std::uint8_t;
inline constexpr TSelectorOptions seCanSlide = 1 << 0, seNoAutoMax = 1 << 1, seAnimate = 1 << 2,
                                  seEndless = 1 << 3, seAltOrder = 1 << 4, seMustFit = 1 << 5,
                                  seCacheCellRect = 1 << 6, seMultiImage = 1 << 7;

struct TCellInfo {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    float Highlight = 0;
};

// The cell cache is kept for at most this many values; a larger grid computes its cells.
inline constexpr std::int32_t kMaxCachedCells = 4096;

class TNoPaintSelector : public TCustomSelector {
public:
    explicit TNoPaintSelector(TComponent* owner);
    ~TNoPaintSelector() override;

    std::int32_t CellWidth() const { return cellWidth_; }
    std::int32_t CellHeight() const { return cellHeight_; }
    TSelectorOptions Options() const { return options_; }
    std::int32_t NumCols() const { return numCols_; }
    std::int32_t NumRows() const { return numRows_; }
    void SetNumCols(std::int32_t n); // at least 1
    void SetNumRows(std::int32_t n);
    const std::vector<std::u16string>& Hints() const { return hints_; }
    void SetHints(const std::vector<std::u16string>& hints) { hints_ = hints; }
    const std::vector<TCellInfo>& Cells() const { return cells_; }
    TNotifyEvent OnPaint; // for owners; not invoked here

    void SetValueEx(std::int64_t v, bool notify) override;
    // In this order in the slot table, after TCustomSelector's.
    virtual void UpdateLayout();
    virtual void SetOptions(TSelectorOptions options); // does not re-run UpdateLayout

    // The value under a point, or kNoCell.
    std::int32_t CellAt(int x, int y);
    Rect GetCellRect(std::int64_t index);
    TCellInfo GetCellInfo(std::int64_t index);
    void InvalidateCell(std::int64_t index);
    void HoverOrSelect(int x, int y, bool click);
    // One frame of the highlight animation (the shared animation timer calls it).
    void CellAnimationStep();

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    bool DoMouseWheel(TShiftState shift, int delta, Point mousePos) override;
    void Resize() override;

private:
    Rect ComputeCellRect(std::int64_t v) const;
    void RebuildCells();
    bool HasCache() const { return !cells_.empty(); }

    std::int32_t cellWidth_ = 1, cellHeight_ = 1;
    TSelectorOptions options_ = 0;
    std::vector<std::u16string> hints_;
    std::int32_t numCols_ = 3, numRows_ = 3;
    std::vector<TCellInfo> cells_;
};

} // namespace tandem

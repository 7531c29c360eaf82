// TSwitchSelector: a small slide switch, one position per cell of the selector grid (one row
// or one column of at most two columns), a pill-shaped track with a circular thumb and a
// caption beside each position (switch_paint.h draws it). Input is TNoPaintSelector's.
#pragma once

#include "gui/controls/selector.h"
#include "gui/controls/switch_paint.h"

#include <functional>
#include <string>
#include <vector>

namespace tandem {

class TSwitchSelector : public TNoPaintSelector {
public:
    explicit TSwitchSelector(TComponent* owner);

    // At most two columns; more than one makes it a single row. More than one row makes it
    // a single column.
    void SetNumCols(std::int32_t n);
    void SetNumRows(std::int32_t n);
    TCaptionAlign CaptionAlign() const { return captionAlign_; }
    void SetCaptionAlign(TCaptionAlign a);
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor c);
    const std::vector<std::u16string>& Captions() const { return captions_; }
    void SetCaptions(const std::vector<std::u16string>& lines);

    // The inherited OnPaint replaces the drawing of the track; OnPaintCell that of each
    // cell (caption and thumb), with the cell's highlight.
    std::function<void(TObject* sender, std::int32_t cell, float value, const Rect& r)> OnPaintCell;

    void Paint() override;

protected:
    void WndProc(TMessage& m) override;

private:
    TCaptionAlign captionAlign_ = tlaRight;
    TColor borderColor_ = clWindow;
    std::vector<std::u16string> captions_;
};

} // namespace tandem

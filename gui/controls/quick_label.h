// TQuickLabel: a windowless caption drawn with a quick font on an optional plate, with
// auto-sizing and an embossed disabled look. Its drawing is label_paint.h.
#pragma once

#include "gui/controls/label_paint.h"
#include "gui/controls/quick_controls.h"

namespace tandem {

class TQuickLabel : public TQuickGraphicControl {
public:
    explicit TQuickLabel(TComponent* owner);

    TQuickLabelStyle Style() const { return style_; }
    void SetStyle(TQuickLabelStyle s);
    TQuickLabelOptions Options() const { return options_; }
    // Transparent follows loTransparent, Solid the absence of loNoClicks, loHCenter forces
    // taCenter; then the text flags are recomputed, the label repaints and auto-sizes.
    void SetOptions(TQuickLabelOptions o);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout l);
    std::int32_t TextIntensity() const { return textIntensity_; }
    float TextOffset() const { return textOffset_; }
    std::uint32_t TextFlags() const { return textFlags_; }

    Rect GetRect_Outside() override { return extent_; }
    void Paint() override;
    void ChangeScale(int m, int d) override;
    void SetBounds(int left, int top, int width, int height) override;

protected:
    void WndProc(TMessage& m) override;
    void Loaded() override;

private:
    TLabelPaint Look();
    void Refresh();
    void DoAutoSize();
    void UpdateExtent();

    TQuickLabelStyle style_ = QL_Square;
    std::uint32_t textFlags_ = 0x8000;
    std::int32_t textIntensity_ = 272;
    Rect extent_;
    float textOffset_ = 0;
    TQuickLabelOptions options_ = loAutoSize;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool autoSizing_ = false;
    // The height holds the embossed look's extra pixel that auto-size added.
    bool extraPixel_ = false;
};

} // namespace tandem

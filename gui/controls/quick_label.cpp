#include "gui/controls/quick_label.h"

#include "gui/controls/composition.h"

namespace tandem {

TQuickLabel::TQuickLabel(TComponent* owner) : TQuickGraphicControl(owner) {
    QuickFont();
    SetNoFlicker(true);
    SetBounds(left_, top_, 64, 16);
    // Stored, not applied: a new label keeps its size until it has something to measure.
    options_ = loAutoSize;
    SetSolid(true);
    textFlags_ = LabelTextFlags(options_, alignment_);
    UpdateExtent();
}

TLabelPaint TQuickLabel::Look() {
    TLabelPaint l;
    l.Width = width_;
    l.Height = height_;
    l.Style = style_;
    l.Options = options_;
    l.Alignment = alignment_;
    l.Color = TColor(ColorToRGB(Color()));
    TQuickFont* font = QuickFont();
    // A quick font colour of -1 means none of its own: the control's ordinary font supplies it.
    l.FontColor = TColor(ColorToRGB(font->Color() == -1 ? Font()->Color() : font->Color()));
    l.Font = font;
    l.Caption = Caption();
    l.TextIntensity = textIntensity_;
    l.TextOffset = textOffset_;
    l.TextFlags = textFlags_;
    return l;
}

void TQuickLabel::SetStyle(TQuickLabelStyle s) {
    if (s == style_) return;
    style_ = s;
    Invalidate();
}

void TQuickLabel::SetLayout(TTextLayout l) {
    if (l == layout_) return;
    layout_ = l;
    Invalidate();
}

void TQuickLabel::SetOptions(TQuickLabelOptions o) {
    options_ = o;
    SetTransparent(o & loTransparent);
    SetSolid(!(o & loNoClicks));
    // This overwrites the stored alignment, so clearing loHCenter later leaves the label centred
    // until SetAlignment is called.
    if (o & loHCenter) alignment_ = taCenter;
    textFlags_ = LabelTextFlags(options_, alignment_);
    Refresh();
}

void TQuickLabel::SetAlignment(TAlignment a) {
    if (a == alignment_) return;
    alignment_ = a;
    // Going through SetOptions recomputes the text flags and re-measures; with loHCenter set it
    // also turns the new alignment back into taCenter.
    SetOptions(options_);
}

void TQuickLabel::Refresh() {
    Invalidate();
    DoAutoSize();
    UpdateExtent();
}

void TQuickLabel::DoAutoSize() {
    if (autoSizing_ || (ComponentState() & (csReading | csLoading))) return;
    std::int32_t left, width, height;
    // The embossed look's pixel goes onto the height it measured or kept, once: a kept
    // height that already has it must not grow again.
    TLabelPaint look = Look();
    if (extraPixel_) look.Height -= 1;
    if (!LabelAutoSize(look, left_, left, width, height)) return;
    extraPixel_ = (options_ & loShowDisabled) != 0;
    if (left == left_ && width == width_ && height == height_) return;
    autoSizing_ = true;
    SetBoundsNoAlign(left, top_, width, height);
    autoSizing_ = false;
}

void TQuickLabel::UpdateExtent() {
    const TRect e = LabelPaintedExtent(Look());
    const Rect now{e.Left, e.Top, e.Right, e.Bottom};
    if (now == extent_) return;
    Invalidate(); // the old area
    extent_ = now;
    InvalidateParentPaintLists(*this);
    Invalidate(); // the new one
}

void TQuickLabel::SetBounds(int left, int top, int width, int height) {
    const bool sized = width != width_ || height != height_;
    if (!autoSizing_ && height != height_) extraPixel_ = false; // a height of the caller's
    TQuickGraphicControl::SetBounds(left, top, width, height);
    if (sized) UpdateExtent();
}

void TQuickLabel::ChangeScale(int m, int d) {
    // The scaled bounds must not be measured again half-way; auto-size runs once at the end.
    const TQuickLabelOptions saved = options_;
    options_ &= TQuickLabelOptions(~(loAutoSize | loAutoWidth));
    TQuickGraphicControl::ChangeScale(m, d);
    // Restored directly, because SetOptions would run a whole Refresh in the middle of the
    // scaling.
    options_ = saved;
    textFlags_ = LabelTextFlags(options_, alignment_);
    DoAutoSize();
    UpdateExtent();
}

void TQuickLabel::Loaded() {
    TQuickGraphicControl::Loaded();
    Refresh();
}

void TQuickLabel::WndProc(TMessage& m) {
    // The inherited handler goes first, so that measuring sees whatever it updates.
    TQuickGraphicControl::WndProc(m);
    switch (m.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        Refresh();
        break;
    case CM_COLORCHANGED:
    case CM_PARENTCOLORCHANGED:
        Invalidate();
        break;
    default:
        break;
    }
}

void TQuickLabel::Paint() {
    if (TDIB* dib = QuickCanvas()->DIB) PaintQuickLabel(*dib, Metrics(), Look());
}

} // namespace tandem

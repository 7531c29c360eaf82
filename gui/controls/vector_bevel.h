// Two decoration classes: TVectorBevel, a windowless plate or frame behind other controls
// (it never takes the mouse), and TQuickBorderedControl, a windowed quick container that
// reserves and paints a border in its non-client area. Their drawing is bevel_paint.h.
#pragma once

#include "gui/controls/bevel_paint.h"
#include "gui/controls/quick_controls.h"

namespace tandem {

class TVectorBevel : public TQuickGraphicControl {
public:
    explicit TVectorBevel(TComponent* owner);

    TVectorBevelStyle Style() const { return style_; }
    // Every style but VB_Plain lets what lies beneath show.
    void SetStyle(TVectorBevelStyle s);
    void Paint() override;

protected:
    void WndProc(TMessage& m) override;

private:
    TVectorBevelStyle style_ = VB_OpaqueSingle;
};

class TQuickBorderedControl : public TExtraQuickCustomControl {
public:
    explicit TQuickBorderedControl(TComponent* owner);

    TQuickBorderStyle BorderStyle() const { return borderStyle_; }
    // Unless a quick container composes the control, the window frame is recalculated so
    // that the client area shrinks by the border's width.
    void SetBorderStyle(TQuickBorderStyle s);
    std::int32_t BevelDepth() const { return bevelDepth_; }
    void SetBevelDepth(std::int32_t d);
    const TBevelColors& BevelColors() const { return bevelColors_; }

protected:
    void WndProc(TMessage& m) override;

private:
    bool Composed();
    void DeriveBevelColors();
    void PaintBorder();

    TQuickBorderStyle borderStyle_ = bsNone;
    std::int32_t bevelDepth_ = 86;
    TBevelColors bevelColors_;
};

} // namespace tandem

/*
 * Resolves colour numbers, reports font changes and supplies device contexts for drawing. Drawing
 * calls go through Handle(), which asks CreateHandle for a context when none is set. A control
 * canvas borrows one from a window and marks it as owned, while a context passed to SetHandle is
 * used but never released here. FreeWindowHandle gives back an owned context and leaves a passed
 * one in place.
 */
#include "framework/graphics.h"

#include "framework/controls.h"

#include <cmath>
#include <iterator>

namespace tandem {

namespace {

// A fixed light theme for the platform's system colours, as RGB in 0x00BBGGRR.
constexpr std::uint32_t kSystemColours[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000,
    0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D,
    0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF,
};

} // namespace

std::uint32_t ColorToRGB(TColor color) {
    const auto c = std::uint32_t(color);
    // Must precede the masking below, which would turn clNone (0x1FFFFFFF) into white.
    if (color == clNone) return 0;
    if ((c & 0xFF000000u) == 0xFF000000u) {
        const std::uint32_t index = c & 0xFFFFFF;
        // clHighlight is 0xFF00000D, so index 13 gives 0xD77800: blue 0xD7, green 0x78, red 0.
        return index < std::size(kSystemColours) ? kSystemColours[index] : 0;
    }
    return c & 0xFFFFFF;
}

void TFont::SetName(const std::u16string& v) {
    if (v == name_) return;
    name_ = v;
    Changed();
}

void TFont::SetHeight(std::int32_t v) {
    if (v == height_) return;
    height_ = v;
    Changed();
}

std::int32_t TFont::Size(int ppi) const {
    // The sign flips because character heights are negative: -11 at 96 ppi is 8.25, rounded to 8
    // points. A positive cell height comes out as a negative size.
    return -int(std::lround(double(height_) * 72 / ppi));
}

void TFont::SetSize(std::int32_t points, int ppi) {
    // 8 points at 96 ppi is 10.67, stored as -11; at 144 ppi it is -16.
    SetHeight(-int(std::lround(double(points) * ppi / 72)));
}

void TFont::SetColor(TColor v) {
    if (v == color_) return;
    color_ = v;
    Changed();
}

void TFont::SetStyle(std::uint8_t v) {
    if (v == style_) return;
    style_ = v;
    Changed();
}

void TFont::Assign(const TFont& o) {
    // Fields are compared and copied directly, so a change of several raises OnChange once; the
    // listener itself is not copied.
    if (name_ == o.name_ && height_ == o.height_ && color_ == o.color_ && style_ == o.style_)
        return;
    name_ = o.name_;
    height_ = o.height_;
    color_ = o.color_;
    style_ = o.style_;
    Changed();
}

void TFont::Changed() {
    if (OnChange) OnChange(this);
}

TCanvas::~TCanvas() = default;

HDC TCanvas::Handle() {
    // May still return 0 when no context can be had, so the drawing methods test the result.
    if (!handle_) CreateHandle();
    return handle_;
}

void TCanvas::SetHandle(HDC dc) {
    if (dc == handle_) return;
    if (handle_) FreeHandle();
    handle_ = dc;
}

void TCanvas::FillRect(const Rect& r) {
    if (HDC dc = Handle()) FillSolidRect(dc, r, ColorToRGB(Brush.Color));
}

Rect TCanvas::ClipRect() {
    Rect r;
    if (HDC dc = Handle()) GetClipBox(dc, &r);
    return r;
}

TControlCanvas::~TControlCanvas() {
    FreeWindowHandle();
}

void TControlCanvas::SetControl(TControl* c) {
    if (c == control_) return;
    // The old context must go back before control_ changes, or drawing for the new control would
    // land in the old window.
    FreeWindowHandle();
    control_ = c;
}

void TControlCanvas::CreateHandle() {
    if (!control_) return;
    // A windowed control draws on its own window; a windowless one on its parent's,
    // moved to the control and clipped to it.
    auto* win = dynamic_cast<TWinControl*>(control_);
    TWinControl* host = win ? win : control_->Parent();
    if (!host || !host->HandleAllocated()) return;
    window_ = host->Handle();
    HDC dc = GetDC(window_);
    if (!dc) return;
    if (!win) {
        // The origin moves first because the clip is given in logical coordinates: a 100 by 20
        // control at (40, 10) then clips to x 40 to 140 and y 10 to 30 of the parent.
        SetViewportOrgEx(dc, control_->Left(), control_->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, control_->Width(), control_->Height());
    }
    handle_ = dc;
    ownsHandle_ = true;
}

void TControlCanvas::FreeHandle() {
    // Leaves handle_ as it is; both callers overwrite it right after.
    if (ownsHandle_ && handle_) ReleaseDC(window_, handle_);
    ownsHandle_ = false;
    window_ = 0;
}

void TControlCanvas::FreeWindowHandle() {
    if (!ownsHandle_) return;
    FreeHandle();
    handle_ = 0;
}

} // namespace tandem

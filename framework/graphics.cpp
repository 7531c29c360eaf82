#include "framework/graphics.h"

#include "framework/controls.h"

#include <cmath>

namespace tandem {

std::uint32_t ColorToRGB(TColor color) {
    if ((std::uint32_t(color) & 0xFF000000u) != 0xFF000000u) return std::uint32_t(color) & 0xFFFFFF;
    switch (color & 0xFF) {
    case 0:
        return 0xC8C8C8; // scroll bar
    case 4:
        return 0xF0F0F0; // menu
    case 5:
        return 0xFFFFFF; // window
    case 7:
        return 0x000000; // menu text
    case 8:
        return 0x000000; // window text
    case 13:
        return 0xD77800; // highlight
    case 14:
        return 0xFFFFFF; // highlight text
    case 15:
        return 0xF0F0F0; // button face
    case 16:
        return 0xA0A0A0; // button shadow
    case 17:
        return 0x6D6D6D; // grey text
    case 18:
        return 0x000000; // button text
    case 20:
        return 0xFFFFFF; // button highlight
    case 23:
        return 0x000000; // info text
    case 24:
        return 0xE1FFFF; // info background
    default:
        return 0xF0F0F0;
    }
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
    return -int(std::lround(double(height_) * 72 / ppi));
}

void TFont::SetSize(std::int32_t points, int ppi) {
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
        SetViewportOrgEx(dc, control_->Left(), control_->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, control_->Width(), control_->Height());
    }
    handle_ = dc;
    ownsHandle_ = true;
}

void TControlCanvas::FreeHandle() {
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

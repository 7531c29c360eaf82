/*
 * Lends a quick control's canvas a device context over the bitmap of the current paint pass.
 * AttachDIB only records the bitmap, CreateHandle builds the context through CreateDIBDC when a
 * handle is wanted, and DetachDIB gives the handle up before it drops the bitmap pointer. Without
 * a bitmap the canvas behaves as its base class does.
 */
#include "gui/controls/quick_canvas.h"

#include "platform/gdi.h"

namespace tandem {

const TQuickPaintRecord* TQuickPaintList::Find(const TControl* c) const {
    for (const TQuickPaintRecord& r : Records)
        if (r.Control == c && !(r.Kind & pkOverlay)) return &r;
    return nullptr;
}

HDC CreateDIBDC(TDIB& dib) {
    if (dib.BitCount() != 32 || dib.Empty()) return 0;
    MutablePixelView view{dib.PixelAddress(-dib.OriginX(), -dib.OriginY()), dib.Width(),
                          dib.Height(), dib.Stride()};
    HDC dc = CreatePixelDC(view);
    if (!dc) return 0;
    SetViewportOrgEx(dc, dib.OriginX(), dib.OriginY(), nullptr);
    const TRect& c = dib.ClipRect;
    IntersectClipRect(dc, c.Left + dib.OriginX(), c.Top + dib.OriginY(), c.Right + dib.OriginX(),
                      c.Bottom + dib.OriginY());
    return dc;
}

TQuickControlCanvasEx::TQuickControlCanvasEx() = default;

TQuickControlCanvasEx::~TQuickControlCanvasEx() {
    DetachDIB();
}

TQuickPaintList* TQuickControlCanvasEx::PaintList() {
    if (!paintList_) paintList_ = std::make_unique<TQuickPaintList>();
    return paintList_.get();
}

void TQuickControlCanvasEx::AttachDIB(TDIB* dib) {
    if (HandleAllocated()) SetHandle(0);
    DIB = dib;
}

void TQuickControlCanvasEx::DetachDIB() {
    if (pixelDC_) SetHandle(0);
    DIB = nullptr;
}

void TQuickControlCanvasEx::CreateHandle() {
    if (!DIB) {
        TControlCanvas::CreateHandle();
        return;
    }
    if (Options & QuickOption::DIBOnly) return;
    pixelDC_ = CreateDIBDC(*DIB);
    handle_ = pixelDC_;
}

void TQuickControlCanvasEx::FreeHandle() {
    // Only the context made over the bitmap is deleted here. A handle set from outside, such as
    // the paint context of a message, differs from pixelDC_ and is left to the base class.
    if (pixelDC_ && handle_ == pixelDC_) {
        DeleteDC(pixelDC_);
        pixelDC_ = 0;
        return;
    }
    TControlCanvas::FreeHandle();
}

} // namespace tandem

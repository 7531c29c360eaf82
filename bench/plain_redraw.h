// The yardstick of the editor benchmarks: the pixels of a composed paint drawn without the
// composition engine, the panel and then each of its windowless quick controls in order into
// one full-size bitmap, then to the panel's window.
#pragma once

#include "gui/controls/quick_controls.h"
#include "platform/gdi.h"

namespace tandem::bench {

inline void PlainFullRedraw(TQuickCustomControl& panel) {
    const int w = panel.Width(), h = panel.Height();
    TDIB* dib = AcquireTempDIB(w, h, false);
    TQuickControlCanvasEx* pc = panel.QuickCanvas();
    pc->AttachDIB(dib);
    panel.Paint();
    pc->DetachDIB();
    for (int i = 0; i < panel.ControlCount(); ++i) {
        auto* c = dynamic_cast<TQuickGraphicControl*>(panel.Controls(i));
        if (!c || !c->Visible()) continue;
        dib->MoveOrigin(c->Left(), c->Top(), 1);
        TRect saved;
        dib->GetClip(saved);
        if (dib->IntersectClip({0, 0, c->Width(), c->Height()}, 1)) {
            c->QuickCanvas()->AttachDIB(dib);
            c->Paint();
            c->QuickCanvas()->DetachDIB();
        }
        dib->SetClip(saved, 1);
        dib->MoveOrigin(-c->Left(), -c->Top(), 1);
    }
    HDC dc = GetDC(panel.Handle());
    BlitPixels(dc, 0, 0, dib->View(), {0, 0, w, h});
    ReleaseDC(panel.Handle(), dc);
    ReleaseTempDIB(dib);
}

} // namespace tandem::bench

// The composition engine: how a composition root paints its whole subtree into one bitmap
// per paint pass, each control only where nothing opaque covers it, and how an invalidation
// of one control reaches the root clipped to what of it shows.
//
// Calling order of a paint pass (TQuickCustomControl::PaintRequest):
//   1. EnsurePaintList(root): rebuilt when stale (BuildPaintList)
//   2. a bitmap for the area, its drawing origin at the root's client origin
//   3. ComposeList(root, dib, pass): records back to front, each clipped to its part
//   4. the bitmap to the device
#pragma once

#include "gui/controls/quick_canvas.h"
#include "platform/gdi.h"

namespace tandem {

class TControl;
class TQuickCustomControl;

// The state of one paint pass that painting needs below the root: the window's update
// region (root client coordinates, null when unknown) and where the bitmap's current
// drawing origin lies in root coordinates.
struct TPaintPass {
    const Region* Update = nullptr;
    Point Offset;
};

// The container's list for the current layout, rebuilt when stale; null while it is locked
// or the container is going.
TQuickPaintList* EnsurePaintList(TQuickCustomControl& container);
bool PaintListMatches(TQuickCustomControl& container);
void BuildPaintList(TQuickCustomControl& container, Region& remaining);
// Marks the lists of the quick containers above `control` stale.
void InvalidateParentPaintLists(TControl& control);

// Paints `container`'s list into `dib` (drawing coordinates = the container's client
// coordinates), within the bitmap's clip; records from `stopAt` upwards are left out.
void ComposeList(TQuickCustomControl& container, TDIB& dib, const TPaintPass& pass,
                 const TControl* stopAt = nullptr);
// Runs Paint of one control into `dib` (drawing coordinates = the control's), with the
// canvas attached, once per update rectangle with RegionPaint.
void PaintOneControl(TControl& control, TDIB& dib, const TPaintPass& pass, bool overlay);

// The composition root above `control` (starting at its parent), and the offset of the
// parent's client origin in the root's coordinates; null when there is none.
TQuickCustomControl* CompositionRootAbove(TControl& control, Point& parentOffset);
// The invalidation of a windowless control: `r` in its own coordinates.
void InvalidateQuick(TControl& control, const Rect& r);

// The whole range: what Invalidate asks for, cut down to the painted area by the clipping.
inline constexpr Rect kEverything{-2147483647, -2147483647, 2147483647, 2147483647};

} // namespace tandem

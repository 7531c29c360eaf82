/*
 * Composes a tree of windowless-style controls into one bitmap, painting only the parts that
 * opaque controls above leave visible. BuildPaintList walks each container front to back and
 * records what still shows; ComposeList replays those records back to front. EnsurePaintList
 * rebuilds the lists when a walk of the current layout differs from the saved one, and must have
 * run before ComposeList, which paints nothing without a list. InvalidateQuick uses the same
 * records to narrow the window area to redraw. Records, clips and bounds are in their container's
 * coordinates, so every step down or up the tree shifts by the child's position.
 */
#include "gui/controls/composition.h"

#include "gui/controls/quick_controls.h"

#include <algorithm>

namespace tandem {

namespace {

TRect ToTRect(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}
Rect ToRect(const TRect& r) {
    return {r.Left, r.Top, r.Right, r.Bottom};
}

// A composition root is excluded because it keeps a paint pass of its own, even when it sits
// inside another composed container.
bool IsComposedChild(TControl* c) {
    auto* q = dynamic_cast<TQuickCustomControl*>(c);
    return q && !q->IsCompositionRoot();
}

bool IsWindowed(TControl* c) {
    return dynamic_cast<TWinControl*>(c) != nullptr;
}

// What of a control decides its record: visibility, the opacity class of PaintAlpha, the
// style and quick option bits that change what it hides or whether it is composed.
std::uint32_t LayoutFlags(TControl* c) {
    std::uint32_t f = c->Visible() ? 1 : 0;
    const std::int32_t a = c->PaintAlpha;
    // Only the class counts: going from alpha 100 to 200 keeps the list, while reaching 256
    // changes what the control hides and forces a rebuild.
    f |= (a <= 0 ? 0u : a < 256 ? 1u : 2u) << 1;
    f |= c->ControlStyle & (csOpaque | csQuickTransparent);
    f |= (GetQuickOptions(c) &
          (QuickOption::NoPaint | QuickOption::PaintOverlay | QuickOption::CompositionRoot))
         << 20;
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) f |= 1u << 30;
    return f;
}

TQuickPaintList::Entry EntryOf(TControl* c, const Rect& bounds) {
    return {c, bounds, c->GetRect_Outside(), c->GetRect_Opacity(), LayoutFlags(c)};
}

// Visits the layout of a composed subtree in a fixed order: the container, then each child,
// descending into composed windowed children.
template <typename Visit> bool WalkLayout(TQuickCustomControl& c, Visit&& visit) {
    if (!visit(EntryOf(&c, Rect{0, 0, c.Width(), c.Height()}))) return false;
    for (int i = 0; i < c.ControlCount(); ++i) {
        TControl* child = c.Controls(i);
        if (!visit(EntryOf(child, child->BoundsRect()))) return false;
        if (IsComposedChild(child) && !WalkLayout(*static_cast<TQuickCustomControl*>(child), visit))
            return false;
    }
    return true;
}

// Under an invisible container the nested lists must become empty yet valid, so that stale records
// do not survive and InvalidateQuick finds nothing to redraw. Nested composition roots are left
// untouched.
void EmptyChildLists(TQuickCustomControl& c) {
    for (int i = 0; i < c.ControlCount(); ++i) {
        if (!IsComposedChild(c.Controls(i))) continue;
        auto& child = *static_cast<TQuickCustomControl*>(c.Controls(i));
        TQuickPaintList* list = child.QuickCanvas()->PaintList();
        list->Records.clear();
        list->BaseClip.reset();
        list->Valid = true;
        EmptyChildLists(child);
    }
}

// The state of a compose walk that leaves out everything from one control upwards
// (PaintBehind): once that control's record is reached, the walk ends at every level.
struct TWalk {
    const TControl* stopAt = nullptr;
    bool stopped = false;
};

void ComposeWalk(TQuickCustomControl& container, TDIB& dib, const TPaintPass& pass, TWalk& walk);

void PaintRecord(const TQuickPaintRecord& rec, TDIB& dib, const TPaintPass& pass, TWalk& walk) {
    TControl& c = *rec.Control;
    const std::int32_t a = c.PaintAlpha;
    // pkNoBlend marks a container's own surface and overlay. Its alpha is applied once, to the
    // whole subtree, through the pkWindowed record in its parent; applying it here again would
    // fade it twice.
    const bool plain = a >= 256 || (rec.Kind & pkNoBlend);
    if (!plain && a <= 0) return;
    auto paint = [&](TDIB& target) {
        if (rec.Kind & pkWindowed)
            ComposeWalk(static_cast<TQuickCustomControl&>(c), target, pass, walk);
        else
            PaintOneControl(c, target, pass, (rec.Kind & pkOverlay) != 0);
    };
    if (plain) {
        paint(dib);
        return;
    }
    // Blended: the control paints over a copy of what is there, and the result is mixed
    // back with a / 256 of the new pixels.
    TRect clip;
    dib.GetClip(clip);
    TDIB* copy = AcquireTempDIB(clip.Right - clip.Left, clip.Bottom - clip.Top, false);
    // Shifts the copy's origin so that the control can paint with the same coordinates as on
    // `dib`, although the copy is only as large as the clip.
    copy->MoveOrigin(-clip.Left, -clip.Top, 1);
    dib.CopyTo(*copy, clip.Left, clip, clip.Top);
    paint(*copy);
    // Also reached when the walk stopped inside `paint`, so what was painted up to that point
    // still gets mixed back.
    copy->DrawTo(dib, clip.Left, -a, clip, clip.Top);
    ReleaseTempDIB(copy);
}

void ComposeWalk(TQuickCustomControl& container, TDIB& dib, const TPaintPass& pass, TWalk& walk) {
    TQuickPaintList* list = container.QuickCanvas()->ExistingPaintList();
    if (!list) return;
    TRect area;
    dib.GetClip(area);
    const Rect areaRect = ToRect(area);
    // The records are stored front to back, so the reverse order paints the lowest first.
    for (auto it = list->Records.rbegin(); it != list->Records.rend() && !walk.stopped; ++it) {
        const TQuickPaintRecord& rec = *it;
        // Tested before the bounds, so the walk ends here even if the control lies outside the
        // clip.
        if (rec.Control == walk.stopAt) {
            walk.stopped = true;
            break;
        }
        if (Intersect(rec.Bounds, areaRect).Empty()) continue;
        dib.MoveOrigin(rec.X, rec.Y, 1);
        TRect saved;
        // Read after the origin has moved and restored before it moves back, so the saved clip is
        // in the control's coordinates both times.
        dib.GetClip(saved);
        // The offset adds up on the way down: a child at 5, 5 in a container at 10, 20 is painted
        // with 15, 25. PaintOneControl needs it to translate the update region.
        const TPaintPass inner{pass.Update, {pass.Offset.x + rec.X, pass.Offset.y + rec.Y}};
        auto part = [&](const Rect& r) {
            dib.SetClip(saved, 1);
            if (dib.IntersectClip(ToTRect(r.Offset(-rec.X, -rec.Y)), 1))
                PaintRecord(rec, dib, inner, walk);
        };
        if (rec.Clip) {
            // The control is painted once for each visible rectangle, with the clip narrowed to
            // that piece.
            for (const Rect& r : rec.Clip->Rects())
                if (!walk.stopped) part(r);
        } else {
            part(rec.Bounds);
        }
        dib.SetClip(saved, 1);
        dib.MoveOrigin(-rec.X, -rec.Y, 1);
    }
}

} // namespace

// ---- the paint list ------------------------------------------------------------------------

bool PaintListMatches(TQuickCustomControl& container) {
    TQuickPaintList* list = container.QuickCanvas()->ExistingPaintList();
    if (!list || !list->Valid) return false;
    std::size_t i = 0;
    const bool same = WalkLayout(container, [&](const TQuickPaintList::Entry& e) {
        return i < list->Layout.size() && list->Layout[i++] == e;
    });
    // The count catches controls that have gone from the end: with three saved entries and two
    // visited, each comparison succeeds but i is 2.
    return same && i == list->Layout.size();
}

TQuickPaintList* EnsurePaintList(TQuickCustomControl& container) {
    TQuickControlCanvasEx* canvas = container.QuickCanvas();
    if (!canvas || (container.ComponentState() & csDestroying)) return nullptr;
    TQuickPaintList* list = canvas->PaintList();
    // Null tells the caller that no list can be had now: the canvas is absent, the container is
    // being destroyed or the list is locked.
    if (list->LockCount > 0) return nullptr;
    if (!PaintListMatches(container)) {
        Region remaining(container.GetRect_Outside());
        BuildPaintList(container, remaining);
        // The layout of the whole subtree is saved in this container's list alone; the nested
        // lists filled by BuildPaintList are checked through it.
        list->Layout.clear();
        WalkLayout(container, [&](const TQuickPaintList::Entry& e) {
            list->Layout.push_back(e);
            return true;
        });
    }
    return list;
}

// `remaining` is the area, in the coordinates of `c`, that nothing opaque covers yet. It shrinks
// as controls are added from the front, and on return holds what still shows beneath `c`. An
// invisible container leaves it unchanged.
void BuildPaintList(TQuickCustomControl& c, Region& remaining) {
    TQuickControlCanvasEx* canvas = c.QuickCanvas();
    TQuickPaintList* list = canvas->PaintList();
    if (c.ComponentState() & csDestroying) return;
    list->Records.clear();
    list->BaseClip.reset();
    list->Valid = true;
    if (!c.Visible()) {
        EmptyChildLists(c);
        return;
    }
    const std::uint32_t options = canvas->Options;
    if (options & QuickOption::CompositionRoot) list->BaseClip = c.GetRgn_BaseClip();

    auto add = [&](TControl* control, std::int32_t x, std::int32_t y, const Rect& rect,
                   std::uint8_t kind) {
        if (rect.Empty() || !remaining.Intersects(rect)) return;
        Region visible = remaining;
        visible.IntersectWith(rect);
        if (visible.Empty()) return;
        TQuickPaintRecord rec{control, x, y, visible.Bounds(), std::nullopt, kind};
        // Regions keep their bands: an unbroken rectangle may still come as several pieces,
        // so the area tells whether the visible part is the whole rectangle.
        const Rect box = visible.Bounds();
        // A cover of 20 x 50 in the middle of a 100 x 50 control leaves an area of 4000 in a box
        // of 5000, so the region is kept. The same cover at the right edge leaves a full 80 x 50
        // box, and the bounds suffice.
        if (visible.Area() != std::int64_t(box.Width()) * box.Height())
            rec.Clip = std::move(visible);
        // Nothing beneath an opaque control is ever painted.
        if (!(kind & (pkWindowed | pkHidesNothing))) {
            const Rect opaque = Intersect(control->GetRect_Opacity().Offset(x, y), rect);
            if (!opaque.Empty()) remaining.Subtract(opaque);
        }
        list->Records.push_back(std::move(rec));
    };

    // Front to back: the overlay, the windowed children, the other children, and last the
    // container's own surface. Changing this order would change both what hides what and what is
    // painted over what.
    if (options & QuickOption::PaintOverlay)
        add(&c, 0, 0, c.GetRect_Outside(), pkNoBlend | pkOverlay | pkHidesNothing);

    for (int i = c.ControlCount() - 1; i >= 0; --i) {
        TControl* child = c.Controls(i);
        if (!IsWindowed(child) || !child->Visible()) continue;
        auto* win = static_cast<TWinControl*>(child);
        const std::int32_t x = child->Left(), y = child->Top();
        if (IsComposedChild(child) && win->HandleAllocated()) {
            auto& composed = *static_cast<TQuickCustomControl*>(child);
            // Recorded before the child's content is taken from `remaining`; otherwise an opaque
            // child would remove its own record.
            add(child, x, y, child->GetRect_Outside().Offset(x, y), pkWindowed);
            // A translucent child hides nothing: it builds on a copy.
            const bool hides = child->PaintAlpha >= 256;
            // The child works on a shifted copy, in which its own top left corner is 0, 0. The
            // copy replaces `remaining` only if the child is fully opaque in alpha, so that
            // controls behind a translucent one keep their records.
            Region inner = remaining;
            inner.Offset(-x, -y);
            BuildPaintList(composed, inner);
            if (hides) {
                inner.Offset(x, y);
                remaining = std::move(inner);
            }
        } else if (list->BaseClip) {
            // This child paints in its own window, so its rectangle leaves both the area to
            // compose and the base clip.
            const Rect b = child->BoundsRect();
            remaining.Subtract(b);
            list->BaseClip->Subtract(b);
        }
    }
    for (int i = c.ControlCount() - 1; i >= 0; --i) {
        TControl* child = c.Controls(i);
        if (IsWindowed(child) || !child->Visible()) continue;
        if (GetQuickOptions(child) & QuickOption::NoPaint) continue;
        const std::int32_t x = child->Left(), y = child->Top();
        add(child, x, y, child->GetRect_Outside().Offset(x, y), 0);
    }
    if (!(options & QuickOption::NoPaint)) add(&c, 0, 0, c.GetRect_Outside(), pkNoBlend);
    // A base clip equal to the whole rectangle restricts nothing, so it is dropped.
    if (list->BaseClip && *list->BaseClip == Region(c.GetRect_Outside())) list->BaseClip.reset();
}

// Starts at the parent and leaves the control's own list alone. The walk ends at the composition
// root, or at a plain window, since lists above that do not include this control.
void InvalidateParentPaintLists(TControl& control) {
    for (TWinControl* w = control.Parent(); w; w = w->Parent()) {
        auto* q = dynamic_cast<TQuickCustomControl*>(w);
        if (!q) return;
        if (TQuickPaintList* list = q->QuickCanvas()->ExistingPaintList()) list->Invalidate();
        if (q->IsCompositionRoot()) return;
    }
}

// ---- painting ------------------------------------------------------------------------------

void ComposeList(TQuickCustomControl& container, TDIB& dib, const TPaintPass& pass,
                 const TControl* stopAt) {
    TWalk walk{stopAt, false};
    ComposeWalk(container, dib, pass, walk);
}

void PaintOneControl(TControl& control, TDIB& dib, const TPaintPass& pass, bool overlay) {
    TRect saved;
    dib.GetClip(saved);
    if (saved.IsEmpty()) return;
    TQuickControlCanvasEx* canvas = QuickCanvasOf(&control);
    if (!canvas) {
        // An ordinary control draws through a device context on the bitmap.
        if (HDC dc = CreateDIBDC(dib)) {
            control.Canvas()->SetHandle(dc);
            control.Paint();
            // The canvas must let go of the device context before it is deleted.
            control.Canvas()->SetHandle(0);
            DeleteDC(dc);
        }
        return;
    }
    canvas->Overlay = overlay;
    canvas->AttachDIB(&dib);
    // Paint runs once per update rectangle, translated into the control's coordinates: with an
    // offset of 15, 25 a rectangle starting at 20, 30 starts at 5, 5 here.
    if ((canvas->Options & QuickOption::RegionPaint) && pass.Update) {
        for (const Rect& r : pass.Update->Rects()) {
            dib.SetClip(saved, 1);
            if (dib.IntersectClip(ToTRect(r.Offset(-pass.Offset.x, -pass.Offset.y)), 1))
                control.Paint();
        }
        dib.SetClip(saved, 1);
    } else {
        control.Paint();
    }
    canvas->DetachDIB();
    canvas->Overlay = false;
}

// ---- invalidation --------------------------------------------------------------------------

TQuickCustomControl* CompositionRootAbove(TControl& control, Point& parentOffset) {
    // Sums the positions of the containers between the control and the root, giving the parent's
    // origin in root coordinates. The root's own position is not added, so a direct child gets 0,
    // 0. `parentOffset` is written only when a root is found.
    Point off{0, 0};
    for (TWinControl* w = control.Parent(); w; w = w->Parent()) {
        auto* q = dynamic_cast<TQuickCustomControl*>(w);
        if (!q) return nullptr; // a plain window in between paints its own children
        if (q->IsCompositionRoot()) {
            parentOffset = off;
            return q;
        }
        off.x += w->Left();
        off.y += w->Top();
    }
    return nullptr;
}

void InvalidateQuick(TControl& control, const Rect& r) {
    TWinControl* parent = control.Parent();
    if (!parent) return;
    Rect area = Intersect(r, control.GetRect_Outside());
    if (area.Empty()) return;
    // From here on `area` is in the parent's coordinates, like the parent's records.
    area = area.Offset(control.Left(), control.Top());
    Point off;
    TQuickCustomControl* root = CompositionRootAbove(control, off);
    if (!root) {
        if (parent->HandleAllocated())
            InvalidateRect(parent->Handle(), &area, !(control.ControlStyle & csOpaque));
        return;
    }
    if (!root->HandleAllocated() || !IsWindowVisible(root->Handle())) return;
    // The cast holds because CompositionRootAbove returns a root only if every parent on the way,
    // this one included, is a TQuickCustomControl.
    auto* quickParent = static_cast<TQuickCustomControl*>(parent);
    TQuickPaintList* list = quickParent->QuickCanvas()->ExistingPaintList();
    TQuickPaintList* rootList = root->QuickCanvas()->ExistingPaintList();
    // The records may narrow the area only while they match the present layout. The check runs on
    // the root because the layout is saved there; if it fails, the full area is invalidated, which
    // may repaint too much but misses nothing.
    if (list && rootList && rootList->Usable() && list->Valid && PaintListMatches(*root)) {
        const TQuickPaintRecord* rec = list->Find(&control);
        if (!rec) return; // covered by opaque controls above it: nothing shows
        if (rec->Clip) {
            Region visible = *rec->Clip;
            visible.IntersectWith(area);
            if (visible.Empty()) return;
            visible.Offset(off.x, off.y);
            RedrawWindow(root->Handle(), nullptr, &visible, RDW_INVALIDATE | RDW_NOCHILDREN);
            return;
        }
        area = Intersect(area, rec->Bounds);
        if (area.Empty()) return;
    }
    area = area.Offset(off.x, off.y);
    RedrawWindow(root->Handle(), &area, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
}

} // namespace tandem

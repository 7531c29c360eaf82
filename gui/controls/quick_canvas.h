// What every quick control draws with: the QuickOptions flag word, the quick canvas (the
// bitmap of the current paint pass, the display metrics, the options copy, the overlay
// marker) and the paint list a container composes its subtree from.
#pragma once

#include "framework/graphics.h"
#include "graphics/dib.h"
#include "platform/geometry.h"
#include "settings/disp_metrics.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tandem {

class TControl;

// QuickOptions bits.
namespace QuickOption {
inline constexpr std::uint32_t NoFlicker = 0x1, RegionPaint = 0x2, DIBOnly = 0x4, Transparent = 0x8,
                               CompositionRoot = 0x10, NoPaint = 0x20, PaintOverlay = 0x40,
                               EraseBackground = 0x80, Solid = 0x200, TouchTarget = 0x400,
                               PreciseHitTest = 0x800, NoScroll = 0x1000, HotMargins = 0x2000;
} // namespace QuickOption
inline constexpr std::uint32_t kWindowlessQuickOptions = 0x600, kWindowedQuickOptions = 0x200;

// Kind bits of a paint record.
inline constexpr std::uint8_t pkWindowed = 0x1, pkNoBlend = 0x2, pkOverlay = 0x4,
                              pkHidesNothing = 0x8;

// One thing to paint: a control at (X, Y) of the list's container, within Bounds (container
// coordinates) and, when the visible part is not a plain rectangle, within Clip.
struct TQuickPaintRecord {
    TControl* Control = nullptr;
    std::int32_t X = 0, Y = 0;
    Rect Bounds;
    std::optional<Region> Clip;
    std::uint8_t Kind = 0;
};

// The records of a container, topmost first (painting walks them from the last). It is
// rebuilt when it is not valid; besides the explicit invalidations, a change of the
// children's layout (order, bounds, visibility, opacity class) found by Matches makes it
// stale, so that moves the list was not told of never leave it out of date.
class TQuickPaintList {
public:
    std::vector<TQuickPaintRecord> Records;
    bool Valid = false;
    int LockCount = 0;
    std::optional<Region> BaseClip;

    bool Usable() const { return Valid && LockCount <= 0; }
    void Invalidate() { Valid = false; }
    const TQuickPaintRecord* Find(const TControl* c) const;

    // The layout the list was built for.
    struct Entry {
        const TControl* Control;
        Rect Bounds, Outside, Opacity;
        std::uint32_t Flags; // visibility, opacity class, style and option bits
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> Layout;
};

// A device context drawing into `dib` (32 bits) at its drawing origin, clipped to its clip;
// the caller deletes it (DeleteDC). 0 for other depths.
HDC CreateDIBDC(TDIB& dib);

// The canvas of every quick control. DIB (and the device context over it) exist only for
// the duration of a Paint call inside a paint pass.
class TQuickControlCanvasEx : public TControlCanvas {
public:
    TQuickControlCanvasEx();
    ~TQuickControlCanvasEx() override;

    TDIB* DIB = nullptr;
    std::uint32_t Options = 0;
    const TDispMetrics* DispMetrics = &DefaultMetrics;
    bool Overlay = false;

    TQuickPaintList* PaintList(); // created on first request
    TQuickPaintList* ExistingPaintList() const { return paintList_.get(); }
    const TDispMetrics& Metrics() const { return *DispMetrics; }

    // Begins and ends drawing into a bitmap: DIB is set, and unless the options say DIBOnly
    // asking for Handle gives a device context on the bitmap (made on first request).
    void AttachDIB(TDIB* dib);
    void DetachDIB();

protected:
    void CreateHandle() override;
    void FreeHandle() override;

private:
    std::unique_ptr<TQuickPaintList> paintList_;
    HDC pixelDC_ = 0;
};

} // namespace tandem

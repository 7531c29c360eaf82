// The switch selector's look and its painting: a pill-shaped track with a circular thumb, one
// position per cell, a caption beside each position.
#pragma once

#include "graphics/colors.h"
#include "graphics/dib.h"
#include "settings/disp_metrics.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tandem {

class TQuickFont;

enum TCaptionAlign : std::uint8_t { tlaLeft, tlaRight };

// What the switch's cell record says of a value: its rectangle (right and bottom exclusive)
// and its highlight (1 for the selected cell).
struct TSwitchCell {
    TRect R;
    float Highlight = 0;
};

struct TSwitchPaintState {
    std::int32_t Width = 0, Height = 0;
    std::int32_t NumCols = 1, NumRows = 2;
    std::int32_t Min = 0, Max = 1, Value = 0;
    TCaptionAlign CaptionAlign = tlaRight;
    TColor Color = 0;       // the inner track colour, resolved (no system colour)
    TColor BorderColor = 0; // the track outline, resolved
    TColor FontColor = 0;   // thumb and captions, resolved
    TQuickFont* Font = nullptr;
    const std::vector<std::u16string>* Captions = nullptr;
    // The cell record of a value (GetCellInfo).
    std::function<TSwitchCell(std::int32_t value)> CellInfo;
    // OnPaint replaces the track; OnPaintCell replaces each cell's caption and thumb.
    std::function<void()> PaintTrack;
    std::function<void(std::int32_t cell, float highlight, const TRect& r)> PaintCell;
};

// Where the track lies: its centre line and, for a vertical track, the centres of its ends.
struct TSwitchTrack {
    double c = 0;        // cell height
    double x0 = 0;       // left edge of the track
    double xc = 0;       // centre line
    double captionX = 0; // where captions start
    double y1 = 0, y2 = 0;
    bool vertical = true;
};
TSwitchTrack SwitchTrack(const TSwitchPaintState& s, const TDispMetrics& m);
// The thumb's centre for a cell (vertical: on the centre line at the cell's middle, never
// below the lower end).
void SwitchThumbCentre(const TSwitchTrack& t, const TSwitchPaintState& s, std::int32_t value,
                       const TRect& cell, double& x, double& y);

void PaintSwitchSelector(TDIB& dib, const TDispMetrics& m, const TSwitchPaintState& s);

} // namespace tandem

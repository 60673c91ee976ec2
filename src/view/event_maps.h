#pragma once
// The event maps of data processing on the detector view: the accepted events binned in square
// screen bins, per bin the count (positions) or the mean energy, chi-square or summed signal, the
// colour level each bin is drawn in, and the cache that keeps all of it between repaints.

#include <cstdint>
#include <vector>

#include "view/detector_view_geometry.h"

namespace zarp {

// What the map shows (EventMapMode).
enum EventMapKind : int {
    kMapNone = 0,
    kMapPositions = 1,  // counts per bin
    kMapEnergy = 2,     // means per bin
    kMapChiSquare = 3,
    kMapSum = 4,
};

// The settings a map is made with; a cache made with other settings is made again.
struct EventMapOptions {
    int mode = kMapNone;
    int bin = 1;       // pixels per bin side (iScreenBins)
    int minCount = 1;  // iMinStatForDev: bins with fewer events are not drawn
    bool suppressMin = false, suppressMax = false;
    bool fixedScale = false;
    double low = 0.0, high = 1.0;  // the fixed scale of the mode
    bool operator==(const EventMapOptions&) const = default;
};

// Trunc(width / bin) by Trunc(height / bin) bins, at least one each way.
struct EventMapGrid {
    int bin = 1, nx = 1, ny = 1;
    size_t cells() const { return static_cast<size_t>(nx) * static_cast<size_t>(ny); }
};
EventMapGrid eventMapGrid(int width, int height, int bin);

// The cell (bx + by nx) of the event at (x, y) um: its pixel by the view transform, divided by the bin
// and truncated; -1 for a pixel left of or above the picture or beyond the grid.
int eventMapCell(const EventMapGrid& g, const ViewTransform& t, double x, double y);

// eBinSize: the bin side in micrometres, rounded.
int64_t eventMapBinSizeUm(int bin, double pixelsPerMm);

// A level that is not drawn.
inline constexpr int16_t kMapBinHidden = -1;

struct EventMapCache {
    bool valid = false;
    EventMapOptions options;
    ViewTransform view;
    EventMapGrid grid;
    std::vector<int32_t> counts;  // events per cell
    std::vector<double> sums;     // sum of the mode's value per cell (modes 2 to 4)
    int32_t largestCount = 0;
    // The scale the levels were taken on (the fixed one, or the one found in the bins; the found limits
    // are `foundLow`, `foundHigh` before equal ends are widened), and whether any bin took part.
    bool scaleFound = false;
    double foundLow = 0.0, foundHigh = 0.0;
    double low = 0.0, high = 1.0;
    std::vector<int16_t> levels;  // colour level 0..255 of each cell, kMapBinHidden when not drawn

    // Made for this view and these settings (and not discarded since).
    bool current(const ViewTransform& t, const EventMapOptions& o) const;
};

// Making a map: start (empty bins on the grid of the view), add every event with its value (unused in
// mode 1), finish (the scale and the level of every bin).
void startEventMap(EventMapCache& m, const ViewTransform& t, const EventMapOptions& o);
void addToEventMap(EventMapCache& m, double x, double y, double value);
void finishEventMap(EventMapCache& m);

// The colour bar's title: "Events", "Energy", "Error" or "Sum signal".
const char* eventMapTitle(int mode);

}  // namespace zarp

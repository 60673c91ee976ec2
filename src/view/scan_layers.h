#pragma once
// Geometry of the area-scan layers of the detector view: the cell of each scan node on the picture,
// the colour range of a resolution map and where its legend stands.

#include <cstdint>
#include <string>

#include "view/detector_view_geometry.h"

namespace zarp {

// The resolution legend stands this far from the picture's right edge (the area maps' legend at 60).
inline constexpr int kResolutionLegendFromRight = 195;
// The side of the mark of a node being simulated, in pixels.
inline constexpr int kNodeMarkSide = 5;

// A scan grid as the view sees it: nx x ny nodes from (x0, y0) um, `step` um apart.
struct ScanLayerGrid {
    int nx = 0, ny = 0;
    double x0 = 0.0, y0 = 0.0, step = 1000.0;
    double nodeX(int a) const { return x0 + a * step; }
    double nodeY(int b) const { return y0 + b * step; }
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The cell of node (a, b): the square of side `step` centred on the node, at least one pixel wide.
PixelRect scanCellRect(const ViewTransform& t, const ScanLayerGrid& g, int a, int b);

// The colour range of a resolution map of n values: from the smallest non-zero value to the largest
// (the cells of 0 are not part of the map). False when every value is 0.
bool resolutionRange(const int32_t* values, int n, double& low, double& high);

// Whether a cell of a resolution map is drawn: its value is not 0 and, where its events were
// counted (not negative), there are at least `minEvents` of them: a spread of a handful of events says
// too little to be shown beside the others.
bool resolutionCellShown(int32_t value, int32_t events, int32_t minEvents);
// The colour range over the cells that are drawn; `events` may be nullptr (none counted).
bool resolutionRange(const int32_t* values, const int32_t* events, int n, int32_t minEvents, double& low,
                     double& high);

// The node whose cell (the square of side `step` centred on it) holds the point (x, y) um: its map
// index b nx + a, or -1 off the grid.
int scanNodeAt(const ScanLayerGrid& g, double x, double y);
// What the caption adds over a map: "  ResX: rx ResY ry  DistX: dx DistY: dy" (the resolutions and
// the displacements of the node).
std::string scanReadout(int32_t resX, int32_t resY, int32_t dispX, int32_t dispY);

}  // namespace zarp

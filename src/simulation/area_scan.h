#pragma once
// The area scan's grid and maps: node ranges, mean positions, resolutions (FWHM), the local stretch
// of the reconstruction and its distortion coefficients, the displacement maps, and the correction
// of a reconstructed position by the field of reconstructed node positions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reconstruction/crlb.h"  // kFwhmPerSigma

namespace zarp {

// A scan has at most 151 x 151 nodes (map cells 0 .. 150 from the first node).
inline constexpr int kMaxScanNodes = 151;
// Where an event whose correction fails is sent: outside any detector.
inline constexpr double kCorrectionFailedPosition = 10000000.0;

// Nodes at (i s, j s) um for i in [i0, i1], j in [j0, j1] (absolute indices). Node (a, b) of the
// maps is i = i0 + a, j = j0 + b; rows of constant Y, X inner: index b nx + a.
struct ScanGrid {
    int32_t step = 1000;
    int32_t i0 = 0, i1 = -1, j0 = 0, j1 = -1;
    bool largeScale = true;  // false: the 4, 7 and 9 PM arrays (symmetric range -n .. n)

    int nx() const { return i1 >= i0 ? i1 - i0 + 1 : 0; }
    int ny() const { return j1 >= j0 ? j1 - j0 + 1 : 0; }
    int nodes() const { return nx() * ny(); }
    double nodeX(int a) const { return static_cast<double>(i0 + a) * step; }
    double nodeY(int b) const { return static_cast<double>(j0 + b) * step; }
    int index(int a, int b) const { return b * nx() + a; }
};

// The grid of a large array over the selected area: i0 = round(Xfrom / s) .. i1 = round(Xto / s),
// likewise j; `border` adds one node on every side (distortion from the grid nodes). A range of 151
// or more nodes gives "Too small step in X!" (or in Y) in `error`.
std::optional<ScanGrid> largeScaleGrid(int32_t xFrom, int32_t xTo, int32_t yFrom, int32_t yTo, int32_t step,
                                       bool border, std::string& error);
// The symmetric grid of a small array: n = trunc(iMSsize / 2 / s), nodes -n .. n in both directions.
ScanGrid smallScaleGrid(int32_t msSize, int32_t step);

// One value per node of the grid.
struct AreaMaps {
    ScanGrid grid;
    std::vector<int32_t> recX, recY;    // round of the mean (or noise-free) reconstructed position
    std::vector<int32_t> dispX, dispY;  // node minus reconstructed coordinate
    std::vector<int32_t> resX, resY;    // FWHM, corrected by the distortion coefficient when asked
    std::vector<double> coefX, coefY;   // 1 / F of the local stretch F (0 when F is 0)
    std::vector<int32_t> mainPm;        // main PM of the node in "Active rings" mode, else 1
    // Reconstructed events of the node's own series; -1 where none were counted (evaluated or loaded
    // maps, nodes a shard did not simulate).
    std::vector<int32_t> events;
    bool innerResolution = false;  // the outer rows and columns of the resolution are not part of it

    // Clears every map to the grid's size: positions, resolutions 0, coefficients 1, main PM 1,
    // events not counted.
    void reset(const ScanGrid& g);
    bool empty() const { return recX.empty(); }
    // The node of map cell (a, b): b nx + a.
    int at(int a, int b) const { return grid.index(a, b); }
};

// round(2.3548 sigma).
int32_t fwhmOf(double sigma);
// The coefficient of a local stretch F: 1 / F, 0 when F is 0.
double distortionCoefficient(double stretch);
// A resolution corrected for the local distortion: round(resolution x coefficient).
int32_t correctedResolution(int32_t resolution, double coefficient);
// The local stretch from the runs at +-L across the node: |plus - minus| / (2 L).
double stretchFromSteps(double plus, double minus, double offset);

// Distortion from the grid nodes: the local stretch at every interior node from the reconstructed X
// (Y) of its neighbours along X (Y) that share its main PM, the coefficients and the corrected
// resolutions; the outer rows and columns of the resolution maps are then 0. Returns the message of
// a node no rule applies to ("Error: Unexpected PMT geometry in x" or "... in y"), or nothing.
std::optional<std::string> distortionFromGridNodes(AreaMaps& m);

// Displacement maps: node coordinate minus reconstructed coordinate.
void computeDisplacements(AreaMaps& m);

// Corrects the reconstructed position (x, y) by the field of reconstructed node positions: the cell
// of the nearest reconstructed node that holds the position, the fractional offsets inside the
// distorted cell by inverse interpolation, and the node plus the step times the offsets. False (and
// the position unchanged) when a neighbour the cell needs lies outside the map or, on the large
// scale, when the four nodes do not share their main PM.
bool correctPosition(const AreaMaps& m, double& x, double& y);

// What the scan, the evaluation and the map files leave for the windows.
struct AreaScanState {
    AreaMaps maps;
    bool areaSelected = false;  // the area bounds were dragged on the detector view or loaded
    bool haveMaps = false;      // a scan, an evaluation or a loaded file filled the maps
    int64_t elapsedMs = -1;     // of the last scan, shown on the detector view; -1 none
    int nodesStarted = 0;       // during a scan: the nodes simulated so far and the one in hand
    std::string eCorrFileName;  // the correction field file loaded last
    std::string Edit21;         // failed corrections of "Apply correction field"
    bool applyCorrectionEnabled = false;
};

}  // namespace zarp

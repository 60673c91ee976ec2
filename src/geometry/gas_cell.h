#pragma once
// The gas cell as the physics sees it: the stack of planes from the MSGC (z = 0) to the PM
// photocathodes, the rules that keep them in order, the anode strips, and the to-scale layout of the
// small schematic of the cell. Lengths in micrometres.

#include <cstdint>
#include <string_view>

#include "geometry/detector_settings.h"

namespace zarp {

// The thinnest window and the shortest MSGC-to-window and MSGC-to-grid distances the cell allows.
inline constexpr int32_t kMinCellLength = 1000;
// The thinnest window behind the shortest gap: no PM plane can be closer to the MSGC.
inline constexpr int32_t kMinPmPlane = 2 * kMinCellLength;

// The planes along z, from the MSGC towards the PMs.
struct CellPlanes {
    int32_t grid = 0;         // drift grid (meaningful with the grid in use)
    int32_t windowInner = 0;  // inner face of the output window
    int32_t windowOuter = 0;  // outer face of the output window
    int32_t pmPlane = 0;      // PM photocathodes
};
CellPlanes cellPlanes(const DetectorSettings& d);

// The gas between the output window and the PMs; never negative while the planes are in order.
inline int32_t gasLayer(const DetectorSettings& d) {
    return d.iPMTtoMS - d.iMStoWind - d.iWindowThickness;
}

// cbGap is a free choice only while the PMs sit on the window's outer face: with gas between them
// there are always two glass-gas interfaces.
bool gapEditable(const DetectorSettings& d);

// What a committed distance becomes by the plane rules (the cross-checks are skipped while a
// parameter file is read: `crossChecks` false).
// PM plane: at least the window's outer face.
int32_t orderedPmPlane(const DetectorSettings& d, int32_t typed, bool crossChecks);
// Window thickness: at most what the PM plane leaves behind the window, then at least 1000.
int32_t orderedWindowThickness(const DetectorSettings& d, int32_t typed, bool crossChecks);
// MSGC to window: at least 1000, then at most what the window leaves before the PM plane (but not
// below 1000).
int32_t orderedMStoWind(const DetectorSettings& d, int32_t typed, bool crossChecks);
// MSGC to grid: at least 1000, at most the window's inner face.
int32_t orderedMSGCtoGrid(const DetectorSettings& d, int32_t typed, bool crossChecks);

// After any distance was stored: the PM plane is moved out to the window's outer face, the grid in
// to its inner face, and the gap box follows the gas layer. True when a distance had to move.
bool keepPlanesOrdered(DetectorSettings& d);

// The gap rule alone: with a gas layer the gap is there, whatever the box said.
void applyGapRule(DetectorSettings& d);

// The distance fields of the cell, whose commits keep the planes in order and make the LRF stale.
bool isCellDistance(std::string_view control);
// The gas fields, whose commits change the stopping powers, the capture and the drift.
bool isCellGas(std::string_view control);

// Anode strips at iAnodeOffset + k iAnodePitch for every integer k, along Y ("Vertical") or along X.
inline bool anodesVertical(const DetectorSettings& d) {
    return d.lbAnodesOrientation == 0;
}

// The schematic of the cell (imDet), 300 x 250 pixels: z runs to the right, z = 0 at x = 30 and the
// PM plane at x = 230. Everything the picture places by the settings.
struct CellSchematic {
    static constexpr int kWidth = 300, kHeight = 250;
    static constexpr int kMsgcX = 30, kPmX = 230;
    int windowLeft = 0;   // the window's inner face
    int windowWidth = 0;  // its thickness
    bool grid = false;    // the drift grid is drawn
    int gridX = 0;
    bool anodes = false;            // the anode strips are drawn along the MSGC
    int burstX = 33, burstY = 143;  // centre of the light burst at the MSGC
};

// x = 30 + round(200 / iPMTtoMS x z), halves to even.
int schematicX(const DetectorSettings& d, double z);
CellSchematic cellSchematic(const DetectorSettings& d);

}  // namespace zarp

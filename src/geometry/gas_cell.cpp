#include "geometry/gas_cell.h"

#include <algorithm>

#include "core/numeric.h"

namespace zarp {

CellPlanes cellPlanes(const DetectorSettings& d) {
    return {d.iMSGCtoGrid, d.iMStoWind, d.iMStoWind + d.iWindowThickness, d.iPMTtoMS};
}

bool gapEditable(const DetectorSettings& d) {
    return d.iPMTtoMS == d.iWindowThickness + d.iMStoWind;
}

int32_t orderedPmPlane(const DetectorSettings& d, int32_t typed, bool crossChecks) {
    if (!crossChecks) return typed;
    return std::max(typed, d.iWindowThickness + d.iMStoWind);
}

int32_t orderedWindowThickness(const DetectorSettings& d, int32_t typed, bool crossChecks) {
    int32_t v = typed;
    if (crossChecks && v > d.iPMTtoMS - d.iMStoWind) v = d.iPMTtoMS - d.iMStoWind;
    return std::max(v, kMinCellLength);
}

int32_t orderedMStoWind(const DetectorSettings& d, int32_t typed, bool crossChecks) {
    int32_t v = std::max(typed, kMinCellLength);
    if (crossChecks && v > d.iPMTtoMS - d.iWindowThickness)
        v = std::max(kMinCellLength, d.iPMTtoMS - d.iWindowThickness);
    return v;
}

int32_t orderedMSGCtoGrid(const DetectorSettings& d, int32_t typed, bool crossChecks) {
    int32_t v = std::max(typed, kMinCellLength);
    if (crossChecks && v > d.iMStoWind) v = d.iMStoWind;
    return v;
}

void applyGapRule(DetectorSettings& d) {
    if (!gapEditable(d)) d.cbGap = true;
}

bool keepPlanesOrdered(DetectorSettings& d) {
    bool moved = false;
    if (d.iPMTtoMS < d.iWindowThickness + d.iMStoWind) {
        d.iPMTtoMS = d.iWindowThickness + d.iMStoWind;
        moved = true;
    }
    // The grid field never lies beyond the window, also while the window bounds the gap: checking
    // the grid box then finds it in the gas.
    if (d.iMSGCtoGrid > d.iMStoWind) {
        d.iMSGCtoGrid = d.iMStoWind;
        moved = true;
    }
    applyGapRule(d);
    return moved;
}

bool isCellDistance(std::string_view c) {
    return c == "iPMTtoMS" || c == "iWindowThickness" || c == "iMStoWind" || c == "iMSGCtoGrid";
}

bool isCellGas(std::string_view c) {
    return c == "iCF4P" || c == "eHe3pressure" || c == "eGasTemperature" || c == "eDriftField";
}

namespace {

// Pixels per micrometre of z; a PM plane not yet set (while a parameter file is read) draws nothing
// to scale.
double schematicScale(const DetectorSettings& d) {
    return d.iPMTtoMS > 0 ? 200.0 / d.iPMTtoMS : 0.0;
}

}  // namespace

int schematicX(const DetectorSettings& d, double z) {
    return CellSchematic::kMsgcX + static_cast<int>(roundToInt(schematicScale(d) * z));
}

CellSchematic cellSchematic(const DetectorSettings& d) {
    CellSchematic c;
    c.windowLeft = schematicX(d, d.iMStoWind);
    c.windowWidth = static_cast<int>(roundToInt(schematicScale(d) * d.iWindowThickness));
    c.grid = d.cbDriftGrid;
    c.gridX = schematicX(d, d.DriftGap());
    c.anodes = d.cbAnodes;
    // The burst sits a little off the MSGC line when the strips are drawn on it.
    if (c.anodes) {
        c.burstX = 35;
        c.burstY = 134;
    }
    return c;
}

}  // namespace zarp

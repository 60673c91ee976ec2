#pragma once
// Settings of the detector set-up page of the main window: the gas cell, the drift gap, the anodes,
// the PM array and the PM properties. Lengths in micrometres.

#include <cstdint>
#include <string>

#include "core/text_value.h"

namespace zarp {

// Main window, page "  Detector setup  " and the PM groups.
struct DetectorSettings {
    // group "Detector configuration"; lengths in micrometres
    int32_t iPMTtoMS = 16000;
    int32_t iWindowThickness = 5000;
    int32_t iMStoWind = 10000;
    bool cbGap = true;
    bool cbDriftGrid = false;
    int32_t iMSGCtoGrid = 10000;
    TextValue eDriftField{"2000", 2000.0};  // V/cm
    TextValue iCF4P{"1", 1.0};              // bar
    TextValue eGasTemperature{"24", 24.0};  // deg C
    TextValue eHe3pressure{"1", 1.0};       // bar
    bool cbAnodes = false;
    int lbAnodesOrientation = 0;  // 0 "Vertical", 1 "Horizontal"
    int32_t iAnodeOffset = 0;
    int32_t iAnodePitch = 1000;
    bool cbWaveshifterDetConf = false;

    // group "Photomultiplier array"
    int coPMTarrangement = 1;  // 0 "N by M  PMTs", 1 "4 PMTs", ... 7 "From file/table"
    int lbCellType = 0;        // 0 "Square", 1 "Hexagonal"
    int32_t iNhor = 7;
    int32_t iNvert = 5;
    int32_t iOFFPMT = 39000;
    int lbActiveMode = 1;  // 0 "Active rings", 1 "All PMs"
    int32_t iNumRings = 1;
    bool cbShowModGains = false;
    bool cbLoadArea = false;

    // group "Photomultiplier (PM) properties"
    int cbxPMsi = 0;  // 0 "PMT", 1 "SiPM"
    int32_t iPMTd = 36000;
    int cbPMTshape = 0;  // 0 "Round", 1 "Square", 2 "Hexagonal"
    int32_t iPixelsSide = 60;
    std::string ePixels = "3600";   // read-only display
    std::string ePixelSize = "50";  // read-only display
    TextValue edarkCountProbability{"0", 0.0};
    bool cbShowPixelsOutline = false;

    // The drift gap: up to the drift grid when it defines the gap, else up to the window.
    int32_t DriftGap() const { return cbDriftGrid ? iMSGCtoGrid : iMStoWind; }
    // Half the active size of a PM: the radius of a round photocathode, the half side of a square
    // one, the corner distance of a hexagonal one.
    double PmHalfSize() const { return iPMTd / 2.0; }
    bool SquarePacking() const { return lbCellType == 0; }
    bool RingsMode() const { return lbActiveMode == 0; }  // "Active rings"
};

}  // namespace zarp

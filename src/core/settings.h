#pragma once
// Every user parameter, named after the control that edits it. Grouped by the window that edits it;
// later subsystems add their windows' groups beside these.

#include <cstdint>
#include <string>

#include "core/settings_alg.h"
#include "core/settings_calc.h"
#include "core/settings_drift.h"
#include "core/settings_expdata.h"
#include "core/settings_mask.h"
#include "core/settings_optics.h"
#include "core/settings_tracks.h"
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
};

// Main window, page "  Simulations  ".
struct SimulationSettings {
    // group "Simulation parameters"
    int32_t iNE = 250000;
    TextValue eEffDP{"0.05", 0.05};
    bool cbApplySmearingMain = false;
    bool cbDrift = false;
    bool cbProtTrit = false;
    bool cbFsimEleDrift = false;
    bool cbWaveRes = false;
    bool cbOutWin = false;
    bool cbuseGains = false;      // mirrored by cbActivateGain
    bool cbUsePHS = false;        // mirrored by cbPHS
    bool cbApplyArea = false;     // mirrored by cbAreaDepCopy
    bool cbApplyAngular = false;  // mirrored by cpActAngRespCopy

    // group "Reconstruction ALGORITHM"
    int coAlgorithmSelector = 0;  // 0 CoG, 1 ML, 2 stretched CoG, 3 LS
    bool cbReconstructEnenrgy = false;
    bool cbKnowsGains = false;
    bool cbKnowsArea = false;
    bool cbKnowsAngle = false;

    // run controls
    int32_t iSH = 0;
    int32_t iSV = 0;
    int32_t iNN = 100;
    int32_t SimNumber = 1;
    bool cbResetEvents = false;
    bool cbCompareAnalytic = false;
    bool cbActualHits = false;
    bool cbShowPMThits = true;
    bool cbShowOrigins = false;
    bool cbShowSiPMpixels = false;
    bool cbApplyDistortionCorrection = false;
    bool cbShowCorrected = false;
    int tbDisplayVerbosity = 1;  // 0..2
    int32_t iNumThreads = 1;
    std::string eCPUcores;  // written by "Check available CPU cores"

    // page "   Area  "
    int32_t iXfrom = -19500, iYfrom = -19500, iXto = 19500, iYto = 19500;
    int32_t iAreaStep = 3000;

    // page "    Neutron mask   "
    int32_t seNum = 10000;
    int32_t iAXfrom = -19500, iAYfrom = -19500, iAXto = 19500, iAYto = 19500;
    TextValue eMaskBinSave{"100", 100.0};

    // page " Misc" (random generators)
    bool cbRndDefault = true;
    bool cbUseRan2 = false;
    int32_t seSeed = 0;
    int32_t seNRP = 1000000;
    int32_t seNumBins = 100;
};

// Menu switches of the main window.
struct MenuSettings {
    bool Saveplacementonexit1 = true;
    bool Alwayssaveparametersonexit1 = false;
    bool Alwaysloadparametersonprogramstart1 = false;
    bool Autosafe2 = true;
    bool Resetrandomseedeverysimulation1 = false;
    bool VerticalOrientation = true;  // the main window's layout; the menu item names the other one
};

// "Sptial distortion corrections" window: the part the main window writes into.
struct DistortionSettings {
    int32_t seCrossEvents = 100;
    int32_t seAreaCross = 500;  // um, offset of the additional steps
    int lbAreaDist = 1;         // 0 "Use grid nodes", 1 "Additional steps"
    int ListBox2 = 0;           // 0 "Scan elementary area", 1 "Scan all area"
    int32_t iMSsize = 40000;    // um, node range of small arrays
};

struct RunSettings {
    DetectorSettings det;
    SimulationSettings sim;
    MenuSettings menu;
    DistortionSettings dc;
    ExpDataSettings exp;
    CalcSettings calc;
    AlgSettings alg;
    OpticsSettings optics;
    TrackSettings tracks;
    DriftSettings drift;
    MaskSettings mask;
};

}  // namespace zarp

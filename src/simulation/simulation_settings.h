#pragma once
// Settings of the simulation page of the main window (light, chain switches, the reconstruction
// method, source position and run controls, scan area, mask run and generators) and the part of the
// spatial-distortion window the main window writes into.

#include <cstdint>
#include <string>

#include "core/text_value.h"

namespace zarp {

inline constexpr int kMaxEventsPerLocation = 10000;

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
    // "Reproducible parallel streams": each event of a repeated run draws from its own counter-based
    // stream, keyed by the run's seed and number and the event's number, so the events can be spread
    // over iNumThreads threads. Off: the classic stream of one generator.
    bool cbParallelStreams = false;
    std::string eCPUcores;  // written by "Check available CPU cores"

    // page "   Area  "
    int32_t iXfrom = -19500, iYfrom = -19500, iXto = 19500, iYto = 19500;
    int32_t iAreaStep = 3000;

    // page "    Neutron mask   "
    int32_t seNum = 10000;
    int32_t iAXfrom = -19500, iAYfrom = -19500, iAXto = 19500, iAYto = 19500;
    TextValue eMaskBinSave{"100", 100.0};
    bool cbIncludeEnergy = false;  // the logger writes the event energy as the last column

    // page " Misc" (random generators)
    bool cbRndDefault = true;
    bool cbUseRan2 = false;
    int32_t seSeed = 0;
    int32_t seNRP = 1000000;
    int32_t seNumBins = 100;
};

// "Sptial distortion corrections" window: the part the main window writes into.
struct DistortionSettings {
    int32_t seCrossEvents = 100;
    int32_t seAreaCross = 500;  // um, offset of the additional steps
    int lbAreaDist = 1;         // 0 "Use grid nodes", 1 "Additional steps"
    int ListBox2 = 0;           // 0 "Scan elementary area", 1 "Scan all area"
    int32_t iMSsize = 40000;    // um, node range of small arrays
    int ListBox3 = 0;           // resolution or coefficient map saved and shown: 0 X, 1 Y
    bool cbLoadConfigToo = false;
    // Display choices of the scan maps on the detector view.
    bool cbShowRes = false, cbShowDist = false, cbShowVectors = false;
};

}  // namespace zarp

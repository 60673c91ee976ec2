#pragma once
// Settings of the main window's experimental-data page: the source of the data set, the event range
// and the array properties of the input tab; the individual and summed-signal cut-offs, the fixed
// scales of the event maps and distributions (the graph window's range commands write them), and the
// rest of the signal conditioning: zero signals, the scaler to photoelectrons, the estimated gains.

#include <cstdint>
#include <string>

#include "core/text_value.h"

namespace zarp {

// 1e10 is the value that means "no cut-off" / "no limit" in every field below.
inline constexpr double kNoCutOff = 1e10;

// Events processed when nothing else is asked for, and the last event the range starts with.
inline constexpr int32_t kDefaultEventsTo = 20000;
// The array step while the array geometry is not known.
inline constexpr double kUnknownStep = 1e20;

struct ExpDataSettings {
    // tab "   Input_data   ": where the data set comes from
    bool cbLoadExperimental = false;   // "Experimental": PM positions file, then events file
    bool cbLoadSimulated = false;      // "Simulated": PM-hits log of a mask run with its set-up
    bool cbExpDataHaveEnergy = false;  // "Input data contain event energy information"
    std::string eLoadedExpData;        // full path of the events file in use

    // group "Number of events to process"
    bool cbuseFirstEvents = false;  // "Use events from:"
    TextValue eUseEventsFrom{"1", 1.0};
    TextValue euseEventsTo{"20000", kDefaultEventsTo};

    // group "PM array properties": the array geometry of the loaded centres. The step's value is the
    // array step d (kUnknownStep when unknown; the text shows 7 significant digits or "??"), the
    // symmetry box is the array symmetry: 0 unknown, 1 square, 2 hexagonal.
    bool cbAutomaticArrayData = true;  // "Automatic evaluation"
    TextValue eTolerance{"10", 10.0};  // "Positioning  tolerance:" in % of the step
    TextValue eStep{"??", kUnknownStep};
    int cbLoadedArraySymmetry = 0;
    std::string lAEresult;  // "OK!", or "Fail!" shown in red, after an evaluation

    // tab "   Cut-offs   ": group "Individual PM maximum signal cut-offs"
    bool cbEnableCutOffs = false;
    int32_t iPMTNum = 1;                   // PM being edited (1-based)
    TextValue eCutOff{"1e10", kNoCutOff};  // the cut-off of PM iPMTNum as shown

    // group "Cut-off for the sum of PM signal"
    bool cbSumCutOffs = false;
    TextValue eMinSum{"0", 0.0};
    TextValue eMaxSum{"1e10", kNoCutOff};

    // tab of the event maps: fixed scales ("Fix scale: from ... to")
    bool cbFixEnScale = false;
    TextValue eLowEnergy{"0.8", 0.8};
    TextValue eHighEnergy{"1.2", 1.2};
    bool cbFixErrScale = false;
    TextValue eLowError{"0.1", 0.1};
    TextValue eHighError{"10", 10.0};
    bool cbFixSumHitsScale = false;
    TextValue eLowSumHits{"0", 0.0};
    TextValue eHighSumHits{"1e10", kNoCutOff};

    // ---- signal conditioning ----
    // tab "   Cut-offs   ": what the summed signal takes, and what a signal <= 0 does
    bool cbCorrSUMCutOffByGain = false;  // sum the gain-corrected signals (only with estimated gains)
    bool cbIncludePassive = false;       // the sum also takes PMs that are neither active nor disabled
    int lbZeroBehavior = 0;              // 0 set to 0, 1 ignore the event, 2 leave it as is

    // tab "   Energy   ": conversion of the signals to photoelectrons
    bool cbDoNorm = false;
    TextValue eScaler{"1", 1.0};       // average signal per photoelectron
    int32_t iNumPMTforEnergy = 1;      // PM whose signal estimates the scaler
    int32_t iEnergyGoodRadius = 1500;  // um around (0, 0): events used by the estimate

    // tab "   Gains   "
    bool cbUseEstimatedGains = false;  // the UseEstimatedGains flag
    int32_t iPMTNgain = 1;             // PM of the gain editor (1-based)
    TextValue eGain{"1", 1.0};         // its estimated gain as shown
    bool cbAutoincGains = false;
    bool cbShowGains = false;     // detector view labels the PMs with their estimated gains
    bool cbShowSimGains = false;  // ... with their simulation gain factors
};

}  // namespace zarp

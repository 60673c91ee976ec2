#pragma once
// Settings of the "     Adaptive algorithms     " tab (the adaptive LRF and gain iterations) and
// what the tab shows of a run: the stop button and the iteration gauge.

#include <cstdint>
#include <vector>

#include "core/text_value.h"

namespace zarp {

struct IterationSettings {
    int32_t iNumIter = 1;                  // "Iteration(s)"
    int32_t iAdjPoints = 15;               // "1st adjacent averaging range: +-" ... "points"
    TextValue eWeightFrommax{"10", 10.0};  // "Reconstruction range:" ... "% of max statistics"
    int32_t iWeightMinimum = 2;            // "but not less than"
    int32_t iAdjPoints2 = 15;              // "2nd adjacent averaging range: +-" ... "points"
    bool cbDynamic = true;                 // "Dynamic: cut-offs at"
    bool cbIgnoreDirectInput = false;      // "Fixed:   start at"
    int32_t iWeightReplacementLeft = 10;
    int32_t iWeightReplacementRight = 10;
    bool cbDoGainFactorOptimization = false;  // "Perform Gain Factor Optimization"
    TextValue eGOmin{"12000", 12000.0};       // "Min R:" um
    TextValue eGOmax{"20000", 20000.0};       // "Max R:" um
    bool cbCorrForEnergy = true;              // "Correct for the event energy"
    int32_t iSigmaLimit = 5;                  // "... if events in this bin are less than"
    bool cbCalculateSigmas = false;           // "Calculate sigma using experiumental data"
};

// What the tab shows of the runs.
struct IterationView {
    bool sbStopIterations = false;  // "Stop" pressed (down); read at the 25-event boundaries
    bool sbStopIterationsEnabled = false;
    bool bPerformIterationsDown = false;
    int pbExp = 0;  // percent of the cycles done
    // The gains as they were when the undo snapshot was written: its text keeps 15 digits, and a
    // value read back that still matches is restored to these exact bits.
    std::vector<double> snapshotGains;
};

}  // namespace zarp

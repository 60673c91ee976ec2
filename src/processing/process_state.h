#pragma once
// What data processing keeps beside the event list: the results of the last run (averages, the
// running list of average chi-squares, whether ML/LS positions exist) and the settings of the
// "    Reconstruct events    " tab that the run reads.

#include <cstdint>
#include <string>
#include <vector>

namespace zarp {

inline constexpr const char* kChiSquareHeading = "Chi-squre";
inline constexpr const char* kChiSquareHint =
    "Shows averaged per event sum (statistically-weighted) of squared residuals: The smaller the better!";

struct ProcessState {
    // The algorithm of the run: 0 CoG, 1 ML, 3 LS (the items of coAlgorithmSelector it selects).
    int Method = 0;
    bool cbDetailedProcessLog = false;  // "Show detailed log": each dropped event is logged
    bool spStopProcess = false;         // "Stop" pressed (down); read at the 50-event boundaries
    bool spStopProcessEnabled = false;

    // Results of the last run.
    bool RecDataAvailable = false;  // per-event ML/LS positions exist
    double AverageEnergy = 1.0;
    double AverageLoadedEnergy = 1.0;
    int EventMapMode = 0;               // 0 none, 1 positions, 2 energy, 3 chi-square, 4 summed signal
    std::vector<std::string> Memo1;     // the average chi-squares, newest first
    bool visualizationEnabled = false;  // the "Visualization " group
    bool cbPlotReconstruction = false;
    bool cbPlotEnergy = false;
    bool cbPlotIterError = false;
    bool cbPlotPMTSumGis = false;
    bool cbUseEnergyEstimationEnabled = false;  // "Reconstructed energy" of the gain estimation
    bool cbUseEnergyEstimation = false;
    bool iScreenBinsEnabled = false;  // the detector view's bin field follows a map
    int32_t iMinStatForDev = 1;       // "Only display bins with at least" ... "events"
};

}  // namespace zarp

#pragma once
// What the repeated-event runs keep between runs: the statistics of the last run at one source
// position and the event counts per screen bin of the detector view.

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/pm_array.h"

namespace zarp {

// Event counts per screen bin of the detector view. Made once, at the first repeated run, for the
// picture size of that moment, and kept at that size for the program's life: (nx + 1) x (ny + 1)
// counters, bin (bx, by) at bx + by * nx.
struct ScreenBinCounts {
    bool created = false;
    int nx = 0, ny = 0;
    int bin = 1;  // pixels per bin side at creation
    std::vector<int32_t> counts;
};

// The statistics of the last repeated-event run at one source position.
struct RepeatRunStats {
    double meanX = 0.0, meanY = 0.0;    // RunMean
    double sigmaX = 0.0, sigmaY = 0.0;  // RunSigma
    int32_t fwhmX = 0, fwhmY = 0;       // RunFwhm
    double kx = 1.0, ky = 1.0;          // distortion factors (1 when not measured)
    int32_t events = 0;                 // events in RunX / RunY
    std::array<int32_t, kMaxPms + 1> SumHits{}, SumPe{};
    bool registering = false;         // events of the run go to EventList and ScreenBins
    int progressStage = 0;            // 0: progress 0..100 %, 1..5: stage of the distortion sequence
    double lastMlEnergyFactor = 0.0;  // energy of the registered events: the last ML energy factor
};

}  // namespace zarp
